// The AVX2 rows: eight pixels a step, the source's next row fetched ahead while the current
// one is drawn (the layer tree draws each layer a few rows at a time, so the processor's own
// prefetch loses track at every row end). Compiled for AVX2 function by function; the callers
// check Available() first.
#include "graphics/dib/dib_rows_avx2.h"

#include <immintrin.h>

#include <atomic>

#include "graphics/dib/dib_rows.h"
#include "graphics/dib/graphics_env.h"

#define VELORA_WIDE __attribute__((target("avx2"), always_inline)) inline
#define VELORA_WIDE_FN __attribute__((target("avx2")))

namespace dibwide {
namespace {

std::atomic<bool> g_allowed{true};

bool CpuHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// Asks for the cache line `offset` bytes from p (a hint: it never faults, even past the image).
inline void PrefetchAt(const uint8_t* p, ptrdiff_t offset) {
  _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) + offset), _MM_HINT_T0);
}

// The two lines of SourceWeightTable where every quotient is exact: the column a = 255 (the
// quotient is 255) and the row dA = 255 (the quotient is a). A bit is set where the table holds
// one less, its double arithmetic having landed just below the integer: bit dA of `full_source`
// and bit a of `opaque_destination`.
struct ExactLineBits {
  alignas(32) uint32_t full_source[8] = {};
  alignas(32) uint32_t opaque_destination[8] = {};
};

const ExactLineBits& ExactLines() {
  static const ExactLineBits bits = [] {
    ExactLineBits b;
    for (uint32_t i = 1; i < 256; ++i) {
      if (g_dib_tables.SourceWeightTable[i][255] != 255) b.full_source[i >> 5] |= 1u << (i & 31);
      if (g_dib_tables.SourceWeightTable[255][i] != i) {
        b.opaque_destination[i >> 5] |= 1u << (i & 31);
      }
    }
    return b;
  }();
  return bits;
}

struct ExactLines8 {
  __m256i full_source, opaque_destination;
};

VELORA_WIDE ExactLines8 LoadExactLines() {
  const ExactLineBits& b = ExactLines();
  return {_mm256_load_si256(reinterpret_cast<const __m256i*>(b.full_source)),
          _mm256_load_si256(reinterpret_cast<const __m256i*>(b.opaque_destination))};
}

// Bit i & 255 of a 256-bit set, per 32-bit lane (0 or 1).
VELORA_WIDE __m256i BitOf(__m256i set, __m256i i) {
  const __m256i word = _mm256_permutevar8x32_epi32(set, _mm256_srli_epi32(i, 5));
  return _mm256_and_si256(_mm256_srlv_epi32(word, _mm256_and_si256(i, _mm256_set1_epi32(31))),
                          _mm256_set1_epi32(1));
}

