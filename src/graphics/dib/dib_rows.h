// Row routines and per-pixel kernels shared by the operations of the 32-bit table.
//
// A row routine processes `height` rows of `width` pixels starting at the given pointers
// (the first pixel of the area's top row); after each row it adds the skips (stride less the
// bytes of one row of the area). The scaled rows get the full source stride instead.
//
// Every routine has a portable form and, where the operation has one, an MMX form written with
// SSE2 intrinsics. The two give the same pixels except where noted (the MMX multiply and
// screen use an approximate product; the MMX 32-bit bilinear sample does not keep colours).
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "graphics/dib/dib_types.h"
#include "graphics/dib/graphics_env.h"

namespace dibrow {

// Everything a row routine may need besides pointers, skips and size.
struct RowArgs {
  uint32_t colour = 0;                   // fills and masks: B, G, R, A
  uint32_t weight = 0;                   // constant weight (opacity or colour A)
  const uint8_t* product_row = nullptr;  // a row of ProductTable
  uint32_t mask = 0xFFFFFFFFu;           // channel mask
  const uint32_t* palette = nullptr;     // 8-bit sources: 256 entries B, G, R, reserved
  const StretchSteps* steps = nullptr;   // scaled rows
  ptrdiff_t src_stride = 0;              // scaled rows: the full source stride
  int x_step = 1;                        // same-size copies: +1 or -1 pixel
};

using RowFn = void (*)(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip, ptrdiff_t src_skip,
                       int width, int height, const RowArgs& args);

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store32(uint8_t* p, uint32_t v) {
  std::memcpy(p, &v, 4);
}

// --- portable per-pixel kernels -------------------------------------------------------------

// B, G, R of d toward t by the multiplier m (0..256); A of d kept. Blue and red share one word,
// green has its own; each channel is exactly d + floor((t - d) * m / 256).
inline uint32_t LerpPixel(uint32_t d, uint32_t t, uint32_t m) {
  const uint32_t n = 256 - m;
  const uint32_t rb = (((d & 0xFF00FFu) * n + (t & 0xFF00FFu) * m) >> 8) & 0xFF00FFu;
  const uint32_t g = (((d & 0xFF00u) * n + (t & 0xFF00u) * m) >> 8) & 0xFF00u;
  return (d & 0xFF000000u) | rb | g;
}

inline uint32_t MultiplierOf(uint32_t w) {
  return g_dib_tables.WeightTable[w][0];
}

// The seven blend modes, portable form: d's colour moved by the mode with source s and weight
// w (0..255); d's A kept.
template <int Mode>
inline uint32_t ModePixel(uint32_t d, uint32_t s, uint32_t w) {
  const DibBlendTables& t = g_dib_tables;
  const uint32_t m = MultiplierOf(w);
  if constexpr (Mode == 0) {
    return LerpPixel(d, s, m);
  } else if constexpr (Mode == 1 || Mode == 2) {
    uint32_t out = d & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
      const int dc = static_cast<int>((d >> shift) & 0xFF);
      const int add = static_cast<int>((((s >> shift) & 0xFF) * m) >> 8);
      out |= static_cast<uint32_t>(t.Clamp(Mode == 1 ? dc + add : dc - add)) << shift;
    }
    return out;
  } else if constexpr (Mode == 3) {
    return BlendMultiply(d, s, static_cast<int>(w), t.WeightTable) | (d & 0xFF000000u);
  } else if constexpr (Mode == 4) {
    return BlendScreen(d, s, static_cast<int>(w), t.WeightTable) | (d & 0xFF000000u);
  } else if constexpr (Mode == 5) {
    return BlendLighten(d, s, static_cast<int>(w), t.WeightTable) | (d & 0xFF000000u);
  } else {
    static_assert(Mode == 6);
    return BlendDarken(d, s, static_cast<int>(w), t.WeightTable) | (d & 0xFF000000u);
  }
}

// The approximate product of the MMX multiply: q = floor(x * y / 256), plus 1 when q >= 128.
inline uint32_t ApproxProduct(uint32_t x, uint32_t y) {
  const uint32_t q = (x * y) >> 8;
  return ((q * 0x8081u) & 0xFFFFu) >> 7 & 0xFF;
}

