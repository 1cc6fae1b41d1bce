// The opacity and alpha blits of the 32-bit table (slots 4 to 7): a source drawn over the
// destination weighted by the opacity (OpacityBlit) or by its own alpha times the opacity
// (AlphaBlit), in the seven blend modes at the same size and in normal mode when scaled, and
// the two composites onto destinations that carry their own alpha.
//
// Every row exists in a portable and an MMX form (written with SSE2, four pixels a step); the
// operation picks one per call from the MMX flag. On processors with AVX2 the MMX forms of the
// normal-mode same-size rows and of the layer composites run eight pixels a step instead
// (dib_rows_avx2.h), with the same pixels. The two forms give the same pixels except
// where the blend modes say otherwise (multiply and screen) and in the scaled bilinear rows of
// OpacityBlit, whose MMX sample does not keep colours.
#include "graphics/dib/dib_image.h"
#include "graphics/dib/dib_ops.h"
#include "graphics/dib/dib_rows.h"
#include "graphics/dib/dib_rows_avx2.h"

using dibrow::Load32;
using dibrow::RowArgs;
using dibrow::RowFn;
using dibrow::Store32;

namespace {

// --- same-size rows ---------------------------------------------------------------------------

inline uint32_t Pixel32(const uint8_t* p) {
  return Load32(p);
}

// The blend rows in the form the operation picked.
template <int Mode, bool Mmx, class Source, class Weight>
inline void BlendRows(uint8_t* d, const uint8_t* s, ptrdiff_t ds, ptrdiff_t ss, int w, int h,
                      Source source, Weight weight, int source_bytes) {
  // The form is settled at compile time, so the rows carry no test for it per pixel.
  if constexpr (Mmx) {
    dibrow::BlendRowsMmx<Mode>(d, s, ds, ss, w, h, source, weight, source_bytes);
  } else {
    dibrow::BlendRowsPortable<Mode>(d, s, ds, ss, w, h, source, weight, source_bytes);
  }
}

// Every pixel gets the same weight, so the callback ignores both the source pointer and the pixel.
// The wide rows stand in only for mode 0 of the MMX form; the other modes and the portable form go
// through BlendRows.
template <int Mode, bool Mmx>
void OpacityRow32(uint8_t* d, const uint8_t* s, ptrdiff_t ds, ptrdiff_t ss, int w, int h,
                  const RowArgs& a) {
  const uint32_t op = a.weight;
  auto weight = [op](const uint8_t*, uint32_t) { return op; };
  if constexpr (Mmx && Mode == 0) {
    // Asked once per run of the row, so a change through SetAllowed takes effect at the next blit.
    if (dibwide::Available()) return dibwide::OpacityRows(d, s, ds, ss, w, h, op);
  }
  BlendRows<Mode, Mmx>(d, s, ds, ss, w, h, Pixel32, weight, 4);
}

// The source callback turns each index byte into a palette colour before blending, so the row
// steps one source byte per pixel. It exists for mode 0 alone, which is why OpacityBlit refuses
// the other modes for 8-bit sources.
template <bool Mmx>
void OpacityRow8(uint8_t* d, const uint8_t* s, ptrdiff_t ds, ptrdiff_t ss, int w, int h,
                 const RowArgs& a) {
  const uint32_t op = a.weight;
  const uint32_t* pal = a.palette;
  auto source = [pal](const uint8_t* p) { return pal[*p]; };
  auto weight = [op](const uint8_t*, uint32_t) { return op; };
  BlendRows<0, Mmx>(d, s, ds, ss, w, h, source, weight, 1);
}

template <int Mode, bool Mmx>
void AlphaRow32(uint8_t* d, const uint8_t* s, ptrdiff_t ds, ptrdiff_t ss, int w, int h,
                const RowArgs& a) {
  const uint8_t* product = a.product_row;
  // The pixel's own alpha picks from the table row of the opacity: opacity 128 and A = 128 give a
  // weight of 64.
  auto weight = [product](const uint8_t*, uint32_t px) { return uint32_t{product[px >> 24]}; };
  if constexpr (Mmx && Mode == 0) {
    // The wide row takes the opacity, not the table row, so weight and product_row in the
    // arguments must come from the same opacity for both paths to agree.
    if (dibwide::Available()) return dibwide::AlphaRows(d, s, ds, ss, w, h, a.weight);
  }
  BlendRows<Mode, Mmx>(d, s, ds, ss, w, h, Pixel32, weight, 4);
}

// Treats the opacity as the alpha of every source pixel and ignores the A stored there. There is
// no mode parameter because LayerBlit turns away everything but mode 0.
template <bool Mmx>
void LayerOpacityRow(uint8_t* d, const uint8_t* s, ptrdiff_t ds, ptrdiff_t ss, int w, int h,
                     const RowArgs& a) {
  const uint32_t op = a.weight;
  auto alpha = [op](const uint8_t*, uint32_t) { return op; };
  if constexpr (Mmx) {
    if (dibwide::Available()) return dibwide::LayerRows(d, s, ds, ss, w, h, op, false);
    dibrow::LayerRowsMmx(d, s, ds, ss, w, h, Pixel32, alpha, 4);
  } else {
    dibrow::LayerRowsPortable(d, s, ds, ss, w, h, Pixel32, alpha, 4);
  }
}

template <bool Mmx>
void LayerAlphaRow(uint8_t* d, const uint8_t* s, ptrdiff_t ds, ptrdiff_t ss, int w, int h,
                   const RowArgs& a) {
  const uint8_t* product = a.product_row;
  auto alpha = [product](const uint8_t*, uint32_t px) { return uint32_t{product[px >> 24]}; };
  if constexpr (Mmx) {
    // The final true makes the wide row derive alpha from the source pixels, matching the callback
    // above.
    if (dibwide::Available()) return dibwide::LayerRows(d, s, ds, ss, w, h, a.weight, true);
    dibrow::LayerRowsMmx(d, s, ds, ss, w, h, Pixel32, alpha, 4);
  } else {
    dibrow::LayerRowsPortable(d, s, ds, ss, w, h, Pixel32, alpha, 4);
  }
}

// --- scaled rows ------------------------------------------------------------------------------

// The scaled walk: source row and column as integer plus 32-bit fraction, advanced by the
// steps after each pixel and each row. Sample(row, column, fx, fy) gives the source pixel and
// Multiplier(pixel) the weight-table entry (four 16-bit words, alpha word 0) it is blended by.
// The MMX form gathers four samples and blends them in one step.
template <bool Mmx, typename Sample, typename Multiplier>
inline void ScaledRows(uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip, int width, int height,
                       const RowArgs& args, Sample sample, Multiplier multiplier) {
  const StretchSteps& st = *args.steps;
  // Positions are 32.32 numbers: the high half counts whole source rows or columns from src, the
  // low half is the fraction. With a step of 0x80000000 and no start fraction, the positions 0,
  // 0.5, 1 and 1.5 read columns 0, 0, 1 and 1.
  uint64_t ypos = st.y_fraction;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = src + static_cast<ptrdiff_t>(ypos >> 32) * args.src_stride;
    const auto fy = static_cast<uint32_t>(ypos);
    // Starts again on every row, so each row samples the same columns.
    uint64_t xpos = st.x_fraction;
    int x = 0;
    if constexpr (Mmx) {
      const __m128i z = _mm_setzero_si128();
      // Takes whole groups of four. The loop below finishes the rest from the same x, xpos and
      // dst: a width of 10 makes two groups and two single pixels.
      for (; x + 4 <= width; x += 4) {
        uint32_t s[4];
        // Points at table entries instead of copying them; each must be four readable words, since
        // all eight bytes are loaded below.
        const uint16_t* m[4];
        for (int i = 0; i < 4; ++i) {
          s[i] = sample(row, static_cast<size_t>(xpos >> 32), static_cast<uint32_t>(xpos), fy);
          m[i] = multiplier(s[i]);
          xpos += st.x_step;
        }
        // When all four weights are 0 the destination is neither read nor written. Testing the
        // first word is enough, as B, G and R share one multiplier. In a mixed group the pixels
        // with weight 0 are blended by 0.
        if ((m[0][0] | m[1][0] | m[2][0] | m[3][0]) != 0) {
          const __m128i dv = dibrow::LoadQuad(dst);
          const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
          // Puts the entry of pixel 0 in the low half and that of pixel 1 in the high half, the
          // order in which unpacklo_epi8 widens those two pixels to 16-bit channels.
          const __m128i m01 =
              _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m[0])),
                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(m[1])));
          const __m128i m23 =
              _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m[2])),
                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(m[3])));
          const __m128i lo =
              dibrow::Lerp16(_mm_unpacklo_epi8(dv, z), _mm_unpacklo_epi8(sv, z), m01);
          // The high halves hold pixels 2 and 3, so they must be paired with m23.
          const __m128i hi =
              dibrow::Lerp16(_mm_unpackhi_epi8(dv, z), _mm_unpackhi_epi8(sv, z), m23);
          dibrow::StoreQuad(dst, _mm_packus_epi16(lo, hi));
        }
        // Advances for skipped groups too, or the following pixels would land in the wrong place.
        dst += 16;
      }
    }
    for (; x < width; ++x) {
      const uint32_t s =
          sample(row, static_cast<size_t>(xpos >> 32), static_cast<uint32_t>(xpos), fy);
      const uint16_t m = multiplier(s)[0];
      if (m != 0) Store32(dst, dibrow::LerpPixel(Load32(dst), s, m));
      dst += 4;
      xpos += st.x_step;
    }
    // The loops have already moved dst by width * 4 bytes, so the skip is only what remains of the
    // stride.
    dst += dst_skip;
    ypos += st.y_step;
  }
}

