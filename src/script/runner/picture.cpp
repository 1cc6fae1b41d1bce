// Pictures by name, composition from picture codes and the screen fades.
#include "script/runner/picture.h"

#include <cstring>
#include <memory>

#include "core/error.h"
#include "core/settings.h"
#include "frame/waits.h"
#include "graphics/dib/bitmap_view.h"
#include "graphics/dib/dib_image.h"
#include "platform/global_memory.h"
#include "platform/text.h"
#include "resource/archive.h"
#include "resource/bmp_image.h"
#include "resource/image_bitmap.h"
#include "resource/png_decoder.h"
#include "resource/tiff_decoder.h"
#include "scene/layer_nodes.h"
#include "script/lang/variables.h"
#include "script/runner/gui_script.h"

// Turns picture names and seven-character codes into images, composes them on `BackSurface` and
// brings the result to the visible `PictureImage`. A composition splits its code into parts, and
// each part is loaded from `PictureArchive` and blended over the ones before it. It shows nothing
// by itself and does not set bit 0x2 of `ScreenFlags`; `PresentPendingPicture` acts only once that
// bit is set. The clear and the two colour fades set bit 0x1, which makes the next presentation
// slow, and a completed presentation resets both bits.
Archive* PictureArchive = nullptr;
BoundedNameSet SeenCgPrefixes;

namespace {

constexpr const char* kSource = "script\\scr_gui";
constexpr int kLineUndecodable = 439;  // a picture that is there but cannot be drawn from
constexpr int kLineNotFound = 458;     // no picture of that name
constexpr const char* kNotFound = "Script Error: file not found '%s'.";

// Longest file name of a picture (base name and extension).
constexpr size_t kFileNameSize = 256;
// Length of a CG code and of a character code.
constexpr size_t kCodeLength = 7;

constexpr uint32_t kFlagOpacity = 0x10;
constexpr uint32_t kFlagSourceAlpha = 0x800;

// Folds ASCII letters only. The inequality test comes before the end test, so a string that is a
// prefix of the other differs at its terminator.
bool EqualsNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
    if (x != y) return false;
    if (!x) return true;
  }
}

// Whether a packed bitmap of `size` bytes holds its header, colour table and every row.
bool PackedBitmapFits(const uint8_t* data, size_t size) {
  // The size test has to precede any read of the header.
  if (!data || size < sizeof(BITMAPINFOHEADER)) return false;
  const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(data);
  if (!BitmapView::IsValidHeader(header)) return false;
  const BITMAPINFOHEADER h = ReadBitmapInfo(data);
  // A negative height marks a top-down bitmap. It is widened before the sign changes, because the
  // lowest 32-bit value has no positive counterpart.
  const uint64_t height = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
  // Summed in 64 bits so that large dimensions cannot wrap to a small total. A 100 x 50 bitmap of
  // 8 bits with 256 colours needs 40 + 1024 + 100 * 50 = 6064 bytes.
  const uint64_t need =
      static_cast<uint64_t>(h.biSize) + 4ull * BitmapView::ColourCount(header) +
      static_cast<uint64_t>(BitmapView::RowSize(h.biBitCount, h.biWidth)) * height;
  return need <= size;
}

// "<base><extension>" into `out`; false when it does not fit.
bool MakeFileName(char (&out)[kFileNameSize], const char* base, const char* extension) {
  const size_t n = std::strlen(base), m = std::strlen(extension);
  // Equality is refused too, since the terminator needs a byte: with a four-character extension a
  // base of 251 bytes fits and one of 252 does not.
  if (n + m >= sizeof out) return false;
  std::memcpy(out, base, n);
  std::memcpy(out + n, extension, m + 1);
  return true;
}

[[noreturn]] void ThrowNotFound(int line, const char* name) {
  ThrowError(kSource, line, 0, kNotFound, name);
}

struct ArchiveBufferDeleter {
  void operator()(uint8_t* p) const { FreeArchiveBuffer(p); }
};
using ArchiveBuffer = std::unique_ptr<uint8_t, ArchiveBufferDeleter>;

// Frees a global block (unlocking it first when it is locked) on every path.
struct GlobalBlockHolder {
  platform::GlobalHandle handle = nullptr;
  void* locked = nullptr;
  ~GlobalBlockHolder() {
    if (locked) platform::GlobalUnlock(handle);
    if (handle) platform::GlobalFree(handle);
  }
};

