// Plain Win32-shaped records shared by the DIB graphics: rectangles, the 40-byte bitmap
// header and colour-table entries, the blend parameter block and the stretch steps.
#pragma once

#include <cstdint>

class DibImage;

#ifndef VELORA_RECT_DEFINED
#define VELORA_RECT_DEFINED
// Left and top inclusive, right and bottom exclusive. A far edge smaller than the near edge
// means a mirrored axis.
struct RECT {
  int32_t left, top, right, bottom;
};
#endif

#ifndef VELORA_BITMAPINFOHEADER_DEFINED
#define VELORA_BITMAPINFOHEADER_DEFINED
// The 40-byte bitmap header, member for member. A positive height means bottom-up rows.
struct BITMAPINFOHEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// One colour-table entry: blue, green, red, reserved.
struct RGBQUAD {
  uint8_t rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4);

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_BITFIELDS = 3;
#endif

// Flag bits of DibBlendParams::flags.
namespace dib_flags {
constexpr uint32_t kModeMask = 0x7;
constexpr uint32_t kOpacity = 0x10;
constexpr uint32_t kLayer = 0x20;
constexpr uint32_t kColourSource = 0xC0;
constexpr uint32_t kTint = 0x40;
constexpr uint32_t kChannelMask = 0x200;
constexpr uint32_t kSourceAlpha = 0x800;
constexpr uint32_t kRule = 0x1000;
constexpr uint32_t kBilinear = 0x2000;
constexpr uint32_t kMirrorX = 0x4000;
constexpr uint32_t kMirrorY = 0x8000;
constexpr uint32_t kAlwaysBlend = 0x10000;
constexpr uint32_t kBlur = 0x20000;
constexpr uint32_t kPlainBilinear = 0x40000;
constexpr uint32_t kGrey = 0x80000;
constexpr uint32_t kGeneratedCode = 0x80000000u;
}  // namespace dib_flags

// The blend parameter block of every blit: nine words, built by the caller.
struct DibBlendParams {
  uint32_t flags = 0;
  uint32_t channel_mask = 0xFFFFFFFFu;  // with 0x200: the destination bits written
  uint32_t colour = 0;                  // B, G, R, A of the colour operations; rule progress
  int32_t softness = 0;                 // rule transition: soft edge width
  int32_t rule_x = 0;
  int32_t rule_y = 0;
  DibImage* rule_image = nullptr;  // 8-bit rule image
  int32_t blur_radius = 0;
  uint32_t opacity = 0;  // with 0x10: 0..255
};

// What scaled clipping hands the operation: start fractions and 32.32 steps (source pixels
// per destination pixel).
struct StretchSteps {
  uint32_t x_fraction = 0;
  uint32_t y_fraction = 0;
  uint64_t x_step = 0;
  uint64_t y_step = 0;
};