// Drops the fractions, so the position is cut down, not rounded: 2.9 reads column 2.
struct NearestSample32 {
  uint32_t operator()(const uint8_t* row, size_t col, uint32_t, uint32_t) const {
    return Load32(row + col * 4);
  }
};

struct NearestSample8 {
  const uint32_t* palette;
  uint32_t operator()(const uint8_t* row, size_t col, uint32_t, uint32_t) const {
    return palette[row[col]];
  }
};

// Reads the next column and the next row as well, so both must exist in the source for every
// position the walk reaches. The stride is held here because the walk passes only the current row.
struct KeepColourSample {
  ptrdiff_t stride;
  uint32_t operator()(const uint8_t* row, size_t col, uint32_t fx, uint32_t fy) const {
    return BilinearKeepColour(fx, fy, row + col * 4, stride);
  }
};

struct PlainBilinearSample {
  ptrdiff_t stride;
  uint32_t operator()(const uint8_t* row, size_t col, uint32_t fx, uint32_t fy) const {
    const uint8_t* p = row + col * 4;
    // Uses the four pixels as stored, so the colour of a fully transparent neighbour does enter
    // the mix. It has the same need for a next column and row as the sampler above.
    return Bilinear4(fx, fy, Load32(p), Load32(p + 4), Load32(p + stride), Load32(p + stride + 4));
  }
};

