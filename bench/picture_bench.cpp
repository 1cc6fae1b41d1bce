// Speed of picture loading and composition: the opacity and alpha blits in every mode and
// sampling, each in its portable and MMX form, the opaque hand-over to the copy, the layer
// composites, the conversion of decoded pictures into 32-bit images and the PNG decoder.
// Prints Mpixel/s per case.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/dib/bitmap_view.h"
#include "graphics/dib/dib_image.h"
#include "graphics/dib/graphics_env.h"
#include "resource/png_decoder.h"

namespace {

// Times three steps on a picture's way to the screen: decoding a PNG held in memory, converting a
// packed bitmap to a 32-bit image, and blitting one image onto another. The inputs come from fixed
// arithmetic before the timed loops, so runs see the same data. The initialiser of kRegistered
// lists the cases before the main that BENCHMARK_MAIN supplies begins. Rates count 800 x 600
// pixels in each case, even when a blit's source is smaller.
constexpr int kW = 800;
constexpr int kH = 600;

void SetPixels(benchmark::State& state, int64_t pixels) {
  state.SetItemsProcessed(state.iterations() * pixels);
  state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(pixels) / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

// All 32 bits come from the generator, so the alpha byte varies as much as the colours. The
// arithmetic wraps at 32 bits, and seed 1 gives 1015568748 as the first pixel.
std::unique_ptr<DibImage> Noise(int w, int h, uint32_t seed) {
  auto image = std::make_unique<DibImage>(32);
  image->Create(w, h);
  uint32_t v = seed;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      v = v * 1664525u + 1013904223u;
      image->Pixel32(x, y) = v;
    }
  }
  return image;
}

struct BlitCase {
  const char* name;
  uint32_t flags;
  uint32_t opacity;
  int src_w, src_h;  // the destination is always 800 x 600
};

// The 640 x 480 sources are enlarged by 1.25 in both directions; the others match the destination
// and need no scaling.
const BlitCase kCases[] = {
    {"Opacity_copy_handover", 0x10, 255, kW, kH},
    {"Opacity_normal", 0x10, 128, kW, kH},
    {"Opacity_add", 0x11, 128, kW, kH},
    {"Opacity_subtract", 0x12, 128, kW, kH},
    {"Opacity_multiply", 0x13, 128, kW, kH},
    {"Opacity_screen", 0x14, 128, kW, kH},
    {"Opacity_lighten", 0x15, 128, kW, kH},
    {"Opacity_darken", 0x16, 128, kW, kH},
    {"Opacity_scaled_nearest", 0x10010, 128, 640, 480},
    {"Opacity_scaled_bilinear", 0x12010, 128, 640, 480},
    {"Alpha_normal", 0x800, 0, kW, kH},
    {"Alpha_normal_opacity", 0x810, 200, kW, kH},
    {"Alpha_add", 0x811, 200, kW, kH},
    {"Alpha_multiply", 0x813, 200, kW, kH},
    {"Alpha_screen", 0x814, 200, kW, kH},
    {"Alpha_scaled_nearest", 0x810, 200, 640, 480},
    {"Alpha_scaled_keep_colour", 0x2810, 200, 640, 480},
    {"Alpha_scaled_plain_bilinear", 0x42810, 200, 640, 480},
    {"LayerOpacity", 0x30, 128, kW, kH},
    {"LayerAlpha", 0x830, 200, kW, kH},
};

void BM_Blit(benchmark::State& state, const BlitCase& c, int mmx) {
  ScopedGraphicsFlags flags(mmx, 0);
  auto src = Noise(c.src_w, c.src_h, 1);
  auto dst = Noise(kW, kH, 2);
  DibBlendParams p;
  p.flags = c.flags;
  p.opacity = c.opacity;
  for (auto _ : state) {
    // Marks the return value as used, so the compiler cannot treat the call's result as dead.
    benchmark::DoNotOptimize(dst->Blit(nullptr, src.get(), nullptr, &p));
  }
  SetPixels(state, int64_t{kW} * kH);
}

// A packed bitmap of the given depth, bottom-up, with a grey palette for 8 bits.
std::vector<uint8_t> Packed(int bits) {
  const uint32_t colours = bits == 8 ? 256 : 0;
  const uint32_t row = BitmapView::RowSize(bits, kW);
  // Header, palette and rows lie in one block: at 8 bits the palette takes 4 * 256 = 1,024 bytes
  // and the rows start at offset 1,064; at 24 and 32 bits they follow the header at 40.
  std::vector<uint8_t> block(40 + 4 * colours + row * kH);
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = kW;
  h.biHeight = kH;
  h.biPlanes = 1;
  h.biBitCount = static_cast<uint16_t>(bits);
  std::memcpy(block.data(), &h, 40);
  // Starts right behind the header, so at 8 bits the palette entries receive this pattern too. The
  // first byte is 40 * 7 = 280, stored as 24.
  for (size_t i = 40; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7);
  return block;
}

void BM_CreateFromDib(benchmark::State& state, int bits) {
  std::vector<uint8_t> block = Packed(bits);
  auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(block.data());
  for (auto _ : state) {
    // Built anew in each iteration, so creating and releasing the image is part of the measured
    // time. The header points into the block, which must outlive the loop.
    DibImage image(32);
    benchmark::DoNotOptimize(image.CreateFromDib(header, nullptr));
  }
  SetPixels(state, int64_t{kW} * kH);
}

// libpng calls this for each piece of output in order; the pointer it gets back is the vector
// given to png_set_write_fn.
void WriteToVector(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

std::vector<uint8_t> MakePng(int colour_type, int channels) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, where both structures are released and an empty
  // file is returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, WriteToVector, nullptr);
  png_set_IHDR(png, info, kW, kH, 8, colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // libpng reads a full row from this buffer, so the channel count must agree with the colour
  // type: 2,400 bytes for RGB, 3,200 for RGBA.
  std::vector<uint8_t> row(static_cast<size_t>(kW) * channels);
  for (int y = 0; y < kH; ++y) {
    // Gives regular slopes (0, 3, 6 in row 0 and 1, 4, 7 in row 1), which compress far better than
    // noise, so the decoder's rate is for a smooth picture.
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>((i * 3 + y) & 0xFF);
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

void BM_DecodePng(benchmark::State& state, int colour_type, int channels) {
  std::vector<uint8_t> file = MakePng(colour_type, channels);
  for (auto _ : state) {
    PackedBitmapPtr b(DecodePngToDib(file.data(), file.size()));
    benchmark::DoNotOptimize(b.get());
  }
  SetPixels(state, int64_t{kW} * kH);
}

const bool kRegistered = [] {
  for (const BlitCase& c : kCases) {
    for (int mmx : {0, 1}) {
      std::string name = std::string("Blit/") + c.name + (mmx ? "/mmx" : "/portable");
      // RegisterBenchmark stores copies of the extra arguments, so the loop variables need not
      // outlive this call.
      benchmark::RegisterBenchmark(name.c_str(), BM_Blit, c, mmx);
    }
  }
  for (int bits : {8, 24, 32}) {
    std::string name = "CreateFromDib/" + std::to_string(bits) + "to32";
    benchmark::RegisterBenchmark(name.c_str(), BM_CreateFromDib, bits);
  }
  benchmark::RegisterBenchmark("DecodePng/rgb", BM_DecodePng, PNG_COLOR_TYPE_RGB, 3);
  benchmark::RegisterBenchmark("DecodePng/rgba", BM_DecodePng, PNG_COLOR_TYPE_RGB_ALPHA, 4);
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