DibImage* LoadGdt(Archive* archive, const char* file_name) {
  uint32_t size = 0;
  ArchiveBuffer blob(LoadArchiveFile(archive, file_name, &size));
  if (!CheckGdtBlob(blob.get(), size)) ThrowNotFound(kLineUndecodable, file_name);
  // Held by a smart pointer until the return, because `ThrowNotFound` leaves by exception and
  // would otherwise leak the image.
  auto image = std::make_unique<DibImage>(32);
  const auto* bitmap = reinterpret_cast<const BITMAPINFOHEADER*>(blob.get() + kGdtHeaderSize);
  if (!image->CreateFromDib(bitmap, nullptr)) ThrowNotFound(kLineUndecodable, file_name);
  return image.release();
}

DibImage* LoadTif(Archive* archive, const char* file_name) {
  uint32_t size = 0;
  ArchiveBuffer file(LoadArchiveFile(archive, file_name, &size));
  // Declared before the first check, so that each throw below also unlocks and frees the block.
  GlobalBlockHolder block;
  block.handle = LoadTiffAsDib(file.get(), size);
  if (!block.handle) ThrowNotFound(kLineUndecodable, file_name);
  block.locked = platform::GlobalLock(block.handle);
  const auto* bits = static_cast<const uint8_t*>(block.locked);
  if (!bits || !PackedBitmapFits(bits, platform::GlobalSize(block.handle)))
    ThrowNotFound(kLineUndecodable, file_name);
  auto image = std::make_unique<DibImage>(32);
  if (!image->CreateFromDib(reinterpret_cast<const BITMAPINFOHEADER*>(bits), nullptr))
    ThrowNotFound(kLineUndecodable, file_name);
  return image.release();
}

// Refuses a code shorter than its fixed positions with the missing-picture error.
void CheckCode(const char* code) {
  // `CgPictures` and `CharacterScenePictures` answer a short code with an empty list, so without
  // this check the composition would silently draw nothing.
  if (!code || std::strlen(code) < kCodeLength) ThrowNotFound(kLineNotFound, code ? code : "");
}

// Loads a picture from the composition archive (remember set), draws it onto BackSurface at
// (x, 0) with source alpha and releases it.
void DrawPicture(const char* name, int x) {
  // Loaded before `BackSurface` is tested, so a missing picture throws even when there is nothing
  // to draw on.
  std::unique_ptr<DibImage> picture(LoadPicture(PictureArchive, name, 1));
  if (!BackSurface) return;
  DibBlendParams params;
  params.flags = kFlagSourceAlpha;
  BackSurface->BlitAt(x, 0, picture.get(), nullptr, &params);
}

// --- the screen objects ---------------------------------------------------------------------

void SetPictureBlend(uint32_t flags, uint32_t opacity) {
  if (!PictureSprite) return;
  // Starts from the sprite's current block so that only the flags and the opacity change.
  DibBlendParams params = PictureSprite->blend();
  params.flags = flags;
  params.opacity = opacity;
  PictureSprite->SetBlend(&params, 1);
}

// Blend flags 0 (plain copy); the rest of the block is kept.
void ClearPictureBlendFlags() {
  if (!PictureSprite) return;
  DibBlendParams params = PictureSprite->blend();
  params.flags = 0;
  PictureSprite->SetBlend(&params, 1);
}

void FillBack(uint32_t colour) {
  if (BackSurface) BackSurface->FillRect(nullptr, colour);
}

// BackSurface onto PictureImage (plain copy), and the picture layer repainted.
void CopyBackToPicture() {
  if (PictureImage && BackSurface) PictureImage->Blit(nullptr, BackSurface, nullptr, nullptr);
  if (PictureSprite) PictureSprite->Invalidate(nullptr);
}

// A node of GameLayers 0 that shows BackSurface over the picture while a fade runs. The node is
// destroyed when the holder goes, also when a frame throws.
class FadeNode {
 public:
  FadeNode() {
    // Without a surface or layer the holder stays empty and its other methods do nothing; a fade
    // then still runs its frames.
    if (!BackSurface || !GameLayers[0]) return;
    node_ = new SurfaceLayerNode(BackSurface, nullptr);
    GameLayers[0]->AddChild(node_);
  }
  ~FadeNode() { Destroy(); }
  FadeNode(const FadeNode&) = delete;
  FadeNode& operator=(const FadeNode&) = delete;

