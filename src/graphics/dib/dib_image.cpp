// DibImage: pixels, header block, device context, clip and origin; the blit dispatcher and
// the clipping arithmetic every operation shares.
#include "graphics/dib/dib_image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "graphics/dib/blit_compiler.h"
#include "graphics/dib/dib_ops.h"

namespace {

// Owns an image's memory and routes each drawing call to the code that does it. Create makes the
// header and pixels; FillRect and Blit then settle the rectangles and hand over to the operation
// table for the image's depth, or to the blit compiler. Blit picks the table entry from the flags
// through DibDispatchSlot. Operations call back into the Clip methods, which add the origin and
// cut to the clip, so each rectangle must pass through them once. A source rectangle with swapped
// edges means mirroring, and clipping returns it in normal order.
constexpr size_t kPixelAlignment = 64;

}  // namespace

// Any depth other than 8 becomes 32, and the operation table and compiler are picked by the same
// test, so the three agree. Pixels come later, from Create. The cast gives both arms of the
// conditional one pointer type.
DibImage::DibImage(int depth)
    : depth_(depth == 8 ? 8 : 32),
      ops_(depth == 8 ? &DibOps8 : &DibOps32),
      code_(depth == 8 ? static_cast<CodeBuffer*>(new NullBlitCompiler) : new BlitCompiler) {}

// Also works for an image whose Create failed or was not called, since free accepts null. The font
// is left alone, as SetFont does not take ownership.
DibImage::~DibImage() {
  if (dc_held_) {
    dc_held_ = false;
    dc_count_ = 0;
  }
  delete code_;
  std::free(pixels_);
  std::free(header_);
}

int DibImage::Create(int width, int height) {
  if (header_ != nullptr) return 0;  // once per image
  // A negative height asks for top-down rows. INT32_MIN is refused because its negation does not
  // fit an int.
  if (width <= 0 || height == 0 || height == INT32_MIN) return 0;
  const int abs_height = height < 0 ? -height : height;
  // Rows are padded to whole 4-byte units: 5 pixels of 8 bits make 40 bits, which round up to 8
  // bytes. Even the largest width and height keep the total below 2^64, so the limit test sees the
  // true size.
  const uint64_t row = (static_cast<uint64_t>(width) * depth_ + 31) / 32 * 4;
  const uint64_t total = row * static_cast<uint64_t>(abs_height);
  if (total == 0 || total > (uint64_t{1} << 31)) return 0;

  // An 8-bit header is followed directly by 256 colour entries of 4 bytes: 40 + 1024 = 1064.
  const size_t header_size = depth_ == 8 ? 1064 : 40;
  auto* block = static_cast<BITMAPINFOHEADER*>(std::calloc(1, header_size));
  if (block == nullptr) return 0;
  block->biSize = 40;
  block->biWidth = width;
  block->biHeight = height;
  block->biPlanes = 1;
  block->biBitCount = static_cast<uint16_t>(depth_);
  block->biCompression = BI_RGB;
  if (depth_ == 8) {
    auto* table = reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(block) + 40);
    for (int i = 0; i < 256; ++i) {
      // The default table is a grey ramp, so a pixel value is its own brightness.
      table[i] =
          RGBQUAD{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
    }
  }
  // aligned_alloc needs a size that is a multiple of the alignment, so 100 bytes become 128.
  const size_t alloc =
      (static_cast<size_t>(total) + kPixelAlignment - 1) / kPixelAlignment * kPixelAlignment;
  auto* pixels = static_cast<uint8_t*>(std::aligned_alloc(kPixelAlignment, alloc));
  if (pixels == nullptr) {
    std::free(block);
    return 0;
  }
  std::memset(pixels, 0, alloc);

  // Members are set only after both allocations have succeeded, so a failed Create leaves the
  // image as it was and can be tried again.
  header_ = block;
  pixels_ = pixels;
  width_ = width;
  height_ = abs_height;
  header_height_ = height;
  row_bytes_ = static_cast<size_t>(row);
  if (height < 0) {
    top_row_ = pixels_;
    stride_ = static_cast<ptrdiff_t>(row);
  } else {
    // With a positive height the bottom row is first in memory. For 3 rows of 8 bytes, the top row
    // starts at byte 16 and the stride is -8, so adding the stride moves down the picture in
    // either layout.
    top_row_ = pixels_ + (abs_height - 1) * row;
    stride_ = -static_cast<ptrdiff_t>(row);
  }
  clip_ = GetBounds();
  return 1;
}

