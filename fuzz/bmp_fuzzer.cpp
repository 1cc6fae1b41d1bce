// BMP file images: the header reader, the bits lookup and both bitmaps made from an image.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_util.h"
#include "resource/bmp_image.h"
#include "resource/image_bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > 1 << 20) return 0;
  // Each reader gets its own copy: GetBmpInfo writes the image size into the header.
  std::vector<uint8_t> image(data, data + size);
  uint32_t bits_offset = 0;
  int32_t stride = 0;
  GetBmpInfo(image.data(), image.size(), &bits_offset, &stride);
  image.assign(data, data + size);
  if (const uint8_t* bits = GetDibBits(image.data(), image.size())) {
    if (bits < image.data() || bits > image.data() + image.size()) __builtin_trap();
  }
  image.assign(data, data + size);
  DibSectionResult section = CreateDibSectionFromBmp(image.data(), image.size());
  if (section.bitmap && !section.bitmap->bits.empty()) {
    volatile uint8_t last = section.bitmap->bits.back();
    (void)last;
  }
  image.assign(data, data + size);
  CreateBitmapFromBmp(image.data(), image.size(), 0);
  image.assign(data, data + size);
  CreateBitmapFromBmp(image.data(), image.size(), 1);
  return 0;
}
