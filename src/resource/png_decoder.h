// PNG pictures held in memory, decoded with libpng into packed bitmaps (resource/image_bitmap.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "resource/image_bitmap.h"

class Archive;

// Decodes a whole PNG file image into a heap block (free it with FreePackedBitmap): 32 bits
// (blue, green, red, alpha) for pictures with alpha or transparency, 24 bits for RGB, the index
// depth with the PNG palette for palette pictures, the grey depth with a grey ramp for grey
// ones. A libpng error shows the "libpng error" box and gives null; a warning is written to
// the debug output as one "libpng warning: ..." line and decoding goes on.
BITMAPINFOHEADER* DecodePngToDib(const uint8_t* bytes, size_t size);

// Loads the named PNG from an archive and decodes it (the file bytes are freed again). A
// missing name throws LoadArchiveFile's "File not found '%s'."; a damaged picture gives null
// after the "libpng error" box.
BITMAPINFOHEADER* LoadPngFromArchive(Archive* reader, const char* name);