VELORA_WIDE __m256i Load8(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
VELORA_WIDE void Store8(uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// ProductTable[a][b] = (a * b + 127) / 255 in 32-bit lanes holding 0..255: with v = a b + 127
// = 255 k + r (k, r below 255), (v + 1) * 257 = 65536 k + 257 (r + 1) - k, whose top half is k.
VELORA_WIDE __m256i Product(__m256i a, __m256i b) {
  const __m256i v1 = _mm256_add_epi16(_mm256_mullo_epi16(a, b), _mm256_set1_epi32(128));
  return _mm256_mulhi_epu16(v1, _mm256_set1_epi32(257));
}

// The weight table's multiplier: w + 1, 0 for w = 0.
VELORA_WIDE __m256i Multiplier(__m256i w) {
  return _mm256_add_epi32(w, _mm256_min_epu32(w, _mm256_set1_epi32(1)));
}

// B, G, R of d toward s by the multipliers m (32-bit lanes, 0..256), A of d kept: d +
// floor((s - d) * m / 256) per channel, from the low 16 bits of the product added bytewise.
VELORA_WIDE __m256i Lerp(__m256i d, __m256i s, __m256i m) {
  const __m256i low = _mm256_set1_epi32(0x00FF00FF);
  const __m256i m_br = _mm256_or_si256(m, _mm256_slli_epi32(m, 16));
  const __m256i p_br = _mm256_mullo_epi16(
      _mm256_sub_epi16(_mm256_and_si256(s, low), _mm256_and_si256(d, low)), m_br);
  const __m256i p_ga =
      _mm256_mullo_epi16(_mm256_sub_epi16(_mm256_srli_epi16(s, 8), _mm256_srli_epi16(d, 8)), m);
  const __m256i delta =
      _mm256_or_si256(_mm256_srli_epi16(p_br, 8), _mm256_and_si256(p_ga, _mm256_set1_epi16(-256)));
  return _mm256_add_epi8(d, delta);
}

VELORA_WIDE bool AllZero(__m256i v) {
  return _mm256_testz_si256(v, v) != 0;
}
VELORA_WIDE bool AllSet(__m256i mask) {
  return _mm256_movemask_epi8(mask) == -1;
}

// The exact quotients of the source weights that the table holds one less: the two lines from
// their bit sets, the two dozen other cells from the table itself. `exact` marks the lanes
// whose quotient c is exact (and neither a nor dA is 0).
__attribute__((target("avx2"), noinline)) __m256i FixExactWeights(__m256i c, __m256i da, __m256i a,
                                                                  __m256i exact,
                                                                  const ExactLines8& lines) {
  const __m256i full = _mm256_set1_epi32(255);
  const __m256i a_full = _mm256_cmpeq_epi32(a, full);
  const __m256i da_full = _mm256_cmpeq_epi32(da, full);
  c = _mm256_sub_epi32(c, _mm256_and_si256(BitOf(lines.full_source, da), a_full));
  c = _mm256_sub_epi32(c, _mm256_and_si256(BitOf(lines.opaque_destination, a), da_full));
  const __m256i odd = _mm256_andnot_si256(_mm256_or_si256(a_full, da_full), exact);
  if (AllZero(odd)) return c;
  alignas(32) uint32_t cv[8], dv[8], av[8], ov[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(cv), c);
  _mm256_store_si256(reinterpret_cast<__m256i*>(dv), da);
  _mm256_store_si256(reinterpret_cast<__m256i*>(av), a);
  _mm256_store_si256(reinterpret_cast<__m256i*>(ov), odd);
  for (int i = 0; i < 8; ++i) {
    if (ov[i]) cv[i] = g_dib_tables.SourceWeightTable[dv[i]][av[i]];
  }
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(cv));
}

// 255 dA + a (255 - dA) = 255 (dA + a) - a dA: 255 times the exact composite alpha.
VELORA_WIDE __m256i CompositeTimes255(__m256i da, __m256i a) {
  const __m256i sum = _mm256_add_epi32(da, a);
  return _mm256_sub_epi32(_mm256_sub_epi32(_mm256_slli_epi32(sum, 8), sum),
                          _mm256_mullo_epi16(a, da));
}

// SourceWeightTable[dA][a] for eight pixels from the quotient q = trunc(num / den) (num = 65025 a,
// den = the composite sum, at least 1); da_zero marks the dA = 0 lanes (which give 255).
VELORA_WIDE __m256i WeightsFromQuotient(__m256 q, __m256 numf, __m256 denf, __m256i da, __m256i a,
                                        __m256i da_zero, const ExactLines8& lines) {
  __m256i c = _mm256_cvttps_epi32(q);
  // Exact quotients (products below 2^24, so exact in single precision), but not the trivial
  // a = 0 and dA = 0 lanes.
  const __m256i trivial = _mm256_or_si256(da_zero, _mm256_cmpeq_epi32(a, _mm256_setzero_si256()));
  const __m256i exact = _mm256_andnot_si256(
      trivial, _mm256_castps_si256(_mm256_cmp_ps(_mm256_mul_ps(q, denf), numf, _CMP_EQ_OQ)));
  if (!AllZero(exact)) c = FixExactWeights(c, da, a, exact, lines);
  return _mm256_or_si256(c, _mm256_and_si256(da_zero, _mm256_set1_epi32(255)));
}

// The first half of eight composites: the composite sum and the quotient of the source weight.
// The rows start the next eight pixels before they finish the current ones, so that the
// division runs beside the finishing arithmetic.
struct LayerStart {
  __m256i d, s, a, composite;
  __m256 q, numf, denf;
};

VELORA_WIDE LayerStart StartLayer(__m256i d, __m256i s, __m256i a) {
  LayerStart st;
  st.d = d;
  st.s = s;
  st.a = a;
  st.composite = CompositeTimes255(_mm256_srli_epi32(d, 24), a);
  // At least 1: the dA = a = 0 lanes are replaced by their known weight.
  st.denf = _mm256_cvtepi32_ps(_mm256_max_epi32(st.composite, _mm256_set1_epi32(1)));
  st.numf = _mm256_mul_ps(_mm256_cvtepi32_ps(a), _mm256_set1_ps(65025.0f));
  st.q = _mm256_round_ps(_mm256_div_ps(st.numf, st.denf), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  return st;
}

// Eight layer composites of s (colour) with effective alphas a onto d.
VELORA_WIDE __m256i FinishLayer(const LayerStart& st, const ExactLines8& lines) {
  const __m256i alpha_bytes = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i full = _mm256_set1_epi32(255);
  const __m256i d = st.d, s = st.s, a = st.a;
  const __m256i da = _mm256_srli_epi32(d, 24);
  const __m256i da_zero = _mm256_cmpeq_epi32(da, _mm256_setzero_si256());
  if (AllSet(da_zero)) {
    // A transparent destination takes the source colour exactly, with the incoming alpha.
    return _mm256_blendv_epi8(s, _mm256_slli_epi32(a, 24), alpha_bytes);
  }
  if (AllSet(_mm256_cmpeq_epi32(da, full))) {
    // An opaque destination stays opaque; the weight is a, or one less where the table says.
    const __m256i c = _mm256_sub_epi32(a, BitOf(lines.opaque_destination, a));
    return Lerp(d, s, Multiplier(c));
  }
  if (AllSet(_mm256_cmpeq_epi32(a, full))) {
    // An opaque source makes the pixel opaque; the weight is 255, or 254 where the table says.
    const __m256i c = _mm256_sub_epi32(full, BitOf(lines.full_source, da));
    return _mm256_or_si256(Lerp(d, s, Multiplier(c)), alpha_bytes);
  }
  // New A = floor(composite / 255) = dA + floor(a (255 - dA) / 255), exactly
  // CompositeAlphaTable[dA][a] (composite is at most 65025; the division as in Product).
  const __m256i na = _mm256_mulhi_epu16(_mm256_add_epi16(st.composite, _mm256_set1_epi32(1)),
                                        _mm256_set1_epi32(257));
  const __m256i c = WeightsFromQuotient(st.q, st.numf, st.denf, da, a, da_zero, lines);
  const __m256i colour = Lerp(d, s, Multiplier(c));
  return _mm256_blendv_epi8(colour, _mm256_slli_epi32(na, 24), alpha_bytes);
}

// Whether eight composites leave d as it is: nothing arrives and no destination pixel is
// transparent (a transparent one still takes the colour).
VELORA_WIDE bool LayerKeeps(__m256i d, __m256i a) {
  if (!AllZero(a)) return false;
  const __m256i da_zero = _mm256_cmpeq_epi32(_mm256_srli_epi32(d, 24), _mm256_setzero_si256());
  return AllZero(da_zero);
}

// Eight pixels of the alpha blit. All clear: nothing changes. All opaque at opacity 255: the
// source colour exactly, the destination's A kept.
template <bool Opaque>
VELORA_WIDE void AlphaEight(uint8_t* dst, __m256i s, __m256i op) {
  const __m256i alpha_bytes = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  if (_mm256_testz_si256(s, alpha_bytes)) return;
  const __m256i d = Load8(dst);
  if (Opaque && _mm256_testc_si256(s, alpha_bytes)) {
    Store8(dst, _mm256_blendv_epi8(s, d, alpha_bytes));
    return;
  }
  const __m256i sa = _mm256_srli_epi32(s, 24);
  Store8(dst, Lerp(d, s, Multiplier(Opaque ? sa : Product(sa, op))));
}

template <bool Opaque>
VELORA_WIDE_FN void AlphaRowsWide(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip,
                                  ptrdiff_t src_skip, int width, int height, uint32_t opacity) {
  const uint8_t* product = g_dib_tables.ProductTable[opacity];
  const __m256i op = _mm256_set1_epi32(static_cast<int>(opacity));
  const ptrdiff_t next_row = static_cast<ptrdiff_t>(width) * 4 + src_skip;
  for (int y = 0; y < height; ++y) {
    int x = 0;
    for (; x + 16 <= width; x += 16) {
      PrefetchAt(src, next_row);  // one line of 16 pixels
      const __m256i s0 = Load8(src), s1 = Load8(src + 32);
      AlphaEight<Opaque>(dst, s0, op);
      AlphaEight<Opaque>(dst + 32, s1, op);
      dst += 64;
      src += 64;
    }
    if (x + 8 <= width) {
      PrefetchAt(src, next_row);
      AlphaEight<Opaque>(dst, Load8(src), op);
      x += 8;
      dst += 32;
      src += 32;
    }
    for (; x < width; ++x) {
      const uint32_t s = dibrow::Load32(src);
      const uint32_t w = product[s >> 24];
      if (w != 0) {
        dibrow::Store32(dst, dibrow::LerpPixel(dibrow::Load32(dst), s, dibrow::MultiplierOf(w)));
      }
      dst += 4;
      src += 4;
    }
    dst += dst_skip;
    src += src_skip;
  }
}

VELORA_WIDE_FN void OpacityRowsWide(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip,
                                    ptrdiff_t src_skip, int width, int height, uint32_t opacity) {
  const uint32_t m = dibrow::MultiplierOf(opacity);
  const __m256i mv = _mm256_set1_epi32(static_cast<int>(m));
  const ptrdiff_t next_row = static_cast<ptrdiff_t>(width) * 4 + src_skip;
  for (int y = 0; y < height; ++y) {
    int x = 0;
    for (; x + 8 <= width; x += 8) {
      if ((x & 8) == 0) PrefetchAt(src, next_row);  // one line of 16 pixels
      Store8(dst, Lerp(Load8(dst), Load8(src), mv));
      dst += 32;
      src += 32;
    }
    for (; x < width; ++x) {
      dibrow::Store32(dst, dibrow::LerpPixel(dibrow::Load32(dst), dibrow::Load32(src), m));
      dst += 4;
      src += 4;
    }
    dst += dst_skip;
    src += src_skip;
  }
}

// The blocks of eight of one row, software-pipelined: block i + 1 is started before block i is
// finished. `source.Start(dst, i)` loads block i and starts it.
template <typename Source>
VELORA_WIDE void LayerBlocks(uint8_t* dst, int blocks, const Source& source,
                             const ExactLines8& lines) {
  LayerStart cur = source.Start(dst, 0);
  for (int i = 0; i < blocks; ++i) {
    LayerStart next = cur;
    if (i + 1 < blocks) next = source.Start(dst, i + 1);
    if (!LayerKeeps(cur.d, cur.a)) Store8(dst + 32 * i, FinishLayer(cur, lines));
    cur = next;
  }
}

// 32-bit source pixels; a = the opacity, the source's A (opaque) or ProductTable[opacity][sA].
template <bool ByAlpha, bool Opaque>
struct SourceBlocks {
  const uint8_t* src;
  ptrdiff_t next_row;
  __m256i op;
  VELORA_WIDE LayerStart Start(const uint8_t* dst, int i) const {
    const uint8_t* p = src + 32 * i;
    if ((i & 1) == 0) PrefetchAt(p, next_row);  // one line of 16 pixels
    const __m256i s = Load8(p);
    __m256i a = op;
    if constexpr (ByAlpha) {
      a = _mm256_srli_epi32(s, 24);
      if constexpr (!Opaque) a = Product(a, op);
    }
    return StartLayer(Load8(dst + 32 * i), s, a);
  }
};

// The colour through 8-bit mask bytes: a = ProductTable[colour A][mask byte].
template <bool OpaqueColour>
struct MaskBlocks {
  const uint8_t* mask;
  __m256i colour, colour_a;
  VELORA_WIDE LayerStart Start(const uint8_t* dst, int i) const {
    const __m256i m =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(mask + 8 * i)));
    const __m256i a = OpaqueColour ? m : Product(m, colour_a);  // ProductTable[255][m] = m
    return StartLayer(Load8(dst + 32 * i), colour, a);
  }
};

