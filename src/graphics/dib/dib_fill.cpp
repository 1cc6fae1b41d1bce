// Colour fills and masks of the 32-bit table.
#include "graphics/dib/dib_ops.h"

namespace dib32 {

#define VELORA_PENDING_OP(name)                                                     \
  int name(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*) { \
    return 0;                                                                       \
  }
VELORA_PENDING_OP(ChannelFill)
VELORA_PENDING_OP(Fill)
VELORA_PENDING_OP(ColourFill)
VELORA_PENDING_OP(MaskColour)
VELORA_PENDING_OP(LayerColourFill)
VELORA_PENDING_OP(LayerMaskColour)
#undef VELORA_PENDING_OP

}  // namespace dib32
