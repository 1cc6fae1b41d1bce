// DibImage: the 8- or 32-bit image of the whole picture pipeline. It keeps the header block
// and the row layout of a DIB section (rows padded to 4 bytes, bottom-up for a positive
// height), a device-context stand-in for drawing code that wants one, a clip rectangle and a
// drawing origin, and routes every blit and fill to the pixel-operation table of its depth.
//
// 32-bit pixels are the bytes B, G, R, A (A = opacity, 255 opaque). 8-bit pixels index a
// 256-entry grey colour table, so the byte is the grey level.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/dib/dib_types.h"

class DibOps;
class DibImage;
class BitmapView;
class GdiFont;

// The generated-code object of an image (flag 0x80000000). The null form refuses every blit.
class CodeBuffer {
 public:
  virtual ~CodeBuffer() = default;
  virtual int Blit(DibImage* dst, RECT* dst_rect, DibImage* src, RECT* src_rect,
                   const DibBlendParams* params) = 0;
};

class NullBlitCompiler : public CodeBuffer {
 public:
  int Blit(DibImage*, RECT*, DibImage*, RECT*, const DibBlendParams*) override { return 0; }
};

// The memory device context of an image: what GDI-style drawing code (text, the window
// presentation, the save thumbnail) receives while it holds the image.
struct DibDeviceContext {
  DibImage* image;
};
using HDC = DibDeviceContext*;

class DibImage {
 public:
  // depth 8 selects the 8-bit operations; any other value the 32-bit ones.
  explicit DibImage(int depth);
  virtual ~DibImage();
  DibImage(const DibImage&) = delete;
  DibImage& operator=(const DibImage&) = delete;

  // Makes the pixels (zeroed) and the header block; once per image. A negative height gives
  // a top-down image. Returns 1, or 0 (the image then has no pixels).
  virtual int Create(int width, int height);

  // --- layout ---------------------------------------------------------------------------
  bool HasPixels() const { return pixels_ != nullptr; }
  int Width() const { return width_; }
  int Height() const { return height_; }               // always the absolute value
  int HeaderHeight() const { return header_height_; }  // signed: negative = top-down
  int Depth() const { return depth_; }                 // 8 or 32 (also before Create)
  int BytesPerPixel() const { return depth_ == 8 ? 1 : 4; }
  // Header block: BITMAPINFOHEADER, followed for 8 bits by the 256 grey entries. Null before
  // a successful Create.
  const BITMAPINFOHEADER* Header() const { return header_; }
  size_t HeaderBytes() const { return header_ ? (depth_ == 8 ? 1064 : 40) : 0; }
  RGBQUAD* ColourTable() const;  // null for 32 bits
  int ColourCount() const { return header_ && depth_ == 8 ? 256 : 0; }
  uint8_t* Pixels() const { return pixels_; }   // first row in memory
  uint8_t* TopRow() const { return top_row_; }  // the image's top row on screen
  ptrdiff_t Stride() const { return stride_; }  // bytes from a row to the one below it
  size_t RowBytes() const { return row_bytes_; }
  uint8_t* RowAt(int y) const { return top_row_ + stride_ * y; }
  uint8_t* PixelAt(int x, int y) const { return RowAt(y) + x * BytesPerPixel(); }
  uint32_t& Pixel32(int x, int y) const { return *reinterpret_cast<uint32_t*>(PixelAt(x, y)); }
  uint8_t& Pixel8(int x, int y) const { return *PixelAt(x, y); }

  const DibOps* Ops() const { return ops_; }
  CodeBuffer* Code() const { return code_; }

  // --- device context -------------------------------------------------------------------
  HDC GetDC();
  int ReleaseDC();  // remaining holders
  int DCCount() const { return dc_count_; }

  GdiFont* SetFont(GdiFont* font);
  GdiFont* Font() const { return font_; }
  int SetAntialias(int flag);
  int Antialias() const { return antialias_; }

