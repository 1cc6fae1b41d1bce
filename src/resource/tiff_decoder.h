// Strip-organised TIFF pictures held in memory, decoded with libtiff into packed bitmaps held
// in movable global memory blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/global_memory.h"
#include "resource/image_bitmap.h"

// The client data of the decoder's memory stream.
struct TiffMemoryStream {
  const uint8_t* base;
  size_t size;
  size_t remaining;  // bytes after the position
  const uint8_t* position;
};

// Decodes a TIFF file image into a movable global block (unlocked) holding a packed bitmap;
// the caller locks it to read and frees it. Null when the picture cannot be decoded: a damaged
// file, a size of 0, or a layout this decoder does not read (tiles, planes, floating point,
// colour spaces other than grey, palette and RGB).
//
// Read: 8-bit RGB (24 bits), 8-bit RGB with an extra sample (32 bits), 8-bit palette (8 bits
// with the colour map), 8-bit grey (8 bits with a grey ramp, inverted for white-is-zero), grey
// with alpha (32 bits), 1-, 2- and 4-bit grey or palette (1, 4 and 4 bits), and 16 bits per
// sample of each of these (the high byte of each sample is kept). An extra sample that is
// associated alpha (premultiplied colour) is divided out of the colour, so that every 32-bit
// result holds straight alpha.
//
// What libtiff reports about the picture (warnings, errors) becomes at most one line of the
// debug output per call, never text of its own on stderr; decodes on several threads keep
// their messages apart.
platform::GlobalHandle LoadTiffAsDib(const uint8_t* bytes, size_t size);

// 16 when any of the `count` values of the three tables is 256 or more, else 8.
int CheckTiffColormap(int count, const uint16_t* red, const uint16_t* green, const uint16_t* blue);