// The colour alone: a = colour A.
struct ColourBlocks {
  __m256i colour, colour_a;
  VELORA_WIDE LayerStart Start(const uint8_t* dst, int i) const {
    return StartLayer(Load8(dst + 32 * i), colour, colour_a);
  }
};

template <bool ByAlpha, bool Opaque>
VELORA_WIDE_FN void LayerRowsWide(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip,
                                  ptrdiff_t src_skip, int width, int height, uint32_t opacity) {
  const uint8_t* product = g_dib_tables.ProductTable[opacity];
  const ExactLines8 lines = LoadExactLines();
  const int blocks = width / 8;
  SourceBlocks<ByAlpha, Opaque> source{src, static_cast<ptrdiff_t>(width) * 4 + src_skip,
                                       _mm256_set1_epi32(static_cast<int>(opacity))};
  for (int y = 0; y < height; ++y) {
    if (blocks > 0) {
      source.src = src;
      LayerBlocks(dst, blocks, source, lines);
      dst += 32 * blocks;
      src += 32 * blocks;
    }
    for (int x = 8 * blocks; x < width; ++x) {
      const uint32_t s = dibrow::Load32(src);
      const uint32_t a = ByAlpha ? product[s >> 24] : opacity;
      dibrow::Store32(dst, dibrow::LayerPixel(dibrow::Load32(dst), s, a));
      dst += 4;
      src += 4;
    }
    dst += dst_skip;
    src += src_skip;
  }
}

