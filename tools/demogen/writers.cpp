/*
 * Turns pictures and sound samples held in memory into files on disk. The GDT, Ogg and WAV writers
 * build the whole file in a byte vector and hand it to WriteBytes, while the PNG and TIFF writers
 * create the folder themselves and feed their library one row at a time through RgbaRow. The
 * writers report failures through Fail and pass its false on to the caller. They share no state,
 * so they can be called in any order.
 */
#include "writers.h"

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "graphics/dib/dib_image.h"
#include "ogg_vorbis_encoder.h"
#include "platform/paths.h"
#include "resource/little_endian.h"

namespace demogen {

namespace {

bool Fail(const std::string& what, const std::string& path) {
  std::fprintf(stderr, "demogen: %s: %s\n", what.c_str(), path.c_str());
  return false;
}

// One row of the image as R, G, B, A bytes.
void RgbaRow(const DibImage& image, int y, uint8_t* out) {
  // Pixels are stored as B, G, R, A, so the outer two colours swap: 10 20 30 FF comes out as 30 20
  // 10 FF.
  const uint8_t* p = image.RowAt(y);
  for (int x = 0; x < image.Width(); ++x, p += 4, out += 4) {
    out[0] = p[2];
    out[1] = p[1];
    out[2] = p[0];
    out[3] = p[3];
  }
}

// Closes the file on every return from WritePng, including the one reached by longjmp, because the
// object is declared before setjmp.
struct PngFile {
  FILE* file = nullptr;
  ~PngFile() {
    if (file) std::fclose(file);
  }
};

}  // namespace

bool MakeParentFolders(const std::string& path) {
  size_t slash = path.rfind('/');
  // "a/b/c.png" needs "a/b"; a bare name or one directly under the root, such as "/c.png", needs
  // no folder.
  if (slash == std::string::npos || slash == 0) return true;
  return platform::CreateFoldersHost(path.substr(0, slash));
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (!MakeParentFolders(path)) return Fail("cannot create the folder of", path);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return Fail("cannot create", path);
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the condition so that the file is closed even after a short write. Its
  // result counts because buffered bytes may fail to reach the disk only now.
  ok = std::fclose(f) == 0 && ok;
  return ok ? true : Fail("cannot write", path);
}

bool WritePng(const std::string& path, const DibImage& image) {
  if (!MakeParentFolders(path)) return Fail("cannot create the folder of", path);
  PngFile out;
  out.file = std::fopen(path.c_str(), "wb");
  if (!out.file) return Fail("cannot create", path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return Fail("libpng", path);
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return Fail("libpng", path);
  }
  std::vector<uint8_t> row(static_cast<size_t>(image.Width()) * 4);
  // libpng reports its errors by longjmp; nothing with a destructor lives between here and
  // the calls below except the row, which is declared before.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return Fail("libpng error writing", path);
  }
  png_init_io(png, out.file);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, image.Width(), image.Height(), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.Height(); ++y) {
    RgbaRow(image, y, row.data());
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool WriteTiff(const std::string& path, const DibImage& image) {
  if (!MakeParentFolders(path)) return Fail("cannot create the folder of", path);
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) return Fail("cannot create", path);
  uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image.Width()));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image.Height()));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
  std::vector<uint8_t> row(static_cast<size_t>(image.Width()) * 4);
  bool ok = true;
  for (int y = 0; y < image.Height() && ok; ++y) {
    RgbaRow(image, y, row.data());
    // libtiff returns -1 on error, which would pass as true, hence the comparison with 1. The
    // first failure ends the loop, and TIFFClose still runs.
    ok = TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) == 1;
  }
  TIFFClose(tif);
  return ok ? true : Fail("cannot write", path);
}

