// Copies and stretches of the 32-bit table.
#include "graphics/dib/dib_ops.h"

namespace dib32 {

int ChannelCopy(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*) {
  return 0;
}
int Copy(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*) {
  return 0;
}

}  // namespace dib32