template <bool OpaqueColour>
VELORA_WIDE_FN void LayerMaskRowsWide(uint8_t* dst, const uint8_t* mask, ptrdiff_t dst_skip,
                                      ptrdiff_t mask_skip, int width, int height, uint32_t colour) {
  const uint32_t colour_a = colour >> 24;
  const uint8_t* product = g_dib_tables.ProductTable[colour_a];
  const ExactLines8 lines = LoadExactLines();
  const int blocks = width / 8;
  MaskBlocks<OpaqueColour> source{mask, _mm256_set1_epi32(static_cast<int>(colour)),
                                  _mm256_set1_epi32(static_cast<int>(colour_a))};
  for (int y = 0; y < height; ++y) {
    if (blocks > 0) {
      source.mask = mask;
      LayerBlocks(dst, blocks, source, lines);
      dst += 32 * blocks;
      mask += 8 * blocks;
    }
    for (int x = 8 * blocks; x < width; ++x) {
      dibrow::Store32(dst, dibrow::LayerPixel(dibrow::Load32(dst), colour, product[*mask]));
      dst += 4;
      mask += 1;
    }
    dst += dst_skip;
    mask += mask_skip;
  }
}

VELORA_WIDE_FN void LayerColourRowsWide(uint8_t* dst, ptrdiff_t dst_skip, int width, int height,
                                        uint32_t colour) {
  const uint32_t colour_a = colour >> 24;
  const ExactLines8 lines = LoadExactLines();
  const int blocks = width / 8;
  const ColourBlocks source{_mm256_set1_epi32(static_cast<int>(colour)),
                            _mm256_set1_epi32(static_cast<int>(colour_a))};
  for (int y = 0; y < height; ++y) {
    if (blocks > 0) {
      LayerBlocks(dst, blocks, source, lines);
      dst += 32 * blocks;
    }
    for (int x = 8 * blocks; x < width; ++x) {
      dibrow::Store32(dst, dibrow::LayerPixel(dibrow::Load32(dst), colour, colour_a));
      dst += 4;
    }
    dst += dst_skip;
  }
}

