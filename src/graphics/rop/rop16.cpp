// The 14 raster operations of the 16-bit canvas in four transparency rules: the plain form
// (three byte lookups per pixel through the blend tables) and the MMX form (eight or four
// pixels per step in 16-bit words, the rest of a row by the plain arithmetic), which writes the
// same pixels.
#include <emmintrin.h>

#include <utility>

#include "graphics/rop/blend_tables.h"
#include "graphics/rop/pixel_access.h"
#include "graphics/rop/raster_op.h"

using rop::Load16;
using rop::Store16;

namespace {

// Each kernel turns the blit record once into clamped constants and table rows, then walks the
// rectangle row by row. A pixel passes through three stages picked at compile time by operation
// and rule: the skip test, the 15-bit colour and bit 15. OnePixel runs these stages on one pixel
// and Step runs them on eight lanes, so a change to a stage has to be made in both forms to keep
// their pixels equal. Copy, xor and the colour mask bypass the stages when no key is active and
// work on pixel pairs. Callers reach the kernels through the tables at the end.
constexpr int kBrighten = 14;  // the companion of the MMX brightness above level 32

// The level later serves as an array index with no further check, so it is bounded here. The floor
// of 32 for kBrighten belongs to its row number 64 - level: level 48 picks row 16, while level 20
// is raised to 32 and picks row 32 instead of 44.
int ClampLevel(int op, int level) {
  int high = (op == kRopBrightness || op == kRopSoftWipe || op == kBrighten) ? 64 : 32;
  int low = op == kBrighten ? 32 : 0;
  return level < low ? low : level > high ? high : level;
}

// Constants of one kernel call. The table pointers stay null for operations that choose a row per
// pixel (the wipes) or need none (copy, xor, and).
struct Ctx16 {
  uint32_t key_mode;
  uint16_t key;
  uint16_t dest_key;
  uint16_t colour_mask;
  uint16_t invert;
  int level;
  const uint8_t* table;  // the table row of the level
  const uint8_t* table2;
};

// Both keys lose bit 15 because the pixel tests compare them with a pixel masked by 0x7FFF; a key
// that kept the bit could not match.
Ctx16 MakeCtx(int op, const BlitParams* p) {
  Ctx16 c;
  c.key_mode = (p->flags >> rop_flags::kKeyModeShift) & 0xFF;
  c.key = static_cast<uint16_t>(p->colour_key & 0x7FFF);
  c.dest_key = static_cast<uint16_t>(p->dest_key & 0x7FFF);
  c.colour_mask = static_cast<uint16_t>(p->colour_mask);
  c.invert = static_cast<uint16_t>(p->mask_invert[0]);
  c.level = ClampLevel(op, p->level);
  c.table = nullptr;
  c.table2 = nullptr;
  switch (op) {
    case kRopBrightness:
    case kRopAdd:
      // Brightness shares the add table: Colour leaves the destination part of the index at zero,
      // so nothing is added to the scaled source.
      c.table = AddTable16[c.level];
      break;
    case kRopSubtract:
      c.table = SubtractTable16[c.level];
      break;
    case kRopAlpha:
    case kRopCopyAlpha:
    case kRopBlendOverwrite:
    case kRopBlendOnKey:
      c.table = BlendTable16[c.level];
      break;
    case kRopBrightAdd:
      c.table = AddTable16[c.level];
      break;
    case kRopBrightSub:
      c.table = SubtractTable16[c.level];
      // The second row serves the unflagged source pixels, which are brightened, while the flagged
      // ones are subtracted through the first.
      c.table2 = AddTable16[c.level];
      break;
    case kBrighten:
      c.table = BlendTable16[64 - c.level];
      break;
    default:
      break;
  }
  return c;
}

// Builds three table indices in one word. The source's spread bits go five places above the
// destination's, so each ten-bit group that Lookup cuts out pairs a source channel (high five
// bits) with a destination channel (low five).
inline uint32_t Index(uint16_t s, uint16_t d) {
  return (SpreadTable[s & 0x7FFF] << 5) | SpreadTable[d & 0x7FFF];
}

// Takes the ten-bit groups at bits 0, 10 and 20 and packs the results at bits 0, 5 and 10. The
// table entries must not exceed 31, or they would run into the next channel or bit 15.
inline uint16_t Lookup(const uint8_t* t, uint32_t idx) {
  return static_cast<uint16_t>(t[idx & 0x3FF] | (t[(idx >> 10) & 0x3FF] << 5) |
                               (t[(idx >> 20) & 0x3FF] << 10));
}

// The wipe mask counts by its low five bits alone; the inversion word turns 0 into 31 when those
// bits are set in it.
inline int MaskValue(uint16_t m, const Ctx16& c) {
  return (m ^ c.invert) & 31;
}

// Nonzero mask values move up by one so that 31 becomes the full weight 32. With mask 10 and
// progress 40 the weight is 11 + 40 - 32 = 19. Progress 0 gives weight 0 for every mask value, and
// progress 64 gives 32 for every one.
inline int SoftWeight(int m, int progress) {
  int w = (m > 0 ? m + 1 : 0) + progress - 32;
  return w < 0 ? 0 : w > 32 ? 32 : w;
}

// True means that the destination pixel stays as it is, bit 15 included. The key mode byte is
// compared whole, so values other than 1, 4 and 5 skip nothing.
template <int Op>
inline bool Skip(uint16_t s, const Ctx16& c) {
  bool flagged = (s & 0x8000) != 0;
  bool key = (s & 0x7FFF) == c.key;
  // This operation ignores the key mode: flagged pixels are blended even in the key colour, and
  // unflagged ones in that colour are dropped.
  if constexpr (Op == kRopCopyAlpha) return !flagged && key;
  // Here bit 15 of the source selects the formula in Colour, so it cannot also mean skip; mode 5
  // therefore has no effect on these two operations.
  if constexpr (Op == kRopBrightAdd || Op == kRopBrightSub) return c.key_mode == 4 && key;
  switch (c.key_mode) {
    case 5:
      return flagged || key;
    case 4:
      return key;
    case 1:
      return flagged;
    default:
      return false;
  }
}

// The op's 15-bit colour for one pixel (plain arithmetic through the tables).
template <int Op>
inline uint16_t Colour(uint16_t s, uint16_t d, uint16_t m, const Ctx16& c) {
  if constexpr (Op == kRopCopy) {
    return s & 0x7FFF;
  } else if constexpr (Op == kRopBrightness) {
    return Lookup(c.table, SpreadTable[s & 0x7FFF] << 5);
  } else if constexpr (Op == kRopAlpha || Op == kRopAdd || Op == kRopSubtract) {
    return Lookup(c.table, Index(s, d));
  } else if constexpr (Op == kRopSoftWipe) {
    return Lookup(BlendTable16[SoftWeight(MaskValue(m, c), c.level)], Index(s, d));
  } else if constexpr (Op == kRopHardWipe) {
    // The mask value is at most 31, so level 32 takes the source everywhere and level 0 nowhere. A
    // pixel with weight 0 is still stored, and its bit 15 still follows the rule.
    return Lookup(BlendTable16[MaskValue(m, c) < c.level ? 32 : 0], Index(s, d));
  } else if constexpr (Op == kRopBrightAdd) {
    return (s & 0x8000) ? Lookup(c.table, Index(s, d))
                        : Lookup(c.table, SpreadTable[s & 0x7FFF] << 5);
  } else if constexpr (Op == kRopBrightSub) {
    return (s & 0x8000) ? Lookup(c.table, Index(s, d))
                        : Lookup(c.table2, SpreadTable[s & 0x7FFF] << 5);
  } else if constexpr (Op == kRopCopyAlpha) {
    return (s & 0x8000) ? Lookup(c.table, Index(s, d)) : (s & 0x7FFF);
  } else if constexpr (Op == kRopXor) {
    return (s ^ d) & 0x7FFF;
  } else if constexpr (Op == kRopBlendOverwrite) {
    // A flagged destination pixel is replaced by the plain source colour; the blend applies to
    // unflagged ones.
    return (d & 0x8000) ? (s & 0x7FFF) : Lookup(c.table, Index(s, d));
  } else if constexpr (Op == kRopBlendOnKey) {
    // The reverse choice to a keyed copy: the source is blended where the destination has the key
    // colour and copied elsewhere.
    return (d & 0x7FFF) == c.dest_key ? Lookup(c.table, Index(s, d)) : (s & 0x7FFF);
  } else if constexpr (Op == kRopAnd) {
    return s & c.colour_mask & 0x7FFF;
  } else {  // kBrighten: toward white, BlendTable16[64 - L] over 0x7FFF
    // White stands in for the destination, whose own colour plays no part. Level 32 gives the
    // source full weight and level 64 gives white full weight.
    return Lookup(c.table, Index(s, 0x7FFF));
  }
}

// Returns bit 15 alone, to be combined with a colour whose bit 15 is clear. Rule 3 needs the
// destination as it was before the store.
template <int Rule>
inline uint16_t Bit15(uint16_t s, uint16_t d) {
  if constexpr (Rule == 0) return s & 0x8000;
  if constexpr (Rule == 1) return 0;
  if constexpr (Rule == 2) return 0x8000;
  return (~d) & 0x8000;
}

// The mask pointer is read for the wipes alone, so callers may pass null for the other operations.
template <int Op, int Rule>
inline void OnePixel(uint8_t* dp, const uint8_t* sp, const uint8_t* mp, const Ctx16& c) {
  uint16_t s = Load16(sp);
  if (Skip<Op>(s, c)) return;
  uint16_t d = Load16(dp);
  uint16_t m = (Op == kRopSoftWipe || Op == kRopHardWipe) ? Load16(mp) : 0;
  Store16(dp, static_cast<uint16_t>(Colour<Op>(s, d, m, c) | Bit15<Rule>(s, d)));
}

constexpr bool UsesMask(int op) {
  return op == kRopSoftWipe || op == kRopHardWipe;
}

// Ops 0, 10 and 13 without a key: two pixels per 32-bit access, an odd last pixel by itself.
template <int Op, int Rule>
void WholeWords16(uint8_t* dst, const uint8_t* src, int32_t width, const Ctx16& c,
                  ptrdiff_t dst_pitch, ptrdiff_t src_pitch, int32_t height) {
  // The colour mask is repeated in both halves so that each pixel of the pair is masked alike.
  const uint32_t mask2 = (c.colour_mask | (static_cast<uint32_t>(c.colour_mask) << 16));
  for (int32_t r = 0; r < height; ++r, dst += dst_pitch, src += src_pitch) {
    int32_t i = 0;
    for (; i + 2 <= width; i += 2) {
      const uint32_t s = rop::Load32(src + 2 * i), d = rop::Load32(dst + 2 * i);
      uint32_t colour;
      if constexpr (Op == kRopCopy) colour = s;
      if constexpr (Op == kRopXor) colour = s ^ d;
      if constexpr (Op == kRopAnd) colour = s & mask2;
      // The operations are bitwise, so no carry can pass from one pixel of the pair to the other;
      // bit 15 of both is cleared to make room for the rule's bits.
      colour &= 0x7FFF7FFFu;
      uint32_t bits;
      if constexpr (Rule == 0) bits = s & 0x80008000u;
      if constexpr (Rule == 1) bits = 0;
      if constexpr (Rule == 2) bits = 0x80008000u;
      if constexpr (Rule == 3) bits = ~d & 0x80008000u;
      rop::Store32(dst + 2 * i, colour | bits);
    }
    // With width 5 the pairs cover pixels 0 to 3 and this call draws pixel 4. It skips nothing,
    // because this routine is entered without an active key mode.
    if (i < width) OnePixel<Op, Rule>(dst + 2 * i, src + 2 * i, nullptr, c);
  }
}

template <int Op, int Rule>
void Plain16(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t width,
             const BlitParams* params, ptrdiff_t dst_pitch, ptrdiff_t src_pitch,
             ptrdiff_t mask_pitch, int32_t height) {
  Ctx16 c = MakeCtx(Op, params);
  if constexpr (Op == kRopCopy || Op == kRopXor || Op == kRopAnd) {
    // The pair routine has no skip test, so the three modes that can skip pixels must take the
    // loop below.
    if (c.key_mode != 1 && c.key_mode != 4 && c.key_mode != 5) {
      WholeWords16<Op, Rule>(dst, src, width, c, dst_pitch, src_pitch, height);
      return;
    }
  }
  for (int32_t r = 0; r < height; ++r) {
    for (int32_t i = 0; i < width; ++i)
      OnePixel<Op, Rule>(dst + 2 * i, src + 2 * i, UsesMask(Op) ? mask + 2 * i : nullptr, c);
    dst += dst_pitch;
    src += src_pitch;
    if (UsesMask(Op)) mask += mask_pitch;
  }
}

// ---- MMX form --------------------------------------------------------------------------------

struct Vec16 {
  // Each constant is repeated in all eight 16-bit lanes, built once per call outside the pixel
  // loops.
  __m128i key, dest_key, colour_mask, invert, level, c31, c32, c7fff, c8000, zero;
};

Vec16 MakeVec(const Ctx16& c) {
  Vec16 v;
  v.key = _mm_set1_epi16(static_cast<int16_t>(c.key));
  v.dest_key = _mm_set1_epi16(static_cast<int16_t>(c.dest_key));
  v.colour_mask = _mm_set1_epi16(static_cast<int16_t>(c.colour_mask));
  v.invert = _mm_set1_epi16(static_cast<int16_t>(c.invert));
  v.level = _mm_set1_epi16(static_cast<int16_t>(c.level));
  v.c31 = _mm_set1_epi16(31);
  v.c32 = _mm_set1_epi16(32);
  v.c7fff = _mm_set1_epi16(0x7FFF);
  v.c8000 = _mm_set1_epi16(static_cast<int16_t>(0x8000));
  v.zero = _mm_setzero_si128();
  return v;
}

// Moves one five-bit channel to the bottom of its lane. The mask also removes bit 15, which a
// shift by 10 leaves at bit 5.
inline __m128i Chan(__m128i x, int shift, const Vec16& v) {
  return _mm_and_si128(_mm_srli_epi16(x, shift), v.c31);
}

// Per channel: (s*ws + d*(32-ws)) >> 5.
inline __m128i BlendChan(__m128i s, __m128i d, __m128i ws, const Vec16& v) {
  // The weights add up to 32, so the result stays within 31 and the sum within 992. With s = 20, d
  // = 10 and ws = 8 it is (160 + 240) >> 5 = 12.
  __m128i wd = _mm_sub_epi16(v.c32, ws);
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(s, ws), _mm_mullo_epi16(d, wd)), 5);
}

