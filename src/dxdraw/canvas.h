// The software canvases: a DibSurface with a reference count, a clip rectangle, a dirty
// rectangle and a drawing origin, composed by the raster-op kernels of graphics/rop.
//
// Canvas16: 5:5:5 words, bit 15 set = transparent. Canvas32: bytes B, G, R, A with
// A = 255 - opacity. Drawing operations never throw: 1 when done or when nothing is visible, 0
// when a request is not supported. Rectangles are left/top inclusive, right/bottom exclusive.
#pragma once

#include <cstdint>

#include "dxdraw/dib_surface.h"
#include "dxdraw/sprite_source.h"
#include "graphics/rop/raster_op.h"

class Canvas;

// A corner of a textured triangle or quad: canvas (or source pixel) coordinates.
struct CanvasVertex {
  int16_t x;
  int16_t y;
};

// A text box written one character at a time (caller-owned).
struct CanvasTextBox;
// Events: 0 before a character (1 = handled, nothing else happens), 1 after it was drawn, 2
// after a wrap, 3 after a newline, 4 before the box scrolls (non-zero: no pixel scroll).
using CanvasTextCallback = int (*)(CanvasTextBox* box, Canvas* canvas, int event,
                                   uint16_t character);

namespace canvas_text {
constexpr uint32_t kBold = 1;
constexpr uint32_t kShadow = 2;
constexpr uint32_t kOutline = 4;
constexpr uint32_t kOutlineOnly = 8;  // outline without the text's own stroke
constexpr uint32_t kSmooth = 0x8000;  // grey-level glyphs (32-bit canvas only)
constexpr int kEventBefore = 0;
constexpr int kEventDrawn = 1;
constexpr int kEventWrap = 2;
constexpr int kEventNewline = 3;
constexpr int kEventScroll = 4;
}  // namespace canvas_text

struct CanvasTextBox {
  platform::FontHandle font;
  platform::FontHandle alt_font;  // used instead of `font` when set
  RECT box{0, 0, 0, 0};           // canvas coordinates
  int32_t cursor_x = 0;           // relative to the box's top-left corner
  int32_t cursor_y = 0;
  // GDI path: 0x00BBGGRR (red in the low byte). Smooth path: pixel order (blue low).
  uint32_t text_colour = 0;
  uint32_t shadow_colour = 0;
  uint32_t outline_colour = 0;
  uint32_t effects = 0;    // canvas_text flags
  int32_t cell_width = 0;  // advance of a two-byte character (a one-byte one: half)
  int32_t line_height = 0;
  CanvasTextCallback callback = nullptr;
};

class Canvas : public DibSurface {
 public:
  explicit Canvas(int depth);
  ~Canvas() override;

  // clip = {0, 0, width, |height|}, then DibSurface::Create.
  int Create(int width, int height) override;
  virtual int AddRef();
  // A count of 0 stays 0; otherwise it drops and at 0 the canvas deletes itself.
  virtual int Release();
  // Mode 0: this canvas with a new reference; 1: a new canvas of the same depth and size
  // (pixels not copied); 2: a new canvas holding a copy of the rectangle (or all of it);
  // any other mode: null.
  virtual Canvas* Clone(int mode, const RECT* rect);
  // Blit(x - hot x, y - hot y, source, &frame->rect, clip, params).
  virtual int BlitFrame(int x, int y, Canvas* source, const SpriteSource* frame, const RECT* clip,
                        const BlitParams* params) = 0;
  // Composes the source rectangle (null: all of the source) at (x, y) + origin, clipped to
  // `clip` (null: the canvas's clip), through the kernel of params->flags & 0xFF. 1, or 0 for
  // no source or no kernel.
  virtual int Blit(int x, int y, Canvas* source, const RECT* src_rect, const RECT* clip,
                   const BlitParams* params) = 0;
  virtual int MapQuad(const CanvasVertex dst[4], Canvas* source, const CanvasVertex src[4],
                      const RECT* clip, const BlitParams* params) = 0;
  virtual int MapTriangle(const CanvasVertex dst[3], Canvas* source, const CanvasVertex src[3],
                          const RECT* clip, const BlitParams* params) = 0;
  virtual int FillBox(int x, int y, int w, int h, uint32_t colour, uint32_t opacity) = 0;
  // colour: 0x7FFF 5:5:5 (16) or 0xRRGGBB (32); opacity 0 transparent .. 255 opaque (16: only
  // whether the low byte is 0). The rectangle (null: whole canvas) is clipped to the canvas.
  virtual int FillRect(const RECT* rect, uint32_t colour, uint32_t opacity) = 0;
  virtual int SetOpacity(const RECT* rect, uint32_t opacity) = 0;
  // One character into a text box through the device context (GDI-style strokes). 1, or 0
  // when the canvas has no pixels.
  virtual int PutChar(CanvasTextBox* box, uint16_t character);

