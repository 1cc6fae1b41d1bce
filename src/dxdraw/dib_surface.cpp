/*
 * Turns BMP, PNG and HBM bytes into rows of one fixed depth and writes them back out as 24-bit
 * BMP. Load picks the format from the leading bytes; BMP and PNG data end in Convert, HBM data in
 * LoadHbm. Both check the source first and call Create after that, so an image refused by those
 * checks leaves the earlier picture in place. Create sets the header, the pixel memory and the
 * sizes together, and an empty header_ means there is no surface. The device context is counted
 * separately and is not reset when the pixels are replaced.
 */
#include "dxdraw/dib_surface.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "core/utility.h"
#include "platform/paths.h"
#include "resource/archive.h"
#include "resource/bmp_image.h"
#include "resource/little_endian.h"
#include "resource/png_decoder.h"

namespace {

// Keeps the top five bits of each channel, blue lowest, and leaves bit 15 clear. For b = 255, g =
// 128, r = 8 the fields are 31, 16 and 1, giving 0x061F.
inline uint16_t Pack555(uint32_t b, uint32_t g, uint32_t r) {
  return static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}
// Fills the low three bits from the value's own low bits, so 0 stays 0, 16 gives 128 and 31 gives
// 255. Shifting the result right by 3 returns the input, so Pack555 undoes this exactly.
inline uint32_t Expand5(uint32_t x) {
  return (x << 3) | (x & 7);
}

// The most bytes one byte of a deflate stream can unpack to.
constexpr uint64_t kMaxDeflateRatio = 1032;

// A non-zero biClrUsed is returned as it stands and may exceed 256, so code that fills a 256-entry
// table must apply its own limit.
size_t PaletteEntries(const BITMAPINFOHEADER& h) {
  if (h.biBitCount > 8) return 0;
  return h.biClrUsed ? h.biClrUsed : (size_t{1} << h.biBitCount);
}

// The bytes of a loaded file, freed the way they were allocated.
struct FileBytes {
  uint8_t* data = nullptr;
  size_t size = 0;
  // Must match the origin of data, because the destructor picks the matching release function from
  // it.
  bool from_archive = false;
  ~FileBytes() {
    if (!data) return;
    if (from_archive)
      FreeArchiveBuffer(data);
    else
      std::free(data);
  }
};

}  // namespace

DibSurface::DibSurface(int depth) : depth_(depth) {
  // The context points back at this object; copying is deleted, so the pointer cannot end up
  // naming another surface.
  dc_.surface = this;
}

DibSurface::~DibSurface() = default;

void DibSurface::FreeBits() {
  header_.clear();
  header_.shrink_to_fit();
  bits_.clear();
  bits_.shrink_to_fit();
  // pixels_ points into bits_, so it has to be cleared along with it; PixelAddress and GetDC test
  // it for null.
  pixels_ = nullptr;
  width_ = height_ = 0;
  row_bytes_ = 0;
}

int DibSurface::Create(int width, int height) {
  // The old picture goes before the arguments are checked, so a refused size or depth also leaves
  // the surface empty.
  FreeBits();
  const int rows = height < 0 ? -height : height;
  if (width <= 0 || width > kMaxSurfaceSide || rows == 0 || rows > kMaxSurfaceSide ||
      (depth_ != 1 && depth_ != 4 && depth_ != 8 && depth_ != 16 && depth_ != 24 && depth_ != 32))
    return 0;
  const size_t colours = depth_ <= 8 ? (size_t{1} << depth_) : 0;
  const size_t row = static_cast<size_t>((static_cast<int64_t>(depth_) * width / 8 + 3) / 4 * 4);
  try {
    header_.assign(40 + 4 * colours, 0);
    bits_.assign(row * static_cast<size_t>(rows), 0);
  } catch (const std::bad_alloc&) {
    // The header may already be allocated when the pixels fail; clearing both keeps header_ and
    // pixels_ agreeing that there is no surface.
    FreeBits();
    return 0;
  }
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<uint16_t>(depth_);
  std::memcpy(header_.data(), &h, 40);
  // Spreads the grey ramp over 0 to 255: two entries step by 255, sixteen by 17 (entry 15 is 255)
  // and 256 by 1.
  const int step = depth_ == 1 ? 255 : depth_ == 4 ? 17 : 1;
  for (size_t i = 0; i < colours; ++i) {
    uint8_t v = static_cast<uint8_t>(i * step);
    uint8_t* e = header_.data() + 40 + 4 * i;
    e[0] = e[1] = e[2] = v;
  }
  pixels_ = bits_.data();
  width_ = width;
  height_ = height;
  row_bytes_ = row;
  return 1;
}

