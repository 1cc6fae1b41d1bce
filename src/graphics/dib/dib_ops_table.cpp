// The two static operation tables, slot by slot.
#include "graphics/dib/dib_ops.h"

namespace {

// The order must follow DibOpSlot, since slots are found by index alone. All entries share one
// signature, so two swapped ones would still compile.
constexpr DibOp kSlots32[kDibOpSlotCount] = {
    dib32::Blur,
    dib32::ChannelCopy,
    dib32::Copy,
    dib32::RuleTransition,
    dib32::OpacityBlit,
    dib32::AlphaBlit,
    dib32::LayerOpacityBlit,
    dib32::LayerAlphaBlit,
    dib32::BlurMaskColour,
    dib32::ChannelFill,
    dib32::Fill,
    dib32::ColourFill,
    dib32::MaskColour,
    dib32::LayerColourFill,
    dib32::LayerMaskColour,
    dib32::Grey,
    dib32::GainOffset,
    dib32::AdjustHls,
    dib32::Negative,
};

// Slots 0, 1, 2, 4, 10 and 11 are supported; the rest return 0.
constexpr DibOp kSlots8[kDibOpSlotCount] = {
    dib8::Blur,         dib8::ChannelCopy,  dib8::Copy,         dib8::NotSupported,
    dib8::OpacityBlit,  dib8::NotSupported, dib8::NotSupported, dib8::NotSupported,
    dib8::NotSupported, dib8::NotSupported, dib8::Fill,         dib8::ColourFill,
    dib8::NotSupported, dib8::NotSupported, dib8::NotSupported, dib8::NotSupported,
    dib8::NotSupported, dib8::NotSupported, dib8::NotSupported,
};

}  // namespace

// constinit forces initialisation at compile time, so static constructors in other files can
// already use the tables.
constinit const DibOps DibOps32(kSlots32);
constinit const DibOps DibOps8(kSlots8);
