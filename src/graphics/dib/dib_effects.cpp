// The rule transition, the blurs and the colour effects of the 32-bit table (slots 0, 3, 8
// and 15 to 18). Until their rows are written these slots refuse every call with 0.
#include "graphics/dib/dib_ops.h"

namespace dib32 {

#define VELORA_PENDING_OP(name)                                                     \
  int name(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*) { \
    return 0;                                                                       \
  }
VELORA_PENDING_OP(Blur)
VELORA_PENDING_OP(RuleTransition)
VELORA_PENDING_OP(BlurMaskColour)
VELORA_PENDING_OP(Grey)
VELORA_PENDING_OP(GainOffset)
VELORA_PENDING_OP(AdjustHls)
VELORA_PENDING_OP(Negative)
#undef VELORA_PENDING_OP

}  // namespace dib32
