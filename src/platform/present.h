// The present target of a window: what the engine draws is copied into a persistent 800 x 600
// shadow of the window's client area (the engine's BitBlt), and the shadow is shown in the
// window when the drawing of a frame is done. Partial copies therefore stay correct: whatever
// was not copied this frame keeps what it showed before.
//
// What changed since the last present is kept as a few rectangles, so that a window can show
// only those (one new glyph and the blinking wait icon cost two small rectangles, not the
// rectangle around both).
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

  // Shows what was copied since the last present. Does nothing when nothing was copied. With
  // a minimum interval set, a present that comes sooner than that after the last one first
  // waits for it (on the platform clock).
  void Present();
  // At most one present per `ms` milliseconds (0: no limit), as a display shows at most one
  // picture per refresh.
  void SetMinimumInterval(uint32_t ms) { interval_ms_ = ms; }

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
    int64_t area() const { return empty() ? 0 : int64_t{right - left} * (bottom - top); }
  };
  // The rectangle around every change.
  const Rect& dirty() const { return dirty_; }
  // The changes as at most kMaxDirtyRects rectangles that do not overlap each other; every
  // changed pixel lies in one of them.
  static constexpr int kMaxDirtyRects = 8;
  const std::vector<Rect>& dirty_rects() const { return dirty_rects_; }

 protected:
  // Shows `rects` of the shadow in the window (`whole`: the whole shadow, the window is to be
  // drawn again from scratch: exposed, resized, mode changed). The memory target does nothing.
  virtual void Show(const std::vector<Rect>& rects, bool whole) {
    (void)rects;
    (void)whole;
  }
  // Shows the whole shadow again (window exposed, mode changed).
  void ShowAll();

 private:
  void AddDirty(int l, int t, int r, int b);

  int width_, height_;
  std::vector<uint32_t> shadow_;
  Rect dirty_;
  std::vector<Rect> dirty_rects_;
  int copy_count_ = 0;
  int present_count_ = 0;
  uint32_t interval_ms_ = 0;
  bool shown_once_ = false;
  uint32_t last_shown_ = 0;
};

// Scales the `src_w` x `src_h` picture `src` (0xAARRGGBB values, `src_pitch` pixels a row)
// into the rectangle `to` of a `dst_w` x `dst_h` destination (`dst_pitch` pixels a row),
// smoothly (bilinear, edges clamped), but writes only the destination pixels inside `part`.
// Every destination pixel gets the same value whatever `part` is, so scaling the changed
// parts one by one gives the same picture as scaling the whole: no seams.
void ScalePictureSmooth(const uint32_t* src, int src_w, int src_h, ptrdiff_t src_pitch,
                        uint32_t* dst, ptrdiff_t dst_pitch, const PresentTarget::Rect& to,
                        const PresentTarget::Rect& part);

// The destination pixels a change of `changed` (in the source picture) touches when the
// picture is scaled smoothly into `to` (clipped to `to`): the scaled rectangle plus the
// pixels whose filter reaches into it.
PresentTarget::Rect ScaledChange(const PresentTarget::Rect& changed, int src_w, int src_h,
                                 const PresentTarget::Rect& to);

}  // namespace platform
