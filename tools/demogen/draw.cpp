/*
 * Rasterises the demo's shapes and text into 32-bit images. The soft shapes walk a bounding box,
 * turn each pixel centre's distance from the outline into a coverage of 0 to 1, and pass it
 * through Cover to Blend, which does the compositing and drops pixels outside the image.
 * Gradients, boxes and frames go straight to the engine's fills instead. Text takes its fonts from
 * a cache shared by the whole program, which ReleaseDrawing empties at the end.
 */
#include "draw.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "graphics/dib/graphics_env.h"
#include "graphics/dib/text_draw.h"
#include "platform/text.h"

namespace demogen {

namespace {

int Channel(uint32_t c, int shift) {
  return static_cast<int>((c >> shift) & 0xFF);
}

double Clamp01(double v) {
  return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// Lays the colour over the pixel with its alpha scaled by `cover` (0..1).
void Cover(DibImage* image, int x, int y, uint32_t colour, double cover) {
  if (cover <= 0) return;
  // Adding 0.5 rounds to the nearest alpha: an opaque colour at cover 0.5 gives 127.5 + 0.5 = 128.
  int a = static_cast<int>(Channel(colour, 24) * Clamp01(cover) + 0.5);
  Blend(image, x, y, (colour & 0x00FFFFFFu) | (static_cast<uint32_t>(a) << 24));
}

// The map owns the fonts, keyed by UTF-8 face name and height. Pointers handed out by FontFor stay
// valid while other fonts are added, until ReleaseDrawing clears the map.
std::map<std::pair<std::string, int>, std::unique_ptr<GdiFont>>& Fonts() {
  static std::map<std::pair<std::string, int>, std::unique_ptr<GdiFont>> fonts;
  return fonts;
}

GdiFont* FontFor(const char* face_utf8, int height) {
  std::string face = face_utf8 ? face_utf8 : "ＭＳ 明朝";
  auto key = std::make_pair(face, height);
  auto& fonts = Fonts();
  auto it = fonts.find(key);
  if (it == fonts.end()) {
    std::string cp932 = platform::Utf8ToCp932(face);
    it = fonts.emplace(key, std::make_unique<GdiFont>(cp932.c_str(), -height)).first;
  }
  return it->second.get();
}

}  // namespace

Image NewImage(int w, int h, uint32_t colour) {
  Image image = std::make_unique<DibImage>(32);
  image->Create(w, h);
  if (colour != 0) image->FillRect(nullptr, colour);
  return image;
}

uint32_t Argb(int a, int r, int g, int b) {
  // Clamping comes before the shifts, so that a value such as 300 becomes 255 rather than spilling
  // into the next channel.
  auto c = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
  return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

uint32_t Mix(uint32_t a, uint32_t b, double t) {
  t = Clamp01(t);
  auto m = [&](int shift) {
    return static_cast<int>(Channel(a, shift) + (Channel(b, shift) - Channel(a, shift)) * t + 0.5);
  };
  return Argb(m(24), m(16), m(8), m(0));
}

void VerticalGradient(DibImage* image, int y0, int y1, uint32_t top, uint32_t bottom) {
  y0 = std::max(y0, 0);
  y1 = std::min(y1, image->Height());
  for (int y = y0; y < y1; ++y) {
    // Dividing by the row count less one makes the last row exactly `bottom`: four rows get t = 0,
    // 1/3, 2/3 and 1. A single row takes `top`, which also avoids a division by zero. The range is
    // already clipped, so the gradient spans only the visible rows.
    double t = y1 - y0 > 1 ? static_cast<double>(y - y0) / (y1 - y0 - 1) : 0.0;
    image->FillBox(0, y, image->Width(), 1, Mix(top, bottom, t));
  }
}

void Blend(DibImage* image, int x, int y, uint32_t colour) {
  if (x < 0 || y < 0 || x >= image->Width() || y >= image->Height()) return;
  uint32_t& d = image->Pixel32(x, y);
  int sa = Channel(colour, 24);
  if (sa == 0) return;
  int da = Channel(d, 24);
  // The old pixel counts only through what the new colour leaves uncovered, and the sum is divided
  // by the joint alpha because colours are stored unmultiplied. White at alpha 128 over black at
  // alpha 128 gives alpha 128 + 63 = 191 and channels 255 * 128 / 191 = 170.
  int oa = sa + da * (255 - sa) / 255;
  if (oa == 0) return;
  auto ch = [&](int shift) {
    int s = Channel(colour, shift), dv = Channel(d, shift);
    return (s * sa + dv * da * (255 - sa) / 255) / oa;
  };
  d = Argb(oa, ch(16), ch(8), ch(0));
}

void Ellipse(DibImage* image, double cx, double cy, double rx, double ry, uint32_t colour) {
  if (rx <= 0 || ry <= 0) return;
  int x0 = static_cast<int>(std::floor(cx - rx - 1)), x1 = static_cast<int>(std::ceil(cx + rx + 1));
  int y0 = static_cast<int>(std::floor(cy - ry - 1)), y1 = static_cast<int>(std::ceil(cy + ry + 1));
  double r = std::min(rx, ry);
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
      // The unit-circle distance is scaled by the smaller radius, so it is exact for a disc, while
      // the long ends of a flat ellipse fade more gradually. Cover then falls from 1 to 0 between
      // half a pixel inside the edge and half a pixel outside.
      double d = (std::sqrt(dx * dx + dy * dy) - 1.0) * r;  // distance in pixels, roughly
      Cover(image, x, y, colour, 0.5 - d);
    }
  }
}

void Disc(DibImage* image, double cx, double cy, double r, uint32_t colour) {
  Ellipse(image, cx, cy, r, r, colour);
}

void Glow(DibImage* image, double cx, double cy, double r, uint32_t colour) {
  int x0 = static_cast<int>(cx - r), x1 = static_cast<int>(cx + r + 1);
  int y0 = static_cast<int>(cy - r), y1 = static_cast<int>(cy + r + 1);
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / r;
      // The squared falloff leaves a quarter of the colour's alpha halfway out and reaches zero at
      // the rim, so no edge shows.
      if (d < 1) Cover(image, x, y, colour, (1 - d) * (1 - d));
    }
  }
}