int DibSurface::GetWidth() const {
  return header_.empty() ? 0 : width_;
}
int DibSurface::GetHeight() const {
  return header_.empty() ? 0 : height_;
}
int DibSurface::GetBpp() const {
  return header_.empty() ? 0 : depth_;
}

ptrdiff_t DibSurface::GetPitch() const {
  if (header_.empty()) return 0;
  return height_ < 0 ? static_cast<ptrdiff_t>(row_bytes_) : -static_cast<ptrdiff_t>(row_bytes_);
}

const BITMAPINFOHEADER* DibSurface::Header() const {
  return header_.empty() ? nullptr : reinterpret_cast<const BITMAPINFOHEADER*>(header_.data());
}

uint8_t* DibSurface::PixelAddress(int x, int y) const {
  if (!pixels_) return nullptr;
  const size_t rows = static_cast<size_t>(AbsHeight());
  // Flips y for a bottom-up surface: with 10 rows, y = 0 is memory row 9. Neither x nor y is
  // range-checked, so callers must stay inside the picture.
  const size_t r = height_ > 0 ? rows - 1 - static_cast<size_t>(y) : static_cast<size_t>(y);
  return pixels_ + r * row_bytes_ + static_cast<size_t>(x) * depth_ / 8;
}

// All holders share the one context, including its selected font. Each non-null result needs one
// ReleaseDC; a null result adds no holder.
CanvasDC* DibSurface::GetDC() {
  if (!pixels_) return nullptr;
  if (!dc_held_) {
    dc_held_ = true;
    dc_refs_ = 0;
    dc_.font.reset();
  }
  ++dc_refs_;
  return &dc_;
}

int DibSurface::ReleaseDC() {
  if (!dc_held_) return dc_refs_;
  if (--dc_refs_ <= 0) {
    dc_refs_ = 0;
    dc_held_ = false;
    // Drops the font with the last holder so the surface does not keep it alive.
    dc_.font.reset();
  }
  return dc_refs_;
}

// Passes no byte limit, so the caller must guarantee that every row the header describes can be
// read.
int DibSurface::LoadDib(const BITMAPINFOHEADER* header, const void* pixels) {
  if (depth_ == 16) return ConvertTo16(header, pixels);
  if (depth_ == 32) return ConvertTo32(header, pixels);
  return 0;
}

int DibSurface::ConvertTo16(const BITMAPINFOHEADER* header, const void* pixels,
                            size_t pixel_bytes) {
  return Convert(header, pixels, pixel_bytes, 16);
}

int DibSurface::ConvertTo32(const BITMAPINFOHEADER* header, const void* pixels,
                            size_t pixel_bytes) {
  return Convert(header, pixels, pixel_bytes, 32);
}