// The result points into the header block, so it belongs to the image and lasts as long as the
// image does.
RGBQUAD* DibImage::ColourTable() const {
  if (header_ == nullptr || depth_ != 8) return nullptr;
  return reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(header_) + 40);
}

// Calls nest: each one while the context is held returns the same handle and needs its own
// ReleaseDC. The first needs pixels, so it gives null before Create.
HDC DibImage::GetDC() {
  if (dc_held_) {
    ++dc_count_;
    return &dc_;
  }
  if (pixels_ == nullptr) return nullptr;
  dc_.image = this;
  dc_held_ = true;
  dc_count_ = 1;
  return &dc_;
}

// Returns how many holds remain. A result of 0 can mean the last hold has gone or that there was
// none.
int DibImage::ReleaseDC() {
  if (!dc_held_) return 0;
  if (--dc_count_ <= 0) {
    dc_count_ = 0;
    dc_held_ = false;
    dc_.image = nullptr;
  }
  return dc_count_;
}

// Hands back the previous font, so a caller can put it back afterwards.
GdiFont* DibImage::SetFont(GdiFont* font) {
  return std::exchange(font_, font);
}

int DibImage::SetAntialias(int flag) {
  return std::exchange(antialias_, flag);
}

void DibImage::SetClip(const RECT* rect) {
  if (rect == nullptr) {
    clip_ = GetBounds();
    return;
  }
  // The clip is held inside the image, and the operations rely on that to stay within the pixels.
  // A rectangle wholly outside leaves crossed edges, for example left 50 and right 40, which the
  // Clip methods report as nothing to draw. The origin is not applied to the clip.
  clip_.left = std::max(0, rect->left);
  clip_.top = std::max(0, rect->top);
  clip_.right = std::min(rect->right, width_);
  clip_.bottom = std::min(rect->bottom, height_);
}

int DibImage::FillRect(const RECT* rect, uint32_t colour) {
  RECT r = GetRect(rect);
  DibBlendParams params;
  params.colour = colour;
  return ops_->Fill(this, &r, nullptr, nullptr, &params);
}

int DibImage::FillBox(int x, int y, int w, int h, uint32_t colour) {
  RECT r{x, y, x + w, y + h};
  return FillRect(&r, colour);
}

int DibImage::Blit(const RECT* dst_rect, DibImage* src, const RECT* src_rect,
                   const DibBlendParams* params) {
  RECT dst = GetRect(dst_rect);
  RECT from;
  if (src != nullptr) {
    from = src->GetRect(src_rect);
  } else {
    // Without a source the image stands in for its own, with the same rectangle, so operations
    // that need no source still get valid arguments.
    src = this;
    from = dst;
  }
  const uint32_t flags = params ? params->flags : 0;
  // With no flags the call is a plain copy and does not go through DibDispatchSlot, which would
  // answer with the opacity blit.
  if (flags == 0) return ops_->Copy(this, &dst, src, &from, params);
  // Mirroring is passed on as swapped source edges. This must come before both calls below, so
  // that generated code sees it too.
  if (flags & dib_flags::kMirrorX) std::swap(from.left, from.right);
  if (flags & dib_flags::kMirrorY) std::swap(from.top, from.bottom);
  if (flags & dib_flags::kGeneratedCode) return code_->Blit(this, &dst, src, &from, params);
  return ops_->Call(DibDispatchSlot(flags), this, &dst, src, &from, params);
}

// The first match wins, so the order of the tests is the priority between flags. With a colour
// source, for instance, kBlur together with kSourceAlpha gives the blurred mask.
int DibDispatchSlot(uint32_t flags) {
  using namespace dib_flags;
  if ((flags & kColourSource) == kColourSource) {
    // Comparing with the full value means that both bits must be set; one of them alone falls
    // through to the later tests.
    if ((flags & 0x820) == 0x820) return kSlotLayerMaskColour;
    if (flags & kBlur) return kSlotBlurMaskColour;
    if (flags & kSourceAlpha) return kSlotMaskColour;
    if (flags & kLayer) return kSlotLayerColourFill;
    if (flags & kChannelMask) return kSlotChannelFill;
    return kSlotColourFill;
  }
  if (flags & kRule) return kSlotRuleTransition;
  if (flags & kBlur) return kSlotBlur;
  if ((flags & 0x820) == 0x820) return kSlotLayerAlphaBlit;
  if (flags & kSourceAlpha) return kSlotAlphaBlit;
  if (flags & kLayer) return kSlotLayerOpacityBlit;
  if (flags & kChannelMask) return kSlotChannelCopy;
  return kSlotOpacityBlit;
}