void Line(DibImage* image, double x0, double y0, double x1, double y1, double width,
          uint32_t colour) {
  double half = width / 2;
  int bx0 = static_cast<int>(std::min(x0, x1) - half - 1);
  int bx1 = static_cast<int>(std::max(x0, x1) + half + 1);
  int by0 = static_cast<int>(std::min(y0, y1) - half - 1);
  int by1 = static_cast<int>(std::max(y0, y1) + half + 1);
  double vx = x1 - x0, vy = y1 - y0, len2 = vx * vx + vy * vy;
  for (int y = by0; y <= by1; ++y) {
    for (int x = bx0; x <= bx1; ++x) {
      double px = x + 0.5 - x0, py = y + 0.5 - y0;
      // Projects the pixel onto the segment; clamping t measures pixels beyond an end from that
      // endpoint, which rounds the caps. For a line from (0, 0) to (10, 0), an offset of (13, 4)
      // gives t = 1 and distance 5. A zero-length line becomes a dot.
      double t = len2 > 0 ? Clamp01((px * vx + py * vy) / len2) : 0;
      double d = std::hypot(px - t * vx, py - t * vy) - half;
      Cover(image, x, y, colour, 0.5 - d);
    }
  }
}

void Box(DibImage* image, int x, int y, int w, int h, uint32_t colour) {
  image->FillBox(x, y, w, h, colour);
}

void Frame(DibImage* image, int x, int y, int w, int h, int t, uint32_t colour) {
  image->FillBox(x, y, w, t, colour);
  image->FillBox(x, y + h - t, w, t, colour);
  image->FillBox(x, y, t, h, colour);
  image->FillBox(x + w - t, y, t, h, colour);
}

void RoundBox(DibImage* image, int x, int y, int w, int h, int radius, uint32_t colour) {
  for (int py = y; py < y + h; ++py) {
    for (int px = x; px < x + w; ++px) {
      // The nearest point of the rectangle inset by `radius` serves as the corner's centre; along
      // straight sides the outermost pixels still get full cover. Twice the radius must not exceed
      // w or h, or the clamp's bounds would cross.
      double cx = std::clamp(px + 0.5, x + static_cast<double>(radius), x + w - radius + 0.0);
      double cy = std::clamp(py + 0.5, y + static_cast<double>(radius), y + h - radius + 0.0);
      double d = std::hypot(px + 0.5 - cx, py + 0.5 - cy) - radius;
      Cover(image, px, py, colour, 0.5 - d);
    }
  }
}

