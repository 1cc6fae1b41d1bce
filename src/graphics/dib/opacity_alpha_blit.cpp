// The opacity and alpha blits of the 32-bit table (slots 4 to 7). Until their rows are
// written these slots refuse every call with 0.
#include "graphics/dib/dib_ops.h"

namespace dib32 {

int OpacityBlit(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*) {
  return 0;
}
int AlphaBlit(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*) {
  return 0;
}
int LayerOpacityBlit(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*) {
  return 0;
}
int LayerAlphaBlit(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*) {
  return 0;
}

}  // namespace dib32