// The MMX form's result for one pixel (used for the odd last pixel of its rows).
template <int Mode>
inline uint32_t ModePixelMmx(uint32_t d, uint32_t s, uint32_t w) {
  if constexpr (Mode == 3 || Mode == 4) {
    const uint32_t m = MultiplierOf(w);
    uint32_t target = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      const uint32_t dc = (d >> shift) & 0xFF, sc = (s >> shift) & 0xFF;
      const uint32_t tc =
          Mode == 3 ? ApproxProduct(sc, dc) : 255 - ApproxProduct(255 - sc, 255 - dc);
      target |= tc << shift;
    }
    return LerpPixel(d, target, m);
  } else {
    return ModePixel<Mode>(d, s, w);
  }
}

// Composite onto a destination with its own alpha: A = CompositeAlphaTable[dA][a], colour d
// toward s by SourceWeightTable[dA][a].
inline uint32_t LayerPixel(uint32_t d, uint32_t s, uint32_t a) {
  const uint32_t da = d >> 24;
  const uint32_t na = g_dib_tables.CompositeAlphaTable[da][a];
  const uint32_t c = g_dib_tables.SourceWeightTable[da][a];
  return (LerpPixel(d, s, MultiplierOf(c)) & 0x00FFFFFFu) | (na << 24);
}

// --- MMX-form kernels (SSE2, four pixels per step) ----------------------------------------

// 16-bit lanes (B, G, R, A, B, G, R, A) of the multipliers of two weights.
inline __m128i MultiplierPair(uint32_t w0, uint32_t w1) {
  const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(g_dib_tables.WeightTable[w0]));
  const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(g_dib_tables.WeightTable[w1]));
  return _mm_unpacklo_epi64(a, b);
}

inline __m128i Lerp16(__m128i d, __m128i t, __m128i m) {
  const __m128i n = _mm_sub_epi16(_mm_set1_epi16(256), m);
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d, n), _mm_mullo_epi16(t, m)), 8);
}

inline __m128i ApproxProduct16(__m128i x, __m128i y) {
  const __m128i q = _mm_srli_epi16(_mm_mullo_epi16(x, y), 8);
  return _mm_add_epi16(q, _mm_srli_epi16(q, 7));
}

// Mode kernel on two pixels unpacked to 16-bit lanes; m has 0 in the A lanes.
template <int Mode>
inline __m128i ModeLanes(__m128i d, __m128i s, __m128i m) {
  if constexpr (Mode == 0) {
    return Lerp16(d, s, m);
  } else if constexpr (Mode == 1) {
    return _mm_add_epi16(d, _mm_srli_epi16(_mm_mullo_epi16(s, m), 8));  // saturated by the pack
  } else if constexpr (Mode == 2) {
    return _mm_subs_epu16(d, _mm_srli_epi16(_mm_mullo_epi16(s, m), 8));
  } else if constexpr (Mode == 3) {
    return Lerp16(d, ApproxProduct16(s, d), m);
  } else if constexpr (Mode == 4) {
    const __m128i k = _mm_set1_epi16(255);
    const __m128i p = ApproxProduct16(_mm_sub_epi16(k, s), _mm_sub_epi16(k, d));
    return Lerp16(d, _mm_sub_epi16(k, p), m);
  } else if constexpr (Mode == 5) {
    return Lerp16(d, _mm_max_epi16(d, s), m);
  } else {
    return Lerp16(d, _mm_min_epi16(d, s), m);
  }
}

// Four pixels: d moved by the mode toward s with per-pixel weights w[0..3]; A kept.
template <int Mode>
inline __m128i ModeQuad(__m128i d, __m128i s, const uint32_t* w) {
  const __m128i z = _mm_setzero_si128();
  const __m128i lo =
      ModeLanes<Mode>(_mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(s, z), MultiplierPair(w[0], w[1]));
  const __m128i hi =
      ModeLanes<Mode>(_mm_unpackhi_epi8(d, z), _mm_unpackhi_epi8(s, z), MultiplierPair(w[2], w[3]));
  return _mm_packus_epi16(lo, hi);
}