bool WriteGdt(const std::string& path, const std::string& name, const DibImage& image) {
  std::vector<uint8_t> out;
  const uint32_t w = static_cast<uint32_t>(image.Width());
  const uint32_t h = static_cast<uint32_t>(image.Height());
  // Our own meaning of the four words: format 1, 32 bits per pixel, width, height.
  le::AppendLe16(out, 1);
  le::AppendLe16(out, 32);
  le::AppendLe16(out, static_cast<uint16_t>(w));
  le::AppendLe16(out, static_cast<uint16_t>(h));
  // The four words and the length byte take 9 bytes, so 21 name bytes end exactly at offset 30 and
  // the resize below only ever pads. A 5-byte name ends at 14 and gets 16 zeros.
  size_t n = std::min<size_t>(name.size(), 21);
  out.push_back(static_cast<uint8_t>(n));
  out.insert(out.end(), name.begin(), name.begin() + static_cast<long>(n));
  out.resize(30, 0);
  // The packed bitmap: BITMAPINFOHEADER field by field, then bottom-up rows.
  le::AppendLe32(out, 40);
  le::AppendLe32(out, w);
  // A positive height means bottom-up rows in a BITMAPINFOHEADER, which the loop below must match.
  le::AppendLe32(out, h);
  le::AppendLe16(out, 1);
  le::AppendLe16(out, 32);
  le::AppendLe32(out, 0);  // BI_RGB
  le::AppendLe32(out, w * h * 4);
  le::AppendLe32(out, 2835);
  le::AppendLe32(out, 2835);
  le::AppendLe32(out, 0);
  le::AppendLe32(out, 0);
  for (int y = image.Height() - 1; y >= 0; --y) {
    const uint8_t* p = image.RowAt(y);
    // Copied without RgbaRow, since the bitmap wants the stored B, G, R, A order. Rows of 4-byte
    // pixels need no alignment padding.
    out.insert(out.end(), p, p + w * 4);
  }
  return WriteBytes(path, out);
}

bool WriteOgg(const std::string& path, int rate, int channels, const std::vector<float>& samples,
              float quality) {
  ogg_vorbis::EncodeOptions options;
  options.rate = rate;
  options.channels = channels;
  options.quality = quality;
  // Derives the stream serial from the path; the mask keeps 31 bits, so the int is never negative.
  options.serial = static_cast<int>(std::hash<std::string>{}(path)&0x7FFFFFFF);
  options.encoder_tag = "velora03 demogen";
  // Samples per channel: 88200 stereo samples make 44100 frames. An incomplete last frame is
  // dropped, and channels must not be zero.
  const long frames = static_cast<long>(samples.size() / static_cast<size_t>(channels));
  std::vector<uint8_t> out;
  const bool made = ogg_vorbis::Encode(
      options, frames,
      [&](long frame, int c) { return samples[static_cast<size_t>(frame * channels + c)]; }, &out);
  if (!made) return Fail("vorbis encoder set-up", path);
  return WriteBytes(path, out);
}

bool WriteWav(const std::string& path, int rate, int channels, const std::vector<float>& samples) {
  std::vector<uint8_t> out;
  const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for the
  // data header make 36. With 1000 samples it is 2036, in a file of 2044 bytes.
  le::AppendLe32(out, 36 + data_bytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  le::AppendLe32(out, 16);
  le::AppendLe16(out, 1);  // PCM
  le::AppendLe16(out, static_cast<uint16_t>(channels));
  le::AppendLe32(out, static_cast<uint32_t>(rate));
  // Bytes per second, then bytes per frame: 44100 Hz stereo gives 176400 and 4.
  le::AppendLe32(out, static_cast<uint32_t>(rate * channels * 2));
  le::AppendLe16(out, static_cast<uint16_t>(channels * 2));
  le::AppendLe16(out, 16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  le::AppendLe32(out, data_bytes);
  for (float s : samples) {
    // Clamping must come before the conversion: 1.5 would scale to 49151 and wrap to a negative
    // 16-bit value. Full scale is symmetric, from -32767 to 32767.
    long v = std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f);
    le::AppendLe16(out, static_cast<uint16_t>(static_cast<int16_t>(v)));
  }
  return WriteBytes(path, out);
}

}  // namespace demogen
