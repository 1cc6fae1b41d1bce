// The horizontal box blur shared by the 32-bit blurs, the blurred mask and the 8-bit blur.
//
// The window of output column x is the 2r + 1 pixels of the same row at x - r to x + r; a
// column left of the row's first pixel reads the first pixel, one right of its last reads the
// last. Each row keeps a running sum per channel: it starts with the r columns left of the first
// output pixel, the pixel itself and the r - 1 columns right of it; for every output pixel it
// adds the column at x + r, produces the output and removes the column at x - r. Sums stay below
// 2^16 for radii up to 128 (255 x 257 is the largest).
//
// The portable output of a channel is floor((floor(65536 / (2r + 1)) * sum + 32768) / 65536).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "graphics/dib/dib_image.h"
#include "graphics/dib/dib_types.h"

namespace dibblur {

// The largest radius the 16-bit running sums allow.
constexpr int kMaxRadius = 128;

// Where a blur row reads: the pointer to the area's first pixel in the source row, how many
// pixels of the row lie left of it (`left`) and right of it up to the row's end (`right`).
struct RowReach {
  int left;
  int right;
};

inline int ClampOffset(int k, const RowReach& reach) {
  return k < -reach.left ? -reach.left : (k > reach.right ? reach.right : k);
}

// floor(65536 / (2r + 1)): the fixed-point reciprocal of the window.
inline uint32_t Reciprocal(int radius) {
  return 65536u / static_cast<uint32_t>(2 * radius + 1);
}

inline uint32_t FixedMean(uint32_t sum, uint32_t reciprocal) {
  return (reciprocal * sum + 32768u) >> 16;
}

// One channel (8-bit sources): calls out(x, mean) for every output column x of one row.
template <typename Out>
inline void BlurRow8(const uint8_t* row, int width, int radius, const RowReach& reach, Out out) {
  const uint32_t rcp = Reciprocal(radius);
  uint32_t sum = 0;
  for (int k = -radius; k < radius; ++k) sum += row[ClampOffset(k, reach)];
  for (int x = 0; x < width; ++x) {
    sum += row[ClampOffset(x + radius, reach)];
    out(x, FixedMean(sum, rcp));
    sum -= row[ClampOffset(x - radius, reach)];
  }
}

// The four bytes of a pixel spread to the four 16-bit lanes of a 64-bit word (B lowest).
inline uint64_t SpreadLanes(uint32_t p) {
  uint64_t v = p;
  v = (v | (v << 16)) & 0x0000FFFF0000FFFFull;
  return (v | (v << 8)) & 0x00FF00FF00FF00FFull;
}

// Four channels (32-bit sources): calls out(x, blurred pixel B, G, R, A) for one row. The four
// running sums share one 64-bit word, a 16-bit lane each (no lane ever carries: 255 x 257 is
// the largest sum, and a column is only removed after it was added).
template <typename Out>
inline void BlurRow32(const uint8_t* row, int width, int radius, const RowReach& reach, Out out) {
  const uint32_t rcp = Reciprocal(radius);
  auto column = [&](int k) {
    uint32_t v;
    std::memcpy(&v, row + static_cast<ptrdiff_t>(ClampOffset(k, reach)) * 4, 4);
    return SpreadLanes(v);
  };
  uint64_t sum = 0;
  for (int k = -radius; k < radius; ++k) sum += column(k);
  for (int x = 0; x < width; ++x) {
    sum += column(x + radius);
    const auto lane = [sum](int c) { return static_cast<uint32_t>(sum >> (16 * c)) & 0xFFFF; };
    out(x, FixedMean(lane(0), rcp) | FixedMean(lane(1), rcp) << 8 | FixedMean(lane(2), rcp) << 16 |
               FixedMean(lane(3), rcp) << 24);
    sum -= column(x - radius);
  }
}

// A private copy of the part of a source that a blur reads, for a blur of an image onto itself
// (the running window would otherwise read pixels it has already written). Covers rows
// top..bottom-1 and the columns the windows reach.
class SourceRows {
 public:
  // Copies the rows of `area` of `image`, widened by `radius` columns each side within the
  // image. False when the memory cannot be had.
  bool Take(const DibImage* image, const RECT& area, int radius) {
    const int bpp = image->BytesPerPixel();
    first_col_ = area.left - radius < 0 ? 0 : area.left - radius;
    const int last = area.right + radius > image->Width() ? image->Width() : area.right + radius;
    const int w = last - first_col_, h = area.bottom - area.top;
    stride_ = static_cast<ptrdiff_t>(w) * bpp;
    bytes_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(stride_) * h]);
    if (!bytes_) return false;
    for (int y = 0; y < h; ++y) {
      std::memcpy(bytes_.get() + y * stride_, image->PixelAt(first_col_, area.top + y),
                  static_cast<size_t>(stride_));
    }
    area_ = area;
    bpp_ = bpp;
    cols_ = w;
    return true;
  }
  // The copy's address of the area's first pixel, its stride and the reach of its rows.
  const uint8_t* First() const { return bytes_.get() + (area_.left - first_col_) * bpp_; }
  ptrdiff_t Stride() const { return stride_; }
  RowReach Reach() const {
    return RowReach{area_.left - first_col_, first_col_ + cols_ - 1 - area_.left};
  }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  ptrdiff_t stride_ = 0;
  RECT area_{0, 0, 0, 0};
  int first_col_ = 0;
  int cols_ = 0;
  int bpp_ = 1;
};

// True when a blur from `src` over `s` into `dst` over `d` reads pixels that it also writes.
inline bool BlurReadsItsOutput(const DibImage* dst, const RECT& d, const DibImage* src,
                               const RECT& s, int radius) {
  if (dst != src) return false;
  return s.left - radius < d.right && d.left < s.right + radius && s.top < d.bottom &&
         d.top < s.bottom;
}

}  // namespace dibblur
