// The present target of a window: what the engine draws is copied into a persistent 800 x 600
// shadow of the window's client area (the engine's BitBlt), and the shadow is shown in the
// window when the drawing of a frame is done. Partial copies therefore stay correct: whatever
// was not copied this frame keeps what it showed before.
//
// Pixels are 32-bit, stored as B, G, R, A bytes (the layout of a 32-bit DibImage); the alpha
// byte is not shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

class PresentTarget {
 public:
  PresentTarget(int width, int height);
  virtual ~PresentTarget() = default;
  PresentTarget(const PresentTarget&) = delete;
  PresentTarget& operator=(const PresentTarget&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }

  // Copies a w x h block of 32-bit pixels to (x, y) of the client area, clipped to it.
  // `first_row` is the top row of the block; `pitch` is the distance in bytes from one row to
  // the one below it (negative for a bottom-up image).
  void CopyPixels(int x, int y, int w, int h, const uint8_t* first_row, ptrdiff_t pitch);
  // Fills a rectangle of the shadow with one colour (0xAARRGGBB, alpha ignored), clipped.
  void Fill(int x, int y, int w, int h, uint32_t argb);

  // Shows what was copied since the last present. Does nothing when nothing was copied.
  void Present();

  // The shadow: Width() x Height() pixels, row by row from the top, each 0xAARRGGBB as a
  // 32-bit value (B, G, R, A in memory).
  const uint32_t* Shadow() const { return shadow_.data(); }
  uint32_t PixelAt(int x, int y) const;

  // Number of CopyPixels/Fill calls and of presents that showed something, since creation.
  int copy_count() const { return copy_count_; }
  int present_count() const { return present_count_; }

  // The part of the shadow changed since the last present (empty when none).
  struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
  };
  const Rect& dirty() const { return dirty_; }

 protected:
  // Shows `dirty` of the shadow in the window. The memory target does nothing.
  virtual void Show(const Rect& dirty) { (void)dirty; }
  // Shows the whole shadow again (window exposed, mode changed).
  void ShowAll();

 private:
  void AddDirty(int l, int t, int r, int b);

  int width_, height_;
  std::vector<uint32_t> shadow_;
  Rect dirty_;
  int copy_count_ = 0;
  int present_count_ = 0;
};

}  // namespace platform
