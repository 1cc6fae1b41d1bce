// Pictures by name, the composition of the game's screen from picture codes, and the screen
// changes (fades) of the picture statements.
//
// Every picture is looked up by a base name: "<name>.gdt" (the engine's picture blob), then
// "<name>.tif", then "<name>.png". A missing picture is a fatal script error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/bounded_name_set.h"

class Archive;
class DibImage;

// The archive that the compositions (ComposeCg, ComposeCharacterScene) read their pictures
// from: the script archive, set by the game start when it mounts the data (null before).
extern Archive* PictureArchive;

// The 3-character prefixes of every CG code that GRP has shown, each once (compared without
// regard to case). Filled and saved with the system data file.
extern BoundedNameSet SeenCgPrefixes;
// Adds the code's first three characters unless already there. 1 added, 0 not.
int AddSeenCgPrefix(const char* code);
// Whether a prefix is in the list (without regard to case).
bool IsCgPrefixSeen(const char* prefix);

// --- The GDT picture blob ------------------------------------------------------------------
// Little-endian: four 16-bit words (not used), the name's length n (1 byte, n <= 21), n name
// bytes, and from offset 30 a packed bitmap (40-byte header, colour table, bottom-up rows).
constexpr size_t kGdtHeaderSize = 30;
constexpr size_t kGdtMaxNameLength = 21;
// Checks a blob: its header, the bitmap's header, colour table and rows against `size`.
// Returns 1 when the blob can be drawn from, 0 when it is damaged.
int CheckGdtBlob(const uint8_t* blob, size_t size);
// Builds a blob from a packed bitmap (header, colour table and rows) and a name of at most 21
// bytes (cut at a character boundary). For the engine's tools and tests.
std::vector<uint8_t> MakeGdtBlob(const char* name, const uint8_t* packed_bitmap, size_t size);

// --- Loading --------------------------------------------------------------------------------
// A whole archive entry as a new image of `bits_per_pixel` (8 or 32): ".PNG" (any case)
// through the PNG decoder, anything else as a BMP file image. A missing or empty entry throws
// the archive's "File not found" error; a damaged one "Script Error: file not found '%s'.".
DibImage* LoadSurfaceArchive_Kt(Archive* archive, const char* file_name, int bits_per_pixel);
// The picture of a base name as a new 32-bit image (the caller deletes it): "%s.gdt", then
// "%s.tif", then "%s.png". With `remember` the file name found goes to the seen image names.
// Throws ExceptionHandle "Script Error: file not found '%s'." (source "script\scr_gui") when
// none exists, when the one found cannot be decoded, or when the name is too long for a file
// name.
DibImage* LoadPicture(Archive* archive, const char* base_name, int remember);

// --- Composition onto BackSurface ------------------------------------------------------------
// Picture-code sides of ComposeCharacterScene.
constexpr int kSideRight = 3;  // CHR
constexpr int kSideLeft = 4;   // CHL
// One picture of a composition: its base name and the x it is drawn at.
struct PicturePart {
  std::string name;
  int x = 0;
};
// The pictures ComposeCg draws for a code, in drawing order; none for a code shorter than 7.
std::vector<PicturePart> CgPictures(const char* code);
// The pictures ComposeCharacterScene draws for a code and side, in drawing order; none for a
// code shorter than 7 (and none for "X000000", which draws nothing).
std::vector<PicturePart> CharacterScenePictures(const char* code, int side);
// The base picture "<prefix>0000", then the layers of positions 3 to 6 that are not '0'.
// A code shorter than 7 characters throws "Script Error: file not found '%s'." (the code).
void ComposeCg(const char* code);
// Letter, background id, body, face: "H<id>0000" at (0, 0), then the body and the face at the
// letter's x for the side. "00" is none. A short code is refused as in ComposeCg.
void ComposeCharacterScene(const char* code, int side);
// The x of a character's body and face for a letter and side (the letter in any case).
int CharacterX(char letter, int side);

// --- Screen changes --------------------------------------------------------------------------
// Shows a picture waiting on BackSurface (ScreenFlags bit 0x2): a fade-in of 129 frames after a
// clear to a colour, else 17; a single copy while transitions are off or skipping.
void PresentPendingPicture();
// At once, without a transition: BackSurface filled with the colour (0xAARRGGBB), the picture
// sprite's blend flags cleared, BackSurface copied onto PictureImage, one frame, and ScreenFlags
// bit 0x1 set. (GRP "BLACK"/"WHITE" while transitions are off; the debug jump.)
void ClearScreenTo(uint32_t colour);
// The picture fades out to the black window background; the screen is black afterwards.
void FadeToBlack();
// White fades in over the picture; the screen is white afterwards.
void FadeToWhite();