VELORA_WIDE_FN uint32_t ComputedSourceWeightWide(uint32_t da, uint32_t a) {
  const __m256i dav = _mm256_set1_epi32(static_cast<int>(da));
  const __m256i av = _mm256_set1_epi32(static_cast<int>(a));
  const LayerStart st = StartLayer(_mm256_slli_epi32(dav, 24), _mm256_setzero_si256(), av);
  const __m256i c =
      WeightsFromQuotient(st.q, st.numf, st.denf, dav, av,
                          _mm256_cmpeq_epi32(dav, _mm256_setzero_si256()), LoadExactLines());
  return static_cast<uint32_t>(_mm256_cvtsi256_si32(c));
}

}  // namespace

bool Available() {
  return CpuHasAvx2() && g_allowed.load(std::memory_order_relaxed);
}

void SetAllowed(bool allowed) {
  g_allowed.store(allowed, std::memory_order_relaxed);
}

void AlphaRows(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip, ptrdiff_t src_skip, int width,
               int height, uint32_t opacity) {
  if (opacity == 255) {
    AlphaRowsWide<true>(dst, src, dst_skip, src_skip, width, height, opacity);
  } else {
    AlphaRowsWide<false>(dst, src, dst_skip, src_skip, width, height, opacity);
  }
}

