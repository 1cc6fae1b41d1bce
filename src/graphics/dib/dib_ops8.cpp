// The 8-bit operation table. Until its rows are written every slot refuses with 0.
#include "graphics/dib/dib_ops.h"

namespace dib8 {

int NotSupported(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*) {
  return 0;
}
int Blur(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*) {
  return 0;
}
int ChannelCopy(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*) {
  return 0;
}
int Copy(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*) {
  return 0;
}
int OpacityBlit(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*) {
  return 0;
}
int Fill(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*) {
  return 0;
}
int ColourFill(DibImage*, const RECT*, DibImage*, const RECT*, const DibBlendParams*) {
  return 0;
}

}  // namespace dib8