// Four pixels: the same with one weight for all.
template <int Mode>
inline __m128i ModeQuadConst(__m128i d, __m128i s, __m128i m) {
  const __m128i z = _mm_setzero_si128();
  const __m128i lo = ModeLanes<Mode>(_mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(s, z), m);
  const __m128i hi = ModeLanes<Mode>(_mm_unpackhi_epi8(d, z), _mm_unpackhi_epi8(s, z), m);
  return _mm_packus_epi16(lo, hi);
}

inline __m128i LoadQuad(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void StoreQuad(uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Four layer composites: colour toward s by the per-pixel source weights c[0..3], then the new
// alphas na[0..3] in the A bytes.
inline __m128i LayerQuad(__m128i d, __m128i s, const uint32_t* c, const uint32_t* na) {
  const __m128i mixed = ModeQuad<0>(d, s, c);
  const __m128i alpha = _mm_set_epi32(static_cast<int>(na[3] << 24), static_cast<int>(na[2] << 24),
                                      static_cast<int>(na[1] << 24), static_cast<int>(na[0] << 24));
  return _mm_or_si128(_mm_and_si128(mixed, _mm_set1_epi32(0x00FFFFFF)), alpha);
}

// --- sources and weights the rows recognise ------------------------------------------------
//
// The generic rows take any callables; these ones they also know how to evaluate four pixels at
// a time in registers (the results are the same as the callables').

// The source pixel itself (32-bit sources).
struct SourcePixels32 {
  uint32_t operator()(const uint8_t* p) const { return Load32(p); }
};
// One colour for every pixel (fills and masks).
struct ConstantColour {
  uint32_t colour;
  uint32_t operator()(const uint8_t*) const { return colour; }
};
// One weight for every pixel (the opacity, or the colour's A).
struct ConstantWeight {
  uint32_t weight;
  uint32_t operator()(const uint8_t*, uint32_t) const { return weight; }
};
// ProductTable[opacity][source A] (alpha blits).
struct AlphaTimesOpacity {
  uint32_t opacity;
  uint32_t operator()(const uint8_t*, uint32_t s) const {
    return g_dib_tables.ProductTable[opacity][s >> 24];
  }
};
// ProductTable[colour A][mask byte] (8-bit masks).
struct MaskTimesColourAlpha {
  uint32_t colour_a;
  uint32_t operator()(const uint8_t* p, uint32_t) const {
    return g_dib_tables.ProductTable[colour_a][*p];
  }
};

// (a * b + 127) / 255 on 16-bit lanes (a, b at most 255), exactly ProductTable[a][b].
inline __m128i Product16(__m128i a, __m128i b) {
  const __m128i x = _mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(127));
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_set1_epi16(1)), _mm_srli_epi16(x, 8)),
                        8);
}

// Weights in lanes 0-3 to the multiplier lanes of pixels 0, 1 (lo) and 2, 3 (hi): m = w + 1, 0
// for w = 0, in B, G, R; 0 in A.
inline void ExpandMultipliers(__m128i w, __m128i& lo, __m128i& hi) {
  const __m128i one_or_zero =
      _mm_add_epi16(_mm_set1_epi16(1), _mm_cmpeq_epi16(w, _mm_setzero_si128()));
  const __m128i m = _mm_add_epi16(w, one_or_zero);
  const __m128i mm = _mm_unpacklo_epi16(m, m);
  const __m128i colour_lanes = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
  lo = _mm_and_si128(_mm_unpacklo_epi32(mm, mm), colour_lanes);
  hi = _mm_and_si128(_mm_unpackhi_epi32(mm, mm), colour_lanes);
}

template <typename S>
constexpr bool kQuadSource = std::is_same_v<S, SourcePixels32> || std::is_same_v<S, ConstantColour>;

template <typename S>
inline __m128i SourceQuad(const S& source, const uint8_t* p) {
  if constexpr (std::is_same_v<S, SourcePixels32>) {
    return LoadQuad(p);
  } else {
    return _mm_set1_epi32(static_cast<int>(source.colour));
  }
}

