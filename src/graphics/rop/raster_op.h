// Raster operations of the software canvases: the parameter record of a canvas blit, the
// kernel signature and the four kernel tables (16-bit plain and MMX, 32-bit plain and MMX).
//
// A kernel processes `height` rows of `width` pixels; pitches are signed byte distances from
// one row to the next. 16-bit pixels are 5:5:5 words with bit 15 = transparent; 32-bit pixels
// are the bytes B, G, R, A with A = 255 - opacity. The kernels check nothing and report
// nothing, except that a level outside its operation's range is clamped into it.
#pragma once

#include <cstddef>
#include <cstdint>

class Canvas;

// The caller's blit record (the canvas copies it before use).
struct BlitParams {
  uint32_t flags = 0;  // bits 0-3 op, 4-5 transparency rule, 16-23 key mode, see rop_flags
  int16_t level = 0;   // strength or progress of the operation
  uint32_t colour_key = 0;
  uint32_t dest_key = 0;
  uint32_t colour_mask = 0;
  Canvas* mask = nullptr;  // mask image of the wipes (ops 5 and 6)
  uint32_t mask_invert[2] = {0, 0};
};

namespace rop_flags {
constexpr uint32_t kOpMask = 0x0F;
constexpr uint32_t kRuleMask = 0x30;
constexpr int kRuleShift = 4;
constexpr uint32_t kIndexMask = 0xFF;  // the table index (bits 6-7 are always 0)
constexpr uint32_t kKeyModeMask = 0xFF0000;
constexpr int kKeyModeShift = 16;
constexpr uint32_t kKeyFlagged = 0x10000;          // key mode 1: skip flagged pixels / source alpha
constexpr uint32_t kMaskInvert = 0x20000;          // turned into the mask inversion words
constexpr uint32_t kKeyColour = 0x40000;           // key mode 4: skip key colour / colour mask
constexpr uint32_t kKeyBoth = 0x50000;             // key mode 5
constexpr uint32_t kNoAlphaShortcut = 0x10000000;  // 32-bit alpha: no level 0 / 256 shortcut
}  // namespace rop_flags

// RasterOpCode: the operation in flag bits 0-3.
enum RasterOpCode : int {
  kRopCopy = 0,
  kRopBrightness = 1,
  kRopAlpha = 2,
  kRopAdd = 3,
  kRopSubtract = 4,
  kRopSoftWipe = 5,
  kRopHardWipe = 6,
  kRopBrightAdd = 7,
  kRopBrightSub = 8,
  kRopCopyAlpha = 9,
  kRopXor = 10,
  kRopBlendOverwrite = 11,  // 16-bit; at 32 bits op 11 is DestWeightedBlend
  kRopDestWeightedBlend = 11,
  kRopBlendOnKey = 12,
  kRopAnd = 13,
};

// TransparencyRule: flag bits 4-5 (rule << 4).
enum TransparencyRule : int {
  kRuleSource = 0,       // 16: source bit 15;   32: source A
  kRuleOpaque = 1,       // 16: opaque;          32: opacities add
  kRuleTransparent = 2,  // 16: transparent;     32: source opacity taken away
  kRuleInvert = 3,       // 16: inverse of dest; 32: dest A kept
};

using RasterOp = void (*)(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t width,
                          const BlitParams* params, ptrdiff_t dst_pitch, ptrdiff_t src_pitch,
                          ptrdiff_t mask_pitch, int32_t height);

// 64 kernels, index = flags & 0x3F = rule x 16 + op; an empty entry means the operation does
// not exist at that depth.
struct RasterOpTable {
  RasterOp ops[64];
  RasterOp operator[](uint32_t index) const { return index < 64 ? ops[index] : nullptr; }
};

extern const RasterOpTable RasterOps16;     // plain 16-bit kernels
extern const RasterOpTable RasterOps16Mmx;  // their MMX forms (same pixels)
extern const RasterOpTable RasterOps32;     // plain 32-bit kernels
extern const RasterOpTable RasterOps32Mmx;  // their MMX forms (even widths of 2 or more)

// The companion kernels of the MMX 16-bit brightness for levels above 32 (one per rule); not
// in the table, the brightness kernels call them.
extern const RasterOp BrightenRop16Mmx[4];
