// DibSurface: the DIB-section surface under the software canvases. It holds a 40-byte bitmap
// header (with a grey colour table for 1, 4 and 8 bits), the pixel rows padded to 4 bytes
// (bottom-up for a positive height), a reference-counted memory device context, and loads BMP,
// PNG and the engine's own HBM images into its own pixel format; it saves itself as a 24-bit
// BMP file.
//
// HBM file (little-endian): "HBM", one byte not read, width (u32), height (u32), flags (byte
// 12: 0x10 zlib-compressed rows, 0x20 bottom row stored first), three bytes not read, then at
// byte 16 the rows of 16-bit 5:5:5 pixels (bit 15 transparent) padded to (2 x width + 3) & ~3
// bytes, or, compressed, the stream's length (u32) and at byte 20 a zlib stream that inflates
// to exactly those rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/dib/dib_types.h"
#include "platform/fonts.h"

class Archive;
class DibSurface;

// The memory device context of a surface: what text drawing receives while it holds the
// surface. `font` is the selected font (SelectFont).
struct CanvasDC {
  DibSurface* surface = nullptr;
  platform::FontHandle font;
  // Selects a font and returns the one selected before.
  platform::FontHandle SelectFont(platform::FontHandle f) {
    platform::FontHandle old = font;
    font = std::move(f);
    return old;
  }
};

// Largest width or height of a surface.
constexpr int32_t kMaxSurfaceSide = 32767;

class DibSurface {
 public:
  explicit DibSurface(int depth);
  virtual ~DibSurface();
  DibSurface(const DibSurface&) = delete;
  DibSurface& operator=(const DibSurface&) = delete;

  // Makes the header and zeroed pixels (a negative height gives a top-down surface); a
  // previous header and pixels are freed first. 1, or 0 (no header then).
  virtual int Create(int width, int height);
  // Converts a packed DIB into the surface's own format: ConvertTo16 at depth 16, ConvertTo32
  // at 32; 0 for other depths. `pixels` null: the rows follow the colour table.
  virtual int LoadDib(const BITMAPINFOHEADER* header, const void* pixels);
  // Loads a BMP, PNG or (16-bit surfaces only) HBM image from the archive entry (LoadArchiveFile
  // throws its "File not found" for a missing entry) or, without an archive, from the file of
  // that name. 1, or 0 for a missing file, an unknown or damaged image.
  virtual int Load(Archive* archive, const char* name);
  // Writes a 24-bit BMP file. 1, or 0 when the file cannot be written or the depth is not 16
  // or 32.
  virtual int SaveBmp(const char* path);
  // The reference-counted memory device context: the first holder makes it.
  virtual CanvasDC* GetDC();
  // Remaining holders (unchanged when there is no device context).
  virtual int ReleaseDC();

  int GetWidth() const;
  int GetHeight() const;  // the stored, signed height
  int GetBpp() const;
  int AbsHeight() const { return GetHeight() < 0 ? -GetHeight() : GetHeight(); }
  // Row size in bytes: positive for a top-down surface, negative for a bottom-up one (the
  // distance from a row to the one below it on screen); 0 without a header.
  ptrdiff_t GetPitch() const;
  size_t RowBytes() const { return row_bytes_; }
  // The pixel at column x of row y counted from the top.
  uint8_t* PixelAddress(int x, int y) const;
  const BITMAPINFOHEADER* Header() const;
  uint8_t* Pixels() const { return pixels_; }  // first row in memory
  int depth() const { return depth_; }
  int DCCount() const { return dc_refs_; }
  bool HasDC() const { return dc_held_; }

  // Packed DIB (40-byte header, bottom-up unless its height is negative) into 16 or 32 bits.
  // `pixel_bytes` is how many bytes can be read at the pixels (the rows are checked against
  // it). 1, or 0 when the surface cannot be made, the header is not understood or the rows do
  // not fit.
  int ConvertTo16(const BITMAPINFOHEADER* header, const void* pixels,
                  size_t pixel_bytes = SIZE_MAX);
  int ConvertTo32(const BITMAPINFOHEADER* header, const void* pixels,
                  size_t pixel_bytes = SIZE_MAX);
  // An HBM file image of `size` bytes into this (16-bit) surface. 1, or 0 for a damaged file.
  int LoadHbm(const uint8_t* bytes, size_t size);

 protected:
  int Convert(const BITMAPINFOHEADER* header, const void* pixels, size_t pixel_bytes, int to);
  void FreeBits();

  std::vector<uint8_t> header_;  // BITMAPINFOHEADER + colour table
  std::vector<uint8_t> bits_;    // the pixel memory
  uint8_t* pixels_ = nullptr;
  CanvasDC dc_;
  bool dc_held_ = false;
  int dc_refs_ = 0;
  int depth_;
  int width_ = 0;
  int height_ = 0;  // stored (signed)
  size_t row_bytes_ = 0;
};