  void SetOpacity(uint32_t opacity) {
    if (!node_) return;
    DibBlendParams params;
    params.flags = kFlagOpacity;
    params.opacity = opacity;
    node_->SetBlend(&params, 1);
  }
  void Destroy() {
    if (node_) static_cast<SceneNode*>(node_)->Destroy();
    // Cleared so that a second call, such as the one from the destructor, finds nothing to
    // destroy.
    node_ = nullptr;
  }

 private:
  SurfaceLayerNode* node_ = nullptr;
};

// Fades the node in: opacity 0, step, 2 x step ... and last 255, one frame each. A script
// exception ends the fade early and is handed back (true); false when the fade ran through.
bool FadeIn(FadeNode* node, int step, ScriptException* caught) {
  try {
    for (int opacity = 0;; opacity += step) {
      // The clamp makes the last frame exactly 255, which the exit test relies on. Step 16 gives
      // 0, 16 ... 240, 255, which is 17 frames; step 2 gives 0, 2 ... 254, 255, which is 129.
      if (opacity > 255) opacity = 255;
      node->SetOpacity(static_cast<uint32_t>(opacity));
      RunWaitFrame();
      if (opacity == 255) break;
    }
  } catch (const ScriptException& e) {
    *caught = e;
    return true;
  }
  return false;
}

bool TransitionsOff() {
  return Settings.DisplaySpeed == 1 || SkipMode != 0;
}

}  // namespace

// --- seen CG prefixes -----------------------------------------------------------------------

bool IsCgPrefixSeen(const char* prefix) {
  if (!prefix) return false;
  return SeenCgPrefixes.Contains(prefix);
}

int AddSeenCgPrefix(const char* code) {
  if (!code) return 0;
  // Room for three bytes and the terminator; the copy is cut to this size, so "abc1200" is stored
  // under "abc".
  char prefix[4];
  platform::CopyCp932(prefix, sizeof prefix, code);
  return SeenCgPrefixes.Add(prefix) == BoundedNameSet::Added::kAdded ? 1 : 0;
}

// --- GDT ------------------------------------------------------------------------------------

int CheckGdtBlob(const uint8_t* blob, size_t size) {
  if (!blob || size < kGdtHeaderSize) return 0;
  // The name starts at byte 9, so a length of at most 21 ends it by byte 30, where the bitmap
  // begins.
  if (blob[8] > kGdtMaxNameLength) return 0;
  return PackedBitmapFits(blob + kGdtHeaderSize, size - kGdtHeaderSize) ? 1 : 0;
}

std::vector<uint8_t> MakeGdtBlob(const char* name, const uint8_t* packed_bitmap, size_t size) {
  std::vector<uint8_t> blob(kGdtHeaderSize, 0);
  // Writes the low bytes of the four little-endian words; the high bytes stay zero.
  for (int i = 0; i < 4; ++i) blob[2 * i] = static_cast<uint8_t>(i + 1);  // 1, 2, 3, 4
  char cut[kGdtMaxNameLength + 1] = {};
  const size_t n = platform::CopyCp932(cut, sizeof cut, name ? name : "");
  blob[8] = static_cast<uint8_t>(n);
  std::memcpy(blob.data() + 9, cut, n);
  // Without a bitmap the result is the bare 30-byte header, which `CheckGdtBlob` refuses.
  if (packed_bitmap && size) blob.insert(blob.end(), packed_bitmap, packed_bitmap + size);
  return blob;
}

// --- loading --------------------------------------------------------------------------------

