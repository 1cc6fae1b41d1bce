/*
 * Keeps a window's picture in memory and tracks which part has to be shown. CopyPixels and Fill
 * clip to the client area, write into the shadow and widen one dirty rectangle; Present hands that
 * rectangle to the virtual Show and then resets it.
 */
#include "platform/present.h"

#include <algorithm>
#include <cstring>

namespace platform {

PresentTarget::PresentTarget(int width, int height)
    : width_(width), height_(height), shadow_(static_cast<size_t>(width) * height, 0xFF000000u) {}

void PresentTarget::AddDirty(int l, int t, int r, int b) {
  // Without this case the zeros of an empty rectangle would drag left and top to 0.
  if (dirty_.empty()) {
    dirty_ = Rect{l, t, r, b};
    return;
  }
  dirty_.left = std::min(dirty_.left, l);
  dirty_.top = std::min(dirty_.top, t);
  dirty_.right = std::max(dirty_.right, r);
  dirty_.bottom = std::max(dirty_.bottom, b);
}

void PresentTarget::CopyPixels(int x, int y, int w, int h, const uint8_t* first_row,
                               ptrdiff_t pitch) {
  ++copy_count_;
  if (!first_row || w <= 0 || h <= 0) return;
  // Clip the block to the client area, moving the source along with it.
  int sx = 0, sy = 0;
  // With x = -10 and w = 50 the copy skips 10 source pixels and puts 40 at x = 0.
  if (x < 0) sx = -x, w += x, x = 0;
  if (y < 0) sy = -y, h += y, y = 0;
  if (x + w > width_) w = width_ - x;
  if (y + h > height_) h = height_ - y;
  if (w <= 0 || h <= 0) return;
  for (int row = 0; row < h; ++row) {
    // A negative pitch steps backwards through memory from the top row.
    const uint8_t* src = first_row + (sy + row) * pitch + static_cast<ptrdiff_t>(sx) * 4;
    uint32_t* dst = &shadow_[static_cast<size_t>(y + row) * width_ + x];
    std::memcpy(dst, src, static_cast<size_t>(w) * 4);
    for (int i = 0; i < w; ++i) dst[i] |= 0xFF000000u;  // the window has no alpha
  }
  AddDirty(x, y, x + w, y + h);
}

void PresentTarget::Fill(int x, int y, int w, int h, uint32_t argb) {
  ++copy_count_;
  int l = std::max(x, 0), t = std::max(y, 0);
  // A negative size counts as 0 and ends in the return below.
  int r = std::min(x + std::max(w, 0), width_), b = std::min(y + std::max(h, 0), height_);
  if (r <= l || b <= t) return;
  for (int row = t; row < b; ++row)
    std::fill(&shadow_[static_cast<size_t>(row) * width_ + l],
              &shadow_[static_cast<size_t>(row) * width_ + r], argb | 0xFF000000u);
  AddDirty(l, t, r, b);
}

void PresentTarget::Present() {
  if (dirty_.empty()) return;
  Show(dirty_);
  ++present_count_;
  dirty_ = Rect{};
}

// Covers pending changes too, so dirty_ is reset; present_count_ is not raised.
void PresentTarget::ShowAll() {
  Show(Rect{0, 0, width_, height_});
  dirty_ = Rect{};
}

uint32_t PresentTarget::PixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return shadow_[static_cast<size_t>(y) * width_ + x];
}

}  // namespace platform
