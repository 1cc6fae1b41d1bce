// The source's share of a composite alpha, in double precision. This file is compiled with
// floating-point contraction off (see extra.cmake) so that the truncated values never depend
// on the compiler's choice of fused multiply-adds.
#include "graphics/dib/graphics_env.h"

void InitSourceWeightTable(uint8_t (&table)[256][256]) {
  for (int s = 0; s < 256; ++s) table[0][s] = 255;
  for (int d = 1; d < 256; ++d) {
    const double da = d * 0.00392156862745098;
    for (int s = 0; s < 256; ++s) {
      const double p = s * 0.00392156862745098;
      const double q = p / da;
      const double v = 255.0 * q / (1.0 - p + q);
      const int i = static_cast<int>(v);  // truncates toward zero
      table[d][s] = static_cast<uint8_t>(i >= 255 ? 255 : i);
    }
  }
}
