#include "resource/tiff_decoder.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/debug_output.h"

namespace {

// What libtiff said while one picture was decoded. The first message is kept (a later error
// takes the place of a warning) and the rest only counted, so that a damaged file writes one
// line of the debug output however often libtiff complains about it.
class TiffMessages {
 public:
  void Add(bool error, const char* module, const char* format, va_list args) {
    ++count_;
    if (!first_.empty() && (first_is_error_ || !error)) return;
    char text[512];
    std::vsnprintf(text, sizeof text, format ? format : "", args);
    first_ = error ? "libtiff error: " : "libtiff warning: ";
    if (module && *module) {
      first_ += module;
      first_ += ": ";
    }
    first_ += text;
    first_is_error_ = error;
  }
  // The one line for the picture, when libtiff said anything.
  void Write() const {
    if (count_ == 0) return;
    std::string line = first_;
    if (count_ > 1) line += " (and " + std::to_string(count_ - 1) + " more)";
    line += '\n';
    platform::DebugWrite(line);
  }

 private:
  std::string first_;
  bool first_is_error_ = false;
  int count_ = 0;
};

// The picture this thread is decoding, for the few messages libtiff gives before a handle has
// its own handlers.
thread_local TiffMessages* t_decoding = nullptr;

int HandleTiffError(TIFF*, void* messages, const char* module, const char* format, va_list args) {
  static_cast<TiffMessages*>(messages)->Add(true, module, format, args);
  return 1;  // handled: libtiff's process-wide handlers are not called
}

int HandleTiffWarning(TIFF*, void* messages, const char* module, const char* format, va_list args) {
  static_cast<TiffMessages*>(messages)->Add(false, module, format, args);
  return 1;
}

// libtiff's process-wide handlers (by default they write to stderr): a message of this thread's
// picture joins it, any other becomes its own debug line.
void ProcessWideMessage(bool error, const char* module, const char* format, va_list args) {
  if (t_decoding) {
    t_decoding->Add(error, module, format, args);
    return;
  }
  TiffMessages alone;
  alone.Add(error, module, format, args);
  alone.Write();
}
void ProcessWideError(const char* module, const char* format, va_list args) {
  ProcessWideMessage(true, module, format, args);
}
void ProcessWideWarning(const char* module, const char* format, va_list args) {
  ProcessWideMessage(false, module, format, args);
}

void InstallProcessWideHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(ProcessWideError);
    TIFFSetWarningHandler(ProcessWideWarning);
  });
}

tsize_t StreamRead(thandle_t handle, tdata_t out, tsize_t length) {
  auto* s = static_cast<TiffMemoryStream*>(handle);
  if (length <= 0) return 0;
  size_t n =
      static_cast<size_t>(length) < s->remaining ? static_cast<size_t>(length) : s->remaining;
  if (n) std::memcpy(out, s->position, n);
  s->position += n;
  s->remaining -= n;
  return static_cast<tsize_t>(n);
}

tsize_t StreamWrite(thandle_t, tdata_t, tsize_t) {
  return 0;
}

toff_t StreamSeek(thandle_t handle, toff_t offset, int whence) {
  auto* s = static_cast<TiffMemoryStream*>(handle);
  const auto current = static_cast<int64_t>(s->position - s->base);
  const auto delta = static_cast<int64_t>(offset);
  int64_t target;
  switch (whence) {
    case SEEK_SET:
      target = delta;
      break;
    case SEEK_CUR:
      target = current + delta;
      break;
    case SEEK_END:
      target = static_cast<int64_t>(s->size) + delta;
      break;
    default:
      return static_cast<toff_t>(-1);
  }
  if (target < 0) return static_cast<toff_t>(-1);
  // A position past the end reads nothing; the pointer never leaves the data.
  size_t clamped = static_cast<uint64_t>(target) > s->size ? s->size : static_cast<size_t>(target);
  s->position = s->base + clamped;
  s->remaining = s->size - clamped;
  return static_cast<toff_t>(target);
}

int StreamClose(thandle_t) {
  return 0;
}
toff_t StreamSize(thandle_t handle) {
  return static_cast<TiffMemoryStream*>(handle)->size;
}
int StreamMap(thandle_t, tdata_t*, toff_t*) {
  return 0;
}
void StreamUnmap(thandle_t, tdata_t, toff_t) {}

// How one scanline of the file becomes one row of the bitmap.
enum class RowForm {
  kCopy,       // indices or grey bytes (1, 4 or 8 bits), copied unchanged
  kTwoToFour,  // 2-bit samples widened to 4-bit nibbles
  kGrey16,     // 16-bit grey: the high byte
  kGreyAlpha,  // grey and alpha (8 or 16 bits) to blue, green, red, alpha
  kRgb,        // red, green, blue (8 or 16 bits) to blue, green, red
  kRgba,       // red, green, blue, extra (8 or 16 bits) to blue, green, red, alpha
};

