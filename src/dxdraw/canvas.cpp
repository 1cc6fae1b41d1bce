/*
 * Clips and composes pixels in memory for 16-bit and 32-bit canvases. Blits take the same route at
 * both depths: ClipBlit turns the request into a BlitGeometry, a private copy of the parameters is
 * adjusted, a kernel is looked up by the low byte of the flags, and the written area joins the
 * dirty rectangle. Fills and opacity changes ignore the origin and the clip rectangle when they
 * write and are cut to the canvas bounds alone. CanvasMmxInUse is read at each call to choose MMX
 * or plain routines; InitPixelOps sets it and builds the blend tables at start-up.
 */
#include "dxdraw/canvas.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "graphics/rop/blend_tables.h"
#include "graphics/rop/canvas_fills.h"

bool CanvasMmxAvailable = false;
bool CanvasMmxInUse = false;

// Resets both flags, so calling it after SetMmxEnabled(false) turns MMX back on where the
// processor has it.
void DetectCanvasMmx() {
  CanvasMmxAvailable = CanvasMmxInUse = DetectMmx() != 0;
}

// Has no effect until DetectCanvasMmx has found MMX, so a switch handled before detection is lost.
void SetMmxEnabled(bool on) {
  if (CanvasMmxAvailable) CanvasMmxInUse = on;
}

void InitPixelOps() {
  DetectCanvasMmx();
  InitBlendTables16();
  InitBlendTables32();
}

// Callers must test for null, which means either an unsupported depth or a failed allocation of
// the object.
Canvas* CreateCanvas(int depth) {
  if (depth == 16) return new (std::nothrow) Canvas16();
  if (depth == 32) return new (std::nothrow) Canvas32();
  return nullptr;
}

