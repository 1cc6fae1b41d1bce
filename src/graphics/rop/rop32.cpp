// The eight raster operations of the 32-bit canvas (ops 0-5, 10 and 11) in four transparency
// rules: the plain form (byte lookups in the scale tables, exact floors) and the MMX form (two
// pixels per step in 16-bit words with the weight tables; its rounding may differ from the
// plain form's by a little in a colour channel).
//
// Key mode byte (flag bits 16-23): bit 16 = source alpha, bit 18 = colour mask; no source pixel
// is ever skipped at this depth.
#include <emmintrin.h>

#include <utility>

#include "graphics/rop/blend_tables.h"
#include "graphics/rop/pixel_access.h"
#include "graphics/rop/raster_op.h"

using rop::Load32;
using rop::Store32;

namespace {

// Blends rows of B, G, R, A pixels whose A byte counts transparency. Each call reduces the blit
// record to a Ctx32 with a clamped level, which runs to 512 for brightness, alpha and the soft
// wipe and to 256 otherwise. The colour channels then follow the operation, while A is worked out
// separately by RuleAlpha or kept from the destination. PlainPixel handles one pixel with byte
// tables, and MmxPair handles two with word weights and leaves the A bytes to its caller. The
// tables at the end expose both forms by rule and operation.
int ClampLevel32(int op, int level) {
  int high = (op == kRopBrightness || op == kRopAlpha || op == kRopSoftWipe) ? 512 : 256;
  return level < 0 ? 0 : level > high ? high : level;
}

// The two switches come from separate flag bits and may be on together; the source is then masked
// first and blended afterwards.
struct Ctx32 {
  bool source_alpha;
  bool use_mask;
  uint32_t colour_mask;
  int level;
};

Ctx32 MakeCtx32(int op, const BlitParams* p) {
  Ctx32 c;
  c.source_alpha = (p->flags & rop_flags::kKeyFlagged) != 0;
  c.use_mask = (p->flags & rop_flags::kKeyColour) != 0;
  // The A bits are forced on so that masking the source colour cannot change its opacity.
  c.colour_mask = p->colour_mask | 0xFF000000u;
  c.level = ClampLevel32(op, p->level);
  return c;
}

// Both arguments are A bytes, 255 meaning fully transparent. The tables take the destination's A
// as the row and the source's as the column.
template <int Rule>
inline uint32_t RuleAlpha(uint32_t as, uint32_t ad) {
  if constexpr (Rule == 0) return as;
  if constexpr (Rule == 1) return AlphaUnionTable[ad][as];
  if constexpr (Rule == 2) return AlphaEraseTable[ad][as];
  return ad;
}

// Up to 256 the source is scaled; above that it moves toward white. Level 384 gives k = 128, so
// the result is the source at weight 128 plus 255 at weight 128, and level 512 leaves white alone.
inline uint32_t Bright(uint32_t s, int level) {
  if (level <= 256) return Scale256Table[level][s];
  int k = level - 256;
  return Scale256Table[256 - k][s] + Scale256Table[k][255];
}

template <int Op, int Rule>
inline uint32_t PlainPixel(uint32_t sp, uint32_t dp, uint32_t mp, const Ctx32& c) {
  if (c.use_mask) sp &= c.colour_mask;
  uint32_t as = sp >> 24, ad = dp >> 24;
  uint32_t o = 255 - as;
  uint32_t a = Op == kRopDestWeightedBlend ? ad : RuleAlpha<Rule>(as, ad);
  if constexpr (Op == kRopCopy) {
    // Without source alpha a copy needs no channel arithmetic, just the new A byte.
    if (!c.source_alpha) return (sp & 0x00FFFFFFu) | (a << 24);
  }
  const int L = c.level;
  uint32_t out = a << 24;
  // Weights shared by all three channels.
  uint32_t e = 0;
  if constexpr (Op == kRopAlpha) {
    // Above level 256 the channel loop brightens instead and does not use this weight.
    if (L <= 256 && c.source_alpha) e = Scale256Table[L][255 - as];
  } else if constexpr (Op == kRopSoftWipe) {
    // Mask 100 at level 300 gives weight 100 + 300 - 256 = 144. At level 0 the sum is below zero
    // for any mask byte, and at level 512 it is at least 256, so the clamp makes the ends of the
    // wipe uniform.
    uint32_t w = ByteClamp(static_cast<int>(mp & 0xFF) + L - 256);
    e = c.source_alpha ? Scale255Table[w][255 - as] : w;
  } else if constexpr (Op == kRopDestWeightedBlend) {
    // The weight follows the destination's opacity 255 - ad, so the source shows less where the
    // destination is more transparent.
    e = c.source_alpha ? Scale256Table[L][Scale255Table[255 - ad][255 - as]]
                       : Scale256Table[L][255 - ad];
  }
  // Visits B, G and R; A is already in out. A channel above 255 would spill into its neighbour
  // when it is merged.
  for (int sh = 0; sh < 24; sh += 8) {
    uint32_t s = (sp >> sh) & 0xFF, d = (dp >> sh) & 0xFF, ch;
    if constexpr (Op == kRopCopy || Op == kRopBrightness) {
      uint32_t x = Op == kRopCopy ? s : Bright(s, L);
      ch = c.source_alpha ? Scale255Table[o][x] + Scale255Table[as][d] : x;
    } else if constexpr (Op == kRopAlpha) {
      if (L > 256) {
        uint32_t x = Bright(s, L);
        ch = c.source_alpha ? Scale255Table[o][x] + Scale255Table[as][d] : x;
      } else if (c.source_alpha) {
        ch = Scale255Table[e][s] + Scale255Table[255 - e][d];
      } else {
        ch = Scale256Table[L][s] + Scale256Table[256 - L][d];
      }
    } else if constexpr (Op == kRopAdd || Op == kRopSubtract || Op == kRopXor) {
      uint32_t y = Scale256Table[L][s];
      // Source opacity reduces the amount applied, not the destination, so a fully transparent
      // source pixel contributes nothing.
      if (c.source_alpha) y = Scale255Table[o][y];
      if constexpr (Op == kRopAdd) ch = d + y > 255 ? 255 : d + y;
      if constexpr (Op == kRopSubtract) ch = d > y ? d - y : 0;
      if constexpr (Op == kRopXor) ch = d ^ y;
    } else {  // SoftWipe, DestWeightedBlend
      ch = Scale255Table[e][s] + Scale255Table[255 - e][d];
    }
    out |= ch << sh;
  }
  return out;
}

// Division truncates toward zero, so pitches of 10 and -10 become 8 and -8.
inline ptrdiff_t Pitch4(ptrdiff_t p) {
  return p / 4 * 4;
}

template <int Op, int Rule>
void Plain32(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t width,
             const BlitParams* params, ptrdiff_t dst_pitch, ptrdiff_t src_pitch,
             ptrdiff_t mask_pitch, int32_t height) {
  if (width <= 0 || height <= 0) return;
  Ctx32 c = MakeCtx32(Op, params);
  dst_pitch = Pitch4(dst_pitch);
  src_pitch = Pitch4(src_pitch);
  for (int32_t r = 0; r < height; ++r) {
    for (int32_t i = 0; i < width; ++i) {
      // The mask is read for the soft wipe alone and may be null otherwise. Its pixels are four
      // bytes wide, and PlainPixel uses the lowest byte.
      uint32_t mp = Op == kRopSoftWipe ? Load32(mask + 4 * i) : 0;
      Store32(dst + 4 * i, PlainPixel<Op, Rule>(Load32(src + 4 * i), Load32(dst + 4 * i), mp, c));
    }
    dst += dst_pitch;
    src += src_pitch;
    if (Op == kRopSoftWipe) mask += mask_pitch;
  }
}

// ---- MMX form --------------------------------------------------------------------------------

inline __m128i Words(const uint16_t (*table)[4], uint32_t i0, uint32_t i1) {
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(table[i0])),
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(table[i1])));
}