// The opacity weight, the same for every pixel.
struct ConstantWeight {
  const uint16_t* entry;
  const uint16_t* operator()(uint32_t) const { return entry; }
};

// The weight ProductTable[opacity][sample A] through a weight table.
struct AlphaWeight {
  const uint8_t* product;
  const uint16_t (*table)[4];
  // Two lookups give the multiplier: with opacity 128, A = 255 gives weight 128 and multiplier
  // 129. A = 2 gives weight 1, which is multiplier 2 in WeightTable but 0 in CutWeightTable.
  const uint16_t* operator()(uint32_t px) const { return table[product[px >> 24]]; }
};

// Turns the run-time flag into the template argument once per blit, outside the pixel loops.
template <typename Sample, typename Multiplier>
void Scaled(bool mmx, uint8_t* dst, const uint8_t* src, ptrdiff_t dst_skip, int width, int height,
            const RowArgs& args, Sample sample, Multiplier multiplier) {
  if (mmx) {
    ScaledRows<true>(dst, src, dst_skip, width, height, args, sample, multiplier);
  } else {
    ScaledRows<false>(dst, src, dst_skip, width, height, args, sample, multiplier);
  }
}

// --- row tables -------------------------------------------------------------------------------

#define VELORA_MODE_ROWS(fn)                                                                       \
  {                                                                                                \
    fn<0, false>, fn<0, true>, fn<1, false>, fn<1, true>, fn<2, false>, fn<2, true>, fn<3, false>, \
        fn<3, true>, fn<4, false>, fn<4, true>, fn<5, false>, fn<5, true>, fn<6, false>,           \
        fn<6, true>                                                                                \
  }