namespace {

// Inverted rectangles count as empty too, which the clipping below relies on.
bool IsEmpty(const RECT& r) {
  return r.right <= r.left || r.bottom <= r.top;
}

// Rectangles that do not overlap give an inverted result, so test it with IsEmpty before using its
// size.
RECT Intersect(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

// The blit rectangles after clipping: destination (without the origin) and the source's
// top-left.
struct BlitGeometry {
  RECT dst;
  int src_x, src_y;
};

// Clips the source rectangle to the source canvas, the destination to the clip rectangle and
// to the canvas itself (with the origin). False when nothing is left.
bool ClipBlit(const Canvas& canvas, int x, int y, const Canvas& source, RECT s, const RECT& clip,
              BlitGeometry* out) {
  const RECT src_bounds{0, 0, source.GetWidth(), source.AbsHeight()};
  // Source columns missing at the left push the destination right by the same amount, so the
  // remaining pixels keep their place. With s.left = -5 and x = 10, source column 0 lands at x =
  // 15.
  if (s.left < 0) x -= s.left;
  if (s.top < 0) y -= s.top;
  RECT sc = Intersect(s, src_bounds);
  if (IsEmpty(sc)) return false;
  RECT dst{x, y, x + (sc.right - sc.left), y + (sc.bottom - sc.top)};
  dst = Intersect(dst, clip);
  // The canvas bounds as seen before the origin is added: with origin_x = 20 and a width of 100
  // they run from -20 to 80.
  const RECT canvas_bounds{-canvas.origin_x, -canvas.origin_y, canvas.GetWidth() - canvas.origin_x,
                           canvas.AbsHeight() - canvas.origin_y};
  dst = Intersect(dst, canvas_bounds);
  if (IsEmpty(dst)) return false;
  out->dst = dst;
  // What clipping removed from the left or top of the destination is skipped in the source as
  // well. With x = 15, sc.left = 0 and a clip starting at 40, src_x becomes 25.
  out->src_x = dst.left + sc.left - x;
  out->src_y = dst.top + sc.top - y;
  return true;
}

// The mask canvas of the wipes must have the depth and cover the source rectangle.
bool MaskCovers(const Canvas* mask, int depth, int sx, int sy, int w, int h) {
  // Only the far edges need a test, because ClipBlit yields a source start that is not negative.
  return mask && mask->Pixels() && mask->GetBpp() == depth && sx + w <= mask->GetWidth() &&
         sy + h <= mask->AbsHeight();
}

}  // namespace

// ---- Canvas ----------------------------------------------------------------------------------

Canvas::Canvas(int depth) : DibSurface(depth) {
  EnsureBlendTables();
}

Canvas::~Canvas() = default;

int Canvas::Create(int width, int height) {
  // A negative height selects row order, not size, so the clip uses its absolute value.
  clip = RECT{0, 0, width, height < 0 ? -height : height};
  return DibSurface::Create(width, height);
}

int Canvas::AddRef() {
  return ++ref_count_;
}

int Canvas::Release() {
  // After delete the members are gone, so the zero is returned as a literal and ref_count_ is not
  // read again.
  if (ref_count_ == 0) return 0;
  if (--ref_count_ == 0) {
    delete this;
    return 0;
  }
  return ref_count_;
}

Canvas* Canvas::Clone(int mode, const RECT* rect) {
  if (mode == 0) {
    AddRef();
    return this;
  }
  if (mode != 1 && mode != 2) return nullptr;
  Canvas* copy = CreateCanvas(depth());
  if (!copy) return nullptr;
  if (mode == 1) {
    // GetHeight keeps its sign here, so the new canvas has the same row order as this one.
    if (!copy->Create(GetWidth(), GetHeight())) {
      copy->Release();
      return nullptr;
    }
    return copy;
  }
  RECT r = rect ? *rect : RECT{0, 0, GetWidth(), AbsHeight()};
  if (IsEmpty(r) || !copy->Create(r.right - r.left, r.bottom - r.top)) {
    copy->Release();
    return nullptr;
  }
  // The copy is a normal blit with default parameters. Parts of the rectangle outside this canvas
  // are not written, and the rest keeps its offset within the copy.
  copy->Blit(0, 0, this, &r, nullptr, nullptr);
  return copy;
}

void Canvas::AddDirtyRect(const RECT* rect) {
  if (!rect) {
    dirty = RECT{0, 0, GetWidth(), AbsHeight()};
    return;
  }
  // The result is one bounding box, so two distant areas also cover the gap: (0,0,10,10) and
  // (20,20,30,30) give (0,0,30,30). An empty rectangle adds nothing, but the old area is still cut
  // to the current clip.
  RECT u = *rect;
  if (IsEmpty(u)) {
    u = dirty;
  } else if (!IsEmpty(dirty)) {
    u = RECT{std::min(dirty.left, u.left), std::min(dirty.top, u.top),
             std::max(dirty.right, u.right), std::max(dirty.bottom, u.bottom)};
  }
  u = Intersect(u, clip);
  dirty = IsEmpty(u) ? RECT{0, 0, 0, 0} : u;
}

bool Canvas::ClipToCanvas(const RECT* rect, RECT* out) const {
  const RECT bounds{0, 0, GetWidth(), AbsHeight()};
  *out = rect ? Intersect(*rect, bounds) : bounds;
  return Pixels() && !IsEmpty(*out);
}

// ---- Canvas16 --------------------------------------------------------------------------------

Canvas16::Canvas16() : Canvas(16) {}

int Canvas16::BlitFrame(int x, int y, Canvas* source, const SpriteSource* frame,
                        const RECT* clip_rect, const BlitParams* params) {
  if (!frame) return 0;
  return Blit(x - frame->hot_x, y - frame->hot_y, source, &frame->rect, clip_rect, params);
}

int Canvas16::Blit(int x, int y, Canvas* source, const RECT* src_rect, const RECT* clip_rect,
                   const BlitParams* params) {
  // A missing surface or a depth mismatch returns 0, while a blit that is clipped away returns 1
  // below.
  if (!source || !source->Pixels() || !Pixels() || source->GetBpp() != 16) return 0;
  const RECT s = src_rect ? *src_rect : RECT{0, 0, source->GetWidth(), source->AbsHeight()};
  BlitGeometry g;
  if (!ClipBlit(*this, x, y, *source, s, clip_rect ? *clip_rect : clip, &g)) return 1;
  // The parameters are edited from here on, so the work is done on a copy and the caller's
  // structure stays as it was.
  BlitParams work = params ? *params : BlitParams{};
  const bool invert = (work.flags & rop_flags::kMaskInvert) != 0;
  // The invert request reaches the kernel as a full bit mask in mask_invert, and the flag itself
  // is cleared.
  work.mask_invert[0] = work.mask_invert[1] = invert ? 0xFFFFFFFFu : 0;
  work.flags &= ~rop_flags::kMaskInvert;
  work.colour_mask |= 0x8000;
  const int w = g.dst.right - g.dst.left, h = g.dst.bottom - g.dst.top;
  const uint8_t* mask = nullptr;
  ptrdiff_t mask_pitch = 0;
  const uint32_t op = work.flags & rop_flags::kOpMask;
  if (op == kRopSoftWipe || op == kRopHardWipe) {
    // The mask is addressed with source coordinates, so it lines up with the source picture and
    // not with the place on the canvas.
    if (!MaskCovers(work.mask, 16, g.src_x, g.src_y, w, h)) return 0;
    mask = work.mask->PixelAddress(g.src_x, g.src_y);
    mask_pitch = work.mask->GetPitch();
  }
  RasterOp kernel = (CanvasMmxInUse ? RasterOps16Mmx : RasterOps16)[work.flags & 0xFF];
  if (!kernel) return 0;
  kernel(PixelAddress(g.dst.left + origin_x, g.dst.top + origin_y),
         source->PixelAddress(g.src_x, g.src_y), mask, w, &work, GetPitch(), source->GetPitch(),
         mask_pitch, h);
  AddDirtyRect(&g.dst);
  return 1;
}

int Canvas16::FillBox(int x, int y, int w, int h, uint32_t colour, uint32_t opacity) {
  // A width or height of zero or less makes an empty rectangle, which draws nothing and returns 1.
  RECT r{x, y, x + w, y + h};
  return FillRect(&r, colour, opacity);
}

int Canvas16::FillRect(const RECT* rect, uint32_t colour, uint32_t opacity) {
  RECT r;
  if (!ClipToCanvas(rect, &r)) return 1;
  // Bit 15 carries the transparency: colour 0x7C00 is stored as 0x7C00 with a non-zero opacity and
  // as 0xFC00 with opacity 0.
  const uint32_t value = (opacity & 0xFF) ? (colour & 0x7FFF) : ((colour | 0x8000) & 0xFFFF);
  auto fill = CanvasMmxInUse ? FillRect16Mmx : FillRect16;
  fill(PixelAddress(r.left, r.top), r.right - r.left, GetPitch(), value, r.bottom - r.top);
  AddDirtyRect(&r);
  return 1;
}

int Canvas16::SetOpacity(const RECT* rect, uint32_t opacity) {
  RECT r;
  if (!ClipToCanvas(rect, &r)) return 1;
  uint8_t* p = PixelAddress(r.left, r.top);
  const int w = r.right - r.left, h = r.bottom - r.top;
  // There are no steps in between: 1 and 255 both mean opaque, and 256 counts as transparent
  // because its low byte is 0.
  if (opacity & 0xFF)
    (CanvasMmxInUse ? SetOpaqueRect16Mmx : SetOpaqueRect16)(p, w, GetPitch(), h);
  else
    (CanvasMmxInUse ? SetTransparentRect16Mmx : SetTransparentRect16)(p, w, GetPitch(), h);
  AddDirtyRect(&r);
  return 1;
}

// ---- Canvas32 --------------------------------------------------------------------------------

Canvas32::Canvas32() : Canvas(32), glyph_buffer_(new uint8_t[kGlyphBufferSize]()) {}

Canvas32::~Canvas32() {
  delete[] glyph_buffer_;
}

int Canvas32::BlitFrame(int x, int y, Canvas* source, const SpriteSource* frame,
                        const RECT* clip_rect, const BlitParams* params) {
  if (!frame) return 0;
  return Blit(x - frame->hot_x, y - frame->hot_y, source, &frame->rect, clip_rect, params);
}

int Canvas32::Blit(int x, int y, Canvas* source, const RECT* src_rect, const RECT* clip_rect,
                   const BlitParams* params) {
  if (!source || !source->Pixels() || !Pixels() || source->GetBpp() != 32) return 0;
  const RECT s = src_rect ? *src_rect : source->clip;
  BlitGeometry g;
  if (!ClipBlit(*this, x, y, *source, s, clip_rect ? *clip_rect : clip, &g)) return 1;
  BlitParams work = params ? *params : BlitParams{};
  work.flags &= ~rop_flags::kMaskInvert;
  work.colour_mask |= 0xFF000000u;
  // Without the key flag the caller's colour mask is ignored and all bits are kept.
  if (!(work.flags & rop_flags::kKeyColour)) work.colour_mask = 0xFFFFFFFFu;
  const int w = g.dst.right - g.dst.left, h = g.dst.bottom - g.dst.top;
  if (w <= 0 || h <= 0) return 1;
  uint32_t index = work.flags & 0xFF;
  // The two ends of the alpha range avoid blending: level 0 returns before anything is drawn or
  // marked dirty, and level 256 becomes a plain copy. kNoAlphaShortcut keeps the alpha kernel for
  // both.
  if (index == kRopAlpha && !(work.flags & rop_flags::kNoAlphaShortcut)) {
    if (work.level == 0) return 1;
    if (work.level == 256) index = kRopCopy;
  }
  const uint8_t* mask = nullptr;
  ptrdiff_t mask_pitch = 0;
  if ((index & rop_flags::kOpMask) == kRopSoftWipe) {
    if (!MaskCovers(work.mask, 32, g.src_x, g.src_y, w, h)) return 0;
    mask = work.mask->PixelAddress(g.src_x, g.src_y);
    mask_pitch = work.mask->GetPitch();
  }
  uint8_t* dst = PixelAddress(g.dst.left + origin_x, g.dst.top + origin_y);
  const uint8_t* src = source->PixelAddress(g.src_x, g.src_y);
  RasterOp plain = RasterOps32[index];
  RasterOp mmx = CanvasMmxInUse ? RasterOps32Mmx[index] : nullptr;
  if (mmx) {
    // The MMX kernels are given even widths only, and the plain kernel draws the last odd column.
    // A width of 7 is split into 6 pixels and 1 pixel at byte offset 24.
    const int even = w & ~1;
    if (even) mmx(dst, src, mask, even, &work, GetPitch(), source->GetPitch(), mask_pitch, h);
    if (w & 1)
      plain(dst + 4 * even, src + 4 * even, mask ? mask + 4 * even : nullptr, 1, &work, GetPitch(),
            source->GetPitch(), mask_pitch, h);
  } else {
    if (!plain) return 0;
    plain(dst, src, mask, w, &work, GetPitch(), source->GetPitch(), mask_pitch, h);
  }
  AddDirtyRect(&g.dst);
  return 1;
}

int Canvas32::FillBox(int x, int y, int w, int h, uint32_t colour, uint32_t opacity) {
  RECT r{x, y, x + w, y + h};
  return FillRect(&r, colour, opacity);
}

int Canvas32::FillRect(const RECT* rect, uint32_t colour, uint32_t opacity) {
  RECT r;
  if (!ClipToCanvas(rect, &r)) return 1;
  // The top byte holds the inverse of the opacity: colour 0x112233 becomes 0x00112233 at opacity
  // 255 and 0xFF112233 at opacity 0.
  const uint32_t value = ((255 - (opacity & 0xFF)) << 24) | (colour & 0xFFFFFF);
  uint8_t* p = PixelAddress(r.left, r.top);
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (CanvasMmxInUse) {
    const int even = w & ~1;
    if (even) FillRect32Mmx(p, even, GetPitch(), value, h);
    if (w & 1) FillRect32(p + 4 * even, 1, GetPitch(), value, h);
  } else {
    FillRect32(p, w, GetPitch(), value, h);
  }
  AddDirtyRect(&r);
  return 1;
}

int Canvas32::SetOpacity(const RECT* rect, uint32_t opacity) {
  RECT r;
  if (!ClipToCanvas(rect, &r)) return 1;
  uint8_t* p = PixelAddress(r.left, r.top);
  const int w = r.right - r.left, h = r.bottom - r.top;
  const uint32_t a = 255 - (opacity & 0xFF);
  if (CanvasMmxInUse) {
    const int even = w & ~1;
    if (even) SetAlphaRect32(p, even, GetPitch(), h, a);
    if (w & 1) SetAlphaRect32(p + 4 * even, 1, GetPitch(), h, a);
  } else {
    SetAlphaRect32(p, w, GetPitch(), h, a);
  }
  AddDirtyRect(&r);
  return 1;
}
