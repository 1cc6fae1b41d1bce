// Text on the canvases: one character at a time into a text box, with wrapping, scrolling,
// shadow, outline and bold strokes; GDI-style monochrome strokes on every canvas and grey-level
// glyphs blended into colour and transparency on the 32-bit canvas.
#include <algorithm>
#include <cstring>
#include <vector>

#include "dxdraw/canvas.h"

namespace {

using namespace canvas_text;

// Releases the device context on every return.
class HeldDC {
 public:
  explicit HeldDC(DibSurface* s) : surface_(s), dc_(s->GetDC()) {}
  // ReleaseDC is paired with a successful GetDC only.
  ~HeldDC() {
    if (dc_) surface_->ReleaseDC();
  }
  CanvasDC* get() const { return dc_; }

 private:
  DibSurface* surface_;
  CanvasDC* dc_;
};

// Without a callback the answer is 0, which lets the character be drawn and the box scroll its
// pixels.
int Callback(CanvasTextBox* box, Canvas* canvas, int event, uint16_t ch) {
  return box->callback ? box->callback(box, canvas, event, ch) : 0;
}

// The high byte goes first: 0x8140 gives the bytes 81 40, while 0x41 gives a single byte.
std::string CharBytes(uint16_t ch) {
  std::string s;
  if (ch > 0xFF) s.push_back(static_cast<char>(ch >> 8));
  s.push_back(static_cast<char>(ch & 0xFF));
  return s;
}

}  // namespace

void Canvas::ScrollUp(const RECT& box_rect, int amount) {
  RECT b;
  if (amount <= 0 || !ClipToCanvas(&box_rect, &b)) return;
  const size_t bytes = static_cast<size_t>(b.right - b.left) * depth() / 8;
  // Rows are moved from the top down, so each source row is read before it is overwritten. In a
  // 48-row box with amount 16, rows 16 to 47 move to 0 to 31 and the last 16 rows stay for the
  // caller to clear.
  for (int y = b.top; y + amount < b.bottom; ++y)
    std::memmove(PixelAddress(b.left, y), PixelAddress(b.left, y + amount), bytes);
}

void Canvas::DrawStroke(CanvasDC* dc, CanvasTextBox*, int x, int y, uint16_t character,
                        uint32_t colour, bool) {
  // The glyph is first drawn into a mask of one byte per pixel and then copied pixel by pixel,
  // which lets one routine serve both depths. Pixels are cut to the canvas bounds, not to the clip
  // rectangle, so a stroke can start at a negative position.
  if (!dc->font) return;
  const std::string text = CharBytes(character);
  int32_t cx = 0, cy = 0;
  if (!dc->font->TextExtent(text, &cx, &cy) || cx <= 0 || cy <= 0) return;
  // Room for overhang (italic, synthetic bold) on the right.
  const int32_t w = cx + cy, h = cy;
  std::vector<uint8_t> mask(static_cast<size_t>(w) * h, 0);
  platform::PixelTarget target{mask.data(), w, w, h, 1};
  if (!dc->font->DrawMono(target, 0, 0, nullptr, text, 1, 0)) return;
  const uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
  // The red of the colour is in the low byte: 0x000000FF gives 0x7C00 here and 0x00FF0000 in v32.
  // Bit 15 stays clear, which makes the pixel opaque.
  const uint16_t v16 = static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
  const uint32_t v32 = b | (g << 8) | (r << 16);  // A = 0: opaque
  const int width = GetWidth(), height = AbsHeight();
  for (int j = 0; j < h; ++j) {
    const int py = y + j;
    if (py < 0 || py >= height) continue;
    for (int i = 0; i < w; ++i) {
      const int px = x + i;
      if (!mask[static_cast<size_t>(j) * w + i] || px < 0 || px >= width) continue;
      uint8_t* p = PixelAddress(px, py);
      if (depth() == 16)
        std::memcpy(p, &v16, 2);
      else
        std::memcpy(p, &v32, 4);
    }
  }
}

int Canvas::PutChar(CanvasTextBox* box, uint16_t character) {
  return PutCharWith(box, character, false);
}