// Indexed by mode * 2 + Form(), so mode 3 in the MMX form is entry 7. Only modes 0 to 6 have
// entries; callers must refuse mode 7 before indexing.
constexpr RowFn kOpacityRows[14] = VELORA_MODE_ROWS(OpacityRow32);
constexpr RowFn kAlphaRows[14] = VELORA_MODE_ROWS(AlphaRow32);
constexpr RowFn kOpacityRows8[2] = {OpacityRow8<false>, OpacityRow8<true>};
#undef VELORA_MODE_ROWS

// Reads the environment's flag afresh, so ScopedGraphicsFlags changes the row picked by the next
// blit.
int Form() {
  return UseMmx() ? 1 : 0;
}

// Pointers and skips of a clipped same-size area, then one run of the row.
int RunSameSize(RowFn row, DibImage* dst, const RECT& d, DibImage* src, const RECT& s,
                const RowArgs& args) {
  // The size comes from the destination rectangle alone, and the source rectangle gives only its
  // corner. The clip before this call must therefore leave both the same size.
  const int width = d.right - d.left;
  const int height = d.bottom - d.top;
  const int bpp = src->BytesPerPixel();
  uint8_t* dp = dst->PixelAt(d.left, d.top);
  const uint8_t* sp = src->PixelAt(s.left, s.top);
  // A skip is the bytes from the end of one row's area to the start of the next: a stride of 400
  // and a width of 50 leave 200. The destination is taken as 32-bit, while the source uses its own
  // pixel size.
  const ptrdiff_t dst_skip = dst->Stride() - static_cast<ptrdiff_t>(width) * 4;
  const ptrdiff_t src_skip = src->Stride() - static_cast<ptrdiff_t>(width) * bpp;
  row(dp, sp, dst_skip, src_skip, width, height, args);
  return 1;
}

bool SourceUsable(const DibImage* src) {
  // An 8-bit source needs a colour table, because its bytes are only indices.
  return src->HasPixels() && (src->Depth() == 32 || (src->Depth() == 8 && src->ColourTable()));
}

}  // namespace