  // --- text (defined with GdiFont in text_draw.cpp) ------------------------------------------
  // The box the CP932 text occupies relative to the drawing position (escapement turns it).
  // 1, or 0 without a font or pixels.
  int MeasureText(const char* text, RECT* out);
  // Draws the text with its box's top-left at (x, y) as a coverage mask through the blit
  // parameters; clip null: no clip. 1 when done (also for an empty box), 0 on failure.
  int DrawText(int x, int y, const RECT* clip, const char* text, const DibBlendParams* params);
  // DrawText with flags 0x8E0: the coverage lays `colour` (0xAARRGGBB) onto the image.
  int DrawTextColour(int x, int y, const RECT* clip, const char* text, uint32_t colour);

  // --- rectangles -----------------------------------------------------------------------
  RECT GetBounds() const { return RECT{0, 0, width_, height_}; }
  RECT GetRect(const RECT* rect) const { return rect ? *rect : GetBounds(); }
  void SetClip(const RECT* rect);
  const RECT& Clip() const { return clip_; }
  // Added to every destination rectangle of a blit or fill.
  int origin_x = 0;
  int origin_y = 0;

  // --- drawing --------------------------------------------------------------------------
  int FillRect(const RECT* rect, uint32_t colour);
  int FillBox(int x, int y, int w, int h, uint32_t colour);
  // dst null: the whole image; src null: this image over the destination rectangle.
  int Blit(const RECT* dst_rect, DibImage* src, const RECT* src_rect, const DibBlendParams* params);
  int BlitAt(int x, int y, DibImage* src, const RECT* src_rect, const DibBlendParams* params);

  // Copies from views and packed bitmaps (any format the bitmap views read); defined beside
  // BitmapView.
  int CopyPalette(const BitmapView& view);
  int CopyFromView(int x, int y, const BitmapView& view, const RECT* src_rect);
  int CopyFromDib(int x, int y, const BITMAPINFOHEADER* header, const void* bits,
                  const RECT* src_rect);
  int CreateFromDib(const BITMAPINFOHEADER* header, const void* bits);
  int CreateFromView(const BitmapView& view);

  // --- clipping (used by every operation) -------------------------------------------------
  // Same-size: dst and src have equal sizes. Adds the origin, clips against the source
  // bounds and the clip rectangle, and leaves an ordered source rectangle. Non-zero when
  // something remains.
  int ClipBlit(RECT* dst, RECT* src, const RECT* src_bounds) const;
  // Scaled: also fills the 32.32 steps and start fractions.
  int ClipStretchBlit(RECT* dst, RECT* src, const RECT* src_bounds, StretchSteps* steps) const;
  // Fills: adds the origin and clips to the clip rectangle.
  int ClipFillRect(RECT* dst) const;

 private:
  int depth_;
  const DibOps* ops_;
  CodeBuffer* code_;
  BITMAPINFOHEADER* header_ = nullptr;
  uint8_t* pixels_ = nullptr;
  uint8_t* top_row_ = nullptr;
  ptrdiff_t stride_ = 0;
  size_t row_bytes_ = 0;
  int width_ = 0;
  int height_ = 0;
  int header_height_ = 0;
  DibDeviceContext dc_{nullptr};
  bool dc_held_ = false;
  int dc_count_ = 0;
  RECT clip_{0, 0, 0, 0};
  GdiFont* font_ = nullptr;
  int antialias_ = 0;
};

// Clips two equal-size rectangles to optional bounds of each side (no origin, no clip
// rectangle). Non-zero when something remains.
int ClipRectPairToBounds(RECT* dst, RECT* src, const RECT* dst_bounds, const RECT* src_bounds);
// Non-zero when the destination's size differs from the source's absolute size.
int NeedsStretch(const RECT* dst, const RECT* src);
// The slot that DibImage::Blit runs for a flag word (after the plain-copy and generated-code
// cases): the first matching row of the dispatch order.
int DibDispatchSlot(uint32_t flags);
// 1 with the opacity (word 8 with flag 0x10, else 255); 0 when flag 0x10 is set and word 8
// exceeds 255.
int OpacityOf(const DibBlendParams* params, uint32_t* out);