// `to` must equal depth_: Create sizes the rows from depth_, while the loops write 2 or 4 bytes a
// pixel according to `to`. The source must not lie in this surface's own memory, which Create
// frees before the rows are read.
int DibSurface::Convert(const BITMAPINFOHEADER* header, const void* pixels, size_t pixel_bytes,
                        int to) {
  if (!header) return 0;
  const BITMAPINFOHEADER h = ReadBitmapInfo(header);
  const int bits = h.biBitCount;
  // Widened before negating, since the lowest 32-bit height has no positive 32-bit counterpart.
  const int64_t rows64 = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
  if (h.biWidth <= 0 || h.biWidth > kMaxSurfaceSide || rows64 == 0 || rows64 > kMaxSurfaceSide)
    return 0;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return 0;
  // Run-length and other packed forms are not pixel rows.
  if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && bits == 32)) return 0;
  const int width = h.biWidth;
  const int rows = static_cast<int>(rows64);
  const size_t palette_entries = PaletteEntries(h);
  // The table is read 40 bytes in, whatever biSize says; Load therefore repacks a BMP's header to
  // 40 bytes before calling.
  const auto* table = reinterpret_cast<const uint8_t*>(header) + 40;
  const uint8_t* src = pixels ? static_cast<const uint8_t*>(pixels) : table + 4 * palette_entries;
  const size_t src_row = DibStride(width, static_cast<uint32_t>(bits));
  if (static_cast<uint64_t>(src_row) * static_cast<uint64_t>(rows) > pixel_bytes) return 0;
  if (!Create(width, rows)) return 0;  // bottom-up, through the canvas's own Create
  if (bits < 8) return 1;              // 1- and 4-bit sources leave the surface as created
  // Palette as B, G, R; indices past the table read black.
  uint8_t palette[256][3] = {};
  if (bits == 8)
    for (size_t i = 0; i < palette_entries && i < 256; ++i)
      std::memcpy(palette[i], table + 4 * i, 3);
  for (int i = 0; i < rows; ++i) {
    // Memory row i of the (bottom-up) surface is image row rows - 1 - i.
    const uint8_t* s = src + src_row * static_cast<size_t>(h.biHeight > 0 ? i : rows - 1 - i);
    uint8_t* d = pixels_ + row_bytes_ * static_cast<size_t>(i);
    if (to == 16) {
      auto* out = d;
      if (bits == 16) {
        // Copied unchanged, so bit 15 of each pixel survives.
        std::memcpy(out, s, static_cast<size_t>(width) * 2);
        continue;
      }
      for (int x = 0; x < width; ++x) {
        uint16_t v;
        if (bits == 8) {
          const uint8_t* e = palette[s[x]];
          v = Pack555(e[0], e[1], e[2]);
        } else if (bits == 24) {
          v = Pack555(s[3 * x], s[3 * x + 1], s[3 * x + 2]);
        } else {
          const uint8_t* p = s + 4 * x;
          v = Pack555(p[0], p[1], p[2]);
          // Only a fourth byte of exactly 0 sets the transparent bit; 1 to 255 all become opaque.
          if (p[3] == 0) v |= 0x8000;
        }
        std::memcpy(out + 2 * x, &v, 2);
      }
    } else {
      for (int x = 0; x < width; ++x) {
        uint8_t* o = d + 4 * x;
        if (bits == 8) {
          const uint8_t* e = palette[s[x]];
          o[0] = e[0];
          o[1] = e[1];
          o[2] = e[2];
          o[3] = 0;
        } else if (bits == 16) {
          uint16_t v;
          std::memcpy(&v, s + 2 * x, 2);
          o[0] = static_cast<uint8_t>(Expand5(v & 31));
          o[1] = static_cast<uint8_t>(Expand5((v >> 5) & 31));
          o[2] = static_cast<uint8_t>(Expand5((v >> 10) & 31));
          // The fourth byte of a 32-bit surface holds transparency, 255 for fully transparent, so
          // a set bit 15 becomes 255.
          o[3] = (v & 0x8000) ? 255 : 0;
        } else if (bits == 24) {
          std::memcpy(o, s + 3 * x, 3);
          o[3] = 0;
        } else {
          std::memcpy(o, s + 4 * x, 3);
          // Source alpha is inverted to fit that meaning: 255 is stored as 0 and 0 as 255.
          o[3] = static_cast<uint8_t>(255 - s[4 * x + 3]);
        }
      }
    }
  }
  return 1;
}

