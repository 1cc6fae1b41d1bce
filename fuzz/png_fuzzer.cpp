// PNG pictures: decoded into a packed bitmap whose rows are all touched.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_util.h"
#include "resource/image_bitmap.h"
#include "resource/png_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > 1 << 20) return 0;
  BITMAPINFOHEADER* dib = DecodePngToDib(data, size);
  if (dib) {
    // The whole block is header, colour table and rows: read its last byte.
    BITMAPINFOHEADER h = ReadBitmapInfo(dib);
    int32_t height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    size_t rows = static_cast<size_t>(DibStride(h.biWidth, h.biBitCount)) * height;
    size_t total = h.biSize + GetDibPaletteSize(&h) + rows;
    volatile uint8_t last = reinterpret_cast<const uint8_t*>(dib)[total - 1];
    (void)last;
    FreePackedBitmap(dib);
  }
  return 0;
}
