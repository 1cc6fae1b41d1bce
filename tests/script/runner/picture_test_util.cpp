/*
 * Builds tiny picture files in memory, serves them from a temporary folder through an archive that
 * logs each lookup, and sets up the game screen's globals without running a game. The file
 * builders share one layer of little-endian header code, and their output goes to the folder or
 * straight to a checker. PictureFolder takes over the global picture archive and PictureScreen the
 * window, layers, surfaces and frame step; both put back or clear what they replaced when
 * destroyed. While a screen lives, each frame of a wait calls its step function, which logs
 * opacities and advances the fake clock. Only one screen can be current at a time, because the
 * step finds it through a single pointer.
 */
#include "script/runner/picture_test_util.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frame/waits.h"
#include "graphics/dib/dib_image.h"
#include "resource/picture_test_files.h"
#include "scene/layer_nodes.h"
#include "script/runner/gui_script.h"
#include "script/runner/picture.h"

namespace picture_test {

namespace {

// Writes the value low byte first, whatever the host's byte order: 40 becomes 40, 0, 0, 0. The
// vector must already reach at + 4, since nothing grows it here.
void Put32(std::vector<uint8_t>* v, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*v)[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
void Put16(std::vector<uint8_t>* v, size_t at, uint16_t value) {
  (*v)[at] = static_cast<uint8_t>(value);
  (*v)[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Makes a 40-byte bitmap header. Fields not written stay zero, which for the compression field
// means uncompressed. The positive height means bottom-up rows, so a bitmap that is not one solid
// colour must be stored last row first.
std::vector<uint8_t> Header(int width, int height, int bits, uint32_t colours) {
  std::vector<uint8_t> v(40, 0);
  Put32(&v, 0, 40);
  Put32(&v, 4, static_cast<uint32_t>(width));
  Put32(&v, 8, static_cast<uint32_t>(height));
  Put16(&v, 12, 1);
  Put16(&v, 14, static_cast<uint16_t>(bits));
  Put32(&v, 32, colours);
  return v;
}

// `height` rows of `width` pixels of one colour, 8-bit R, G, B each.
std::vector<std::vector<uint8_t>> SolidRgbRows(int width, int height, uint32_t colour) {
  std::vector<uint8_t> row;
  for (int x = 0; x < width; ++x) {
    row.push_back(static_cast<uint8_t>(colour >> 16));
    row.push_back(static_cast<uint8_t>(colour >> 8));
    row.push_back(static_cast<uint8_t>(colour));
  }
  // A negative height is clamped to no rows; cast directly, it would become a huge count.
  return std::vector<std::vector<uint8_t>>(static_cast<size_t>(std::max(height, 0)), row);
}

}  // namespace

// Needs no row padding, because 4-byte pixels always fill whole 4-byte units. With a colour count
// of 0 the pixels follow the header directly, and each is stored as blue, green, red, alpha.
std::vector<uint8_t> SolidBitmap32(int width, int height, uint32_t colour) {
  std::vector<uint8_t> v = Header(width, height, 32, 0);
  const size_t start = v.size();
  v.resize(start + 4 * static_cast<size_t>(width) * height);
  for (size_t i = start; i < v.size(); i += 4) Put32(&v, i, colour);
  return v;
}

// Makes a two-colour bitmap: entry 0 at byte 40 stays black, entry 1 at byte 44 gets the colour,
// and the pixels start at 48.
std::vector<uint8_t> SolidBitmap8(int width, int height, uint32_t colour) {
  std::vector<uint8_t> v = Header(width, height, 8, 2);
  v.resize(48, 0);
  Put32(&v, 44, colour & 0xFFFFFFu);
  // Rounds the row up to a multiple of 4, so a width of 5 takes 8 bytes. The fill below covers
  // just the width and leaves the padding at 0.
  const size_t row = (static_cast<size_t>(width) + 3) / 4 * 4;
  v.resize(48 + row * height, 0);
  for (int y = 0; y < height; ++y) std::memset(&v[48 + row * y], 1, width);
  return v;
}

std::vector<uint8_t> BmpFile(const std::vector<uint8_t>& packed) {
  std::vector<uint8_t> v(14 + packed.size(), 0);
  std::copy(packed.begin(), packed.end(), v.begin() + 14);
  v[0] = 'B';
  v[1] = 'M';
  Put32(&v, 2, static_cast<uint32_t>(14 + packed.size()));
  // The pixel offset depends on the table size, so the colour count is read back from the header:
  // 54 with no table, 62 with two entries. The input must therefore hold at least a full bitmap
  // header.
  uint32_t colours = 0;
  std::memcpy(&colours, &packed[32], 4);
  Put32(&v, 10, 14 + 40 + 4 * colours);
  return v;
}

std::vector<uint8_t> SolidGdt(const char* name, int width, int height, uint32_t colour) {
  const std::vector<uint8_t> bitmap = SolidBitmap32(width, height, colour);
  return MakeGdtBlob(name, bitmap.data(), bitmap.size());
}

std::vector<uint8_t> SolidPng(int width, int height, uint32_t colour) {
  PngPicture p = MakePng(width, height, 8, PNG_COLOR_TYPE_RGB);
  // The rows take three bytes per pixel, so a top byte in the colour is dropped.
  p.rows = SolidRgbRows(width, height, colour);
  return EncodePng(p);
}

std::vector<uint8_t> SolidTiff(int width, int height, uint32_t colour) {
  TiffPicture t;
  t.width = width;
  t.height = height;
  t.rows = SolidRgbRows(width, height, colour);
  return EncodeTiff(t);
}

// Asks the callback for every pixel of an 800 by 600 screen, row by row, and drops alpha. Returns
// false when the file cannot be opened, written in full or closed.
bool WriteArtifactPng(const std::string& file, const std::function<uint32_t(int x, int y)>& pixel) {
  PngPicture png = MakePng(800, 600, 8, PNG_COLOR_TYPE_RGB);
  for (int y = 0; y < 600; ++y) {
    std::vector<uint8_t> row;
    row.reserve(3 * 800);
    for (int x = 0; x < 800; ++x) {
      const uint32_t p = pixel(x, y);
      row.push_back(static_cast<uint8_t>(p >> 16));
      row.push_back(static_cast<uint8_t>(p >> 8));
      row.push_back(static_cast<uint8_t>(p));
    }
    png.rows.push_back(std::move(row));
  }
  const std::vector<uint8_t> bytes = EncodePng(png);
  const std::string dir = std::string(VELORA_BINARY_DIR) + "/artifacts";
  // Opening a file for writing does not create its folder, so the folder has to exist first.
  platform::CreateFoldersHost(dir);
  FILE* f = std::fopen((dir + "/" + file).c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The close comes first in the expression so that it also runs after a short write; it flushes
  // buffered bytes, so its own failure counts too.
  return std::fclose(f) == 0 && written;
}

// --- the recording archive ------------------------------------------------------------------

int32_t RecordingArchive::Select(const char* name) {
  const int32_t found = FolderArchive::Select(name);
  selected.push_back(std::string(name) + (found ? "" : "?"));
  return found;
}

// Takes two neighbouring entries with the same found name as one load. From "BG02.gdt?",
// "BG02.tif", "BG02.tif" it returns just "BG02.tif". The extra step past a pair keeps four equal
// entries at two loads instead of three.
std::vector<std::string> RecordingArchive::Loaded() const {
  std::vector<std::string> out;
  for (size_t i = 0; i + 1 < selected.size(); ++i) {
    if (selected[i].back() != '?' && selected[i] == selected[i + 1]) {
      out.push_back(selected[i]);
      ++i;
    }
  }
  return out;
}

PictureFolder::PictureFolder() : archive_(new RecordingArchive) {
  archive_->ArchiveOpen(dir_.path().c_str());
  saved_ = PictureArchive;
  PictureArchive = archive_;
}

// The global goes back to the earlier archive before this one is closed, so it never points at a
// closed archive.
PictureFolder::~PictureFolder() {
  PictureArchive = saved_;
  CloseArchive(archive_);
}

void PictureFolder::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  // A fatal assertion leaves only this function; the calling test is marked as failed but runs on.
  ASSERT_TRUE(dir_.WriteFile(name, Bytes(bytes)));
}

void PictureFolder::Solid(const std::string& name, int width, int height, uint32_t colour) const {
  Write(name + ".gdt", SolidGdt(name.c_str(), width, height, colour));
}

void PictureFolder::WriteStoryPictures() const {
  auto gdt = [&](const char* name, const std::vector<uint8_t>& bitmap) {
    Write(std::string(name) + ".gdt", MakeGdtBlob(name, bitmap.data(), bitmap.size()));
  };
  gdt("C010000", Drawn(800, 600, [](int x, int y) -> uint32_t {
        // From row 420 down the ground alternates in strips 40 pixels wide, 0xFF2E8B3A and
        // 0xFF38953A. Above it t runs from 0 to 254, so green peaks at 80 + 84 = 164 and no
        // channel spills into its neighbour.
        if (y >= 420) return 0xFF2E8B3Au + static_cast<uint32_t>((x / 40) % 2) * 0x0A0A00u;
        const uint32_t t = static_cast<uint32_t>(y * 255 / 420);
        return 0xFF000000u | (t << 16) | ((80 + t / 3) << 8) | (255 - t);
      }));
  gdt("A001000", Drawn(300, 560, [](int x, int y) -> uint32_t {
        const int dx = x - 150, dy = y - 330;
        // Compares squared distances from (150, 330): opaque inside radius 140, half transparent
        // from there to 150, and fully transparent outside. The rim lets a test tell blending from
        // plain copying.
        if (dx * dx + dy * dy < 140 * 140) return kBodyColour;
        if (dx * dx + dy * dy < 150 * 150) return (kBodyColour & 0xFFFFFFu) | 0x80000000u;
        return 0;
      }));
  gdt("A000005", Drawn(300, 560, [](int x, int y) -> uint32_t {
        const int dx = x - 150, dy = y - 140;
        return dx * dx + dy * dy < 70 * 70 ? kFaceColour : 0;
      }));
}

// --- the game screen by hand ------------------------------------------------------------------

namespace {
// The frame step takes no arguments, so it reaches the current screen through this pointer.
PictureScreen* g_screen = nullptr;
}

PictureScreen::PictureScreen() {
  platform::WindowDesc desc;
  desc.class_name = "VELORA03";
  window_ = platform::CreateWindow(desc);
  TheWindowRoot = new WindowRootNode;
  TheWindowRoot->Attach(window_);
  TheWindowRoot->SetBackground(0xFF000000u);
  GameRootLayer = new LayerGroupNode;
  TheWindowRoot->AddChild(GameRootLayer);
  for (LayerGroupNode*& layer : GameLayers) {
    layer = new LayerGroupNode;
    GameRootLayer->AddChild(layer);
  }
  PictureSprite = new SurfaceLayerNode(nullptr, nullptr);
  // The sprite must be the first child of layer 0, because FadeNode treats a different last child
  // as a possible fade node.
  GameLayers[0]->AddChild(PictureSprite);
  PictureImage = new DibImage(32);
  PictureImage->Create(800, 600);
  PictureImage->FillRect(nullptr, 0xFF000000u);
  PictureSprite->SetSurface(PictureImage, nullptr);
  BackSurface = new DibImage(32);
  BackSurface->Create(800, 600);
  BackSurface->FillRect(nullptr, 0xFF000000u);
  ScreenFlags = 1;
  SkipMode = 0;
  g_screen = this;
  saved_step_ = SetWaitFrameStepForTest(Step);
  // Draws once so that the window's target holds the black screen before a test reads its first
  // pixel.
  TheWindowRoot->Render(nullptr, 0);
}

PictureScreen::~PictureScreen() {
  // The earlier step is put back first, so no frame can call into a screen that is being taken
  // apart. The sprite then lets go of its surface before the image behind it is deleted.
  SetWaitFrameStepForTest(saved_step_);
  g_screen = nullptr;
  PictureSprite->SetSurface(nullptr, nullptr);
  delete PictureImage;
  delete BackSurface;
  PictureImage = nullptr;
  BackSurface = nullptr;
  static_cast<SceneNode*>(GameRootLayer)->Destroy();
  GameRootLayer = nullptr;
  PictureSprite = nullptr;
  for (LayerGroupNode*& layer : GameLayers) layer = nullptr;
  static_cast<SceneNode*>(TheWindowRoot)->Destroy();
  TheWindowRoot = nullptr;
  platform::DestroyWindow(window_);
  ScreenFlags = 0;
}

uint32_t PictureScreen::Pixel(int x, int y) const {
  // With per-frame drawing off, the target is out of date, so the scene is drawn now. With it on,
  // this reads what the last frame left there.
  if (!render_frames) TheWindowRoot->Render(nullptr, 0);
  return static_cast<platform::FakeWindow*>(window_)->target().PixelAt(x, y);
}

// Returns null when there is no screen, when the picture sprite is the last child, or when the
// last child is not a surface node.
SurfaceLayerNode* PictureScreen::FadeNode() {
  if (!GameLayers[0]) return nullptr;
  SceneNode* last = GameLayers[0]->LastChild();
  if (!last || last == static_cast<SceneNode*>(PictureSprite)) return nullptr;
  return dynamic_cast<SurfaceLayerNode*>(last);
}

void PictureScreen::Step() {
  PictureScreen* s = g_screen;
  // The callback sees the number of frames completed so far, starting at 0, and runs before
  // anything is logged. If it throws at 10, the count stays at 10 and that frame leaves no entry.
  if (s->on_frame) s->on_frame(s->frames);
  ++s->frames;
  SurfaceLayerNode* fade = FadeNode();
  s->fade_opacities.push_back(fade ? static_cast<int>(fade->blend().opacity) : -1);
  const DibBlendParams& b = PictureSprite->blend();
  // The opacity counts only while flag 0x10 is set; a plain copy is logged as -1, which keeps it
  // apart from a real opacity of 0.
  s->picture_opacities.push_back(b.flags & 0x10 ? static_cast<int>(b.opacity) : -1);
  if (s->render_frames) {
    TheWindowRoot->Render(nullptr, 0);
    s->centre.push_back(s->Pixel(400, 300));
  }
  // Time moves by 16 ms per frame, so a wait of 100 ms ends after 7 frames, at 112 ms.
  s->clock().Advance(16);
}

}  // namespace picture_test