template <typename W, typename S>
constexpr bool kQuadWeight = std::is_same_v<W, ConstantWeight> ||
                             std::is_same_v<W, MaskTimesColourAlpha> ||
                             (std::is_same_v<W, AlphaTimesOpacity> &&
                              std::is_same_v<S, SourcePixels32>);

// The four weights in 16-bit lanes 0-3 (lanes 4-7 hold 0 or copies).
template <typename W>
inline __m128i WeightQuad(const W& weight, const uint8_t* p, __m128i sv) {
  const __m128i z = _mm_setzero_si128();
  if constexpr (std::is_same_v<W, ConstantWeight>) {
    return _mm_set1_epi16(static_cast<short>(weight.weight));
  } else if constexpr (std::is_same_v<W, MaskTimesColourAlpha>) {
    const __m128i mask = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(Load32(p))), z);
    return Product16(mask, _mm_set1_epi16(static_cast<short>(weight.colour_a)));
  } else {
    const __m128i alpha = _mm_packs_epi32(_mm_srli_epi32(sv, 24), z);
    return Product16(alpha, _mm_set1_epi16(static_cast<short>(weight.opacity)));
  }
}

// --- generic blend rows ---------------------------------------------------------------------

// A blend row over 32-bit destinations. `Source` gives the source pixel and `Weight` the
// weight (0..255) for each pixel: Source(src, i) and Weight(src, i, source pixel). Used by the
// row tables of the moded operations.
template <int Mode, typename Source, typename Weight>
inline void BlendRowsPortable(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip,
                              ptrdiff_t src_skip, int width, int height, Source source,
                              Weight weight, int src_bytes) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t s = source(src);
      const uint32_t w = weight(src, s);
      if (w != 0) Store32(dst, ModePixel<Mode>(Load32(dst), s, w));
      dst += 4;
      src += src_bytes;
    }
    dst += dst_skip;
    src += src_skip;
  }
}

template <int Mode, typename Source, typename Weight>
inline void BlendRowsMmx(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip, ptrdiff_t src_skip,
                         int width, int height, Source source, Weight weight, int src_bytes) {
  for (int y = 0; y < height; ++y) {
    int x = 0;
    if constexpr (kQuadSource<Source> && kQuadWeight<Weight, Source>) {
      const __m128i z = _mm_setzero_si128();
      for (; x + 4 <= width; x += 4) {
        const __m128i sv = SourceQuad(source, src);
        const __m128i w = WeightQuad(weight, src, sv);
        if ((_mm_movemask_epi8(_mm_cmpeq_epi16(w, z)) & 0xFF) != 0xFF) {
          __m128i mlo, mhi;
          ExpandMultipliers(w, mlo, mhi);
          const __m128i d = LoadQuad(dst);
          const __m128i lo =
              ModeLanes<Mode>(_mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(sv, z), mlo);
          const __m128i hi =
              ModeLanes<Mode>(_mm_unpackhi_epi8(d, z), _mm_unpackhi_epi8(sv, z), mhi);
          StoreQuad(dst, _mm_packus_epi16(lo, hi));
        }
        dst += 16;
        src += 4 * src_bytes;
      }
    }
    for (; x + 4 <= width; x += 4) {
      const uint32_t s0 = source(src), s1 = source(src + src_bytes),
                     s2 = source(src + 2 * src_bytes), s3 = source(src + 3 * src_bytes);
      const uint32_t w[4] = {weight(src, s0), weight(src + src_bytes, s1),
                             weight(src + 2 * src_bytes, s2), weight(src + 3 * src_bytes, s3)};
      if ((w[0] | w[1] | w[2] | w[3]) != 0) {
        // Built in registers: a vector load of values just stored would stall.
        const __m128i sv = _mm_set_epi32(static_cast<int>(s3), static_cast<int>(s2),
                                         static_cast<int>(s1), static_cast<int>(s0));
        StoreQuad(dst, ModeQuad<Mode>(LoadQuad(dst), sv, w));
      }
      dst += 16;
      src += 4 * src_bytes;
    }
    for (; x < width; ++x) {
      const uint32_t s = source(src);
      const uint32_t w = weight(src, s);
      if (w != 0) Store32(dst, ModePixelMmx<Mode>(Load32(dst), s, w));
      dst += 4;
      src += src_bytes;
    }
    dst += dst_skip;
    src += src_skip;
  }
}