void OpacityRows(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip, ptrdiff_t src_skip,
                 int width, int height, uint32_t opacity) {
  OpacityRowsWide(dst, src, dst_skip, src_skip, width, height, opacity);
}

void LayerRows(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip, ptrdiff_t src_skip, int width,
               int height, uint32_t opacity, bool by_alpha) {
  if (!by_alpha) {
    LayerRowsWide<false, false>(dst, src, dst_skip, src_skip, width, height, opacity);
  } else if (opacity == 255) {
    LayerRowsWide<true, true>(dst, src, dst_skip, src_skip, width, height, opacity);
  } else {
    LayerRowsWide<true, false>(dst, src, dst_skip, src_skip, width, height, opacity);
  }
}

void LayerMaskRows(uint8_t* dst, const uint8_t* mask, ptrdiff_t dst_skip, ptrdiff_t mask_skip,
                   int width, int height, uint32_t colour) {
  if ((colour >> 24) == 255) {
    LayerMaskRowsWide<true>(dst, mask, dst_skip, mask_skip, width, height, colour);
  } else {
    LayerMaskRowsWide<false>(dst, mask, dst_skip, mask_skip, width, height, colour);
  }
}

void LayerColourRows(uint8_t* dst, ptrdiff_t dst_skip, int width, int height, uint32_t colour) {
  LayerColourRowsWide(dst, dst_skip, width, height, colour);
}

uint32_t ComputedSourceWeight(uint32_t da, uint32_t a) {
  return ComputedSourceWeightWide(da, a);
}

}  // namespace dibwide