struct Layout {
  RowForm form;
  uint32_t out_bits;
  bool palette;
  bool grey_ramp;
  bool inverted;               // white is zero
  bool premultiplied = false;  // the colour is stored multiplied by the alpha
};

// Rows of 1, 2, 4 or 8-bit indices (into the palette, or into a grey ramp): copied as they
// are, 2-bit rows widened to 4 bits.
bool IndexedLayout(uint16_t bps, bool palette, bool inverted, Layout* out) {
  switch (bps) {
    case 1:
    case 4:
    case 8:
      *out = {RowForm::kCopy, bps, palette, !palette, inverted};
      return true;
    case 2:
      *out = {RowForm::kTwoToFour, 4, palette, !palette, inverted};
      return true;
    default:
      return false;
  }
}

bool ChooseLayout(uint16_t photometric, uint16_t bps, uint16_t spp, Layout* out) {
  switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK: {
      const bool inverted = photometric == PHOTOMETRIC_MINISWHITE;
      if (spp == 1) {
        if (bps == 16) {
          *out = {RowForm::kGrey16, 8, false, true, inverted};
          return true;
        }
        return IndexedLayout(bps, false, inverted, out);
      }
      if (spp == 2 && !inverted && (bps == 8 || bps == 16)) {
        *out = {RowForm::kGreyAlpha, 32, false, false, false};
        return true;
      }
      return false;
    }
    case PHOTOMETRIC_RGB:
      if (bps != 8 && bps != 16) return false;
      if (spp == 3)
        *out = {RowForm::kRgb, 24, false, false, false};
      else if (spp == 4)
        *out = {RowForm::kRgba, 32, false, false, false};
      else
        return false;
      return true;
    case PHOTOMETRIC_PALETTE:
      if (spp != 1) return false;
      return IndexedLayout(bps, true, false, out);
    default:
      return false;
  }
}

// Sample i of a row at 8 or 16 bits (16-bit samples arrive in the machine's order).
inline uint8_t Sample(const uint8_t* row, size_t i, uint16_t bps) {
  if (bps == 8) return row[i];
  uint16_t v;
  std::memcpy(&v, row + 2 * i, 2);
  return static_cast<uint8_t>(v >> 8);
}

// Colour sample i of a row whose alpha sample is j, with the alpha divided out of a
// premultiplied colour (rounded to nearest; alpha 0 gives 0, a colour above its alpha 255).
inline uint8_t StraightSample(const uint8_t* row, size_t i, size_t j, uint16_t bps) {
  uint32_t c, a, top;
  if (bps == 8) {
    c = row[i];
    a = row[j];
    top = 255;
  } else {
    uint16_t v;
    std::memcpy(&v, row + 2 * i, 2);
    c = v;
    std::memcpy(&v, row + 2 * j, 2);
    a = v;
    top = 65535;
  }
  if (a == 0) return 0;
  const uint32_t straight = std::min<uint32_t>(top, (c * top + a / 2) / a);
  return static_cast<uint8_t>(bps == 8 ? straight : straight >> 8);
}

void ConvertRow(const Layout& layout, uint16_t bps, const uint8_t* src, size_t scanline,
                uint8_t* dst, uint32_t width) {
  if (layout.premultiplied && layout.form == RowForm::kGreyAlpha) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t v = StraightSample(src, 2 * x, 2 * x + 1, bps);
      dst[4 * x] = dst[4 * x + 1] = dst[4 * x + 2] = v;
      dst[4 * x + 3] = Sample(src, 2 * x + 1, bps);
    }
    return;
  }
  if (layout.premultiplied && layout.form == RowForm::kRgba) {
    for (uint32_t x = 0; x < width; ++x) {
      dst[4 * x] = StraightSample(src, 4 * x + 2, 4 * x + 3, bps);
      dst[4 * x + 1] = StraightSample(src, 4 * x + 1, 4 * x + 3, bps);
      dst[4 * x + 2] = StraightSample(src, 4 * x, 4 * x + 3, bps);
      dst[4 * x + 3] = Sample(src, 4 * x + 3, bps);
    }
    return;
  }
  switch (layout.form) {
    case RowForm::kCopy:
      std::memcpy(dst, src, scanline);
      break;
    case RowForm::kTwoToFour:
      for (uint32_t x = 0; x < width; ++x) {
        uint8_t v = (src[x / 4] >> (6 - 2 * (x % 4))) & 3;
        if (x % 2 == 0)
          dst[x / 2] = static_cast<uint8_t>(v << 4);
        else
          dst[x / 2] |= v;
      }
      break;
    case RowForm::kGrey16:
      for (uint32_t x = 0; x < width; ++x) dst[x] = Sample(src, x, 16);
      break;
    case RowForm::kGreyAlpha:
      for (uint32_t x = 0; x < width; ++x) {
        uint8_t v = Sample(src, 2 * x, bps);
        dst[4 * x] = dst[4 * x + 1] = dst[4 * x + 2] = v;
        dst[4 * x + 3] = Sample(src, 2 * x + 1, bps);
      }
      break;
    case RowForm::kRgb:
      for (uint32_t x = 0; x < width; ++x) {
        dst[3 * x] = Sample(src, 3 * x + 2, bps);
        dst[3 * x + 1] = Sample(src, 3 * x + 1, bps);
        dst[3 * x + 2] = Sample(src, 3 * x, bps);
      }
      break;
    case RowForm::kRgba:
      for (uint32_t x = 0; x < width; ++x) {
        dst[4 * x] = Sample(src, 4 * x + 2, bps);
        dst[4 * x + 1] = Sample(src, 4 * x + 1, bps);
        dst[4 * x + 2] = Sample(src, 4 * x, bps);
        dst[4 * x + 3] = Sample(src, 4 * x + 3, bps);
      }
      break;
  }
}

