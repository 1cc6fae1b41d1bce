// The row converters between the six depths of bitmap views.
#include <cstring>

#include "graphics/dib/bitmap_view.h"

namespace {

// --- reading ----------------------------------------------------------------------------------

// Index i of a row of sub-byte or byte indices starting at pixel `x0` of the view (the row
// pointer addresses the byte holding that pixel).
template <int Bits>
inline uint32_t IndexAt(const uint8_t* row, int x0, int i) {
  // At 8 bits the row pointer already addresses the pixel itself, so x0 plays no part.
  if constexpr (Bits == 8) {
    return row[i];
  } else if constexpr (Bits == 4) {
    // The row pointer addresses a whole byte, so an odd x0 starts in its low nibble. With x0 = 5
    // and i = 2, p = 1 + 2 = 3: byte 1, odd, hence the low nibble.
    const int p = (x0 & 1) + i;
    return (row[p >> 1] >> ((p & 1) ? 0 : 4)) & 0xF;
  } else {
    // Bit 7 is the leftmost pixel of a byte. With x0 = 10 and i = 7, p = 2 + 7 = 9, which reads
    // byte 1 and shifts it right by 6.
    const int p = (x0 & 7) + i;
    return (row[p >> 3] >> (7 - (p & 7))) & 1;
  }
}

// Widens or narrows one channel to 8 bits. A width of 0 gives 0, which also keeps the shifts below
// in range.
inline uint8_t ExpandChannel(uint32_t pixel, ChannelMask m) {
  if (m.width == 0) return 0;
  // A shift by 32 is undefined for a 32-bit value, so a full-width mask is written out separately.
  const uint32_t v = (pixel >> m.shift) & ((m.width >= 32) ? ~0u : ((1u << m.width) - 1));
  if (m.width >= 8) return static_cast<uint8_t>(v >> (m.width - 8));
  // The value moves to the top of the byte and its high bits are repeated below, so 5 and 6-bit
  // channels reach both 0 and 255. For 5 bits, 31 gives 0xF8 | 0x07 = 255 and 16 gives 0x80 | 0x04
  // = 0x84.
  uint32_t c = (v << (8 - m.width)) & 0xFF;
  c |= c >> m.width;
  return static_cast<uint8_t>(c);
}

// Takes c in 0 to 255 and drops the low bits without rounding. At width 5, 0x84 becomes 16, the
// value ExpandChannel made it from.
inline uint32_t PackChannel(uint32_t c, ChannelMask m) {
  const uint32_t v = m.width >= 8 ? c << (m.width - 8) : c >> (8 - m.width);
  return v << m.shift;
}

inline uint16_t Load16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline void Store16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// B, G, R (A = 255) of a 16-bit pixel.
inline uint32_t Expand16(uint32_t px, const ChannelMask* m) {
  // The masks are stored red, green, blue while the word holds blue in its lowest byte, hence the
  // reversed indices here and in Pack16.
  return static_cast<uint32_t>(ExpandChannel(px, m[2])) |
         static_cast<uint32_t>(ExpandChannel(px, m[1])) << 8 |
         static_cast<uint32_t>(ExpandChannel(px, m[0])) << 16 | 0xFF000000u;
}

inline uint32_t Pack16(uint32_t bgr, const ChannelMask* m) {
  return PackChannel(bgr & 0xFF, m[2]) | PackChannel((bgr >> 8) & 0xFF, m[1]) |
         PackChannel((bgr >> 16) & 0xFF, m[0]);
}

inline uint32_t Luma(uint32_t bgr) {
  return LumaBgr(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// The colour table as 256 B, G, R, reserved words; entries past the view's count are black, so
// an index beyond a short palette never reads past it.
struct Palette {
  uint32_t entry[256];
  explicit Palette(const BitmapView& v) {
    // The clearing also covers a view without a table, for which ColourTable returns null.
    std::memset(entry, 0, sizeof entry);
    const RGBQUAD* t = v.ColourTable();
    const uint32_t n = v.Colours() < 256 ? v.Colours() : 256;
    // Copied as bytes because the table follows a header that may be unaligned.
    if (t) std::memcpy(entry, t, 4 * static_cast<size_t>(n));
  }
};

// --- writing ----------------------------------------------------------------------------------

template <int Bits>
inline void StoreIndex(uint8_t* row, int i, uint32_t v) {
  if constexpr (Bits == 8) {
    row[i] = static_cast<uint8_t>(v);
  } else if constexpr (Bits == 4) {
    // Two pixels share the byte, so it is read, changed in one nibble and written back; even
    // pixels take the high nibble. Unlike IndexAt there is no x offset: pixel 0 must start the
    // byte, which IndexToIndex checks beforehand.
    uint8_t& b = row[i >> 1];
    b = (i & 1) ? static_cast<uint8_t>((b & 0xF0) | (v & 0xF))
                : static_cast<uint8_t>((b & 0x0F) | (v & 0xF) << 4);
  } else {
    uint8_t& b = row[i >> 3];
    // For i = 10 this is byte 1 and bit 0x20; the other seven pixels of the byte are kept.
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (i & 7));
    b = v ? static_cast<uint8_t>(b | bit) : static_cast<uint8_t>(b & ~bit);
  }
}

// --- converters -------------------------------------------------------------------------------

// Indices to indices: 1 -> 1 and 1 -> 4 and 4 -> 4 need a destination starting on a byte.
template <int From, int To>
int IndexToIndex(const BitmapView& dst, int dst_x, uint8_t* d, const BitmapView& src, int src_x,
                 const uint8_t* s, int width, int height) {
  if constexpr (To == 1) {
    if (dst_x % 8 != 0) return 0;
  } else if constexpr (To == 4) {
    if (dst_x % 2 != 0) return 0;
  }
  // Rows can be copied as bytes only if the source's first pixel also starts a byte. From 4 to 4
  // bits with src_x = 3, each nibble changes its place within the byte, so the pixels go one by
  // one.
  const bool whole_bytes = From == To && (From == 8 || (src_x * From) % 8 == 0);
  for (int y = 0; y < height; ++y) {
    // The width must fill whole bytes as well. A 1-bit row of 12 pixels takes the pixel loop,
    // because a byte copy would either miss the last four pixels or overwrite the four destination
    // pixels after them.
    if (whole_bytes && (From == 8 || (width * From) % 8 == 0)) {
      std::memmove(d, s, static_cast<size_t>(width) * From / 8);
    } else {
      for (int i = 0; i < width; ++i) StoreIndex<To>(d, i, IndexAt<From>(s, src_x, i));
    }
    // Strides are signed: for a bottom-up bitmap this steps back in memory but still down the
    // picture.
    d += dst.Stride();
    s += src.Stride();
  }
  return 1;
}

// Palette sources to colour destinations.
template <int From, int To>
int PaletteToColour(const BitmapView& dst, int, uint8_t* d, const BitmapView& src, int src_x,
                    const uint8_t* s, int width, int height) {
  // Built once per call, so the pixel loop needs no range check: an index of at most 8 bits stays
  // within the 256 entries.
  const Palette pal(src);
  const ChannelMask* masks = dst.Masks();
  for (int y = 0; y < height; ++y) {
    for (int i = 0; i < width; ++i) {
      const uint32_t e = pal.entry[IndexAt<From>(s, src_x, i)];
      if constexpr (To == 16) {
        Store16(d + 2 * i, Pack16(e, masks));
      } else if constexpr (To == 24) {
        d[3 * i] = static_cast<uint8_t>(e);
        d[3 * i + 1] = static_cast<uint8_t>(e >> 8);
        d[3 * i + 2] = static_cast<uint8_t>(e >> 16);
      } else {
        // The table's fourth byte is reserved, not alpha, so it is replaced by an opaque 255.
        const uint32_t v = e | 0xFF000000u;
        std::memcpy(d + 4 * i, &v, 4);
      }
    }
    d += dst.Stride();
    s += src.Stride();
  }
  return 1;
}

// B, G, R (and A where the source has one) of pixel i of a 16, 24 or 32-bit row.
template <int From>
inline uint32_t ColourAt(const uint8_t* s, int i, const ChannelMask* masks) {
  if constexpr (From == 16) {
    return Expand16(Load16(s + 2 * i), masks);
  } else if constexpr (From == 24) {
    return static_cast<uint32_t>(s[3 * i]) | static_cast<uint32_t>(s[3 * i + 1]) << 8 |
           static_cast<uint32_t>(s[3 * i + 2]) << 16 | 0xFF000000u;
  } else {
    uint32_t v;
    // memcpy avoids an aligned 32-bit load; the source's own alpha passes through unchanged.
    std::memcpy(&v, s + 4 * i, 4);
    return v;
  }
}

// Colour to colour, through an opaque or alpha-carrying B, G, R word per pixel. The x positions go
// unused because from 8 bits up the first-byte addresses already point at whole pixels.
template <int From, int To>
int ColourToColour(const BitmapView& dst, int, uint8_t* d, const BitmapView& src, int,
                   const uint8_t* s, int width, int height) {
  const ChannelMask* sm = src.Masks();
  const ChannelMask* dm = dst.Masks();
  bool same_masks = true;
  // Two 16-bit views may split their bits differently, for example 5-5-5 and 5-6-5; copying such
  // rows as they are would shift the channels. For other depths the result is not used.
  for (int c = 0; c < 3; ++c) {
    same_masks = same_masks && sm[c].shift == dm[c].shift && sm[c].width == dm[c].width;
  }
  // Same depth (and for 16 bits the same masks): the rows are copied.
  const bool copy = From == To && (From != 16 || same_masks);
  for (int y = 0; y < height; ++y) {
    if (copy) {
      std::memmove(d, s, static_cast<size_t>(width) * From / 8);
    } else {
      for (int i = 0; i < width; ++i) {
        const uint32_t c = ColourAt<From>(s, i, sm);
        if constexpr (To == 8) {
          // The stored index is the grey level itself; the destination's colour table is not
          // consulted.
          d[i] = static_cast<uint8_t>(Luma(c));
        } else if constexpr (To == 16) {
          Store16(d + 2 * i, Pack16(c, dm));
        } else if constexpr (To == 24) {
          d[3 * i] = static_cast<uint8_t>(c);
          d[3 * i + 1] = static_cast<uint8_t>(c >> 8);
          d[3 * i + 2] = static_cast<uint8_t>(c >> 16);
        } else {
          std::memcpy(d + 4 * i, &c, 4);  // 24 and 16 bits carry A = 255
        }
      }
    }
    d += dst.Stride();
    s += src.Stride();
  }
  return 1;
}

}  // namespace

int DepthClass(int bits) {
  static constexpr int8_t kClass[9] = {0, 1, 2, -1, 3, -1, 4, -1, 5};
  // Rejects depths such as 5 that the division would round down to a valid slot (5 / 4 = 1, the
  // slot of 4 bits). One bit is let through and lands in slot 0.
  if (bits != 1 && bits % 4 != 0) return -1;
  const int index = bits / 4;
  if (index < 0 || index > 8) return -1;
  // For 24 bits the index is 6 and the class 4; multiples of four without a class, such as 12,
  // find -1.
  return kClass[index];
}

// Null marks a pair that ConvertBlit refuses: indices to a smaller index depth, and colours to 1
// or 4 bits. The order of rows and columns must match the classes DepthClass returns.
const PixelConverter PixelConverterTable[6][6] = {
    {IndexToIndex<1, 1>, IndexToIndex<1, 4>, IndexToIndex<1, 8>, PaletteToColour<1, 16>,
     PaletteToColour<1, 24>, PaletteToColour<1, 32>},
    {nullptr, IndexToIndex<4, 4>, IndexToIndex<4, 8>, PaletteToColour<4, 16>,
     PaletteToColour<4, 24>, PaletteToColour<4, 32>},
    {nullptr, nullptr, IndexToIndex<8, 8>, PaletteToColour<8, 16>, PaletteToColour<8, 24>,
     PaletteToColour<8, 32>},
    {nullptr, nullptr, ColourToColour<16, 8>, ColourToColour<16, 16>, ColourToColour<16, 24>,
     ColourToColour<16, 32>},
    {nullptr, nullptr, ColourToColour<24, 8>, ColourToColour<24, 16>, ColourToColour<24, 24>,
     ColourToColour<24, 32>},
    {nullptr, nullptr, ColourToColour<32, 8>, ColourToColour<32, 16>, ColourToColour<32, 24>,
     ColourToColour<32, 32>},
};
