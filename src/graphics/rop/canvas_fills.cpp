/*
 * Fills rectangles of 16-bit or 32-bit pixels, or changes only their top bit or top byte, in
 * place. The 16-bit functions pass a wide operation and a single-pixel one to a shared row walker,
 * and the two must have the same effect on a pixel, since the width decides which one it gets.
 * Pitch is the distance in bytes between row starts. A width or height of zero or less writes
 * nothing.
 */
#include "graphics/rop/canvas_fills.h"

#include <emmintrin.h>

#include "graphics/rop/pixel_access.h"

using rop::Load16;
using rop::Load32;
using rop::Store16;
using rop::Store32;

namespace {

// Two pixels per 32-bit access, an odd last pixel by itself.
template <typename F32, typename F16>
void Rows16(uint8_t* dst, int32_t width, ptrdiff_t pitch, int32_t height, F32 pair, F16 one) {
  for (int32_t r = 0; r < height; ++r, dst += pitch) {
    uint8_t* p = dst;
    int32_t i = 0;
    // The bound i + 2 <= width keeps the pair inside the row: a width of 5 takes two pairs and one
    // single pixel. The old value is loaded even for fills, whose operation ignores it.
    for (; i + 2 <= width; i += 2, p += 4) Store32(p, pair(Load32(p)));
    if (i < width) Store16(p, one(Load16(p)));
  }
}

// Four pixels per 64-bit step (eight per 128-bit step while they last), then the rest one at
// a time.
template <typename V, typename F16>
void Rows16Mmx(uint8_t* dst, int32_t width, ptrdiff_t pitch, int32_t height, V quad, F16 one) {
  for (int32_t r = 0; r < height; ++r, dst += pitch) {
    uint8_t* p = dst;
    int32_t i = 0;
    // A width of 15 takes one step of eight, one of four and three single pixels. The unaligned
    // load and store let a row start at any address.
    for (; i + 8 <= width; i += 8, p += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                       quad(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
    // Only the low 64 bits are loaded and stored, so the four pixels after these stay untouched
    // although the operation works on a full register.
    for (; i + 4 <= width; i += 4, p += 8)
      _mm_storel_epi64(reinterpret_cast<__m128i*>(p),
                       quad(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
    for (; i < width; ++i, p += 2) Store16(p, one(Load16(p)));
  }
}

}  // namespace

void FillRect16(uint8_t* dst, int32_t width, ptrdiff_t pitch, uint32_t value, int32_t height) {
  // Only the low 16 bits of the value are used. They are doubled for the pair store, so 0x7C1F
  // becomes 0x7C1F7C1F.
  uint16_t v = static_cast<uint16_t>(value);
  uint32_t two = v | (static_cast<uint32_t>(v) << 16);
  Rows16(
      dst, width, pitch, height, [two](uint32_t) { return two; }, [v](uint16_t) { return v; });
}

void FillRect16Mmx(uint8_t* dst, int32_t width, ptrdiff_t pitch, uint32_t value, int32_t height) {
  uint16_t v = static_cast<uint16_t>(value);
  __m128i four = _mm_set1_epi16(static_cast<int16_t>(v));
  Rows16Mmx(
      dst, width, pitch, height, [four](__m128i) { return four; }, [v](uint16_t) { return v; });
}

// Sets bit 15 and keeps the 15 colour bits; the wide mask holds that bit once for each of the two
// pixels.
void SetTransparentRect16(uint8_t* dst, int32_t width, ptrdiff_t pitch, int32_t height) {
  Rows16(
      dst, width, pitch, height, [](uint32_t x) { return x | 0x80008000u; },
      [](uint16_t x) { return static_cast<uint16_t>(x | 0x8000); });
}

void SetTransparentRect16Mmx(uint8_t* dst, int32_t width, ptrdiff_t pitch, int32_t height) {
  __m128i bit = _mm_set1_epi16(static_cast<int16_t>(0x8000));
  Rows16Mmx(
      dst, width, pitch, height, [bit](__m128i x) { return _mm_or_si128(x, bit); },
      [](uint16_t x) { return static_cast<uint16_t>(x | 0x8000); });
}

// The reverse of SetTransparentRect16: clears bit 15, so the colour survives a round trip through
// both.
void SetOpaqueRect16(uint8_t* dst, int32_t width, ptrdiff_t pitch, int32_t height) {
  Rows16(
      dst, width, pitch, height, [](uint32_t x) { return x & 0x7FFF7FFFu; },
      [](uint16_t x) { return static_cast<uint16_t>(x & 0x7FFF); });
}

void SetOpaqueRect16Mmx(uint8_t* dst, int32_t width, ptrdiff_t pitch, int32_t height) {
  __m128i bits = _mm_set1_epi16(0x7FFF);
  Rows16Mmx(
      dst, width, pitch, height, [bits](__m128i x) { return _mm_and_si128(x, bits); },
      [](uint16_t x) { return static_cast<uint16_t>(x & 0x7FFF); });
}

// Writes the whole value, top byte included, unlike SetAlphaRect32, which keeps the colour.
void FillRect32(uint8_t* dst, int32_t width, ptrdiff_t pitch, uint32_t value, int32_t height) {
  for (int32_t r = 0; r < height; ++r, dst += pitch)
    for (int32_t i = 0; i < width; ++i) Store32(dst + 4 * i, value);
}

void FillRect32Mmx(uint8_t* dst, int32_t width, ptrdiff_t pitch, uint32_t value, int32_t height) {
  __m128i two = _mm_set1_epi32(static_cast<int32_t>(value));
  for (int32_t r = 0; r < height; ++r, dst += pitch) {
    int32_t i = 0;
    for (; i + 4 <= width; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), two);
    for (; i + 2 <= width; i += 2) _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 4 * i), two);
  }
}

// Height comes before value here, while the fills take value before height. Both are integers, so
// swapped arguments would still compile.
void SetAlphaRect32(uint8_t* dst, int32_t width, ptrdiff_t pitch, int32_t height, uint32_t value) {
  // Higher bits of the value are dropped, so 0x180 acts as 0x80. A pixel 0x11223344 then becomes
  // 0x80223344.
  uint32_t a = (value & 0xFF) << 24;
  for (int32_t r = 0; r < height; ++r, dst += pitch)
    for (int32_t i = 0; i < width; ++i) {
      uint8_t* p = dst + 4 * i;
      Store32(p, (Load32(p) & 0x00FFFFFFu) | a);
    }
}
