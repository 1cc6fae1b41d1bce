// TIFF pictures: decoded into a packed bitmap in a global block whose last byte is read.
#include <cstddef>
#include <cstdint>

#include "fuzz_util.h"
#include "platform/global_memory.h"
#include "resource/image_bitmap.h"
#include "resource/tiff_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > 1 << 20) return 0;
  platform::GlobalHandle h = LoadTiffAsDib(data, size);
  if (h) {
    const uint8_t* p = static_cast<const uint8_t*>(platform::GlobalLock(h));
    if (p) {
      BITMAPINFOHEADER info = ReadBitmapInfo(p);
      // A negative height marks top-down rows, so -4 counts as 4 rows.
      int32_t height = info.biHeight < 0 ? -info.biHeight : info.biHeight;
      // Header, colour table and rows lie back to back; the cast makes the row product size_t
      // arithmetic.
      size_t total = info.biSize + GetDibPaletteSize(&info) +
                     static_cast<size_t>(DibStride(info.biWidth, info.biBitCount)) * height;
      // Volatile keeps the otherwise unused read, which lets a memory checker catch a block
      // smaller than its header claims.
      volatile uint8_t last = p[total - 1];
      (void)last;
      platform::GlobalUnlock(h);
    }
    platform::GlobalFree(h);
  }
  return 0;
}