namespace dib32 {

// Returns 0 when the request is refused and 1 when it is done or there is nothing to draw. Null
// params mean mode 0 with no flags.
int OpacityBlit(DibImage* dst, const RECT* dst_rect, DibImage* src, const RECT* src_rect,
                const DibBlendParams* params) {
  uint32_t opacity = 0;
  if (!OpacityOf(params, &opacity)) return 0;
  // Comes before the checks on mode and images, so a fully transparent blit succeeds even where a
  // visible one would be refused.
  if (opacity == 0) return 1;
  const uint32_t flags = params ? params->flags : 0;
  const int mode = static_cast<int>(flags & dib_flags::kModeMask);
  // Opacity 255 gives a multiplier of 256, which is the source colour itself, so a copy can do the
  // work. kAlwaysBlend keeps the blend rows in use.
  if (!(flags & dib_flags::kAlwaysBlend) && opacity == 255 && mode == 0) {
    return DibOps32.Copy(dst, dst_rect, src, src_rect, params);
  }
  // Mode 7 fits the three-bit mask but would index past the fourteen table entries.
  if (mode == 7 || !SourceUsable(src) || !dst->HasPixels()) return 0;

  RECT d = *dst_rect;
  RECT s = *src_rect;
  RowArgs args;
  args.weight = opacity;
  args.palette = PaletteOf(src);
  const bool mmx = UseMmx();

  // Works on local copies, so the caller's rectangles stay as they were.
  if (NeedsStretch(&d, &s)) {
    if (mode != 0) return 0;
    // Palette indices cannot be interpolated, so 8-bit sources always take the nearest sample. The
    // value goes to PrepareStretchClip by address, and the choice of sampler below has to read it
    // after that call.
    int bilinear = src->Depth() == 32 && (flags & dib_flags::kBilinear) ? 1 : 0;
    StretchSteps steps;
    // A failed clip leaves nothing to draw, which counts as success.
    if (!PrepareStretchClip(dst, &steps, &d, src, &s, &bilinear)) return 1;
    // Borrows the address of a local, so args must not be used for scaled rows outside this block.
    args.steps = &steps;
    args.src_stride = src->Stride();
    uint8_t* dp = dst->PixelAt(d.left, d.top);
    const uint8_t* sp = src->PixelAt(s.left, s.top);
    const int width = d.right - d.left;
    const int height = d.bottom - d.top;
    const ptrdiff_t dst_skip = dst->Stride() - static_cast<ptrdiff_t>(width) * 4;
    const ConstantWeight weight{g_dib_tables.WeightTable[opacity]};
    if (src->Depth() == 8) {
      Scaled(mmx, dp, sp, dst_skip, width, height, args, NearestSample8{args.palette}, weight);
    } else if (bilinear && mmx) {
      Scaled(true, dp, sp, dst_skip, width, height, args, PlainBilinearSample{args.src_stride},
             weight);
    } else if (bilinear) {
      Scaled(false, dp, sp, dst_skip, width, height, args, KeepColourSample{args.src_stride},
             weight);
    } else {
      Scaled(mmx, dp, sp, dst_skip, width, height, args, NearestSample32{}, weight);
    }
    return 1;
  }

  const RECT bounds = src->GetBounds();
  if (src->Depth() == 8 && mode != 0) return 0;
  if (!dst->ClipBlit(&d, &s, &bounds)) return 1;
  // The 8-bit table has no mode dimension, so it is indexed by the form alone; mode 0 was made
  // certain above.
  const RowFn row = src->Depth() == 8 ? kOpacityRows8[Form()] : kOpacityRows[mode * 2 + Form()];
  return RunSameSize(row, dst, d, src, s, args);
}

// Weights each pixel by its own alpha times the opacity. Unlike OpacityBlit it has no shortcut to
// a copy at opacity 255, because the pixels' alpha still varies.
int AlphaBlit(DibImage* dst, const RECT* dst_rect, DibImage* src, const RECT* src_rect,
              const DibBlendParams* params) {
  // A source without 32-bit pixels has no alpha of its own, so it is drawn by the opacity alone,
  // and that operation also makes all the checks.
  if (src->Depth() != 32) return DibOps32.OpacityBlit(dst, dst_rect, src, src_rect, params);
  uint32_t opacity = 0;
  if (!OpacityOf(params, &opacity)) return 0;
  if (opacity == 0) return 1;
  const uint32_t flags = params ? params->flags : 0;
  const int mode = static_cast<int>(flags & dib_flags::kModeMask);
  if (mode == 7 || !src->HasPixels() || !dst->HasPixels()) return 0;

  RECT d = *dst_rect;
  RECT s = *src_rect;
  RowArgs args;
  args.weight = opacity;
  // Fixes the table row once, leaving one lookup by source alpha per pixel. At opacity 255 the row
  // returns the alpha unchanged.
  args.product_row = g_dib_tables.ProductTable[opacity];
  const bool mmx = UseMmx();

  if (NeedsStretch(&d, &s)) {
    if (mode != 0) return 0;
    int bilinear = (flags & dib_flags::kBilinear) ? 1 : 0;
    StretchSteps steps;
    if (!PrepareStretchClip(dst, &steps, &d, src, &s, &bilinear)) return 1;
    args.steps = &steps;
    args.src_stride = src->Stride();
    uint8_t* dp = dst->PixelAt(d.left, d.top);
    const uint8_t* sp = src->PixelAt(s.left, s.top);
    const int width = d.right - d.left;
    const int height = d.bottom - d.top;
    const ptrdiff_t dst_skip = dst->Stride() - static_cast<ptrdiff_t>(width) * 4;
    // The plain sampler is paired with the table that drops weights 1 and 2, so the faintest
    // pixels leave the destination untouched. The colour-keeping sampler uses the full table and
    // still draws them. Here the flag picks the sampler, and both forms use the same one.
    if (bilinear && (flags & dib_flags::kPlainBilinear)) {
      Scaled(mmx, dp, sp, dst_skip, width, height, args, PlainBilinearSample{args.src_stride},
             AlphaWeight{args.product_row, g_dib_tables.CutWeightTable});
    } else if (bilinear) {
      Scaled(mmx, dp, sp, dst_skip, width, height, args, KeepColourSample{args.src_stride},
             AlphaWeight{args.product_row, g_dib_tables.WeightTable});
    } else {
      Scaled(mmx, dp, sp, dst_skip, width, height, args, NearestSample32{},
             AlphaWeight{args.product_row, g_dib_tables.WeightTable});
    }
    return 1;
  }

  const RECT bounds = src->GetBounds();
  if (!dst->ClipBlit(&d, &s, &bounds)) return 1;
  return RunSameSize(kAlphaRows[mode * 2 + Form()], dst, d, src, s, args);
}

namespace {

// Shared body of the two layer composites, which differ only in where the source alpha comes from.
// Depth, mode and scaling are checked before the opacity, so an unsupported request returns 0 even
// at opacity 0.
int LayerBlit(bool by_alpha, DibImage* dst, const RECT* dst_rect, DibImage* src,
              const RECT* src_rect, const DibBlendParams* params) {
  if (src->Depth() != 32) return 0;
  const uint32_t flags = params ? params->flags : 0;
  if ((flags & dib_flags::kModeMask) != 0) return 0;
  RECT d = *dst_rect;
  RECT s = *src_rect;
  // There are no scaled layer rows, so a stretch is refused instead of drawn at the wrong size.
  if (NeedsStretch(&d, &s)) return 0;
  uint32_t opacity = 0;
  if (!OpacityOf(params, &opacity)) return 0;
  if (opacity == 0) return 1;
  if (!src->HasPixels() || !dst->HasPixels()) return 0;
  const RECT bounds = src->GetBounds();
  if (!dst->ClipBlit(&d, &s, &bounds)) return 1;
  RowArgs args;
  args.weight = opacity;
  args.product_row = g_dib_tables.ProductTable[opacity];
  const bool mmx = UseMmx();
  // Both row kinds share one signature, so the choice is a plain function pointer. The opacity
  // rows read only weight; the alpha rows also need product_row.
  const RowFn row = by_alpha ? (mmx ? LayerAlphaRow<true> : LayerAlphaRow<false>)
                             : (mmx ? LayerOpacityRow<true> : LayerOpacityRow<false>);
  return RunSameSize(row, dst, d, src, s, args);
}

}  // namespace

int LayerOpacityBlit(DibImage* dst, const RECT* dst_rect, DibImage* src, const RECT* src_rect,
                     const DibBlendParams* params) {
  return LayerBlit(false, dst, dst_rect, src, src_rect, params);
}

int LayerAlphaBlit(DibImage* dst, const RECT* dst_rect, DibImage* src, const RECT* src_rect,
                   const DibBlendParams* params) {
  return LayerBlit(true, dst, dst_rect, src, src_rect, params);
}

}  // namespace dib32
