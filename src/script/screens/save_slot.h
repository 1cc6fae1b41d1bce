// Save slots: one file per slot that holds everything needed to resume the story at the start
// of a page, and the quick-save ring of slots 91 to 99.
//
// Slots are numbered 1 to 99 and live in "save/save%02d.dat" below the current directory; the
// save/load dialog lists slot n at list index n - 1. Slot file, little-endian:
//   0       u32    always 0
//   4       36     comment, NUL-terminated CP932, the rest zero (at most 35 bytes)
//   40      16     save time, local: u16 year, month, day of week, day, hour, minute, second,
//                  milliseconds
//   56      i32    page number: the page whose start the variables describe (-1: the first
//                  statement of the story)
//   60      65576  thumbnail area: a packed 140 x 105 32-bit bitmap (40-byte header, bottom-up
//                  rows of 560 bytes), the rest zero; all zero when there was no picture
//   65636   5x32   scene records: background, left character, BGM, effect 1, effect 2
//   65796   ...    message log: NUL-terminated texts closed by an empty one
//   then    ...    variables: NUL-terminated name and i32 value, closed by an empty name
// Every file is written through a temporary file and a rename: a failed save leaves the slot
// as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int kFirstSlot = 1;
constexpr int kLastSlot = 99;
constexpr int kFirstQuickSlot = 91;

constexpr size_t kSlotHeaderSize = 56;
constexpr size_t kSlotCommentOffset = 4;
constexpr size_t kSlotCommentSize = 36;
constexpr size_t kSlotTimeOffset = 40;
constexpr size_t kSlotPageOffset = 56;
constexpr size_t kSlotThumbnailOffset = 60;
constexpr size_t kSlotThumbnailAreaSize = 65576;
constexpr size_t kSlotRecordsOffset = 65636;
constexpr size_t kSlotLogOffset = 65796;
constexpr int kThumbnailWidth = 140;
constexpr int kThumbnailHeight = 105;
// Header and rows of the thumbnail: 40 + 105 * 560.
constexpr size_t kThumbnailBitmapSize = 40 + kThumbnailHeight * kThumbnailWidth * 4;
// Texts and names of the log and the variables are read into a buffer of this size.
constexpr size_t kSlotStringBuffer = 128;
// The most variables a slot may hold, as many as there are page-read flags: far more than
// any story names. A slot with more is damaged.
constexpr size_t kMaxSlotVariables = 16384;

// What a look at a slot finds.
enum class SlotState {
  kMissing,  // no file
  kDamaged,  // a file that cannot be read whole, is not a slot, or cannot be loaded
  kGood,
};

// "save/save%02d.dat" of slot n (empty for a number outside 1 to 99).
std::string SlotPath(int slot);

// 1 when slot n's file exists, else 0.
int SlotExists(int slot);
// The first 56 bytes of slot n into `header` (comment NUL-terminated). 0 when the file is
// missing or shorter than the header (the buffer is then zero).
int ReadSlotHeader(int slot, uint8_t* header);
// The thumbnail area (65576 bytes from offset 60) of slot n into `area`. 0 when the file is
// missing, or when the bitmap header does not describe a 32-bit bitmap that lies inside the
// area and the file (the buffer is then zero). An area without a bitmap (a zero header) is
// read as it is.
int ReadSlotThumbnail(int slot, uint8_t* area);
// Whether a thumbnail area holds a usable packed bitmap: header size 40, width and height not
// zero, 1 plane, 32 bits, no compression, rows inside `size` bytes.
bool CheckSlotThumbnail(const uint8_t* area, size_t size);
// Removes slot n's file. 0 on success.
int DeleteSlot(int slot);
// Replaces the comment (at most 35 bytes, cut at a character boundary) of slot n; every other
// byte stays. 1 done, 0 when the file is missing, damaged or cannot be rewritten.
int RewriteSlotComment(int slot, const char* comment);

// Writes a slot file at `path` for the current page: comment, local time, CurrentPage, the
// thumbnail, the scene records, an empty message log and the page-start variables. 1 when the
// file now holds all of it, 0 on any failure (the old file then stays as it was).
int WriteSlot(const char* path, const char* comment);
// WriteSlot to slot n's file (the folder "save" is made when missing).
int SaveToSlot(int slot, const char* comment);
// What the player is told of a save that failed: "セーブできませんでした。", and a line that names
// the folder "save" when it could not be made.
std::string SaveFailedText();

// Reads slot n and checks everything a load of it needs, changing nothing and telling no one:
// every field of the file, the page it starts at (the running story, CurrentGuiScript, must
// have it) and the pictures of its background and left character (in PictureArchive, each
// one loaded). A file that is there but too large or unreadable is damaged, not missing.
SlotState CheckSlot(int slot);
// CheckSlot; a missing or damaged slot is told to the player ("セーブデータ %02d がありません。",
// "セーブデータ %02d が壊れています。"). 1 when the slot can be loaded, else 0.
int CheckSlotForLoad(int slot);

// Restores the game state from slot n: the scene records, the message log, the variables and
// their page-start snapshot, and StartPage. Nothing is changed when the slot is missing or
// damaged (as CheckSlot finds it); the player is told so in a message box and 0 is returned.
// 1 when restored.
int ReadSlot(int slot);

// Writes a quick save and turns the ring: the new save becomes slot 91, slots 91 to 98 move
// one number up and slot 99 is dropped. 1 when done; 0 when the save could not be written or
// the ring could not be turned (no slot is then lost or overwritten).
int QuickSave();
// The list index (90 to 98) of the first slot of 91 to 99 that can be loaded (CheckSlot); a
// damaged one is passed over. -1 when there is none.
int FindNewestQuickSave();
// FindNewestQuickSave for the quick-load button: when quick saves exist but every one is
// damaged, the player is told of the newest. -1 when nothing can be loaded.
int ChooseQuickLoad();