// Layer composite rows: Source(src) gives the colour, Alpha(src, colour) the effective alpha.
template <typename Source, typename Alpha>
inline void LayerRowsPortable(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip,
                              ptrdiff_t src_skip, int width, int height, Source source, Alpha alpha,
                              int src_bytes) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t s = source(src);
      Store32(dst, LayerPixel(Load32(dst), s, alpha(src, s)));
      dst += 4;
      src += src_bytes;
    }
    dst += dst_skip;
    src += src_skip;
  }
}

template <typename Source, typename Alpha>
inline void LayerRowsMmx(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip, ptrdiff_t src_skip,
                         int width, int height, Source source, Alpha alpha, int src_bytes) {
  const DibBlendTables& t = g_dib_tables;
  for (int y = 0; y < height; ++y) {
    int x = 0;
    if constexpr (kQuadSource<Source> && kQuadWeight<Alpha, Source>) {
      const __m128i z = _mm_setzero_si128();
      const uint8_t* source_weight = &t.SourceWeightTable[0][0];
      for (; x + 4 <= width; x += 4) {
        const __m128i sv = SourceQuad(source, src);
        const __m128i a = WeightQuad(alpha, src, sv);
        const __m128i dv = LoadQuad(dst);
        const __m128i da = _mm_packs_epi32(_mm_srli_epi32(dv, 24), z);
        // Nothing arrives and every destination pixel has some alpha: the pixels stay.
        const int none_arrive = _mm_movemask_epi8(_mm_cmpeq_epi16(a, z)) & 0xFF;
        const int some_clear = _mm_movemask_epi8(_mm_cmpeq_epi16(da, z)) & 0xFF;
        if (none_arrive == 0xFF && some_clear == 0) {
          dst += 16;
          src += 4 * src_bytes;
          continue;
        }
        if (some_clear == 0xFF) {
          // A fully transparent destination takes the source colour exactly, with its alpha.
          const __m128i new_alpha = _mm_slli_epi32(_mm_unpacklo_epi16(a, z), 24);
          StoreQuad(dst, _mm_or_si128(_mm_and_si128(sv, _mm_set1_epi32(0x00FFFFFF)), new_alpha));
          dst += 16;
          src += 4 * src_bytes;
          continue;
        }
        // Source weights from the table, indexed by dA * 256 + a.
        const __m128i index = _mm_or_si128(_mm_slli_epi16(da, 8), a);
        __m128i c = z;
        c = _mm_insert_epi16(c, source_weight[_mm_extract_epi16(index, 0)], 0);
        c = _mm_insert_epi16(c, source_weight[_mm_extract_epi16(index, 1)], 1);
        c = _mm_insert_epi16(c, source_weight[_mm_extract_epi16(index, 2)], 2);
        c = _mm_insert_epi16(c, source_weight[_mm_extract_epi16(index, 3)], 3);
        // New alpha dA + floor(a * (255 - dA) / 255), exactly CompositeAlphaTable[dA][a].
        const __m128i q = _mm_mullo_epi16(a, _mm_sub_epi16(_mm_set1_epi16(255), da));
        const __m128i na = _mm_add_epi16(
            da, _mm_srli_epi16(
                    _mm_add_epi16(_mm_add_epi16(q, _mm_set1_epi16(1)), _mm_srli_epi16(q, 8)), 8));
        __m128i mlo, mhi;
        ExpandMultipliers(c, mlo, mhi);
        const __m128i lo = Lerp16(_mm_unpacklo_epi8(dv, z), _mm_unpacklo_epi8(sv, z), mlo);
        const __m128i hi = Lerp16(_mm_unpackhi_epi8(dv, z), _mm_unpackhi_epi8(sv, z), mhi);
        const __m128i colour = _mm_and_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(0x00FFFFFF));
        const __m128i new_alpha = _mm_slli_epi32(_mm_unpacklo_epi16(na, z), 24);
        StoreQuad(dst, _mm_or_si128(colour, new_alpha));
        dst += 16;
        src += 4 * src_bytes;
      }
    }
    for (; x + 4 <= width; x += 4) {
      const __m128i dv = LoadQuad(dst);
      const __m128i dav = _mm_srli_epi32(dv, 24);
      const uint32_t da[4] = {static_cast<uint32_t>(_mm_cvtsi128_si32(dav)),
                              static_cast<uint32_t>(_mm_extract_epi16(dav, 2)),
                              static_cast<uint32_t>(_mm_extract_epi16(dav, 4)),
                              static_cast<uint32_t>(_mm_extract_epi16(dav, 6))};
      const uint32_t s0 = source(src), s1 = source(src + src_bytes),
                     s2 = source(src + 2 * src_bytes), s3 = source(src + 3 * src_bytes);
      const uint32_t a[4] = {alpha(src, s0), alpha(src + src_bytes, s1),
                             alpha(src + 2 * src_bytes, s2), alpha(src + 3 * src_bytes, s3)};
      // Nothing arrives and every destination pixel has some alpha: the pixels stay.
      if ((a[0] | a[1] | a[2] | a[3]) != 0 || da[0] == 0 || da[1] == 0 || da[2] == 0 ||
          da[3] == 0) {
        const __m128i sv = _mm_set_epi32(static_cast<int>(s3), static_cast<int>(s2),
                                         static_cast<int>(s1), static_cast<int>(s0));
        if ((da[0] | da[1] | da[2] | da[3]) == 0) {
          // Fully transparent destination: the source colour exactly, with its alpha.
          const __m128i alpha =
              _mm_set_epi32(static_cast<int>(a[3] << 24), static_cast<int>(a[2] << 24),
                            static_cast<int>(a[1] << 24), static_cast<int>(a[0] << 24));
          StoreQuad(dst, _mm_or_si128(_mm_and_si128(sv, _mm_set1_epi32(0x00FFFFFF)), alpha));
        } else if ((da[0] & da[1] & da[2] & da[3]) == 255) {
          // Opaque destination: A stays 255.
          const uint8_t* row = t.SourceWeightTable[255];
          const uint32_t c[4] = {row[a[0]], row[a[1]], row[a[2]], row[a[3]]};
          StoreQuad(dst, _mm_or_si128(ModeQuad<0>(dv, sv, c), _mm_set1_epi32(-16777216)));
        } else {
          uint32_t c[4], na[4];
          for (int i = 0; i < 4; ++i) {
            c[i] = t.SourceWeightTable[da[i]][a[i]];
            na[i] = t.CompositeAlphaTable[da[i]][a[i]];
          }
          StoreQuad(dst, LayerQuad(dv, sv, c, na));
        }
      }
      dst += 16;
      src += 4 * src_bytes;
    }
    for (; x < width; ++x) {
      const uint32_t s = source(src);
      Store32(dst, LayerPixel(Load32(dst), s, alpha(src, s)));
      dst += 4;
      src += src_bytes;
    }
    dst += dst_skip;
    src += src_skip;
  }
}

}  // namespace dibrow

// --- shared pieces of the operations --------------------------------------------------------

class DibImage;

// Prepares a scaled blit: decides whether bilinear sampling stays on and clips (see the copy
// operation). Returns the result of DibImage::ClipStretchBlit. On success the walk is also
// checked against the source bounds, so that no sample (nor its bilinear neighbours) lies
// outside the source.
int PrepareStretchClip(DibImage* dst, StretchSteps* steps, RECT* dst_rect, DibImage* src,
                       RECT* src_rect, int* bilinear);

// The 32-bit table entries of a palette of an 8-bit image (null without one).
const uint32_t* PaletteOf(const DibImage* image);

// Start pointer of (x, y) of an image.
uint8_t* PixelPointer(const DibImage* image, int x, int y);
