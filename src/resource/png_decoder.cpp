#include "resource/png_decoder.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/debug_output.h"
#include "platform/message_box.h"
#include "resource/archive.h"

namespace {

// The most bytes one byte of a deflate stream can unpack to.
constexpr uint64_t kMaxDeflateRatio = 1032;

// The decoder's memory cursor and everything that must be released when libpng gives up. It
// lives for one call; libpng reaches it through its io pointer.
struct PngDecodeState {
  const uint8_t* cursor;
  size_t remaining;
  uint8_t* block;
  png_bytep* rows;
};

// Shows the error box and returns; no C++ object outlives this call, so the caller may longjmp
// afterwards. Nothing thrown here reaches libpng.
__attribute__((noinline)) void ShowPngBox(const char* message) noexcept {
  try {
    std::string text = message ? message : "";
    text += "\n\nOnMemory:\n";
    if (text.size() > 1023) text.resize(1023);
    platform::MessageBoxRequest request;
    request.text = std::move(text);
    request.caption = "libpng error";
    request.buttons = platform::MessageButtons::Ok;
    request.owned = false;
    request.icon = platform::MessageIcon::Error;
    platform::ShowMessageBox(request);
  } catch (...) {
  }
}

void PngErrorCallback(png_structp png, png_const_charp message) {
  ShowPngBox(message);
  png_longjmp(png, 1);
}

// A warning leaves a picture that decodes (an empty ancillary chunk, a known odd colour
// profile): one line of the debug output, never a box that stops the player.
void PngWarningCallback(png_structp, png_const_charp message) noexcept {
  try {
    std::string line = "libpng warning: ";
    line += message ? message : "";
    if (line.size() > 1023) line.resize(1023);
    line += '\n';
    platform::DebugWrite(line);
  } catch (...) {
  }
}

// Copies at most the bytes that remain; a read past the end of the data is an error (the part
// libpng asked for beyond the end is zeroed first, never left undefined).
void PngReadCallback(png_structp png, png_bytep out, png_size_t length) {
  auto* st = static_cast<PngDecodeState*>(png_get_io_ptr(png));
  size_t n = length < st->remaining ? length : st->remaining;
  if (n) std::memcpy(out, st->cursor, n);
  st->cursor += n;
  st->remaining -= n;
  if (n < length) {
    std::memset(out + n, 0, length - n);
    png_error(png, "Read Error");
  }
}

// The part of the decoder that runs under libpng's error return point. It holds only plain
// values: a longjmp out of libpng crosses no destructor. Returns the block or null.
uint8_t* DecodeUnderJump(png_structp png, png_infop info, PngDecodeState* st) {
  if (setjmp(png_jmpbuf(png))) {
    std::free(st->rows);
    st->rows = nullptr;
    std::free(st->block);
    st->block = nullptr;
    return nullptr;
  }

  png_set_read_fn(png, st, PngReadCallback);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour_type = 0, interlace = 0;
  if (!png_get_IHDR(png, info, &width, &height, &depth, &colour_type, &interlace, nullptr,
                    nullptr)) {
    png_read_end(png, nullptr);
    return nullptr;
  }
  if (width == 0 || height == 0 || width > static_cast<png_uint_32>(kMaxPictureSide) ||
      height > static_cast<png_uint_32>(kMaxPictureSide)) {
    png_error(png, "Image size out of range");
  }
  // Deflate unpacks one byte to at most 1032: pixels that need more data than the rest of the
  // file can unpack to belong to a damaged picture, refused before its rows are allocated.
  const uint64_t pixel_bytes =
      (static_cast<uint64_t>(width) * height * png_get_channels(png, info) * depth + 7) / 8;
  if (pixel_bytes > kMaxDeflateRatio * static_cast<uint64_t>(st->remaining) + 1024) {
    png_error(png, "Image data too short for the size");
  }

  const int source_depth = depth;
  if (depth == 16) {
    png_set_strip_16(png);
    depth = 8;
  } else if (depth == 2) {
    png_set_packing(png);
    depth = 8;
  }

  const bool has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  uint32_t bits = 0;
  uint32_t colours = 0;
  RGBQUAD table[256];
  switch (colour_type) {
    case PNG_COLOR_TYPE_PALETTE:
      if (has_trns) {
        png_set_palette_to_rgb(png);
        png_set_tRNS_to_alpha(png);
        bits = 32;
      } else {
        png_colorp palette = nullptr;
        int count = 0;
        if (!png_get_PLTE(png, info, &palette, &count) || count <= 0) {
          png_error(png, "Missing palette");
        }
        if (count > 256) count = 256;
        bits = static_cast<uint32_t>(depth);
        colours = static_cast<uint32_t>(count);
        for (int i = 0; i < count; ++i) {
          table[i] = RGBQUAD{palette[i].blue, palette[i].green, palette[i].red, 0};
        }
      }
      break;
    case PNG_COLOR_TYPE_GRAY:
      if (has_trns) {
        png_set_gray_to_rgb(png);
        png_set_tRNS_to_alpha(png);
        bits = 32;
      } else {
        bits = static_cast<uint32_t>(depth);
        // A 2-bit picture is unpacked to one byte per pixel holding 0 to 3: its ramp keeps the
        // picture's own four levels so that the bytes index real greys.
        int levels_depth = source_depth == 2 ? 2 : depth;
        colours = 1u << levels_depth;
        for (uint32_t k = 0; k < colours; ++k) {
          auto v = static_cast<uint8_t>(k * 255 / (colours - 1));
          table[k] = RGBQUAD{v, v, v, 0};
        }
      }
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      png_set_gray_to_rgb(png);
      bits = 32;
      break;
    case PNG_COLOR_TYPE_RGB:
      if (has_trns) {
        png_set_tRNS_to_alpha(png);
        bits = 32;
      } else {
        bits = 24;
      }
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      bits = 32;
      break;
    default:
      png_error(png, "Unknown colour type");
  }
  if (bits == 24 || bits == 32) png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  const uint32_t stride = DibStride(static_cast<int32_t>(width), bits);
  // What libpng will write into each row must fit the padded row.
  if (png_get_rowbytes(png, info) > stride) png_error(png, "Unexpected row size");

  const size_t total = 40 + 4 * static_cast<size_t>(colours) + static_cast<size_t>(stride) * height;
  st->block = static_cast<uint8_t*>(std::calloc(1, total));
  if (!st->block) png_error(png, "Out of memory");
  BITMAPINFOHEADER header{};
  header.biSize = 40;
  header.biWidth = static_cast<int32_t>(width);
  header.biHeight = static_cast<int32_t>(height);
  header.biPlanes = 1;
  header.biBitCount = static_cast<uint16_t>(bits);
  header.biCompression = BI_RGB;
  header.biClrUsed = colours;
  std::memcpy(st->block, &header, sizeof header);
  std::memcpy(st->block + 40, table, 4 * static_cast<size_t>(colours));
  uint8_t* pixels = st->block + 40 + 4 * static_cast<size_t>(colours);

  st->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
  if (!st->rows) png_error(png, "Out of memory");
  for (png_uint_32 i = 0; i < height; ++i) {
    st->rows[i] = pixels + static_cast<size_t>(height - 1 - i) * stride;
  }
  png_read_image(png, st->rows);
  std::free(st->rows);
  st->rows = nullptr;
  png_read_end(png, nullptr);
  uint8_t* done = st->block;
  st->block = nullptr;
  return done;
}

// Whether every chunk up to IEND, with its CRC, lies inside the file. libpng allocates the
// declared length of some chunks before it reads them, so a damaged length (up to 2 GiB in a
// file of a few bytes) is refused here. A file too short for a signature or a chunk header is
// left to libpng, which reports it.
bool ChunksInsideFile(const uint8_t* bytes, size_t size) {
  size_t at = 8;
  while (size >= at && size - at >= 8) {
    const uint8_t* c = bytes + at;
    const uint64_t length =
        uint64_t{c[0]} << 24 | uint64_t{c[1]} << 16 | uint64_t{c[2]} << 8 | c[3];
    if (length + 12 > size - at) return false;
    if (std::memcmp(c + 4, "IEND", 4) == 0) return true;
    at += static_cast<size_t>(length) + 12;
  }
  return true;
}

}  // namespace

BITMAPINFOHEADER* DecodePngToDib(const uint8_t* bytes, size_t size) {
  if (bytes && !ChunksInsideFile(bytes, size)) {
    ShowPngBox("Chunk length past the end of the data");
    return nullptr;
  }
  PngDecodeState st{bytes, bytes ? size : 0, nullptr, nullptr};
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorCallback, PngWarningCallback);
  if (!png) return nullptr;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return nullptr;
  }
  uint8_t* block = DecodeUnderJump(png, info, &st);
  png_destroy_read_struct(&png, &info, nullptr);
  return reinterpret_cast<BITMAPINFOHEADER*>(block);
}

BITMAPINFOHEADER* LoadPngFromArchive(Archive* reader, const char* name) {
  uint32_t size = 0;
  std::unique_ptr<uint8_t, void (*)(void*)> bytes(LoadArchiveFile(reader, name, &size),
                                                  FreeArchiveBuffer);
  return DecodePngToDib(bytes.get(), size);
}