  // rect: dirty = (dirty U rect) & clip; null: the whole canvas.
  void AddDirtyRect(const RECT* rect);
  int RefCount() const { return ref_count_; }

  RECT clip{0, 0, 0, 0};
  RECT dirty{0, 0, 0, 0};  // the screen showing the canvas reads and empties it
  int32_t origin_x = 0;    // added to the destination of blits and mappings, not of fills
  int32_t origin_y = 0;

 protected:
  // The rectangle (null: all) clipped to the canvas; false when nothing is left.
  bool ClipToCanvas(const RECT* rect, RECT* out) const;
  // Moves the box's pixels up by `amount` rows inside the box (the vacated strip is kept).
  void ScrollUp(const RECT& box, int amount);
  // The text path shared by both canvases; `smooth` strokes go through DrawStroke's smooth
  // form.
  int PutCharWith(CanvasTextBox* box, uint16_t character, bool smooth);
  // One stroke of a character at (x, y): a GDI text-out of its one or two bytes in the
  // colour (0x00BBGGRR) with the font selected into the device context; Canvas32 draws the
  // smooth strokes with DrawGlyph (colour in pixel order).
  virtual void DrawStroke(CanvasDC* dc, CanvasTextBox* box, int x, int y, uint16_t character,
                          uint32_t colour, bool smooth);
  int32_t ref_count_ = 1;
};

class Canvas16 : public Canvas {
 public:
  Canvas16();
  int BlitFrame(int x, int y, Canvas* source, const SpriteSource* frame, const RECT* clip,
                const BlitParams* params) override;
  int Blit(int x, int y, Canvas* source, const RECT* src_rect, const RECT* clip,
           const BlitParams* params) override;
  int MapQuad(const CanvasVertex dst[4], Canvas* source, const CanvasVertex src[4],
              const RECT* clip, const BlitParams* params) override;
  int MapTriangle(const CanvasVertex dst[3], Canvas* source, const CanvasVertex src[3],
                  const RECT* clip, const BlitParams* params) override;
  int FillBox(int x, int y, int w, int h, uint32_t colour, uint32_t opacity) override;
  int FillRect(const RECT* rect, uint32_t colour, uint32_t opacity) override;
  int SetOpacity(const RECT* rect, uint32_t opacity) override;
};

class Canvas32 : public Canvas {
 public:
  static constexpr int kGlyphBufferSize = 4096;
  Canvas32();
  ~Canvas32() override;
  int BlitFrame(int x, int y, Canvas* source, const SpriteSource* frame, const RECT* clip,
                const BlitParams* params) override;
  int Blit(int x, int y, Canvas* source, const RECT* src_rect, const RECT* clip,
           const BlitParams* params) override;
  int MapQuad(const CanvasVertex dst[4], Canvas* source, const CanvasVertex src[4],
              const RECT* clip, const BlitParams* params) override;
  int MapTriangle(const CanvasVertex dst[3], Canvas* source, const CanvasVertex src[3],
                  const RECT* clip, const BlitParams* params) override;
  int FillBox(int x, int y, int w, int h, uint32_t colour, uint32_t opacity) override;
  int FillRect(const RECT* rect, uint32_t colour, uint32_t opacity) override;
  int SetOpacity(const RECT* rect, uint32_t opacity) override;
  // The smooth path when the box has the smooth flag, else Canvas::PutChar.
  int PutChar(CanvasTextBox* box, uint16_t character) override;
  int PutCharSmooth(CanvasTextBox* box, uint16_t character);
  // One stroke of one character from its grey glyph at (x, y) in canvas coordinates, in the
  // colour (B low, G, R); the font is the one selected into the device context.
  void DrawGlyph(CanvasTextBox* box, int x, int y, uint16_t character, uint32_t colour);
  int32_t glyph_buffer_size() const { return glyph_buffer_size_; }

 protected:
  void DrawStroke(CanvasDC* dc, CanvasTextBox* box, int x, int y, uint16_t character,
                  uint32_t colour, bool smooth) override;

 private:
  // Grows when a glyph needs more than the 4096 bytes it starts with.
  int32_t glyph_buffer_size_ = kGlyphBufferSize;
  uint8_t* glyph_buffer_;
};

// A new Canvas16 (16) or Canvas32 (32) with one reference, null for other depths.
Canvas* CreateCanvas(int depth);

// The processor has MMX / the canvases use their MMX kernels and fills.
extern bool CanvasMmxAvailable;
extern bool CanvasMmxInUse;
// Both flags = DetectMmx().
void DetectCanvasMmx();
// With MMX available, CanvasMmxInUse = on (the -M switch turns it off).
void SetMmxEnabled(bool on);
// Start-up: DetectCanvasMmx, InitBlendTables16, InitBlendTables32.
void InitPixelOps();