// The arithmetic of one channel. kScale ignores the destination and needs a weight of at most 32
// to stay within five bits.
enum class ChanOp { kBlend, kAdd, kSub, kScale };

template <ChanOp K>
inline __m128i OneChan(__m128i s, __m128i d, __m128i w, const Vec16& v) {
  if constexpr (K == ChanOp::kBlend) return BlendChan(s, d, w, v);
  if constexpr (K == ChanOp::kScale) return _mm_srli_epi16(_mm_mullo_epi16(s, w), 5);
  if constexpr (K == ChanOp::kAdd)
    return _mm_min_epi16(v.c31, _mm_add_epi16(d, _mm_srli_epi16(_mm_mullo_epi16(s, w), 5)));
  // kSub: d - ceil(s*w/32), floored at 0
  __m128i sub = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(s, w), v.c31), 5);
  // The signed maximum matters because the difference can be negative. With s = 5 and w = 16 the
  // amount is (80 + 31) >> 5 = 3, so d = 10 becomes 7 and d = 2 becomes 0 rather than -1.
  return _mm_max_epi16(v.zero, _mm_sub_epi16(d, sub));
}

template <ChanOp K>
inline __m128i Channels(__m128i s, __m128i d, __m128i w, const Vec16& v) {
  __m128i b = OneChan<K>(Chan(s, 0, v), Chan(d, 0, v), w, v);
  __m128i g = OneChan<K>(Chan(s, 5, v), Chan(d, 5, v), w, v);
  __m128i r = OneChan<K>(Chan(s, 10, v), Chan(d, 10, v), w, v);
  // Each channel is at most 31 here, so the parts do not overlap and bit 15 stays clear for the
  // rule.
  return _mm_or_si128(b, _mm_or_si128(_mm_slli_epi16(g, 5), _mm_slli_epi16(r, 10)));
}