void FillColourTable(TIFF* tif, const Layout& layout, uint16_t bps, RGBQUAD* table) {
  if (layout.grey_ramp) {
    // 16-bit grey keeps the high byte, so its levels are those of 8 bits.
    const uint32_t levels = 1u << (bps > 8 ? 8 : bps);
    for (uint32_t k = 0; k < levels; ++k) {
      auto v = static_cast<uint8_t>(k * 255 / (levels - 1));
      if (layout.inverted) v = static_cast<uint8_t>(255 - v);
      table[k] = RGBQUAD{v, v, v, 0};
    }
    return;
  }
  if (!layout.palette) return;
  uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue) return;
  const int count = 1 << bps;
  const bool wide = CheckTiffColormap(count, red, green, blue) == 16;
  auto value = [wide](uint16_t v) {
    return static_cast<uint8_t>(wide ? static_cast<uint32_t>(v) * 255 / 65535 : (v & 0xFF));
  };
  for (int k = 0; k < count; ++k) {
    table[k] = RGBQUAD{value(blue[k]), value(green[k]), value(red[k]), 0};
  }
}

// The most bytes of rows one stored byte can give under a compression (deflate 1032; an LZW
// code of 9 to 12 bits up to 4096; PackBits 128 for 2; the fax and other codes are bounded
// generously).
uint64_t MaxExpansion(uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE:
      return 1;
    case COMPRESSION_PACKBITS:
      return 64;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
      return 1032;
    case COMPRESSION_LZW:
      return 4096;
    default:
      return 65536;
  }
}

// Whether each strip of the picture lies inside the file and its stored bytes can give the
// rows it holds. A damaged strip table (data past the end, or a few bytes standing for
// gigabytes of rows) is refused before the picture's block is allocated.
bool StripsCanHoldRows(TIFF* tif, uint32_t height, uint32_t rows_per_strip, size_t scanline,
                       uint64_t file_size) {
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  const uint64_t expansion = MaxExpansion(compression);
  const uint32_t strips = (height - 1) / rows_per_strip + 1;
  if (TIFFNumberOfStrips(tif) < strips) return false;
  for (uint32_t s = 0; s < strips; ++s) {
    const uint64_t offset = TIFFGetStrileOffset(tif, s);
    const uint64_t count = TIFFGetStrileByteCount(tif, s);
    if (count == 0 || offset > file_size || count > file_size - offset) return false;
    const uint64_t rows = std::min<uint64_t>(rows_per_strip, height - uint64_t{s} * rows_per_strip);
    if (rows * scanline > count * expansion + 4096) return false;
  }
  return true;
}