DibImage* LoadSurfaceArchive_Kt(Archive* archive, const char* file_name, int bits_per_pixel) {
  uint32_t size = 0;
  ArchiveBuffer file(LoadArchiveFile(archive, file_name, &size));
  const size_t n = std::strlen(file_name);
  // The length test keeps the pointer from going before the start of a name shorter than four
  // characters.
  const bool png = n >= 4 && EqualsNoCase(file_name + n - 4, ".PNG");
  auto image = std::make_unique<DibImage>(bits_per_pixel);
  if (png) {
    PackedBitmapPtr bitmap(DecodePngToDib(file.get(), size));
    // The encoded bytes are no longer needed once decoded, so they are released before the second
    // copy of the pixels is made.
    file.reset();
    if (!bitmap || !image->CreateFromDib(bitmap.get(), nullptr))
      ThrowNotFound(kLineUndecodable, file_name);
  } else {
    uint32_t offset = 0;
    int32_t stride = 0;
    BITMAPINFOHEADER* header = GetBmpInfo(file.get(), size, &offset, &stride);
    // The view reads the colour table (or the 16-bit masks) right after the 40-byte header:
    // it must lie inside the file as well as the rows.
    if (header && 14 + 40 + 4ull * BitmapView::ColourCount(header) > size) header = nullptr;
    // The view points into the file buffer, so `file` has to stay alive until `CreateFromView` is
    // done.
    BitmapView view;
    if (!header || !view.Attach(header, file.get() + offset) || !image->CreateFromView(view))
      ThrowNotFound(kLineUndecodable, file_name);
  }
  return image.release();
}

DibImage* LoadPicture(Archive* archive, const char* base_name, int remember) {
  if (!base_name) base_name = "";
  char name[kFileNameSize];
  DibImage* image = nullptr;
  // All three extensions have four characters, so a base that passes here also fits with ".tif"
  // and ".png". One that is too long is cut to the buffer size for the error text.
  if (!MakeFileName(name, base_name, ".gdt")) {
    char cut[kFileNameSize];
    platform::CopyCp932(cut, sizeof cut, base_name);
    ThrowNotFound(kLineNotFound, cut);
  }
  if (FindArchiveFile(archive, name, nullptr, 0)) {
    image = LoadGdt(archive, name);
  } else if (MakeFileName(name, base_name, ".tif") && FindArchiveFile(archive, name, nullptr, 0)) {
    image = LoadTif(archive, name);
  } else if (MakeFileName(name, base_name, ".png") && FindArchiveFile(archive, name, nullptr, 0)) {
    image = LoadSurfaceArchive_Kt(archive, name, 32);
  } else {
    ThrowNotFound(kLineNotFound, base_name);
  }
  // Reached only after a successful load, as failures throw. `name` was rebuilt for each attempt
  // and now holds the file name that was found, extension included.
  if (remember) RememberImageName(name);
  return image;
}

// --- composition ----------------------------------------------------------------------------

std::vector<PicturePart> CgPictures(const char* code) {
  std::vector<PicturePart> parts;
  if (!code || std::strlen(code) < kCodeLength) return parts;
  char prefix[4];
  std::memcpy(prefix, code, 3);
  prefix[3] = 0;
  char name[16];
  platform::FormatCp932(name, sizeof name, "%s0000", prefix);
  parts.push_back(PicturePart{name, 0});
  static const char* const kLayerForms[4] = {"%s%c000", "%s0%c00", "%s00%c0", "%s000%c"};
  // Each form keeps the character in its own position. "ABC1203" gives "ABC0000", "ABC1000",
  // "ABC0200" and "ABC0003"; the '0' in the third place adds no layer. Characters after the
  // seventh are ignored.
  for (int i = 0; i < 4; ++i) {
    const char c = code[3 + i];
    if (c == '0') continue;
    platform::FormatCp932(name, sizeof name, kLayerForms[i], prefix, c);
    parts.push_back(PicturePart{name, 0});
  }
  return parts;
}

void ComposeCg(const char* code) {
  CheckCode(code);
  for (const PicturePart& part : CgPictures(code)) DrawPicture(part.name.c_str(), part.x);
}

int CharacterX(char letter, int side) {
  struct Place {
    char letter;
    int right, left;
  };
  static const Place kPlaces[] = {{'A', 414, 17}, {'B', 0, 13},  {'C', 420, 16}, {'D', 462, 63},
                                  {'E', 432, 33}, {'J', 414, 0}, {'K', 417, 29}, {'L', 401, 11}};
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  for (const Place& p : kPlaces) {
    // Any side other than `kSideLeft` takes the right-hand value. A letter that is not in the
    // table ends up at x 0 on both sides.
    if (p.letter == letter) return side == kSideLeft ? p.left : p.right;
  }
  return 0;
}