// Keeps the low 16 bits of the product, which is enough for a byte times a weight up to 256: 255 *
// 256 = 65280.
inline __m128i Mul(__m128i a, __m128i b) {
  return _mm_mullo_epi16(a, b);
}

// (x * wx + y * wy) >> 8
inline __m128i Mix(__m128i x, __m128i wx, __m128i y, __m128i wy) {
  // The sum has to fit 16 unsigned bits, so the two weights of a channel may total at most 257.
  // The logical shift treats large sums as unsigned.
  return _mm_srli_epi16(_mm_add_epi16(Mul(x, wx), Mul(y, wy)), 8);
}

template <int Op>
inline __m128i MmxPair(__m128i s, __m128i d, const uint32_t as[2], const uint32_t ad[2],
                       const uint32_t mb[2], const Ctx32& c) {
  const int L = c.level;
  // The A lanes are zero; whatever the arithmetic leaves there is overwritten by the caller.
  const __m128i white = _mm_set_epi16(0, 255, 255, 255, 0, 255, 255, 255);
  auto bright = [&]() {
    if (L <= 256) return _mm_srli_epi16(Mul(s, Words(LevelWords, L, L)), 8);
    int k = L - 256;
    return Mix(s, Words(LevelWords, 256 - k, 256 - k), white, Words(LevelWords, k, k));
  };
  auto over = [&](__m128i x) {  // x blended over d by the source's opacity
    return Mix(x, Words(AlphaRestWords, as[0], as[1]), d, Words(AlphaWeightWords, as[0], as[1]));
  };
  // Folds level and source opacity into one weight index. It is used where the level is at most
  // 256.
  auto scaled_e = [&](uint32_t i) { return static_cast<uint32_t>(Scale256Table[L][255 - as[i]]); };
  if constexpr (Op == kRopCopy) {
    return c.source_alpha ? over(s) : s;
  } else if constexpr (Op == kRopBrightness) {
    __m128i x = bright();
    return c.source_alpha ? over(x) : x;
  } else if constexpr (Op == kRopAlpha) {
    if (L > 256) {
      __m128i x = bright();
      return c.source_alpha ? over(x) : x;
    }
    if (!c.source_alpha) return Mix(s, Words(LevelWords, L, L), d, Words(LevelRestWords, L, L));
    uint32_t e0 = scaled_e(0), e1 = scaled_e(1);
    return Mix(s, Words(AlphaWeightWords, e0, e1), d, Words(AlphaRestWords, e0, e1));
  } else if constexpr (Op == kRopAdd || Op == kRopSubtract || Op == kRopXor) {
    __m128i w = c.source_alpha ? Words(AlphaWeightWords, scaled_e(0), scaled_e(1))
                               : Words(LevelWords, L, L);
    // The product keeps its eight fraction bits, so add and subtract round after combining with d
    // rather than before, unlike the plain form.
    __m128i sl = Mul(s, w);
    // Saturation does the clamping: 200 * 256 + 100 * 256 exceeds 65535, sticks there and shifts
    // down to 255.
    if constexpr (Op == kRopAdd) return _mm_srli_epi16(_mm_adds_epu16(sl, _mm_slli_epi16(d, 8)), 8);
    if constexpr (Op == kRopSubtract)
      return _mm_srli_epi16(_mm_subs_epu16(_mm_slli_epi16(d, 8), sl), 8);
    // Xor has no carries to clamp, but the product must be brought back to a byte first so that
    // its bits line up with d.
    return _mm_xor_si128(d, _mm_srli_epi16(sl, 8));
  } else if constexpr (Op == kRopSoftWipe) {
    uint32_t e[2];
    for (int i = 0; i < 2; ++i) {
      uint32_t w = ByteClamp(static_cast<int>(mb[i]) + L - 256);
      e[i] = c.source_alpha ? (w * AlphaWeightWords[255 - as[i]][0]) >> 8 : w;
    }
    return Mix(s, Words(AlphaWeightWords, e[0], e[1]), d, Words(AlphaRestWords, e[0], e[1]));
  } else {  // DestWeightedBlend
    uint32_t e[2];
    for (int i = 0; i < 2; ++i) {
      if (!c.source_alpha) {
        e[i] = Scale256Table[L][255 - ad[i]];
      } else {
        // An opaque destination counts as 256 so that the shift by 8 loses nothing: 255 * 256 >> 8
        // is 255, whereas 255 * 255 >> 8 would be 254.
        uint32_t v = ad[i] == 0 ? 256 : 255 - ad[i];
        e[i] = (Scale256Table[L][255 - as[i]] * v) >> 8;
      }
    }
    return Mix(s, Words(AlphaWeightWords, e[0], e[1]), d, Words(AlphaRestWords, e[0], e[1]));
  }
}