int Canvas::PutCharWith(CanvasTextBox* box, uint16_t ch, bool smooth) {
  HeldDC held(this);
  CanvasDC* dc = held.get();
  if (!dc || !box) return 0;
  // An answer of 1 stops before the cursor, the pixels or the font are touched, so the callback
  // has to advance the cursor itself if it wants that.
  if (Callback(box, this, kEventBefore, ch) == 1) return 1;
  const bool two_byte = ch > 0xFF;
  const int box_w = box->box.right - box->box.left;
  const int box_h = box->box.bottom - box->box.top;
  // The room test uses fixed widths of 16 and 8 and not cell_width. In a box 100 wide with the
  // cursor at 85, a two-byte character wraps (85 + 16 = 101) and a one-byte one still fits. A
  // newline is left out so that it does not wrap first and advance two lines.
  if ((two_byte && box_w < box->cursor_x + 16) ||
      (!two_byte && ch != 10 && box_w < box->cursor_x + 8)) {
    box->cursor_x = 0;
    box->cursor_y += box->line_height;
    Callback(box, this, kEventWrap, ch);
  }
  // This comes after the wrap, so a wrap out of the last line scrolls before the character is
  // drawn.
  if (box->cursor_y >= box_h) {
    if (Callback(box, this, kEventScroll, ch) == 0) ScrollUp(box->box, box->line_height);
    box->cursor_y -= box->line_height;
    // The bottom line is cleared to transparent even when the callback has replaced the pixel
    // scroll, since the character is about to be drawn there.
    RECT strip{box->box.left, std::max(0, box->box.bottom - box->line_height), box->box.right,
               box->box.bottom};
    FillRect(&strip, 0, 0);
    AddDirtyRect(&box->box);
  }
  // The cursor moves down after the scroll test, so a newline on the last line scrolls only when
  // the next character arrives.
  if (ch == 10) {
    box->cursor_x = 0;
    box->cursor_y += box->line_height;
    Callback(box, this, kEventNewline, 10);
    return 1;
  }
  const uint32_t fx = box->effects;
  const bool bold = fx & kBold, shadow = fx & kShadow, outline = fx & (kOutline | kOutlineOnly);
  platform::FontHandle previous = dc->SelectFont(box->alt_font ? box->alt_font : box->font);
  const int x = box->box.left + box->cursor_x, y = box->box.top + box->cursor_y;
  auto stroke = [&](int sx, int sy, uint32_t colour) {
    DrawStroke(dc, box, sx, sy, ch, colour, smooth);
  };
  // Strokes overwrite each other, so the order is shadow, outline, text. The shadow repeats the
  // other strokes one pixel right and down: the bold outline column at x + 2, rows y - 1 to y + 1,
  // returns here at x + 3, rows y to y + 2.
  if (shadow) {
    const uint32_t c = box->shadow_colour;
    stroke(x + 1, y + 1, c);
    if (outline) {
      for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
          if (i != 1 || j != 1) stroke(x + i, y + j, c);
      if (bold) {
        stroke(x + 3, y, c);
        stroke(x + 3, y + 1, c);
        stroke(x + 3, y + 2, c);
      }
    } else if (bold) {
      stroke(x + 2, y + 1, c);
    }
  }
  if (outline) {
    const uint32_t c = box->outline_colour;
    for (int j = -1; j <= 1; ++j)
      for (int i = -1; i <= 1; ++i)
        if (i != 0 || j != 0) stroke(x + i, y + j, c);
    if (bold) {
      stroke(x + 2, y - 1, c);
      stroke(x + 2, y, c);
      stroke(x + 2, y + 1, c);
    }
  }
  if (!(fx & kOutlineOnly)) {
    stroke(x, y, box->text_colour);
    if (bold) stroke(x + 1, y, box->text_colour);
  }
  // The earlier font is put back and the cursor advanced before the drawn event, so the callback
  // sees the finished state.
  dc->SelectFont(previous);
  box->cursor_x += two_byte ? box->cell_width : box->cell_width / 2;
  const int w = box->cell_width + (bold ? 1 : 0) + (shadow ? 1 : 0);
  const int h = box->line_height + (shadow ? 1 : 0);
  // The dirty area allows for the extra strokes. With cell_width and line_height 16, outline and
  // bold at (10, 20) give w = 17 and the rectangle (9, 19, 28, 37).
  RECT d = outline ? RECT{x - 1, y - 1, x + 1 + w, y + 1 + h} : RECT{x, y, x + w, y + h};
  AddDirtyRect(&d);
  Callback(box, this, kEventDrawn, ch);
  return 1;
}

int Canvas32::PutChar(CanvasTextBox* box, uint16_t character) {
  if (box && (box->effects & kSmooth)) return PutCharSmooth(box, character);
  return PutCharWith(box, character, false);
}

