// Copies of packed bitmaps (DIBs) and BMP images into display surfaces: directly for the common
// depth pairs (8 into 8, 24 into 24, 24 into 32), through a DIB section for the others, and the
// copy of a picture's colour table into a palette array.
//
// A packed bitmap is its 40-byte header, its colour table and its rows (bottom-up for a positive
// height, each row padded to 4 bytes). Copies never reach past the surface: a DIB larger than
// the surface is cut to it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/dib/dib_types.h"
#include "platform/display.h"

struct DibSection;

// One palette entry of a display palette.
struct PALETTEENTRY {
  uint8_t peRed, peGreen, peBlue, peFlags;
};

// Bytes of a packed bitmap: header, colour table and rows (0 for a damaged header).
size_t PackedBitmapSize(const BITMAPINFOHEADER* header);

// A new surface of the DIB's size holding its pixels (caps: 0x1000 makes a texture, anything
// else an off-screen plain surface with these caps). `bits` null: the packed bitmap's own.
// Null when the surface cannot be made (a failed copy is not reported).
platform::DisplaySurface* CreateSurfaceFromDib(platform::DisplayDevice* device,
                                               const BITMAPINFOHEADER* header, const uint8_t* bits,
                                               int32_t caps);
// The same from a BMP file image of `size` bytes (null for a damaged image).
platform::DisplaySurface* CreateSurfaceFromBmp(platform::DisplayDevice* device, uint8_t* image,
                                               size_t size, int32_t caps);
// Refill an existing surface of the picture's size.
void ReloadSurfaceFromDib(platform::DisplaySurface* surface, const BITMAPINFOHEADER* header,
                          const uint8_t* bits);
void ReloadSurfaceFromBmp(platform::DisplaySurface* surface, uint8_t* image, size_t size);

// Row copies into a locked surface (restored first when lost): 0, or the lock's error.
int32_t CopyDibToSurface8(platform::DisplaySurface* surface, const BITMAPINFOHEADER* header,
                          const uint8_t* bits);
int32_t CopyDibToSurface24(platform::DisplaySurface* surface, const BITMAPINFOHEADER* header,
                           const uint8_t* bits);
int32_t CopyDibToSurface32(platform::DisplaySurface* surface, const BITMAPINFOHEADER* header,
                           const uint8_t* bits);
int32_t CopyBmpToSurface24(platform::DisplaySurface* surface, uint8_t* image, size_t size);

// Copies the bitmap's rectangle from (sx, sy) (top-down coordinates of the picture; a width or
// height of 0 means the bitmap's) to (0, 0) of the surface, converting to the surface's pixel
// format. E_FAIL for a null surface or bitmap; else the result of getting at the surface's
// pixels.
int32_t CopyBitmapToSurface(platform::DisplaySurface* surface, const DibSection* bitmap, int32_t sx,
                            int32_t sy, int32_t width, int32_t height);

// palette[first + i] = red, green, blue of colour-table entry first + i for i < count (entries
// past the 256 of the palette or the picture's colour table are left alone); then the flags of
// entries 0-9 and 246-255 become 0x40 and those of 10-245 0.
void CopyBmpPalette(uint8_t* image, size_t size, PALETTEENTRY* palette, int first, int count);
void CopyDibPalette(const BITMAPINFOHEADER* header, PALETTEENTRY* palette, int first, int count);