int DibSurface::LoadHbm(const uint8_t* bytes, size_t size) {
  if (!bytes || size < 16 || bytes[0] != 'H' || bytes[1] != 'B' || bytes[2] != 'M') return 0;
  const uint32_t width = le::Le32(bytes + 4);
  const uint32_t height = le::Le32(bytes + 8);
  const uint8_t flags = bytes[12];
  if (depth_ != 16 || width == 0 || height == 0 || width > kMaxSurfaceSide ||
      height > kMaxSurfaceSide)
    return 0;
  // Must equal the row size Create computes at depth 16, because whole rows are copied and
  // inflated straight into its memory. A width of 3 gives 8 bytes.
  const size_t row = (2 * static_cast<size_t>(width) + 3) & ~size_t{3};
  const size_t total = row * height;
  // Check the body against the file before making anything.
  uint32_t length = 0;
  if (flags & 0x10) {
    if (size < 20) return 0;
    length = le::Le32(bytes + 16);
    // One byte of a deflate stream unpacks to at most 1032: rows that the stream cannot hold
    // belong to a damaged file, refused before the surface is made.
    if (length > size - 20 || total > kMaxDeflateRatio * length) return 0;
  } else if (size - 16 < total) {
    return 0;
  }
  if (!Create(static_cast<int>(width), static_cast<int>(height))) return 0;
  const bool bottom_up = GetHeight() > 0;
  // Rows are flipped only when file order and memory order differ; a bottom-up surface takes a
  // file with flag 0x20 as it is.
  const bool reverse = bottom_up ? !(flags & 0x20) : (flags & 0x20) != 0;
  if (!(flags & 0x10)) {
    const uint8_t* body = bytes + 16;
    if (!reverse) {
      std::memcpy(pixels_, body, total);
    } else {
      for (size_t i = 0; i < height; ++i)
        std::memcpy(pixels_ + row * (height - 1 - i), body + row * i, row);
    }
    return 1;
  }
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return 0;
  z.next_in = const_cast<Bytef*>(bytes + 20);
  z.avail_in = length;
  z.next_out = pixels_;
  // Fits 32 bits even at the largest size: 65536 bytes times 32767 rows.
  z.avail_out = static_cast<uInt>(total);
  int result;
  // All input and output space is supplied at once, so a truncated or overlong stream stops making
  // progress and leaves the loop with an error code.
  for (;;) {
    result = inflate(&z, Z_NO_FLUSH);
    if (result != Z_OK) break;
  }
  const uLong produced = z.total_out;
  inflateEnd(&z);
  // The stream must end and give exactly the rows.
  if (result != Z_STREAM_END || produced != total) return 0;
  if (reverse) {
    std::vector<uint8_t> tmp(row);
    // Swaps rows in place from both ends; with 5 rows, 0 and 4 then 1 and 3 change places and row
    // 2 stays.
    for (size_t i = 0; i < height / 2; ++i) {
      uint8_t* a = pixels_ + row * i;
      uint8_t* b = pixels_ + row * (height - 1 - i);
      std::memcpy(tmp.data(), a, row);
      std::memcpy(a, b, row);
      std::memcpy(b, tmp.data(), row);
    }
  }
  return 1;
}

int DibSurface::Load(Archive* archive, const char* name) {
  if (!name) return 0;
  FileBytes file;
  if (archive) {
    uint32_t size = 0;
    // If this throws, file.data is still null and the destructor frees nothing.
    file.data = LoadArchiveFile(archive, name, &size);  // throws "File not found"
    file.size = size;
    file.from_archive = true;
  } else {
    size_t size = 0;
    file.data = static_cast<uint8_t*>(ReadWholeFile(name, nullptr, 0, &size));
    file.size = file.data ? size : 0;
  }
  if (!file.data || file.size == 0) return 0;
  const uint8_t* b = file.data;
  if (file.size >= 2 && b[0] == 'B' && b[1] == 'M') {
    if (depth_ != 16 && depth_ != 32) return 0;
    uint32_t offset = 0;
    const BITMAPINFOHEADER* at = GetBmpInfo(file.data, file.size, &offset, nullptr);
    if (!at) return 0;
    BITMAPINFOHEADER h = ReadBitmapInfo(at);
    // The header and its colour table, aligned, with the table cut to what the file holds
    // before the bits (and to 256 entries).
    // The header must end before the bits: a header size read from the file is never trusted
    // to keep the colour table inside it.
    if (offset > file.size || 14 + static_cast<uint64_t>(h.biSize) > offset) return 0;
    size_t entries = PaletteEntries(h);
    // With a 40-byte header and bits at offset 454, (454 - 14 - 40) / 4 leaves room for 100
    // entries.
    const size_t table_room = (offset - 14 - static_cast<size_t>(h.biSize)) / 4;
    if (entries > table_room) entries = table_room;
    if (entries > 256) entries = 256;
    std::vector<uint8_t> info(40 + 4 * 256, 0);
    if (h.biBitCount <= 8) {
      // Entries the file does not hold stay black.
      std::memcpy(info.data() + 40, file.data + 14 + h.biSize, 4 * entries);
      // Makes Convert read the whole padded table, whatever count the file gave.
      h.biClrUsed = 256;
    }
    h.biSize = 40;
    std::memcpy(info.data(), &h, 40);
    return Convert(reinterpret_cast<const BITMAPINFOHEADER*>(info.data()), file.data + offset,
                   file.size - offset, depth_);
  }
  if (file.size >= 4 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G') {
    if (depth_ != 16 && depth_ != 32) return 0;
    PackedBitmapPtr dib(DecodePngToDib(file.data, file.size));
    if (!dib) return 0;
    // The rows follow the decoded bitmap's own colour table. Convert copies them before `dib`
    // releases its memory.
    return Convert(dib.get(), nullptr, SIZE_MAX, depth_);
  }
  if (file.size >= 3 && b[0] == 'H' && b[1] == 'B' && b[2] == 'M' && depth_ == 16)
    return LoadHbm(file.data, file.size);
  return 0;
}