void Stars(DibImage* image, int x, int y, int w, int h, int count, unsigned seed) {
  unsigned s = seed * 2654435761u + 1;
  auto next = [&s] {
    s = s * 1103515245u + 12345u;
    // The low bits of such a generator repeat quickly, so they are shifted away.
    return (s >> 8) & 0xFFFF;
  };
  for (int i = 0; i < count; ++i) {
    // Every star takes five numbers in a fixed order, whichever branch it follows; adding or
    // reordering a draw changes the picture for every seed.
    double sx = x + next() % std::max(w, 1);
    double sy = y + next() % std::max(h, 1);
    int bright = 120 + static_cast<int>(next() % 136);
    int kind = static_cast<int>(next() % 16);
    uint32_t tint = kind == 0
                        ? Argb(bright, 255, 220, 180)
                        : (kind == 1 ? Argb(bright, 190, 210, 255) : Argb(bright, 255, 255, 255));
    if (kind < 3) {
      Glow(image, sx, sy, 4 + next() % 3, tint);
      Disc(image, sx, sy, 1.2, Argb(255, 255, 255, 255));
    } else {
      Disc(image, sx, sy, 0.6 + (next() % 5) * 0.15, tint);
    }
  }
}

void ShootingStar(DibImage* image, double x0, double y0, double x1, double y1, uint32_t colour) {
  const int steps = 48;
  for (int i = 0; i < steps; ++i) {
    double t0 = static_cast<double>(i) / steps, t1 = static_cast<double>(i + 1) / steps;
    // Opacity grows with the square of the position and width linearly: with alpha 230, the
    // segment ending halfway has alpha 57 and width 2.5.
    uint32_t c =
        (colour & 0x00FFFFFFu) | (static_cast<uint32_t>(Channel(colour, 24) * t1 * t1) << 24);
    Line(image, x0 + (x1 - x0) * t0, y0 + (y1 - y0) * t0, x0 + (x1 - x0) * t1, y0 + (y1 - y0) * t1,
         1 + 3 * t1, c);
  }
  Glow(image, x1, y1, 14, colour);
  Disc(image, x1, y1, 2.5, Argb(255, 255, 255, 255));
}

void Copy(DibImage* dst, int x, int y, DibImage* src) {
  dst->BlitAt(x, y, src, nullptr, nullptr);
}

void Over(DibImage* dst, int x, int y, DibImage* src) {
  DibBlendParams params;
  params.flags = 0x800;
  dst->BlitAt(x, y, src, nullptr, &params);
}

int TextWidth(DibImage* image, const std::string& utf8, int height, const char* face_utf8) {
  GdiFont* font = FontFor(face_utf8, height);
  GdiFont* old = image->SetFont(font);
  image->SetAntialias(1);
  RECT box{};
  std::string cp932 = platform::Utf8ToCp932(utf8);
  int ok = image->MeasureText(cp932.c_str(), &box);
  // The previous font goes back, so the image is not left holding a cached font that
  // ReleaseDrawing will destroy.
  image->SetFont(old);
  return ok ? box.right - box.left : 0;
}

int Text(DibImage* image, int x, int y, const std::string& utf8, int height, uint32_t colour,
         const char* face_utf8) {
  GdiFont* font = FontFor(face_utf8, height);
  GdiFont* old = image->SetFont(font);
  image->SetAntialias(1);
  std::string cp932 = platform::Utf8ToCp932(utf8);
  RECT box{};
  int width = 0;
  if (image->MeasureText(cp932.c_str(), &box) &&
      image->DrawTextColour(x, y, nullptr, cp932.c_str(), colour)) {
    width = box.right - box.left;
  }
  image->SetFont(old);
  return width;
}

int TextCentred(DibImage* image, int x, int w, int y, const std::string& utf8, int height,
                uint32_t colour, const char* face_utf8) {
  int tw = TextWidth(image, utf8, height, face_utf8);
  // Measuring uses the same face and height as drawing. Text wider than w overhangs both sides
  // equally: 120 in a width of 100 starts at x - 10.
  return Text(image, x + (w - tw) / 2, y, utf8, height, colour, face_utf8);
}

int ShadowText(DibImage* image, int x, int y, const std::string& utf8, int height, uint32_t colour,
               const char* face_utf8) {
  // The shadow goes first, so that the text covers it where they overlap; the returned width
  // leaves its offset out.
  Text(image, x + 2, y + 2, utf8, height, 0xC0000000u, face_utf8);
  return Text(image, x, y, utf8, height, colour, face_utf8);
}

void ReleaseDrawing() {
  // The fonts go before the graphics environment; left in the static map, they would outlive it
  // until program exit.
  Fonts().clear();
  GraphicsEnv::Destroy();
}

}  // namespace demogen
