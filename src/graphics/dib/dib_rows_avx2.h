// Wide forms of the busiest MMX-form rows, eight pixels a step with AVX2, used on processors
// that have it. Each gives exactly the pixels of the MMX form it stands in for (and so of the
// portable form): the same weights, the same floors, the same table values.
//
// The layer composites compute the source-weight table's value instead of looking it up:
// floor(65025 a / (255 dA + a (255 - dA))) through a single-precision division, which is
// exact here (numerator and denominator below 2^24, and no quotient closer than 1 / 65025 to
// an integer it is not), less one at the few exact quotients where the table's double
// arithmetic came out just below the integer: those on the two lines where every quotient is
// exact (a = 255, dA = 255) come from bit sets, the two dozen others from the table itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dibwide {

// True when the processor has AVX2 and the wide rows are allowed (tests can forbid them to
// exercise the SSE2 rows on the same machine).
bool Available();

// For tests: forbids (false) or allows again (true) the wide rows.
void SetAllowed(bool allowed);

class ScopedForbid {
 public:
  ScopedForbid() { SetAllowed(false); }
  ~ScopedForbid() { SetAllowed(true); }
  ScopedForbid(const ScopedForbid&) = delete;
  ScopedForbid& operator=(const ScopedForbid&) = delete;
};

// Mode 0 rows over 32-bit sources; the skips as in every row routine.
// d toward s by ProductTable[opacity][sA].
void AlphaRows(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip, ptrdiff_t src_skip, int width,
               int height, uint32_t opacity);
// d toward s by the opacity (1 to 255).
void OpacityRows(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip, ptrdiff_t src_skip,
                 int width, int height, uint32_t opacity);

// Layer composites: colour toward the source by SourceWeightTable[dA][a], A =
// CompositeAlphaTable[dA][a].
// 32-bit source, a = ProductTable[opacity][sA] (by_alpha) or the opacity.
void LayerRows(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip, ptrdiff_t src_skip, int width,
               int height, uint32_t opacity, bool by_alpha);
// The colour through an 8-bit mask, a = ProductTable[colour A][mask byte].
void LayerMaskRows(uint8_t* dst, const uint8_t* mask, ptrdiff_t dst_skip, ptrdiff_t mask_skip,
                   int width, int height, uint32_t colour);
// The colour alone, a = colour A.
void LayerColourRows(uint8_t* dst, ptrdiff_t dst_skip, int width, int height, uint32_t colour);

// The computed source weight for one (dA, a), as the wide rows get it (for the exhaustive
// test against the table).
uint32_t ComputedSourceWeight(uint32_t da, uint32_t a);

}  // namespace dibwide
