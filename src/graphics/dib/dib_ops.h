// The pixel-operation tables: 19 operations in a fixed slot order, one table for 32-bit
// destinations (DibOps32) and one for 8-bit ones (DibOps8). Every operation takes
// (destination, destination rectangle, source, source rectangle, params) and returns 1 when
// done (also when nothing had to be drawn) or 0 when the combination is not supported. The
// rectangles are the caller's; operations clip copies of them.
#pragma once

#include <cstdint>

#include "graphics/dib/dib_types.h"

class DibImage;

enum DibOpSlot : int {
  kSlotBlur = 0,
  kSlotChannelCopy = 1,
  kSlotCopy = 2,
  kSlotRuleTransition = 3,
  kSlotOpacityBlit = 4,
  kSlotAlphaBlit = 5,
  kSlotLayerOpacityBlit = 6,
  kSlotLayerAlphaBlit = 7,
  kSlotBlurMaskColour = 8,
  kSlotChannelFill = 9,
  kSlotFill = 10,
  kSlotColourFill = 11,
  kSlotMaskColour = 12,
  kSlotLayerColourFill = 13,
  kSlotLayerMaskColour = 14,
  kSlotGrey = 15,
  kSlotGainOffset = 16,
  kSlotAdjustHls = 17,
  kSlotNegative = 18,
  kDibOpSlotCount = 19,
};

using DibOp = int (*)(DibImage* dst, const RECT* dst_rect, DibImage* src, const RECT* src_rect,
                      const DibBlendParams* params);

// A table of operations. Slots 15 to 18 take their effect block through the params pointer.
class DibOps {
 public:
  explicit constexpr DibOps(const DibOp (&slots)[kDibOpSlotCount]) : slots_{} {
    for (int i = 0; i < kDibOpSlotCount; ++i) slots_[i] = slots[i];
  }
  DibOp Slot(int slot) const { return slots_[slot]; }
  int Call(int slot, DibImage* d, const RECT* dr, DibImage* s, const RECT* sr,
           const DibBlendParams* p) const {
    return slots_[slot](d, dr, s, sr, p);
  }
#define VELORA_DIB_OP(name, slot)                                                             \
  int name(DibImage* d, const RECT* dr, DibImage* s, const RECT* sr, const DibBlendParams* p) \
      const {                                                                                 \
    return slots_[slot](d, dr, s, sr, p);                                                     \
  }
  VELORA_DIB_OP(Blur, kSlotBlur)
  VELORA_DIB_OP(ChannelCopy, kSlotChannelCopy)
  VELORA_DIB_OP(Copy, kSlotCopy)
  VELORA_DIB_OP(RuleTransition, kSlotRuleTransition)
  VELORA_DIB_OP(OpacityBlit, kSlotOpacityBlit)
  VELORA_DIB_OP(AlphaBlit, kSlotAlphaBlit)
  VELORA_DIB_OP(LayerOpacityBlit, kSlotLayerOpacityBlit)
  VELORA_DIB_OP(LayerAlphaBlit, kSlotLayerAlphaBlit)
  VELORA_DIB_OP(BlurMaskColour, kSlotBlurMaskColour)
  VELORA_DIB_OP(ChannelFill, kSlotChannelFill)
  VELORA_DIB_OP(Fill, kSlotFill)
  VELORA_DIB_OP(ColourFill, kSlotColourFill)
  VELORA_DIB_OP(MaskColour, kSlotMaskColour)
  VELORA_DIB_OP(LayerColourFill, kSlotLayerColourFill)
  VELORA_DIB_OP(LayerMaskColour, kSlotLayerMaskColour)
  VELORA_DIB_OP(Grey, kSlotGrey)
  VELORA_DIB_OP(GainOffset, kSlotGainOffset)
  VELORA_DIB_OP(AdjustHls, kSlotAdjustHls)
  VELORA_DIB_OP(Negative, kSlotNegative)
#undef VELORA_DIB_OP

 private:
  DibOp slots_[kDibOpSlotCount];
};

// The two static tables.
extern const DibOps DibOps32;
extern const DibOps DibOps8;

// Operations of the 32-bit table, one function per slot. Each lives in the file of its
// group: copies and stretches (dib_copy.cpp), fills and masks (dib_fill.cpp); the opacity
// and alpha blits are defined in opacity_alpha_blit.cpp, the rule transition in
// rule_transition.cpp, the blurs in blur.cpp and the colour effects in dib_effects.cpp.
namespace dib32 {
int Blur(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*);
int ChannelCopy(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*);
int Copy(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*);
int RuleTransition(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*);
int OpacityBlit(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*);
int AlphaBlit(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*);
int LayerOpacityBlit(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*);
int LayerAlphaBlit(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*);
int BlurMaskColour(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*);
int ChannelFill(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*);
int Fill(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*);
int ColourFill(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*);
int MaskColour(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*);
int LayerColourFill(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*);
int LayerMaskColour(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*);
int Grey(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*);
int GainOffset(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*);
int AdjustHls(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*);
int Negative(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*);
}  // namespace dib32

// Operations of the 8-bit table (dib_ops8.cpp).
namespace dib8 {
int Blur(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*);
int ChannelCopy(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*);
int Copy(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*);
int OpacityBlit(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*);
int Fill(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*);
int ColourFill(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*);
// Every slot the 8-bit table does not support.
int NotSupported(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*);
}  // namespace dib8
