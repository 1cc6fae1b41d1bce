/*
 * Expands LZSS data through a ring that mirrors the latest output. Decoding stops when the output
 * is full or the input ends, even in mid-item.
 */
#include "resource/lzss.h"

#include <cstring>

size_t DecodeLzss(uint8_t* dst, size_t dst_size, const uint8_t* src, size_t src_len) {
  constexpr size_t kRing = 4096;
  uint8_t ring[kRing];
  std::memset(ring, 0, sizeof ring);
  size_t r = 0xFEE;
  unsigned flags = 0;
  size_t in = 0;
  size_t out = 0;
  while (out < dst_size) {
    flags >>= 1;
    if ((flags & 0x100) == 0) {
      if (in >= src_len) break;
      // The high ones count items: each shift moves one down through bit 8, and after eight shifts
      // that bit is clear, which asks for a new flag byte.
      flags = src[in++] | 0xFF00u;
    }
    if (flags & 1) {
      if (in >= src_len) break;
      uint8_t c = src[in++];
      dst[out++] = c;
      ring[r] = c;
      r = (r + 1) % kRing;
    } else {
      if (in + 2 > src_len) break;
      unsigned b0 = src[in++];
      unsigned b1 = src[in++];
      // Bytes 0x12 0x34 mean ring position 0x312 and length 4 + 3 = 7.
      size_t start = b0 | ((b1 & 0xF0u) << 4);
      size_t length = (b1 & 0x0Fu) + 3;
      for (size_t k = 0; k < length && out < dst_size; ++k) {
        // Copied byte by byte, because a match may read bytes it has just written: a start one
        // behind r repeats the last byte.
        uint8_t c = ring[(start + k) % kRing];
        dst[out++] = c;
        ring[r] = c;
        r = (r + 1) % kRing;
      }
    }
  }
  return out;
}