// For "A120305" on the right side the parts are "H120000" at 0, then "A000300" and "A000005" at
// 414. The letter goes into the names as written; only the x lookup ignores its case.
std::vector<PicturePart> CharacterScenePictures(const char* code, int side) {
  std::vector<PicturePart> parts;
  if (!code || std::strlen(code) < kCodeLength) return parts;
  const char letter = code[0];
  char id[3] = {code[1], code[2], 0};
  char body[3] = {code[3], code[4], 0};
  char face[3] = {code[5], code[6], 0};
  char name[16];
  if (std::strcmp(id, "00") != 0) {
    platform::FormatCp932(name, sizeof name, "H%s0000", id);
    parts.push_back(PicturePart{name, 0});
  }
  const int x = CharacterX(letter, side);
  if (std::strcmp(body, "00") != 0) {
    platform::FormatCp932(name, sizeof name, "%c00%s00", letter, body);
    parts.push_back(PicturePart{name, x});
  }
  if (std::strcmp(face, "00") != 0) {
    platform::FormatCp932(name, sizeof name, "%c0000%s", letter, face);
    parts.push_back(PicturePart{name, x});
  }
  return parts;
}

void ComposeCharacterScene(const char* code, int side) {
  CheckCode(code);
  for (const PicturePart& part : CharacterScenePictures(code, side))
    DrawPicture(part.name.c_str(), part.x);
}

// --- screen changes -------------------------------------------------------------------------

void PresentPendingPicture() {
  if (!(ScreenFlags & 0x2)) return;
  if (TransitionsOff()) {
    CopyBackToPicture();
    RunWaitFrame();
    ScreenFlags = 0;
    return;
  }
  const int step = (ScreenFlags & 0x1) ? 2 : 16;
  ScriptException caught{0};
  bool interrupted;
  {
    FadeNode node;
    interrupted = FadeIn(&node, step, &caught);
    // Copied while the overlay is still up, also after an interruption, so the finished picture is
    // already underneath when the node goes.
    CopyBackToPicture();
  }
  // Thrown only after the block has destroyed the node. The flags are left set on this path, so
  // the picture still counts as waiting.
  if (interrupted) throw caught;
  RunWaitFrame();
  ScreenFlags = 0;
}

void ClearScreenTo(uint32_t colour) {
  FillBack(colour);
  ClearPictureBlendFlags();
  CopyBackToPicture();
  RunWaitFrame();
  // Added to the flags, not assigned, so a waiting bit 0x2 survives the clear.
  ScreenFlags |= 0x1;
}

void FadeToBlack() {
  ScreenFlags |= 0x1;
  int opacity = 255;
  // Lowers the opacity of the picture sprite itself, where the other fades raise an overlay;
  // `BackSurface` is not touched until the fade is over.
  SetPictureBlend(kFlagOpacity, static_cast<uint32_t>(opacity));
  RunWaitFrame();
  while (opacity > 0) {
    // Starting from the odd 255, the steps run 253 ... 3, 1, and the last one is set to 0 so it
    // cannot go negative.
    opacity = opacity > 2 ? opacity - 2 : 0;
    SetPictureBlend(kFlagOpacity, static_cast<uint32_t>(opacity));
    RunWaitFrame();
  }
  // The black fill, the return to plain copy and the copy onto `PictureImage` all happen before
  // the next frame. A frame between the last two would show the old picture at full strength
  // again.
  FillBack(0xFF000000u);
  ClearPictureBlendFlags();
  CopyBackToPicture();
  RunWaitFrame();
}

void FadeToWhite() {
  ScreenFlags |= 0x1;
  // The overlay shows `BackSurface`, so it has to be white before the node fades in; whatever was
  // composed there is lost.
  FillBack(0xFFFFFFFFu);
  ScriptException caught{0};
  bool interrupted;
  {
    FadeNode node;
    interrupted = FadeIn(&node, 2, &caught);
  }
  // Thrown before the copy, unlike in `PresentPendingPicture`: an interrupted fade leaves the old
  // picture on `PictureImage`, with `BackSurface` white and bit 0x1 set.
  if (interrupted) throw caught;
  // The overlay is already gone here, but no frame runs until the white has been copied, so the
  // old picture does not reappear.
  CopyBackToPicture();
  ClearPictureBlendFlags();
  RunWaitFrame();
}
