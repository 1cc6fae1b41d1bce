#include "platform/present.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/clock.h"

namespace platform {

namespace {

using Rect = PresentTarget::Rect;

Rect Union(const Rect& a, const Rect& b) {
  return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

bool Overlap(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Two changes are shown as one when they overlap, or when the rectangle around them is hardly
// larger than the two (neighbouring tiles, a glyph beside the last one): one rectangle less
// to show costs more than a few pixels more to copy.
constexpr int64_t kMergeSlack = 1024;
bool Merge(const Rect& a, const Rect& b) {
  return Overlap(a, b) || Union(a, b).area() <= a.area() + b.area() + kMergeSlack;
}

// Takes every rectangle of `rects` that `joins` the added one out of `rects` and into it (the
// grown one may join more); returns the grown one.
Rect Absorb(std::vector<Rect>* rects, Rect added, bool (*joins)(const Rect&, const Rect&)) {
  for (size_t i = 0; i < rects->size();) {
    if (!joins((*rects)[i], added)) {
      ++i;
      continue;
    }
    added = Union(added, (*rects)[i]);
    rects->erase(rects->begin() + static_cast<ptrdiff_t>(i));
    i = 0;
  }
  return added;
}

}  // namespace

PresentTarget::PresentTarget(int width, int height)
    : width_(width), height_(height), shadow_(static_cast<size_t>(width) * height, 0xFF000000u) {}

void PresentTarget::AddDirty(int l, int t, int r, int b) {
  Rect added{l, t, r, b};
  dirty_ = dirty_.empty() ? added : Union(dirty_, added);
  added = Absorb(&dirty_rects_, added, Merge);
  if (static_cast<int>(dirty_rects_.size()) < kMaxDirtyRects) {
    dirty_rects_.push_back(added);
    return;
  }
  // Too many: the new one joins the rectangle it grows least, and that one again takes in
  // whatever it now overlaps.
  size_t best = 0;
  int64_t best_growth = INT64_MAX;
  for (size_t i = 0; i < dirty_rects_.size(); ++i) {
    int64_t growth = Union(dirty_rects_[i], added).area() - dirty_rects_[i].area();
    if (growth < best_growth) best_growth = growth, best = i;
  }
  added = Union(added, dirty_rects_[best]);
  dirty_rects_.erase(dirty_rects_.begin() + static_cast<ptrdiff_t>(best));
  dirty_rects_.push_back(Absorb(&dirty_rects_, added, Overlap));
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
  if (interval_ms_ && shown_once_) {
    const uint32_t due = last_shown_ + interval_ms_;
    if (static_cast<int32_t>(due - TickCount()) > 0) GetClock().WaitUntil(due);
  }
  Show(dirty_rects_, false);
  shown_once_ = true;
  last_shown_ = TickCount();
  ++present_count_;
  dirty_ = Rect{};
  dirty_rects_.clear();
}

void PresentTarget::ShowAll() {
  Show({Rect{0, 0, width_, height_}}, true);
  dirty_ = Rect{};
  dirty_rects_.clear();
}

uint32_t PresentTarget::PixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return shadow_[static_cast<size_t>(y) * width_ + x];
}

namespace {

// One axis of the smooth scaling: for destination pixel d (from the scaled picture's start),
// the two source pixels it lies between and the weight of the second (0..256). The sample
// point is the destination pixel's centre mapped into the source, as a GPU's linear filter
// takes it.
struct Tap {
  int first, second, weight;
};
Tap TapFor(int d, int src_n, int dst_n) {
  double u = (d + 0.5) * src_n / dst_n - 0.5;
  double f = std::floor(u);
  int i = static_cast<int>(f);
  int w = static_cast<int>(std::lround((u - f) * 256.0));
  if (w >= 256) ++i, w = 0;
  int a = std::clamp(i, 0, src_n - 1), b = std::clamp(i + 1, 0, src_n - 1);
  return Tap{a, b, w};
}

inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t w) {
  const uint32_t iw = 256 - w;
  uint32_t rb = ((a & 0x00FF00FFu) * iw + (b & 0x00FF00FFu) * w) >> 8;
  uint32_t g = ((a >> 8) & 0x000000FFu) * iw + ((b >> 8) & 0x000000FFu) * w;
  return (rb & 0x00FF00FFu) | (g & 0x0000FF00u);
}

}  // namespace

void ScalePictureSmooth(const uint32_t* src, int src_w, int src_h, ptrdiff_t src_pitch,
                        uint32_t* dst, ptrdiff_t dst_pitch, const Rect& to, const Rect& part) {
  if (!src || !dst || src_w <= 0 || src_h <= 0 || to.empty()) return;
  const int l = std::max(to.left, part.left), r = std::min(to.right, part.right);
  const int t = std::max(to.top, part.top), b = std::min(to.bottom, part.bottom);
  if (r <= l || b <= t) return;
  const int to_w = to.right - to.left, to_h = to.bottom - to.top;
  std::vector<Tap> columns(static_cast<size_t>(r - l));
  for (int x = l; x < r; ++x)
    columns[static_cast<size_t>(x - l)] = TapFor(x - to.left, src_w, to_w);
  // Each source row is filtered across once into `upper` or `lower` and kept while the next
  // destination rows still fall between the same two rows (upscaling reads each twice or so).
  const size_t n = columns.size();
  std::vector<uint32_t> upper(n), lower(n);
  int upper_row = -1, lower_row = -1;
  auto across = [&](int source_row, std::vector<uint32_t>& into) {
    const uint32_t* line = src + source_row * src_pitch;
    for (size_t i = 0; i < n; ++i) {
      const Tap& c = columns[i];
      into[i] = Lerp(line[c.first], line[c.second], static_cast<uint32_t>(c.weight));
    }
  };
  for (int y = t; y < b; ++y) {
    const Tap row = TapFor(y - to.top, src_h, to_h);
    if (upper_row != row.first) {
      if (lower_row == row.first) {
        std::swap(upper, lower);
        std::swap(upper_row, lower_row);
      } else {
        across(row.first, upper);
        upper_row = row.first;
      }
    }
    uint32_t* out = dst + y * dst_pitch + l;
    const uint32_t wy = static_cast<uint32_t>(row.weight);
    if (wy == 0) {
      for (size_t i = 0; i < n; ++i) out[i] = upper[i] | 0xFF000000u;
      continue;
    }
    if (lower_row != row.second) {
      across(row.second, lower);
      lower_row = row.second;
    }
    for (size_t i = 0; i < n; ++i) out[i] = Lerp(upper[i], lower[i], wy) | 0xFF000000u;
  }
}

Rect ScaledChange(const Rect& changed, int src_w, int src_h, const Rect& to) {
  if (changed.empty() || to.empty() || src_w <= 0 || src_h <= 0) return Rect{};
  const double sx = static_cast<double>(to.right - to.left) / src_w;
  const double sy = static_cast<double>(to.bottom - to.top) / src_h;
  // A destination pixel reads the two source pixels around its centre: the ones next to the
  // change reach one source pixel further each way.
  Rect r{to.left + static_cast<int>(std::floor((changed.left - 1) * sx)) - 1,
         to.top + static_cast<int>(std::floor((changed.top - 1) * sy)) - 1,
         to.left + static_cast<int>(std::ceil((changed.right + 1) * sx)) + 1,
         to.top + static_cast<int>(std::ceil((changed.bottom + 1) * sy)) + 1};
  r.left = std::max(r.left, to.left);
  r.top = std::max(r.top, to.top);
  r.right = std::min(r.right, to.right);
  r.bottom = std::min(r.bottom, to.bottom);
  return r.empty() ? Rect{} : r;
}

}  // namespace platform
