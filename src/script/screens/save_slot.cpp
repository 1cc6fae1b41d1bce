// Save slot files and the quick-save ring.
#include "script/screens/save_slot.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/error.h"
#include "graphics/dib/dib_image.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/safe_replace.h"
#include "platform/text.h"
#include "resource/archive.h"
#include "resource/little_endian.h"
#include "script/lang/script.h"
#include "script/lang/variables.h"
#include "script/runner/game_run.h"
#include "script/runner/gui_script.h"
#include "script/runner/picture.h"
#include "script/runner/scene_records.h"

namespace {

constexpr const char* kSaveFolder = "save";
constexpr const char* kQuickSavePath = "save/quick.dat";
// Far larger than any real slot (the fixed part, a log and the most variables a slot may
// hold).
constexpr uint64_t kMaxSlotFile = 16u << 20;
constexpr size_t kSlotLogLimit = 60;

// A slot file's bytes: missing (no file there), damaged (there, but it cannot be opened or
// read whole, or it is larger than any slot), or read.
enum class FileRead { kMissing, kDamaged, kRead };

FileRead ReadWhole(const std::string& path, std::vector<uint8_t>* data) {
  if (path.empty() || !platform::FileExistsCp932(path)) return FileRead::kMissing;
  auto file = platform::File::Open(path, platform::File::Mode::kRead);
  if (!file) return FileRead::kDamaged;
  const uint64_t size = file->Size();
  if (size > kMaxSlotFile) return FileRead::kDamaged;  // there, but no slot: not read
  data->assign(static_cast<size_t>(size), 0);
  if (file->Read(data->data(), data->size()) != data->size()) return FileRead::kDamaged;
  return FileRead::kRead;
}

// Whether anything (a file or not) stands at the path.
bool EntryExists(const std::string& path) {
  return platform::ResolvePath(path, true).has_value();
}

// Renames a slot file; never over an existing entry.
bool RenameEntry(const std::string& from, const std::string& to) {
  const std::optional<std::string> src = platform::ResolvePath(from, true);
  if (!src || EntryExists(to)) return false;
  const std::optional<std::string> dst = platform::ResolvePath(to, false);
  return dst && std::rename(src->c_str(), dst->c_str()) == 0;
}

// Whether the last save failed because the folder "save" could not be made.
bool g_save_folder_failed = false;

bool EnsureSaveFolder() {
  g_save_folder_failed =
      !platform::FolderExistsCp932(kSaveFolder) && !platform::CreateFolderCp932(kSaveFolder);
  if (g_save_folder_failed) DebugLog("save: the folder %s cannot be made\n", kSaveFolder);
  return !g_save_folder_failed;
}

// --- thumbnail ----------------------------------------------------------------------------

// The picture the thumbnail is made from: the CG's own thumbnail "thumb/G<prefix>_1" when the
// background is a CG or character code and the script archive holds it; else null (the
// current screen picture is used).
DibImage* LoadThumbnailPicture() {
  if (BackgroundRecord.state != 2 && BackgroundRecord.state != 3) return nullptr;
  if (!PictureArchive) return nullptr;
  const std::string_view name(BackgroundRecord.name,
                              strnlen(BackgroundRecord.name, sizeof BackgroundRecord.name));
  const size_t prefix_len = platform::Cp932PrefixLength(name, 3);
  if (prefix_len < 3) return nullptr;
  const std::string prefix(name.substr(0, prefix_len));
  // The prefix becomes part of an entry name: nothing that would name another folder.
  for (char c : prefix)
    if (c == '/' || c == '\\' || c == ':' || c == '.' || static_cast<unsigned char>(c) < 0x20)
      return nullptr;
  const std::string base = "thumb/G" + prefix + "_1";
  if (!ArchiveFileExists(PictureArchive, (base + ".tif").c_str())) return nullptr;
  try {
    return LoadPicture(PictureArchive, base.c_str(), 0);
  } catch (const ExceptionHandle& e) {
    // A damaged thumbnail picture: the current screen serves instead.
    DebugLog("save: thumbnail %s not loaded: %s\n", base.c_str(), e.message);
    return nullptr;
  }
}

// The thumbnail area: the whole source reduced to 140 x 105 by a plain nearest-pixel stretch,
// as a packed bitmap with bottom-up rows. Left zero when there is no picture.
void MakeThumbnail(uint8_t* area) {
  std::unique_ptr<DibImage> loaded(LoadThumbnailPicture());
  DibImage* source = loaded ? loaded.get() : PictureImage;
  if (!source || !source->HasPixels() || source->Depth() != 32) return;
  DibImage thumb(32);
  if (!thumb.Create(kThumbnailWidth, kThumbnailHeight)) return;
  thumb.Blit(nullptr, source, nullptr, nullptr);

  le::PutLe32(area + 0, 40);
  le::PutLe32(area + 4, kThumbnailWidth);
  le::PutLe32(area + 8, kThumbnailHeight);
  le::PutLe16(area + 12, 1);
  le::PutLe16(area + 14, 32);
  // Compression, image size, resolutions and colour counts stay zero.
  const size_t row_bytes = kThumbnailWidth * 4;
  uint8_t* rows = area + 40;
  for (int r = 0; r < kThumbnailHeight; ++r)  // the first row of the file is the bottom one
    std::memcpy(rows + r * row_bytes, thumb.RowAt(kThumbnailHeight - 1 - r), row_bytes);
}

// --- reading --------------------------------------------------------------------------------

// One NUL-terminated string of a list: at most 127 bytes are kept (cut at a character
// boundary). False at the end of the data (the list's closing zero is missing).
bool NextString(const uint8_t*& p, const uint8_t* end, std::string* out) {
  const uint8_t* start = p;
  while (p < end && *p) ++p;
  if (p >= end) return false;
  const std::string_view whole(reinterpret_cast<const char*>(start),
                               static_cast<size_t>(p - start));
  ++p;
  out->assign(whole.substr(0, platform::Cp932PrefixLength(whole, kSlotStringBuffer - 1)));
  return true;
}

bool HasControlByte(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// A record name becomes a picture or sound name: it must end inside its 31 bytes and may not
// hold path characters.
bool RecordNameUsable(const SceneRecord& r) {
  const size_t n = strnlen(r.name, sizeof r.name);
  if (n >= sizeof r.name) return false;
  if (n == 0) return true;
  const std::string_view name(r.name, n);
  return platform::IsSafeDataName(name) &&
         platform::FindSeparatorCp932(name) == std::string_view::npos &&
         name.find(':') == std::string_view::npos;
}

// The highest state each record may have: background 3 (character code), left character 1,
// BGM 1, effects 2 (looping).
constexpr uint8_t kMaxRecordState[5] = {3, 1, 1, 2, 2};

struct SlotContents {
  int32_t page = 0;
  SceneRecord records[5] = {};
  std::deque<std::string> log;
  std::vector<std::pair<std::string, int32_t>> variables;
};

// Whether the save time is a time a save can have written: every save stores the clock's
// date and time. A slot of zeros (a crash before its data reached the disk) has none.
bool SaveTimeSound(const uint8_t* t) {
  const auto field = [t](int i) { return le::Le16(t + 2 * i); };
  return field(0) >= 1 && field(1) >= 1 && field(1) <= 12 && field(2) <= 6 && field(3) >= 1 &&
         field(3) <= 31 && field(4) <= 23 && field(5) <= 59 && field(6) <= 60 && field(7) <= 999;
}

// Parses a whole slot file. Nothing is trusted: a file cut anywhere before the closing zero
// of the variables, a save time no clock gives, a record whose name does not end or names a path, a
// record state the game never writes, more variables than a slot may hold, are refused. A name that
// comes twice (in any case) keeps its first place and takes the last value, as setting it twice
// would.
bool ParseSlot(const std::vector<uint8_t>& data, SlotContents* out) {
  if (data.size() < kSlotLogOffset) return false;
  if (!SaveTimeSound(data.data() + kSlotTimeOffset)) {
    DebugLog("save: a slot without a save time (a date of zeros), damaged\n");
    return false;
  }
  out->page = static_cast<int32_t>(le::Le32(data.data() + kSlotPageOffset));
  for (int i = 0; i < 5; ++i) {
    SceneRecord& r = out->records[i];
    const uint8_t* src = data.data() + kSlotRecordsOffset + 32 * i;
    r.state = src[0];
    std::memcpy(r.name, src + 1, sizeof r.name);
    if (r.state > kMaxRecordState[i]) return false;
    if (!RecordNameUsable(r)) {
      // The name of an empty record is never used: it is dropped. A used one must be sound.
      if (r.state != 0) return false;
      std::memset(r.name, 0, sizeof r.name);
    }
  }
  const uint8_t* p = data.data() + kSlotLogOffset;
  const uint8_t* end = data.data() + data.size();
  std::string s;
  for (;;) {
    if (!NextString(p, end, &s)) return false;
    if (s.empty()) break;
    out->log.push_back(s);
    if (out->log.size() > kSlotLogLimit) out->log.pop_front();
  }
  std::unordered_map<std::string, size_t> index;  // upper-cased name -> place in the list
  for (;;) {
    if (!NextString(p, end, &s)) return false;
    if (s.empty()) break;
    if (end - p < 4) return false;
    const int32_t value = static_cast<int32_t>(le::Le32(p));
    p += 4;
    if (HasControlByte(s)) continue;  // not a name the script can have written
    const auto [at, added] = index.try_emplace(platform::UpperAsciiCp932(s), out->variables.size());
    if (!added) {
      out->variables[at->second].second = value;
      continue;
    }
    if (out->variables.size() >= kMaxSlotVariables) return false;
    out->variables.emplace_back(s, value);
  }
  return true;
}

// Whether the page that a load starts at is in the running story: the first page always is;
// another one needs its page break with a statement after it.
bool StoryHasPage(const ScriptStateGroup* script, int32_t page) {
  if (page <= 0 || !script) return true;
  for (const ScriptState* st = script->First(); st; st = st->Next())
    if (st->type == kStatementPageBreak && st->page == page) return st->Next() != nullptr;
  return false;
}

// Whether every picture of a composition is there and can be drawn from.
bool PicturesLoad(const std::vector<PicturePart>& parts) {
  if (parts.empty()) return false;
  for (const PicturePart& part : parts) {
    try {
      std::unique_ptr<DibImage> picture(LoadPicture(PictureArchive, part.name.c_str(), 0));
    } catch (const ExceptionHandle& e) {
      DebugLog("save: picture %s of the slot not loaded: %s\n", part.name.c_str(), e.message);
      return false;
    }
  }
  return true;
}

// Whether the game screen can be put back from the records: the pictures the background and
// the left character name. A character code of only "00" parts draws nothing and is sound.
bool RecordPicturesLoad(const SceneRecord* records) {
  if (!PictureArchive) return true;  // nothing to look the pictures up in
  const SceneRecord& bg = records[0];
  const SceneRecord& left = records[1];
  const auto character = [](const char* code, int side) {
    if (std::strlen(code) < 7) return false;
    const std::vector<PicturePart> parts = CharacterScenePictures(code, side);
    return parts.empty() || PicturesLoad(parts);
  };
  if (bg.state == 2 && !PicturesLoad(CgPictures(bg.name))) return false;
  if (bg.state == 3 && !character(bg.name, kSideRight)) return false;
  if (left.state != 0 && !character(left.name, kSideLeft)) return false;
  return true;
}

// Reads and checks a slot: every field, and what a load of it will need of the running story
// (its page) and of the pictures. Nothing is changed.
SlotState ReadSlotContents(int slot, SlotContents* out) {
  std::vector<uint8_t> data;
  const FileRead read = ReadWhole(SlotPath(slot), &data);
  if (read == FileRead::kMissing) return SlotState::kMissing;
  if (read != FileRead::kRead || !ParseSlot(data, out)) return SlotState::kDamaged;
  if (!StoryHasPage(CurrentGuiScript, out->page)) {
    DebugLog("save: slot %d names page %d, which the story does not have\n", slot,
             static_cast<int>(out->page));
    return SlotState::kDamaged;
  }
  if (!RecordPicturesLoad(out->records)) return SlotState::kDamaged;
  return SlotState::kGood;
}

// Tells the player that a slot is missing or damaged.
void ReportSlot(int slot, SlotState state) {
  if (state == SlotState::kMissing) {
    DebugLog("save: slot %d not found\n", slot);
    ShowMessage(true, platform::Sjis("エラー"), platform::Sjis("セーブデータ %02d がありません。"),
                slot);
  } else if (state == SlotState::kDamaged) {
    DebugLog("save: slot %d is damaged\n", slot);
    ShowMessage(true, platform::Sjis("エラー"),
                platform::Sjis("セーブデータ %02d が壊れています。"), slot);
  }
}

}  // namespace

std::string SlotPath(int slot) {
  if (slot < kFirstSlot || slot > kLastSlot) return {};
  char path[32];
  std::snprintf(path, sizeof path, "save/save%02d.dat", slot);
  return path;
}

int SlotExists(int slot) {
  const std::string path = SlotPath(slot);
  return !path.empty() && platform::FileExistsCp932(path) ? 1 : 0;
}

int ReadSlotHeader(int slot, uint8_t* header) {
  std::memset(header, 0, kSlotHeaderSize);
  const std::string path = SlotPath(slot);
  if (path.empty()) return 0;
  auto file = platform::File::Open(path, platform::File::Mode::kRead);
  if (!file) return 0;
  if (!file->ReadExact(header, kSlotHeaderSize)) {
    std::memset(header, 0, kSlotHeaderSize);
    return 0;
  }
  header[kSlotCommentOffset + kSlotCommentSize - 1] = 0;
  return 1;
}

bool CheckSlotThumbnail(const uint8_t* area, size_t size) {
  if (size < 40 || le::Le32(area) != 40) return false;
  const int32_t width = static_cast<int32_t>(le::Le32(area + 4));
  const int32_t height = static_cast<int32_t>(le::Le32(area + 8));
  if (width <= 0 || width > 4096 || height == 0 || height < -4096 || height > 4096) return false;
  if (le::Le16(area + 12) != 1 || le::Le16(area + 14) != 32 || le::Le32(area + 16) != 0)
    return false;
  const uint64_t rows = uint64_t{static_cast<uint32_t>(width)} * 4 *
                        static_cast<uint64_t>(height < 0 ? -int64_t{height} : int64_t{height});
  return 40 + rows <= size;
}

int ReadSlotThumbnail(int slot, uint8_t* area) {
  std::memset(area, 0, kSlotThumbnailAreaSize);
  const std::string path = SlotPath(slot);
  if (path.empty()) return 0;
  auto file = platform::File::Open(path, platform::File::Mode::kRead);
  if (!file || !file->Seek(kSlotThumbnailOffset)) return 0;
  const size_t got = file->Read(area, kSlotThumbnailAreaSize);
  if (got >= 4 && le::Le32(area) == 0) {
    // No bitmap was stored (no picture at the time of the save).
    std::memset(area, 0, kSlotThumbnailAreaSize);
    return 1;
  }
  if (!CheckSlotThumbnail(area, got)) {
    std::memset(area, 0, kSlotThumbnailAreaSize);
    return 0;
  }
  return 1;
}

int DeleteSlot(int slot) {
  const std::string path = SlotPath(slot);
  if (path.empty()) return -1;
  return platform::RemoveFileCp932(path) ? 0 : -1;
}

int RewriteSlotComment(int slot, const char* comment) {
  const std::string path = SlotPath(slot);
  if (path.empty() || !platform::FileExistsCp932(path)) return 0;
  std::vector<uint8_t> data;
  if (ReadWhole(path, &data) != FileRead::kRead || data.size() < kSlotHeaderSize) return 0;
  char* text = reinterpret_cast<char*>(data.data() + kSlotCommentOffset);
  std::memset(text, 0, kSlotCommentSize);
  platform::CopyCp932(text, kSlotCommentSize, comment ? comment : "");
  return platform::SafeReplaceFile(path, data.data(), data.size()) ? 1 : 0;
}

int WriteSlot(const char* path, const char* comment) {
  std::vector<uint8_t> data(kSlotRecordsOffset, 0);
  platform::CopyCp932(reinterpret_cast<char*>(data.data() + kSlotCommentOffset), kSlotCommentSize,
                      comment ? comment : "");
  const platform::LocalTime t = platform::LocalNow();
  const int fields[8] = {t.year, t.month,  t.day_of_week, t.day,
                         t.hour, t.minute, t.second,      t.milliseconds};
  for (int i = 0; i < 8; ++i)
    le::PutLe16(data.data() + kSlotTimeOffset + 2 * i, static_cast<uint16_t>(fields[i]));
  // The first page has no page break in front of it: it is stored as the story's start, -1,
  // so that a load starts at the first statement.
  const int32_t page = CurrentPage > 0 ? CurrentPage : -1;
  le::PutLe32(data.data() + kSlotPageOffset, static_cast<uint32_t>(page));
  MakeThumbnail(data.data() + kSlotThumbnailOffset);

  for (const SceneRecord* r : SceneRecords) {
    data.push_back(r->state);
    data.insert(data.end(), r->name, r->name + sizeof r->name);
  }
  data.push_back(0);  // the message log is not kept in the slot: an empty list
  for (const ScriptVar* v = PageStartVariables.First(); v; v = v->Next()) {
    const size_t n = std::strlen(v->name.c_str());
    if (n == 0) continue;  // an empty name would close the list early
    data.insert(data.end(), v->name.c_str(), v->name.c_str() + n);
    data.push_back(0);
    uint8_t value[4];
    le::PutLe32(value, static_cast<uint32_t>(v->value));
    data.insert(data.end(), value, value + 4);
  }
  data.push_back(0);

  if (!platform::SafeReplaceFile(path ? path : "", data.data(), data.size())) {
    DebugLog("save: %s could not be written\n", path ? path : "");
    return 0;
  }
  return 1;
}

std::string SaveFailedText() {
  std::string text = platform::Sjis("セーブできませんでした。");
  if (g_save_folder_failed)
    text += std::string(platform::Sjis("\r\nフォルダ「")) + kSaveFolder +
            platform::Sjis("」を作成できませんでした。");
  return text;
}

int SaveToSlot(int slot, const char* comment) {
  const std::string path = SlotPath(slot);
  if (path.empty() || !EnsureSaveFolder()) return 0;
  return WriteSlot(path.c_str(), comment);
}

SlotState CheckSlot(int slot) {
  SlotContents contents;
  return ReadSlotContents(slot, &contents);
}

int CheckSlotForLoad(int slot) {
  const SlotState state = CheckSlot(slot);
  ReportSlot(slot, state);
  return state == SlotState::kGood ? 1 : 0;
}

int ReadSlot(int slot) {
  SlotContents contents;
  const SlotState state = ReadSlotContents(slot, &contents);
  if (state != SlotState::kGood) {
    ReportSlot(slot, state);
    return 0;
  }

  for (int i = 0; i < 5; ++i) *SceneRecords[i] = contents.records[i];
  Backlog.clear();
  for (std::string& text : contents.log) Backlog.push_back(BacklogEntry{std::move(text), {}});
  ScriptVariables.Clear();
  // The names are unique already: each is appended without a search of the list.
  for (const auto& [name, value] : contents.variables) {
    auto* v = new ScriptVar(kScriptVarNumber, name);
    v->value = value;
    ScriptVariables.Insert(nullptr, v);
  }
  SnapshotVariables();
  // Page 0 is the first page, which starts at the first statement (older saves hold 0).
  StartPage = contents.page > 0 ? contents.page : -1;
  return 1;
}

int QuickSave() {
  if (!EnsureSaveFolder()) return 0;
  if (!WriteSlot(kQuickSavePath, "")) return 0;
  const std::string oldest = SlotPath(kLastSlot);
  if (EntryExists(oldest) && !platform::RemoveFileCp932(oldest)) {
    DebugLog("save: %s cannot be removed, the quick save is dropped\n", oldest.c_str());
    platform::RemoveFileCp932(kQuickSavePath);
    return 0;
  }
  for (int n = kLastSlot - 1; n >= kFirstQuickSlot; --n) {
    const std::string from = SlotPath(n);
    if (!EntryExists(from)) continue;
    if (!RenameEntry(from, SlotPath(n + 1))) {
      // The slots above have moved up and left a gap; nothing was overwritten.
      DebugLog("save: %s cannot be moved, the quick save is dropped\n", from.c_str());
      platform::RemoveFileCp932(kQuickSavePath);
      return 0;
    }
  }
  if (!RenameEntry(kQuickSavePath, SlotPath(kFirstQuickSlot))) {
    DebugLog("save: the quick save cannot become slot %d\n", kFirstQuickSlot);
    platform::RemoveFileCp932(kQuickSavePath);
    return 0;
  }
  return 1;
}

int FindNewestQuickSave() {
  for (int n = kFirstQuickSlot; n <= kLastSlot; ++n) {
    const SlotState state = CheckSlot(n);
    if (state == SlotState::kGood) return n - 1;
    if (state == SlotState::kDamaged) DebugLog("save: quick save %d is damaged, passed over\n", n);
  }
  return -1;
}

int ChooseQuickLoad() {
  const int index = FindNewestQuickSave();
  if (index >= 0) return index;
  // Quick saves that are all damaged: the player hears of the newest one.
  for (int n = kFirstQuickSlot; n <= kLastSlot; ++n) {
    if (SlotExists(n)) {
      ReportSlot(n, SlotState::kDamaged);
      break;
    }
  }
  return -1;
}
