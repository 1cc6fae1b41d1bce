/*
 * Turns picture descriptions into complete PNG and TIFF files held in memory. EncodePng lets
 * libpng append its output to a vector through a callback; EncodeTiff writes a temporary file,
 * reads it back and deletes it. Both hand the rows to the library as they stand, so there must be
 * one row per line, packed for the stated depth.
 */
#include "picture_test_files.h"

#include <png.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace picture_test {
namespace {

// The io pointer is the vector given to png_set_write_fn, so the pieces land in file order.
void WriteToVector(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void FlushNothing(png_structp) {}

}  // namespace

std::vector<uint8_t> EncodePng(const PngPicture& picture) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // An error in any libpng call below jumps back here and ends the process, so no half-written
  // picture reaches a test.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::abort();
  }
  png_set_write_fn(png, &out, WriteToVector, FlushNothing);
  png_set_IHDR(png, info, picture.width, picture.height, picture.depth, picture.colour_type,
               picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  // An incomplete triple at the end is dropped: 7 bytes give 2 colours.
  for (size_t i = 0; i + 2 < picture.palette.size(); i += 3) {
    palette.push_back(
        png_color{picture.palette[i], picture.palette[i + 1], picture.palette[i + 2]});
  }
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  png_color_16 trans_colour{};
  if (!picture.trns.empty()) {
    // A palette picture takes a list of alphas starting at entry 0; other types name one
    // transparent colour.
    if (picture.colour_type == PNG_COLOR_TYPE_PALETTE) {
      png_set_tRNS(png, info, picture.trns.data(), static_cast<int>(picture.trns.size()), nullptr);
    } else {
      trans_colour.gray = picture.trns[0];
      trans_colour.red = picture.trns[0];
      trans_colour.green = picture.trns.size() > 1 ? picture.trns[1] : 0;
      trans_colour.blue = picture.trns.size() > 2 ? picture.trns[2] : 0;
      png_set_tRNS(png, info, nullptr, 0, &trans_colour);
    }
  }
  png_write_info(png, info);
  std::vector<png_bytep> rows;
  for (auto& r : picture.rows) rows.push_back(const_cast<png_bytep>(r.data()));
  // This call also makes the Adam7 passes when interlacing is set.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<uint8_t> EncodeTiff(const TiffPicture& picture) {
  char path[] = "/tmp/velora_tiff_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) throw std::runtime_error("mkstemp");
  // Only the unique name is needed, as TIFFOpen opens the path itself.
  close(fd);
  TIFF* tif = TIFFOpen(path, "w");
  if (!tif) throw std::runtime_error("TIFFOpen");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, picture.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, picture.height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, picture.bits_per_sample);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, picture.samples);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, picture.photometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, picture.rows_per_strip);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  if (picture.extra_alpha) {
    uint16_t extra = picture.extra_kind;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  if (!picture.red.empty()) {
    // libtiff takes the map's length from BitsPerSample (8 bits: 256 values per channel), so that
    // field must be set first.
    TIFFSetField(tif, TIFFTAG_COLORMAP, picture.red.data(), picture.green.data(),
                 picture.blue.data());
  }
  for (uint32_t tag : picture.private_tags) {
    // libtiff refuses to set a tag without a field description, so the tag is registered on this
    // handle first.
    const TIFFFieldInfo info = {tag,          -1, -1, TIFF_ASCII,
                                FIELD_CUSTOM, 1,  0,  const_cast<char*>("private")};
    TIFFMergeFieldInfo(tif, &info, 1);
    TIFFSetField(tif, tag, "x");
  }
  for (uint32_t y = 0; y < picture.height; ++y) {
    TIFFWriteScanline(tif, const_cast<uint8_t*>(picture.rows[y].data()), y, 0);
  }
  // Closing writes the directory, so it must come before the file is read back.
  TIFFClose(tif);
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  std::remove(path);
  return bytes;
}

}  // namespace picture_test