int Canvas32::PutCharSmooth(CanvasTextBox* box, uint16_t character) {
  return PutCharWith(box, character, true);
}

void Canvas32::DrawStroke(CanvasDC* dc, CanvasTextBox* box, int x, int y, uint16_t character,
                          uint32_t colour, bool smooth) {
  if (smooth)
    DrawGlyph(box, x, y, character, colour);
  else
    Canvas::DrawStroke(dc, box, x, y, character, colour, false);
}

void Canvas32::DrawGlyph(CanvasTextBox* box, int x, int y, uint16_t character, uint32_t colour) {
  // When called from PutCharWith this nests a second GetDC and ReleaseDC pair inside the one
  // already held.
  HeldDC held(this);
  CanvasDC* dc = held.get();
  if (!dc || !dc->font || !box) return;
  platform::GreyGlyph glyph;
  if (!dc->font->Glyph(character, &glyph)) return;
  const int bw = glyph.black_box_x, bh = glyph.black_box_y;
  if (bw <= 0 || bh <= 0) return;
  // Glyph rows are padded to a multiple of four bytes: a width of 13 takes 16.
  const size_t stride = (static_cast<size_t>(bw) + 3) & ~size_t{3};
  const size_t size = stride * static_cast<size_t>(bh);
  if (glyph.bits.size() < size) return;
  if (size > static_cast<size_t>(glyph_buffer_size_)) {
    // The new buffer is allocated before the old one is freed, so a throwing allocation leaves the
    // members valid. The buffer grows but does not shrink.
    auto* bigger = new uint8_t[size]();
    delete[] glyph_buffer_;
    glyph_buffer_ = bigger;
    glyph_buffer_size_ = static_cast<int32_t>(size);
  }
  std::memcpy(glyph_buffer_, glyph.bits.data(), size);
  const platform::TextMetrics tm = dc->font->Metrics();
  const platform::FontHandle& cell_font = box->font ? box->font : dc->font;
  int32_t lf = cell_font->Record().height;
  if (lf < 0) lf = -lf;
  const int cell = character > 0xFF ? lf : lf / 2;
  // The ink is centred in its cell: a two-byte glyph 20 wide in a font of height 24 starts at 2. A
  // glyph wider than its cell gets a negative offset.
  int left = (cell - bw) / 2;
  if (character == 0x8141 || character == 0x8142 || character == 0x814A || character == 0x814B)
    left = 0;
  // origin_y is measured upwards from the baseline: with an ascent of 20 and origin_y 16 the ink
  // starts 4 rows below y.
  const int top = tm.ascent - glyph.origin_y;
  const uint32_t cb = colour & 0xFF, cg = (colour >> 8) & 0xFF, cr = (colour >> 16) & 0xFF;
  const int width = GetWidth(), height = AbsHeight();
  for (int row = 0; row < bh; ++row) {
    const int py = y + top + row;
    if (py < 0 || py >= height) continue;
    for (int col = 0; col < bw; ++col) {
      const int px = x + left + col;
      const uint32_t g = glyph_buffer_[static_cast<size_t>(row) * stride + col];
      if (g == 0 || px < 0 || px >= width) continue;
      // The grey level becomes a weight out of 255: 1 gives 32, 56 gives 252, and 57 or more gives
      // 255.
      const uint32_t t = g >= 57 ? 255 : 4 * g + 28;
      uint8_t* p = PixelAddress(px, py);
      p[0] = static_cast<uint8_t>((t * cb + (255 - t) * p[0]) / 255);
      p[1] = static_cast<uint8_t>((t * cg + (255 - t) * p[1]) / 255);
      p[2] = static_cast<uint8_t>((t * cr + (255 - t) * p[2]) / 255);
      // Opacity is blended towards 255 and stored inverted. A weight of 128 over a fully
      // transparent pixel (255) gives opacity 128 and stores 127, while an opaque pixel (0) stays
      // opaque.
      const uint32_t opacity = (255 * t + (255 - t) * (255u - p[3])) / 255;
      p[3] = static_cast<uint8_t>(255 - opacity);
    }
  }
  // Centred ink can reach outside the cell, so its exact box is marked here in addition to the
  // rectangle from PutCharWith.
  RECT r{x + left, y + top, x + left + bw, y + top + bh};
  AddDirtyRect(&r);
}