template <int Op, int Rule>
void Mmx32(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t width,
           const BlitParams* params, ptrdiff_t dst_pitch, ptrdiff_t src_pitch, ptrdiff_t mask_pitch,
           int32_t height) {
  Ctx32 c = MakeCtx32(Op, params);
  // All ones when no mask is wanted, so the loops can apply it without a test.
  const __m128i cmask = _mm_set1_epi32(static_cast<int32_t>(c.use_mask ? c.colour_mask : ~0u));
  const __m128i zero = _mm_setzero_si128();
  // Copy without source alpha under rules 0 and 3: the masked source, A from the source or
  // kept; no arithmetic.
  constexpr bool kWholeCopy = Op == kRopCopy && (Rule == 0 || Rule == 3);
  // Selects the bytes taken from the destination: the A bytes under rule 3, none under rule 0.
  const __m128i keep_a = _mm_set1_epi32(static_cast<int32_t>(Rule == 3 ? 0xFF000000u : 0u));
  for (int32_t r = 0; r < height; ++r) {
    int32_t i = 0;
    if (kWholeCopy && !c.source_alpha) {
      for (; i + 2 <= width; i += 2) {
        __m128i s8 =
            _mm_and_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + 4 * i)), cmask);
        __m128i d8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst + 4 * i));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 4 * i),
                         _mm_or_si128(_mm_andnot_si128(keep_a, s8), _mm_and_si128(keep_a, d8)));
      }
    }
    // After the whole copy i has already passed the last pair, so this loop does nothing then.
    // Pixels go in pairs, which is why the width must be even.
    for (; i + 2 <= width; i += 2) {
      uint8_t* dp = dst + 4 * i;
      const uint8_t* sp = src + 4 * i;
      __m128i s8 = _mm_and_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(sp)), cmask);
      __m128i d8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dp));
      // The A bytes are saved before the store below overwrites them; RuleAlpha needs the old
      // destination values.
      uint32_t as[2] = {sp[3], sp[7]}, ad[2] = {dp[3], dp[7]};
      uint32_t mb[2] = {0, 0};
      if (Op == kRopSoftWipe) {
        mb[0] = mask[4 * i];
        mb[1] = mask[4 * i + 4];
      }
      __m128i res =
          MmxPair<Op>(_mm_unpacklo_epi8(s8, zero), _mm_unpacklo_epi8(d8, zero), as, ad, mb, c);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dp), _mm_packus_epi16(res, res));
      // The packed result also wrote the A bytes, so they are set afterwards from the saved
      // values.
      for (int k = 0; k < 2; ++k)
        dp[4 * k + 3] = static_cast<uint8_t>(
            Op == kRopDestWeightedBlend ? ad[k] : RuleAlpha<Rule>(as[k], ad[k]));
    }
    dst += dst_pitch;
    src += src_pitch;
    if (Op == kRopSoftWipe) mask += mask_pitch;
  }
}

constexpr bool Exists32(int op) {
  return op <= kRopSoftWipe || op == kRopXor || op == kRopDestWeightedBlend;
}

// Indices 11, 27, 43 and 59 yield the same kernel. An operation missing at this depth gives an
// empty entry and its kernel is not instantiated.
template <bool Mmx, size_t I>
constexpr RasterOp Entry32() {
  constexpr int op = I & 15;
  // Op 11 keeps the destination's A: one kernel (rule 0's) stands in all four rows.
  constexpr int rule = op == kRopDestWeightedBlend ? 0 : static_cast<int>(I >> 4);
  if constexpr (!Exists32(op)) {
    return nullptr;
  } else if constexpr (Mmx) {
    return &Mmx32<op, rule>;
  } else {
    return &Plain32<op, rule>;
  }
}

template <bool Mmx, size_t... I>
constexpr RasterOpTable MakeTable32(std::index_sequence<I...>) {
  return RasterOpTable{{Entry32<Mmx, I>()...}};
}

}  // namespace

const RasterOpTable RasterOps32 = MakeTable32<false>(std::make_index_sequence<64>{});
const RasterOpTable RasterOps32Mmx = MakeTable32<true>(std::make_index_sequence<64>{});