// Works bit by bit, so a mask lane must be all ones or all zeros, as the compares and the
// arithmetic shifts by 15 produce.
inline __m128i Select(__m128i mask, __m128i a, __m128i b) {  // mask ? a : b
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// Lane form of Skip with the same cases: all ones marks a pixel to leave alone.
template <int Op>
inline __m128i SkipMask(__m128i s, const Vec16& v, uint32_t key_mode) {
  // The arithmetic shift copies bit 15 over the whole lane, turning the flag into a selection
  // mask.
  __m128i flagged = _mm_srai_epi16(s, 15);
  __m128i key = _mm_cmpeq_epi16(_mm_and_si128(s, v.c7fff), v.key);
  if constexpr (Op == kRopCopyAlpha) return _mm_andnot_si128(flagged, key);
  if constexpr (Op == kRopBrightAdd || Op == kRopBrightSub) return key_mode == 4 ? key : v.zero;
  switch (key_mode) {
    case 5:
      return _mm_or_si128(flagged, key);
    case 4:
      return key;
    case 1:
      return flagged;
    default:
      return v.zero;
  }
}

template <int Op>
inline __m128i ColourVec(__m128i s, __m128i d, __m128i m, const Vec16& v) {
  if constexpr (Op == kRopCopy) {
    return _mm_and_si128(s, v.c7fff);
  } else if constexpr (Op == kRopBrightness) {
    return Channels<ChanOp::kScale>(s, d, v.level, v);
  } else if constexpr (Op == kRopAlpha) {
    return Channels<ChanOp::kBlend>(s, d, v.level, v);
  } else if constexpr (Op == kRopAdd) {
    return Channels<ChanOp::kAdd>(s, d, v.level, v);
  } else if constexpr (Op == kRopSubtract) {
    return Channels<ChanOp::kSub>(s, d, v.level, v);
  } else if constexpr (Op == kRopSoftWipe) {
    __m128i mv = _mm_and_si128(_mm_xor_si128(m, v.invert), v.c31);
    // The compare yields -1 where it holds, so subtracting it adds one, as SoftWeight does.
    mv = _mm_sub_epi16(mv, _mm_cmpgt_epi16(mv, v.zero));  // +1 where m > 0
    __m128i w = _mm_sub_epi16(_mm_add_epi16(mv, v.level), v.c32);
    w = _mm_min_epi16(v.c32, _mm_max_epi16(v.zero, w));
    return Channels<ChanOp::kBlend>(s, d, w, v);
  } else if constexpr (Op == kRopHardWipe) {
    __m128i mv = _mm_and_si128(_mm_xor_si128(m, v.invert), v.c31);
    // The compare mask reduced to 32 gives either full source weight or none.
    __m128i w = _mm_and_si128(_mm_cmpgt_epi16(v.level, mv), v.c32);
    return Channels<ChanOp::kBlend>(s, d, w, v);
  } else if constexpr (Op == kRopBrightAdd || Op == kRopBrightSub) {
    __m128i flagged = _mm_srai_epi16(s, 15);
    __m128i bright = Channels<ChanOp::kScale>(s, d, v.level, v);
    __m128i other = Op == kRopBrightAdd ? Channels<ChanOp::kAdd>(s, d, v.level, v)
                                        : Channels<ChanOp::kSub>(s, d, v.level, v);
    // Both formulas are computed for all lanes and the source flag picks one, since lanes cannot
    // branch separately.
    return Select(flagged, other, bright);
  } else if constexpr (Op == kRopCopyAlpha) {
    __m128i flagged = _mm_srai_epi16(s, 15);
    return Select(flagged, Channels<ChanOp::kBlend>(s, d, v.level, v), _mm_and_si128(s, v.c7fff));
  } else if constexpr (Op == kRopXor) {
    return _mm_and_si128(_mm_xor_si128(s, d), v.c7fff);
  } else if constexpr (Op == kRopBlendOverwrite) {
    __m128i dflag = _mm_srai_epi16(d, 15);
    // Weight 32 returns the source exactly, (s * 32) >> 5 = s, so the plain copy needs no separate
    // path.
    __m128i ws = Select(dflag, v.c32, v.level);
    return Channels<ChanOp::kBlend>(s, d, ws, v);
  } else if constexpr (Op == kRopBlendOnKey) {
    __m128i onkey = _mm_cmpeq_epi16(_mm_and_si128(d, v.c7fff), v.dest_key);
    // Away from the key colour the weight is 32, which amounts to a copy.
    __m128i ws = Select(onkey, v.level, v.c32);
    return Channels<ChanOp::kBlend>(s, d, ws, v);
  } else if constexpr (Op == kRopAnd) {
    return _mm_and_si128(_mm_and_si128(s, v.colour_mask), v.c7fff);
  } else {  // kBrighten: toward white with weights (64 - L, L - 32)
    // At level 48 both weights are 16, and a channel of 10 becomes (160 + 496) >> 5 = 20.
    __m128i ws = _mm_sub_epi16(_mm_set1_epi16(64), v.level);
    return Channels<ChanOp::kBlend>(s, _mm_set1_epi16(0x7FFF), ws, v);
  }
}

template <int Rule>
inline __m128i Bit15Vec(__m128i s, __m128i d, const Vec16& v) {
  if constexpr (Rule == 0) return _mm_and_si128(s, v.c8000);
  if constexpr (Rule == 1) return v.zero;
  if constexpr (Rule == 2) return v.c8000;
  return _mm_andnot_si128(d, v.c8000);
}

template <int Op, int Rule>
inline __m128i Step(__m128i s, __m128i d, __m128i m, const Vec16& v, uint32_t key_mode) {
  __m128i skip = SkipMask<Op>(s, v, key_mode);
  __m128i res = _mm_or_si128(ColourVec<Op>(s, d, m, v), Bit15Vec<Rule>(s, d, v));
  // The caller stores whole vectors, so a skipped lane has to carry its old destination value
  // back.
  return Select(skip, d, res);
}

// Declared ahead because Mmx16 and Brighten16Mmx call each other. The recursion ends after one
// turn, as the kBrighten instance has no brightness branch.
template <int Op, int Rule>
void Mmx16(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t width,
           const BlitParams* params, ptrdiff_t dst_pitch, ptrdiff_t src_pitch, ptrdiff_t mask_pitch,
           int32_t height);

// Also callable directly through BrightenRop16Mmx; a level below 32 is then raised to 32, which
// leaves the source colour unchanged.
template <int Rule>
void Brighten16Mmx(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t width,
                   const BlitParams* params, ptrdiff_t dst_pitch, ptrdiff_t src_pitch,
                   ptrdiff_t mask_pitch, int32_t height) {
  Mmx16<kBrighten, Rule>(dst, src, mask, width, params, dst_pitch, src_pitch, mask_pitch, height);
}

template <int Op, int Rule>
void Mmx16(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t width,
           const BlitParams* params, ptrdiff_t dst_pitch, ptrdiff_t src_pitch, ptrdiff_t mask_pitch,
           int32_t height) {
  if constexpr (Op == kRopBrightness) {
    // Scaling by more than 32 would overflow a channel: 31 * 48 >> 5 is 46. The test reads the
    // unclamped level, and the companion limits it to 64.
    if (params->level > 32) {
      Brighten16Mmx<Rule>(dst, src, mask, width, params, dst_pitch, src_pitch, mask_pitch, height);
      return;
    }
  }
  Ctx16 c = MakeCtx(Op, params);
  if constexpr (Op == kRopCopy || Op == kRopXor || Op == kRopAnd) {
    if (c.key_mode != 1 && c.key_mode != 4 && c.key_mode != 5) {
      // Nothing to select: whole words, as the plain form does them.
      WholeWords16<Op, Rule>(dst, src, width, c, dst_pitch, src_pitch, height);
      return;
    }
  }
  Vec16 v = MakeVec(c);
  constexpr bool kMask = UsesMask(Op);
  for (int32_t r = 0; r < height; ++r) {
    int32_t i = 0;
    for (; i + 8 <= width; i += 8) {
      __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i));
      __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 2 * i));
      __m128i m = kMask ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + 2 * i)) : v.zero;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i),
                       Step<Op, Rule>(s, d, m, v, c.key_mode));
    }
    // At most seven pixels remain, so one step of four is enough. The half-width loads and store
    // touch eight bytes and stay inside the row: width 15 is drawn as 8, 4 and 3 single pixels.
    if (i + 4 <= width) {
      __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + 2 * i));
      __m128i d = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst + 2 * i));
      __m128i m = kMask ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(mask + 2 * i)) : v.zero;
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 2 * i),
                       Step<Op, Rule>(s, d, m, v, c.key_mode));
      i += 4;
    }
    for (; i < width; ++i)
      OnePixel<Op, Rule>(dst + 2 * i, src + 2 * i, kMask ? mask + 2 * i : nullptr, c);
    dst += dst_pitch;
    src += src_pitch;
    if (kMask) mask += mask_pitch;
  }
}

// The low four bits are the operation and the bits above them the rule, so index 35 is kRopAdd
// under rule 2. Operation numbers 14 and 15 give empty entries; 14 is kBrighten, which is
// therefore not reachable by flags.
template <bool Mmx, size_t I>
constexpr RasterOp Entry16() {
  constexpr int op = I & 15, rule = static_cast<int>(I >> 4);
  if constexpr (op >= 14) {
    return nullptr;
  } else if constexpr (Mmx) {
    return &Mmx16<op, rule>;
  } else {
    return &Plain16<op, rule>;
  }
}

template <bool Mmx, size_t... I>
constexpr RasterOpTable MakeTable16(std::index_sequence<I...>) {
  return RasterOpTable{{Entry16<Mmx, I>()...}};
}

}  // namespace

const RasterOpTable RasterOps16 = MakeTable16<false>(std::make_index_sequence<64>{});
const RasterOpTable RasterOps16Mmx = MakeTable16<true>(std::make_index_sequence<64>{});
// Indexed by the rule alone.
const RasterOp BrightenRop16Mmx[4] = {&Brighten16Mmx<0>, &Brighten16Mmx<1>, &Brighten16Mmx<2>,
                                      &Brighten16Mmx<3>};