// Everything after a successful open; the caller closes the TIFF.
platform::GlobalHandle DecodeOpened(TIFF* tif, uint64_t file_size) {
  uint32_t width = 0, height = 0, rows_per_strip = 0;
  uint16_t bps = 1, spp = 1, photometric = 0, planar = PLANARCONFIG_CONTIG,
           format = SAMPLEFORMAT_UINT;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) ||
      !TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) {
    return nullptr;
  }
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);

  if (width == 0 || height == 0 || width > static_cast<uint32_t>(kMaxPictureSide) ||
      height > static_cast<uint32_t>(kMaxPictureSide)) {
    return nullptr;
  }
  if (TIFFIsTiled(tif) || format != SAMPLEFORMAT_UINT ||
      (spp > 1 && planar != PLANARCONFIG_CONTIG)) {
    return nullptr;
  }
  Layout layout;
  if (!ChooseLayout(photometric, bps, spp, &layout)) return nullptr;
  // Associated alpha: the colour is premultiplied and is divided back, since the pictures are
  // blended as straight alpha. Unassociated and unspecified extra samples are taken as they are.
  uint16_t extra_count = 0;
  uint16_t* extra_kinds = nullptr;
  if ((layout.form == RowForm::kRgba || layout.form == RowForm::kGreyAlpha) &&
      TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra_kinds) && extra_count >= 1 &&
      extra_kinds && extra_kinds[0] == EXTRASAMPLE_ASSOCALPHA) {
    layout.premultiplied = true;
  }
  if (rows_per_strip == 0 || rows_per_strip > height) rows_per_strip = height;

  const auto scanline = static_cast<size_t>(TIFFScanlineSize64(tif));
  const size_t expected = (static_cast<size_t>(width) * spp * bps + 7) / 8;
  if (scanline == 0 || scanline != expected) return nullptr;
  const uint32_t stride = DibStride(static_cast<int32_t>(width), layout.out_bits);
  if (layout.form == RowForm::kCopy && scanline > stride) return nullptr;
  if (!StripsCanHoldRows(tif, height, rows_per_strip, scanline, file_size)) return nullptr;

  platform::GlobalHandle block =
      CreateDibHeader(layout.out_bits, static_cast<int32_t>(width), static_cast<int32_t>(height));
  if (!block) return nullptr;
  auto* base = static_cast<uint8_t*>(platform::GlobalLock(block));
  if (!base) {
    platform::GlobalFree(block);
    return nullptr;
  }
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(base);
  const size_t table_bytes = GetDibPaletteSize(header);
  FillColourTable(tif, layout, bps, reinterpret_cast<RGBQUAD*>(base + 40));

  const auto strip_size = static_cast<size_t>(TIFFStripSize64(tif));
  platform::GlobalHandle strip_block =
      strip_size ? platform::GlobalAlloc(platform::kGmemMoveable, strip_size) : nullptr;
  auto* strip = strip_block ? static_cast<uint8_t*>(platform::GlobalLock(strip_block)) : nullptr;
  if (!strip) {
    if (strip_block) platform::GlobalFree(strip_block);
    platform::GlobalUnlock(block);
    platform::GlobalFree(block);
    return nullptr;
  }

  bool ok = true;
  uint8_t* dst = base + 40 + table_bytes + static_cast<size_t>(height - 1) * stride;
  for (uint32_t row = 0; row < height && ok;) {
    const uint32_t rows = rows_per_strip < height - row ? rows_per_strip : height - row;
    const size_t want = static_cast<size_t>(rows) * scanline;
    if (want > strip_size) {
      ok = false;
      break;
    }
    tmsize_t got = TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, row, 0), strip,
                                        static_cast<tmsize_t>(want));
    if (got < 0 || static_cast<size_t>(got) < want) {
      ok = false;
      break;
    }
    const uint8_t* src = strip;
    for (uint32_t r = 0; r < rows; ++r) {
      ConvertRow(layout, bps, src, scanline, dst, width);
      src += scanline;
      dst -= stride;
    }
    row += rows;
  }

  platform::GlobalUnlock(strip_block);
  platform::GlobalFree(strip_block);
  platform::GlobalUnlock(block);
  if (!ok) {
    platform::GlobalFree(block);
    return nullptr;
  }
  return block;
}

}  // namespace

int CheckTiffColormap(int count, const uint16_t* red, const uint16_t* green, const uint16_t* blue) {
  for (int i = 0; i < count; ++i) {
    if (red[i] >= 256 || green[i] >= 256 || blue[i] >= 256) return 16;
  }
  return 8;
}

platform::GlobalHandle LoadTiffAsDib(const uint8_t* bytes, size_t size) {
  if (!bytes || size == 0) return nullptr;
  InstallProcessWideHandlers();
  TiffMessages messages;
  t_decoding = &messages;
  TiffMemoryStream stream{bytes, size, size, bytes};
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options) {
    TIFFOpenOptionsSetErrorHandlerExtR(options, HandleTiffError, &messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options, HandleTiffWarning, &messages);
  }
  TIFF* tif = TIFFClientOpenExt("", "ru", &stream, StreamRead, StreamWrite, StreamSeek, StreamClose,
                                StreamSize, StreamMap, StreamUnmap, options);
  if (options) TIFFOpenOptionsFree(options);
  platform::GlobalHandle block = nullptr;
  if (tif) {
    block = DecodeOpened(tif, size);
    TIFFClose(tif);
  }
  t_decoding = nullptr;
  messages.Write();
  return block;
}