int DibSurface::SaveBmp(const char* path) {
  if (!path) return 0;
  // Without pixels, or at another depth, both sizes become 0 and the output is just the 54 header
  // bytes.
  const bool has_rows = pixels_ && (depth_ == 16 || depth_ == 32);
  const int width = has_rows ? width_ : 0;
  const int rows = has_rows ? AbsHeight() : 0;
  // Pads 24-bit rows to 4 bytes: a width of 5 needs 15 bytes and takes 16.
  const size_t row = (3 * static_cast<size_t>(width) + 3) / 4 * 4;
  std::vector<uint8_t> out;
  out.reserve(54 + row * static_cast<size_t>(rows));
  out.push_back('B');
  out.push_back('M');
  le::AppendLe32(out, static_cast<uint32_t>(static_cast<size_t>(rows) * row + 54));
  le::AppendLe16(out, 0);
  le::AppendLe16(out, 0);
  le::AppendLe32(out, 54);
  le::AppendLe32(out, 40);
  le::AppendLe32(out, static_cast<uint32_t>(width));
  le::AppendLe32(out, static_cast<uint32_t>(rows));
  le::AppendLe16(out, 1);
  le::AppendLe16(out, 24);
  // The remaining 24 header bytes stay zero, which means uncompressed rows and no colour table.
  for (int i = 0; i < 6; ++i) le::AppendLe32(out, 0);
  // Bottom row first, as BMP expects (a top-down surface is written in the same order).
  for (int y = rows - 1; y >= 0; --y) {
    const uint8_t* p = PixelAddress(0, y);
    for (int x = 0; x < width; ++x) {
      if (depth_ == 16) {
        uint16_t v;
        std::memcpy(&v, p + 2 * x, 2);
        out.push_back(static_cast<uint8_t>(Expand5(v & 31)));
        out.push_back(static_cast<uint8_t>(Expand5((v >> 5) & 31)));
        out.push_back(static_cast<uint8_t>(Expand5((v >> 10) & 31)));
      } else {
        // Takes blue, green and red; the transparency byte is not saved, nor is bit 15 of a 16-bit
        // pixel.
        out.insert(out.end(), p + 4 * x, p + 4 * x + 3);
      }
    }
    out.resize(out.size() + (row - 3 * static_cast<size_t>(width)), 0);
  }
  std::optional<std::string> host = platform::ResolvePath(path, false);
  if (!host) return 0;
  std::FILE* f = std::fopen(host->c_str(), "wb");
  if (!f) return 0;
  const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // Buffered data may reach the disk only on closing, so a failed close counts as a failed save.
  // The file is closed even after a short write.
  const bool closed = std::fclose(f) == 0;
  return written && closed ? 1 : 0;
}
