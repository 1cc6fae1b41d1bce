// Textured triangles and convex quads: the destination shape is scanned row by row between
// two edges, the source coordinates are interpolated along the edges and across each row in
// 16.16 fixed point, and every pixel goes through the plain raster-op kernel of the flags, one
// pixel per call. Pixels whose source (or mask) position falls outside its canvas are skipped.
#include <algorithm>
#include <cmath>

#include "dxdraw/canvas.h"

namespace {

// The edge walker.
struct EdgeStepper {
  // A slope stays 0 where its division would be by zero: dydx on a vertical edge, dxdy on a
  // horizontal one.
  double dydx = 0;
  double dxdy = 0;
  int flags = 0;  // 1 vertical, 2 horizontal
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  void Setup(int ax, int ay, int bx, int by) {
    x0 = ax;
    y0 = ay;
    x1 = bx;
    y1 = by;
    dydx = dxdy = 0;
    flags = 0;
    if (ax == bx)
      flags |= 1;
    else
      dydx = static_cast<double>(by - ay) / (bx - ax);
    if (ay == by)
      flags |= 2;
    else
      dxdy = static_cast<double>(bx - ax) / (by - ay);
  }
  // The x of the edge at row y, cut towards zero. From (10,0) to (20,4) dxdy is 2.5, so row 1
  // gives 12.5 and returns 12. A vertical edge has dydx 0 and returns x0.
  int XAt(int y) const {
    if (dydx != 0) return static_cast<int>((y - y0) * dxdy + x0);
    return x0;
  }
  bool Horizontal() const { return (flags & 2) != 0; }
};

struct MapJob {
  Canvas* canvas;
  Canvas* source;
  const Canvas* mask;  // ops 5 and 6
  RasterOp kernel;
  BlitParams work;
  RECT clip;
  int bytes;  // per pixel
};

// Source coordinate at row y of a destination edge, interpolated along its source edge.
float Interp(int s0, int s1, int y, const EdgeStepper& e) {
  // Divides by the edge's height, so callers must skip horizontal edges first. With s0 = 0, s1 =
  // 64 and an edge from row 10 to row 26, row 14 gives 64 * 4 / 16 = 16.
  return static_cast<float>(s0 + static_cast<double>((s1 - s0) * (y - e.y0)) / (e.y1 - e.y0));
}

// Draws one row from edge a to edge b, both end pixels included. Each edge comes with the two
// source vertices that match its ends, in the same order. The edges may lie either way round,
// since the row can be walked to the left as well.
void Span(MapJob& job, int y, const EdgeStepper& a, const CanvasVertex& sa0,
          const CanvasVertex& sa1, const EdgeStepper& b, const CanvasVertex& sb0,
          const CanvasVertex& sb1) {
  if (y < job.clip.top || y >= job.clip.bottom) return;
  const int xa = a.XAt(y), xb = b.XAt(y);
  const float ua = Interp(sa0.x, sa1.x, y, a), va = Interp(sa0.y, sa1.y, y, a);
  const float ub = Interp(sb0.x, sb1.x, y, b), vb = Interp(sb0.y, sb1.y, y, b);
  int du, dv;
  if (xa == xb) {
    // A row of one pixel leaves the loop before the steps are used; the branch avoids dividing by
    // zero.
    du = dv = -1;
  } else {
    // Source steps per pixel to the right, in 16.16. A source run of 32 over 64 pixels gives
    // 32768, half a source pixel per step.
    du = static_cast<int>(std::trunc((ub - ua) * 65536.0 / (xb - xa)));
    dv = static_cast<int>(std::trunc((vb - va) * 65536.0 / (xb - xa)));
  }
  int u = static_cast<int>(std::trunc(ua * 65536.0));
  int v = static_cast<int>(std::trunc(va * 65536.0));
  int dir = 1;
  // Walking left turns the steps round. From xa = 10 to xb = 6 with u going from 0 to 8, du is
  // first -131072 and then +131072, two source pixels for each pixel walked.
  if (xb < xa) {
    dir = -1;
    du = -du;
    dv = -dv;
  }
  Canvas& dst = *job.canvas;
  const int dw = dst.GetWidth(), dh = dst.AbsHeight();
  const int sw = job.source->GetWidth(), sh = job.source->AbsHeight();
  const int py = y + dst.origin_y;
  for (int x = xa;; x += dir) {
    // The shift rounds down, so a source position of -0.5 becomes -1 and fails the test below
    // instead of showing column 0.
    const int px = x + dst.origin_x, sx = u >> 16, sy = v >> 16;
    // The clip is compared with x before the canvas origin is added, the canvas size with px and
    // py after it. A rejected pixel still advances u and v, so the texture stays aligned behind a
    // clipped part.
    const bool inside = x >= job.clip.left && x <= job.clip.right - 1 && px >= 0 && px < dw &&
                        py >= 0 && py < dh && sx >= 0 && sx < sw && sy >= 0 && sy < sh;
    // The mask is read at the source position, so it needs only its own upper limits checked;
    // negative positions have already failed above.
    const bool mask_ok = !job.mask || (sx < job.mask->GetWidth() && sy < job.mask->AbsHeight());
    if (inside && mask_ok) {
      job.kernel(dst.PixelAddress(px, py), job.source->PixelAddress(sx, sy),
                 job.mask ? job.mask->PixelAddress(sx, sy) : nullptr, 1, &job.work, 0, 0, 0, 1);
    }
    // Tested after drawing, so the pixel at xb is drawn too.
    if (x == xb) break;
    u += du;
    v += dv;
  }
}

// Fills the job shared by all rows of one shape. False means that nothing may be drawn: no kernel
// for the flags, no pixels on either side, source and canvas of different depths, or a wipe
// without a usable mask.
bool PrepareJob(Canvas* canvas, Canvas* source, const RECT* clip, const BlitParams* params,
                MapJob* job) {
  const int depth = canvas->GetBpp();
  const RasterOpTable& table = depth == 16 ? RasterOps16 : RasterOps32;
  job->work = params ? *params : BlitParams{};
  job->kernel = table[job->work.flags & 0xFF];
  if (!job->kernel || !source || !source->Pixels() || !canvas->Pixels() ||
      source->GetBpp() != depth)
    return false;
  const bool invert = (job->work.flags & rop_flags::kMaskInvert) != 0;
  // The invert flag is turned into two words of all ones or all zeros and then removed from the
  // flags. This happens in the job's copy, so the caller's parameters stay as they were.
  job->work.mask_invert[0] = job->work.mask_invert[1] = invert ? 0xFFFFFFFFu : 0;
  job->work.flags &= ~rop_flags::kMaskInvert;
  job->work.colour_mask |= depth == 16 ? 0x8000u : 0xFF000000u;
  const uint32_t op = job->work.flags & rop_flags::kOpMask;
  const bool wipe = op == kRopSoftWipe || (depth == 16 && op == kRopHardWipe);
  job->mask = nullptr;
  if (wipe) {
    const Canvas* m = job->work.mask;
    if (!m || !m->Pixels() || m->GetBpp() != depth) return false;
    job->mask = m;
  }
  job->canvas = canvas;
  job->source = source;
  // A caller's rectangle replaces the canvas clip and is not intersected with it; the per-pixel
  // test in Span still keeps drawing inside the canvas.
  job->clip = clip ? *clip : canvas->clip;
  job->bytes = depth / 8;
  return true;
}

// Reports the clipped bounding box of the vertices as changed. The right and bottom sides are
// exclusive, hence the + 1: vertices from x = 10 to x = 19 give 10 to 20. The origin is added last
// because the clip uses the same coordinates as the vertices.
void AddBounds(Canvas* canvas, const CanvasVertex* v, int n, const RECT& clip) {
  int x0 = v[0].x, x1 = v[0].x, y0 = v[0].y, y1 = v[0].y;
  for (int i = 1; i < n; ++i) {
    x0 = std::min<int>(x0, v[i].x);
    x1 = std::max<int>(x1, v[i].x);
    y0 = std::min<int>(y0, v[i].y);
    y1 = std::max<int>(y1, v[i].y);
  }
  RECT r{std::max(x0, clip.left), std::max(y0, clip.top), std::min(x1 + 1, clip.right),
         std::min(y1 + 1, clip.bottom)};
  if (r.right <= r.left || r.bottom <= r.top) return;
  r.left += canvas->origin_x;
  r.right += canvas->origin_x;
  r.top += canvas->origin_y;
  r.bottom += canvas->origin_y;
  canvas->AddDirtyRect(&r);
}

int MapTriangleOn(Canvas* canvas, const CanvasVertex dst[3], Canvas* source,
                  const CanvasVertex src[3], const RECT* clip, const BlitParams* params) {
  MapJob job;
  if (!PrepareJob(canvas, source, clip, params, &job)) return 0;
  // Sorts indices by row rather than the vertices themselves, so each destination vertex keeps its
  // source vertex.
  int i0 = 0, i1 = 1, i2 = 2;
  if (dst[i0].y > dst[i1].y) std::swap(i0, i1);
  if (dst[i1].y > dst[i2].y) std::swap(i1, i2);
  if (dst[i0].y > dst[i1].y) std::swap(i0, i1);
  EdgeStepper long_edge;
  long_edge.Setup(dst[i0].x, dst[i0].y, dst[i2].x, dst[i2].y);
  const int passes[2][2] = {{i0, i1}, {i1, i2}};
  for (const auto& p : passes) {
    EdgeStepper a;
    a.Setup(dst[p[0]].x, dst[p[0]].y, dst[p[1]].x, dst[p[1]].y);
    if (a.Horizontal() || long_edge.Horizontal()) continue;
    // The end row is left out, so the two passes never draw the middle vertex's row twice. With
    // rows 0, 4 and 10 the passes cover 0 to 3 and 4 to 9.
    for (int y = a.y0; y < a.y1; ++y)
      Span(job, y, a, src[p[0]], src[p[1]], long_edge, src[i0], src[i2]);
  }
  AddBounds(canvas, dst, 3, job.clip);
  return 1;
}

int MapQuadOn(Canvas* canvas, const CanvasVertex dst[4], Canvas* source, const CanvasVertex src[4],
              const RECT* clip, const BlitParams* params) {
  MapJob job;
  if (!PrepareJob(canvas, source, clip, params, &job)) return 0;
  int top;
  if (dst[3].y < std::min({dst[0].y, dst[1].y, dst[2].y}))
    top = 3;
  else if (dst[2].y < std::min(dst[0].y, dst[1].y))
    top = 2;
  else if (dst[1].y < dst[0].y)
    top = 1;
  else
    top = 0;
  // Two chains leave the top vertex, one with rising and one with falling indices; adding 3 modulo
  // 4 steps back by one.
  int right_start = top, right_next = (top + 1) % 4;
  int left_start = top, left_next = (top + 3) % 4;
  int start_row = dst[top].y;
  // The first pass uses two of the four edges and each later pass replaces one, so three passes
  // cover all four. For the rectangle (0,0), (9,0), (9,9), (0,9) the first and last passes meet a
  // horizontal edge and draw nothing, and the middle one draws rows 0 to 9.
  for (int pass = 0; pass < 3; ++pass) {
    EdgeStepper a, b;
    a.Setup(dst[right_start].x, dst[right_start].y, dst[right_next].x, dst[right_next].y);
    b.Setup(dst[left_start].x, dst[left_start].y, dst[left_next].x, dst[left_next].y);
    const bool right_ends = dst[right_next].y <= dst[left_next].y;
    const int end_row = right_ends ? dst[right_next].y : dst[left_next].y;
    if (!a.Horizontal() && !b.Horizontal())
      for (int y = start_row; y <= end_row; ++y)
        Span(job, y, a, src[right_start], src[right_next], b, src[left_start], src[left_next]);
    if (right_ends) {
      right_start = right_next;
      right_next = (right_next + 1) % 4;
      start_row = dst[right_start].y;
    } else {
      left_start = left_next;
      left_next = (left_next + 3) % 4;
      start_row = dst[left_start].y;
    }
  }
  AddBounds(canvas, dst, 4, job.clip);
  return 1;
}

}  // namespace

// Both canvas classes share one implementation; PrepareJob picks the kernel table from the canvas
// depth.
int Canvas16::MapTriangle(const CanvasVertex dst[3], Canvas* source, const CanvasVertex src[3],
                          const RECT* clip_rect, const BlitParams* params) {
  return MapTriangleOn(this, dst, source, src, clip_rect, params);
}
int Canvas16::MapQuad(const CanvasVertex dst[4], Canvas* source, const CanvasVertex src[4],
                      const RECT* clip_rect, const BlitParams* params) {
  return MapQuadOn(this, dst, source, src, clip_rect, params);
}
int Canvas32::MapTriangle(const CanvasVertex dst[3], Canvas* source, const CanvasVertex src[3],
                          const RECT* clip_rect, const BlitParams* params) {
  return MapTriangleOn(this, dst, source, src, clip_rect, params);
}
int Canvas32::MapQuad(const CanvasVertex dst[4], Canvas* source, const CanvasVertex src[4],
                      const RECT* clip_rect, const BlitParams* params) {
  return MapQuadOn(this, dst, source, src, clip_rect, params);
}
