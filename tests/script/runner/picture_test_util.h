// Helpers of the picture tests: packed bitmaps and GDT blobs made on the spot, a folder archive
// that records which names it was asked for, and the game-screen objects built by hand (the
// picture in layer 0 under a window root bound to a fake window with its memory target).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/window.h"
#include "resource/archive.h"

class DibImage;
class SurfaceLayerNode;

namespace picture_test {

// A 32-bit bottom-up packed bitmap of one colour (0xAARRGGBB).
std::vector<uint8_t> SolidBitmap32(int width, int height, uint32_t colour);
// An 8-bit packed bitmap with a two-entry colour table; every pixel is index 1 (`colour`).
std::vector<uint8_t> SolidBitmap8(int width, int height, uint32_t colour);
// A 32-bit packed bitmap drawn by a function of (x, y) -> 0xAARRGGBB (y from the top).
template <typename F>
std::vector<uint8_t> Drawn(int width, int height, F colour) {
  std::vector<uint8_t> v = SolidBitmap32(width, height, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t c = colour(x, y);
      uint8_t* p = &v[40 + 4 * (static_cast<size_t>(height - 1 - y) * width + x)];
      for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(c >> (8 * i));
    }
  }
  return v;
}

// A BMP file image (14-byte file header before the packed bitmap).
std::vector<uint8_t> BmpFile(const std::vector<uint8_t>& packed);
// A GDT blob of one colour.
std::vector<uint8_t> SolidGdt(const char* name, int width, int height, uint32_t colour);
// A PNG and a TIFF file of one opaque colour (RGB).
std::vector<uint8_t> SolidPng(int width, int height, uint32_t colour);
std::vector<uint8_t> SolidTiff(int width, int height, uint32_t colour);

// Writes an 800 x 600 frame (each pixel 0xAARRGGBB from `pixel`) as an RGB PNG file (libpng) to
// <build tree>/artifacts/<file>. False when it cannot be written.
bool WriteArtifactPng(const std::string& file, const std::function<uint32_t(int x, int y)>& pixel);

inline std::string Bytes(const std::vector<uint8_t>& v) {
  return std::string(v.begin(), v.end());
}

// A folder archive that keeps every name it was asked to select, in order.
class RecordingArchive : public FolderArchive {
 public:
  int32_t Select(const char* name) override;
  std::vector<std::string> selected;
  // The names of the pictures loaded (each a name asked for twice in a row: found, then
  // loaded), without extension duplicates.
  std::vector<std::string> Loaded() const;
};

constexpr uint32_t kBodyColour = 0xFFE0A0C0u;
constexpr uint32_t kFaceColour = 0xFFF8E0D0u;

// A folder of picture files with its recording archive, which also serves as PictureArchive
// while the object lives.
class PictureFolder {
 public:
  PictureFolder();
  ~PictureFolder();
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
  // A solid opaque GDT picture "<name>.gdt" of the given size.
  void Solid(const std::string& name, int width, int height, uint32_t colour) const;
  // The pictures of the screen tests: the event picture C010000 (a sky from blue to orange
  // down to y 420 over a striped green field) and the character A: body A001000 (a disc of
  // radius 140 at (150, 330) in kBodyColour with a half-transparent rim to radius 150) and face
  // A000005 (a disc of radius 70 at (150, 140) in kFaceColour), both 300 x 560 and transparent
  // around.
  void WriteStoryPictures() const;
  RecordingArchive* archive() { return archive_; }

 private:
  platform::ScopedTempDir dir_;
  RecordingArchive* archive_;
  Archive* saved_;
};

// The game screen as a run builds it, by hand: window root on a fake window, game root with
// 24 layers, PictureSprite showing PictureImage in layer 0, BackSurface; both images black;
// ScreenFlags 1. Each frame of a wait renders the window root and advances the fake clock by
// 16 ms; `on_frame` (when set) runs first and may throw.
class PictureScreen {
 public:
  PictureScreen();
  ~PictureScreen();
  PictureScreen(const PictureScreen&) = delete;
  PictureScreen& operator=(const PictureScreen&) = delete;

  // The presented pixel (renders first when frames do not render).
  uint32_t Pixel(int x, int y) const;
  // The node above the picture in layer 0 during a fade (null when none).
  static SurfaceLayerNode* FadeNode();
  int frames = 0;
  std::vector<int> fade_opacities;     // the fade node's opacity per frame (-1: none)
  std::vector<int> picture_opacities;  // PictureSprite's opacity per frame with flag 0x10, else -1
  std::vector<uint32_t> centre;        // the presented pixel (400, 300) after each frame
  std::function<void(int frame)> on_frame;
  // Off: frames do not render (the full-screen fades are slow to paint in a debug build);
  // Pixel renders what changed since.
  bool render_frames = true;
  platform::FakeClock& clock() { return clock_.clock(); }

 private:
  static void Step();
  platform::ScopedFakeClock clock_;
  platform::ScopedFakeWindowSystem system_;
  platform::Window* window_ = nullptr;
  void (*saved_step_)() = nullptr;
};

}  // namespace picture_test