int DibImage::BlitAt(int x, int y, DibImage* src, const RECT* src_rect,
                     const DibBlendParams* params) {
  RECT from;
  if (src_rect != nullptr) {
    from = *src_rect;
  } else if (src != nullptr) {
    from = src->GetBounds();
  } else {
    // With neither a rectangle nor a source there is nothing to take the size from.
    return 0;
  }
  // The size is taken without its sign, so a reversed source such as 30 to 10 still gives a
  // destination 20 wide with its edges in order.
  const int64_t w = std::abs(int64_t{from.right} - from.left);
  const int64_t h = std::abs(int64_t{from.bottom} - from.top);
  RECT dst{x, y, static_cast<int32_t>(std::min<int64_t>(x + w, INT32_MAX)),
           static_cast<int32_t>(std::min<int64_t>(y + h, INT32_MAX))};
  return Blit(&dst, src, &from, params);
}

// --- clipping -----------------------------------------------------------------------------

namespace {

// The clipping arithmetic runs on 64-bit copies of the rectangles, so that no caller's
// coordinates (however far out) can overflow; the results are stored back saturated.
struct Rect64 {
  int64_t left, top, right, bottom;
};

Rect64 Widen(const RECT& r) {
  return Rect64{r.left, r.top, r.right, r.bottom};
}

int32_t Saturate(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

void Narrow(const Rect64& r, RECT* out) {
  *out = RECT{Saturate(r.left), Saturate(r.top), Saturate(r.right), Saturate(r.bottom)};
}

// Widens before adding, so the sum can't overflow however large the origin is.
Rect64 WithOrigin(const RECT& r, int ox, int oy) {
  return Rect64{int64_t{r.left} + ox, int64_t{r.top} + oy, int64_t{r.right} + ox,
                int64_t{r.bottom} + oy};
}

// One axis of same-size clipping. near/far are top/bottom or left/right.
void ClipAxis(int64_t& d_near, int64_t& d_far, int64_t& s_near, int64_t& s_far, int64_t b_near,
              int64_t b_far, int64_t c_near, int64_t c_far) {
  // Both spans must have the same length, because each cut moves the two by the same amount. Take
  // destination 0 to 100, source -10 to 90, bounds 0 to 50 and clip 20 to 200: the near cuts give
  // 20 and 10, the far cut gives 60 and 50, leaving 40 pixels on both sides. When nothing overlaps
  // the edges cross, which the caller tests.
  if (s_near <= s_far) {
    if (s_near < b_near) {
      d_near += b_near - s_near;
      s_near = b_near;
    }
    if (d_near < c_near) {
      s_near += c_near - d_near;
      d_near = c_near;
    }
    if (s_far > b_far) {
      d_far -= s_far - b_far;
      s_far = b_far;
    }
    if (d_far > c_far) {
      s_far -= d_far - c_far;
      d_far = c_far;
    }
  } else {
    // Here the source runs backwards, so the destination's near edge pairs with the source's high
    // edge. With source 50 to 0, bounds 0 to 40 and destination 0 to 50, the source becomes 40 to
    // 0 and the destination 10 to 50.
    if (s_near > b_far) {
      d_near += s_near - b_far;
      s_near = b_far;
    }
    if (d_near < c_near) {
      s_near -= c_near - d_near;
      d_near = c_near;
    }
    if (s_far < b_near) {
      d_far -= b_near - s_far;
      s_far = b_near;
    }
    if (d_far > c_far) {
      s_far += d_far - c_far;
      d_far = c_far;
    }
    // The source leaves in normal order, so a caller that has to mirror must know it from the
    // flags.
    std::swap(s_near, s_far);
  }
}

// Turns a cut in source pixels into destination pixels, rounding down: 10 pixels at 300 over 200
// become 15. The product can exceed 64 bits, and s_size must not be 0.
int64_t ScaleDown(int64_t amount, int64_t d_size, int64_t s_size) {
  return static_cast<int64_t>(static_cast<__int128>(amount) * d_size / s_size);
}

int64_t Upper(int64_t count, uint64_t step) {
  return static_cast<int64_t>((static_cast<unsigned __int128>(count) * step) >> 32);
}

// One axis of scaled clipping; the caller tests the destination.
void StretchAxis(int64_t& d_near, int64_t& d_far, int64_t& s_near, int64_t& s_far, int64_t b_near,
                 int64_t b_far, int64_t c_near, int64_t c_far, int64_t d_size, int64_t s_size,
                 uint64_t step, uint32_t& fraction) {
  if (s_near <= s_far) {
    if (s_near < b_near) {
      d_near += ScaleDown(b_near - s_near, d_size, s_size);
      s_near = b_near;
    }
    if (d_near < c_near) {
      // The whole part of the distance moves the source edge, and the low 32 bits become the
      // starting fraction, so a clipped picture keeps its sampling positions. Cutting 3 pixels at
      // a step of 1.5 skips 4.5: the edge moves 4 and the fraction is 0x80000000.
      const unsigned __int128 p = static_cast<unsigned __int128>(c_near - d_near) * step;
      s_near += static_cast<int64_t>(p >> 32);
      fraction = static_cast<uint32_t>(p);
      d_near = c_near;
    }
    if (s_far > b_far) {
      // ScaleDown rounds down, so one more destination pixel is dropped to cover the part it lost.
      // Cutting 3 source pixels at 100 over 200 removes 1 + 1 = 2.
      d_far -= ScaleDown(s_far - b_far, d_size, s_size) + 1;
      s_far = b_far;
    }
    if (d_far > c_far) {
      s_far -= Upper(d_far - c_far, step);
      d_far = c_far;
    }
  } else {
    if (s_near > b_far) {
      d_near += ScaleDown(s_near - b_far, d_size, s_size);
      s_near = b_far;
    }
    if (d_far > c_far) {
      s_far += Upper(d_far - c_far, step);
      d_far = c_far;
    }
    if (s_far < b_near) {
      d_far -= ScaleDown(b_near - s_far, d_size, s_size) + 1;
      s_far = b_near;
    }
    if (d_near < c_near) {
      const unsigned __int128 p = static_cast<unsigned __int128>(c_near - d_near) * step;
      s_near -= static_cast<int64_t>(p >> 32);
      fraction = static_cast<uint32_t>(p);
      d_near = c_near;
    }
    std::swap(s_near, s_far);
  }
}

}  // namespace

int DibImage::ClipBlit(RECT* dst, RECT* src, const RECT* bounds) const {
  // The destination comes back with the origin added, in the image's own pixel coordinates.
  // Passing it through a Clip method again would add the origin twice.
  Rect64 d = WithOrigin(*dst, origin_x, origin_y);
  Rect64 s = Widen(*src);
  ClipAxis(d.top, d.bottom, s.top, s.bottom, bounds->top, bounds->bottom, clip_.top, clip_.bottom);
  int result = 0;
  // When no rows are left the horizontal cut is skipped, so the rectangles are usable only if the
  // result is 1.
  if (d.top < d.bottom) {
    ClipAxis(d.left, d.right, s.left, s.right, bounds->left, bounds->right, clip_.left,
             clip_.right);
    result = d.left < d.right;
  }
  Narrow(d, dst);
  Narrow(s, src);
  return result;
}

int DibImage::ClipStretchBlit(RECT* dst, RECT* src, const RECT* bounds, StretchSteps* steps) const {
  Rect64 d = WithOrigin(*dst, origin_x, origin_y);
  Rect64 s = Widen(*src);
  const int64_t dw = d.right - d.left;
  const int64_t dh = d.bottom - d.top;
  const int64_t sw = s.right >= s.left ? s.right - s.left : s.left - s.right;
  const int64_t sh = s.bottom >= s.top ? s.bottom - s.top : s.top - s.bottom;
  int result = 0;
  // A reversed destination has no pixels; a zero size gives nothing to draw, and a negative one
  // would give nonsense steps.
  if (dw > 0 && dh > 0 && sw != 0 && sh != 0) {
    // Steps are source pixels per destination pixel with 32 fraction bits: 100 pixels onto 200
    // give 0x80000000. They come from the sizes before clipping, so a partly hidden picture keeps
    // its scale. A size is below 2^32, so the shift fits 64 bits. If a size test fails, steps is
    // left unwritten.
    steps->y_step = (static_cast<uint64_t>(sh) << 32) / static_cast<uint64_t>(dh);
    steps->x_step = (static_cast<uint64_t>(sw) << 32) / static_cast<uint64_t>(dw);
    // StretchAxis sets a fraction only when the clip cuts the near edge, so both must start at 0.
    steps->y_fraction = 0;
    steps->x_fraction = 0;
    StretchAxis(d.top, d.bottom, s.top, s.bottom, bounds->top, bounds->bottom, clip_.top,
                clip_.bottom, dh, sh, steps->y_step, steps->y_fraction);
    if (d.top < d.bottom) {
      StretchAxis(d.left, d.right, s.left, s.right, bounds->left, bounds->right, clip_.left,
                  clip_.right, dw, sw, steps->x_step, steps->x_fraction);
      result = d.left < d.right;
    }
  }
  Narrow(d, dst);
  Narrow(s, src);
  return result;
}

int DibImage::ClipFillRect(RECT* dst) const {
  Rect64 d = WithOrigin(*dst, origin_x, origin_y);
  d.top = std::max<int64_t>(d.top, clip_.top);
  d.bottom = std::min<int64_t>(d.bottom, clip_.bottom);
  int result = 0;
  if (d.top < d.bottom) {
    d.left = std::max<int64_t>(d.left, clip_.left);
    d.right = std::min<int64_t>(d.right, clip_.right);
    result = d.left < d.right;
  }
  Narrow(d, dst);
  return result;
}

namespace {

void PairAxis(int64_t& d_near, int64_t& d_far, int64_t& s_near, int64_t& s_far,
              const int64_t* d_bounds, const int64_t* s_bounds) {
  // The shorter span sets the size of both, so nothing is scaled. With destination 10 to 100,
  // source 0 to 50 and destination bounds 20 to 40, the size is 50 and the cuts leave 20 to 40 and
  // 10 to 30. A reversed span gives a negative size, which ends as nothing to draw.
  const int64_t size = std::min(s_far - s_near, d_far - d_near);
  s_far = s_near + size;
  d_far = d_near + size;
  if (d_bounds != nullptr) {
    if (d_near < d_bounds[0]) {
      s_near += d_bounds[0] - d_near;
      d_near = d_bounds[0];
    }
    if (d_far > d_bounds[1]) {
      s_far -= d_far - d_bounds[1];
      d_far = d_bounds[1];
    }
  }
  if (s_bounds != nullptr) {
    if (s_near < s_bounds[0]) {
      d_near += s_bounds[0] - s_near;
      s_near = s_bounds[0];
    }
    if (s_far > s_bounds[1]) {
      d_far -= s_far - s_bounds[1];
      s_far = s_bounds[1];
    }
  }
}

}  // namespace

// Uses neither origin nor clip, unlike the DibImage methods, and a null bounds pointer leaves that
// side uncut.
int ClipRectPairToBounds(RECT* dst, RECT* src, const RECT* dst_bounds, const RECT* src_bounds) {
  Rect64 d = Widen(*dst), s = Widen(*src);
  int64_t db[2] = {0, 0}, sb[2] = {0, 0};
  if (dst_bounds) db[0] = dst_bounds->top, db[1] = dst_bounds->bottom;
  if (src_bounds) sb[0] = src_bounds->top, sb[1] = src_bounds->bottom;
  PairAxis(d.top, d.bottom, s.top, s.bottom, dst_bounds ? db : nullptr, src_bounds ? sb : nullptr);
  int result = 0;
  if (d.top < d.bottom) {
    if (dst_bounds) db[0] = dst_bounds->left, db[1] = dst_bounds->right;
    if (src_bounds) sb[0] = src_bounds->left, sb[1] = src_bounds->right;
    PairAxis(d.left, d.right, s.left, s.right, dst_bounds ? db : nullptr,
             src_bounds ? sb : nullptr);
    result = d.left < d.right;
  }
  Narrow(d, dst);
  Narrow(s, src);
  return result;
}

// The source size loses its sign but the destination's keeps it. A mirrored source of equal size
// therefore needs no stretch, while a reversed destination is reported as needing one.
int NeedsStretch(const RECT* dst, const RECT* src) {
  auto size = [](int32_t a, int32_t b) { return std::abs(int64_t{b} - a); };
  return (int64_t{dst->bottom} - dst->top) != size(src->top, src->bottom) ||
         (int64_t{dst->right} - dst->left) != size(src->left, src->right);
}

int OpacityOf(const DibBlendParams* params, uint32_t* out) {
  if (params != nullptr && (params->flags & dib_flags::kOpacity)) {
    // An opacity above 255 is refused and out stays unwritten, so the result must be checked
    // first. Without the kOpacity flag the field is ignored and the opacity is 255.
    if (params->opacity > 255) return 0;
    *out = params->opacity;
    return 1;
  }
  *out = 255;
  return 1;
}
