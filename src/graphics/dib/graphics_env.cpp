// The graphics lock, GraphicsEnv, the lookup tables and the per-pixel helpers.
#include "graphics/dib/graphics_env.h"

#include <atomic>
#include <cstdlib>

#include "graphics/dib/dib_image.h"
#include "platform/processor.h"

// Holds the shared state of the DIB graphics and the pixel arithmetic that reads it. A static
// initialiser creates the lock and fills the tables before the program's entry, or an earlier
// GraphicsLock call does so on demand, and an exit handler tears the state down. GraphicsEnv is
// built on first use under that lock and keeps the processor flags and one scratch image. The
// blend helpers take their multipliers from a weight table passed in and share one channel loop;
// the bilinear and HLS helpers use integer arithmetic alone.
DibBlendTables g_dib_tables;

namespace {

// Constant-initialised to null, so it can be tested before the dynamic initialisers have run;
// non-null also marks the tables as filled.
std::recursive_mutex* graphics_lock = nullptr;
std::atomic<GraphicsEnv*> the_env{nullptr};

// Runs InitGraphicsGlobals before the program's entry.
struct GraphicsGlobalsStarter {
  GraphicsGlobalsStarter() { InitGraphicsGlobals(); }
} graphics_globals_starter;

}  // namespace

void InitDibBlendTables() {
  DibBlendTables& t = g_dib_tables;
  // The multiplication copies the byte into all four lanes: 0x12 gives 0x12121212.
  for (int v = 0; v < 256; ++v) t.ByteRepeatTable[v] = static_cast<uint32_t>(v) * 0x01010101u;
  for (int i = -768; i < 1024; ++i) {
    t.ClampStorage[i + 768] = static_cast<uint8_t>(i < 0 ? 0 : i > 255 ? 255 : i);
  }
  for (int w = 0; w < 256; ++w) {
    // Weight 255 becomes 256, so LerpChannel reaches the target exactly, and weight 0 stays 0 to
    // leave the destination alone.
    const uint16_t m = static_cast<uint16_t>(w == 0 ? 0 : w + 1);
    t.WeightTable[w][0] = t.WeightTable[w][1] = t.WeightTable[w][2] = m;
    t.WeightTable[w][3] = 0;
    const uint16_t c = static_cast<uint16_t>(w <= 2 ? 0 : w + 1);
    t.CutWeightTable[w][0] = t.CutWeightTable[w][1] = t.CutWeightTable[w][2] = c;
    t.CutWeightTable[w][3] = 0;
  }
  for (int a = 0; a < 256; ++a) {
    // Adding 127 rounds to the nearest value: 128 * 128 gives 16511 / 255 = 64. With a = 255 the
    // result is x itself.
    for (int x = 0; x < 256; ++x) t.ProductTable[a][x] = static_cast<uint8_t>((a * x + 127) / 255);
  }
  InitSourceWeightTable(t.SourceWeightTable);
  for (int d = 0; d < 256; ++d) {
    for (int s = 0; s < 256; ++s) {
      // The division truncates: d = 128 and s = 128 give 128 + 16256 / 255 = 191. The sum cannot
      // pass 255, since the added part is at most 255 - d.
      t.CompositeAlphaTable[d][s] = static_cast<uint8_t>(d + s * (255 - d) / 255);
    }
  }
}

void InitGraphicsGlobals() {
  // Makes a second call harmless when another static initialiser has already come through
  // GraphicsLock.
  if (graphics_lock != nullptr) return;
  graphics_lock = new std::recursive_mutex;
  InitDibBlendTables();
  std::atexit(ExitGraphicsGlobals);
}

void ExitGraphicsGlobals() {
  // Must come before the lock is deleted: Destroy takes the lock, and with a null pointer
  // GraphicsLock would build the globals again.
  GraphicsEnv::Destroy();
  delete graphics_lock;
  graphics_lock = nullptr;
}

std::recursive_mutex& GraphicsLock() {
  if (graphics_lock == nullptr) InitGraphicsGlobals();
  return *graphics_lock;
}

int HasMmx() {
  const platform::ProcessorFeatures f = platform::GetProcessorFeatures();
  return f.has_cpuid && f.mmx ? 1 : 0;
}

int Has3DNow() {
  const platform::ProcessorFeatures f = platform::GetProcessorFeatures();
  return f.has_cpuid && f.amd_3dnow ? 1 : 0;
}

GraphicsEnv::GraphicsEnv() {
  mmx_available = HasMmx();
  amd3dnow_available = mmx_available ? Has3DNow() : 0;
  mmx_in_use = mmx_available;
  amd3dnow_in_use = amd3dnow_available;
}

GraphicsEnv::~GraphicsEnv() {
  ReleaseScratch();
}

GraphicsEnv* GraphicsEnv::Instance() {
  // The acquire load pairs with the release store below, so a thread that sees the pointer without
  // locking also sees the constructed flags.
  GraphicsEnv* env = the_env.load(std::memory_order_acquire);
  if (env != nullptr) return env;
  std::lock_guard<std::recursive_mutex> hold(GraphicsLock());
  // Loaded again because another thread may have created the environment while this one waited for
  // the lock.
  env = the_env.load();
  if (env == nullptr) {
    env = new GraphicsEnv;
    the_env.store(env, std::memory_order_release);
  }
  return env;
}

void GraphicsEnv::Destroy() {
  std::lock_guard<std::recursive_mutex> hold(GraphicsLock());
  // The destructor calls ReleaseScratch, which takes the same lock again, so the mutex has to be
  // recursive. Without an environment this deletes null and does nothing.
  delete the_env.exchange(nullptr);
}

// Reuses the image only if both sides are large enough. A replacement does not keep the larger old
// side: after 100 x 10, a request for 10 x 100 gives exactly 10 x 100. Pointers returned earlier
// are then dead and the old pixels are gone.
DibImage* GraphicsEnv::ScratchImage(int width, int height) {
  if (scratch_ != nullptr && scratch_->Width() >= width && scratch_->Height() >= height) {
    return scratch_;
  }
  delete scratch_;
  scratch_ = new DibImage(8);
  if (!scratch_->Create(width, height)) {
    delete scratch_;
    scratch_ = nullptr;
  }
  return scratch_;
}

void GraphicsEnv::ReleaseScratch() {
  std::lock_guard<std::recursive_mutex> hold(GraphicsLock());
  delete scratch_;
  scratch_ = nullptr;
}

// Changes the flags of the one shared environment, so the effect reaches every thread. Nested
// objects must end in reverse order for the first values to return.
ScopedGraphicsFlags::ScopedGraphicsFlags(int mmx, int amd3dnow) {
  GraphicsEnv* env = GraphicsEnv::Instance();
  saved_mmx_ = env->mmx_in_use;
  saved_3dnow_ = env->amd3dnow_in_use;
  env->mmx_in_use = mmx;
  env->amd3dnow_in_use = amd3dnow;
}

ScopedGraphicsFlags::~ScopedGraphicsFlags() {
  GraphicsEnv* env = GraphicsEnv::Instance();
  env->mmx_in_use = saved_mmx_;
  env->amd3dnow_in_use = saved_3dnow_;
}

// --- per-pixel helpers --------------------------------------------------------------------

namespace {

inline uint32_t Ch(uint32_t p, int shift) {
  return (p >> shift) & 0xFF;
}

template <typename Target>
uint32_t BlendWith(uint32_t d, uint32_t s, int w, const uint16_t (*weights)[4], Target target) {
  // One multiplier serves the three colour channels, because the tables store the same value for
  // B, G and R.
  const uint32_t m = weights[w][0];
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t dc = Ch(d, shift);
    out |= LerpChannel(dc, target(dc, Ch(s, shift)), m) << shift;
  }
  return out;
}

}  // namespace

uint32_t BlendMultiply(uint32_t d, uint32_t s, int w, const uint16_t (*weights)[4]) {
  return BlendWith(d, s, w, weights, [](uint32_t dc, uint32_t sc) -> uint32_t {
    return g_dib_tables.ProductTable[sc][dc];
  });
}

uint32_t BlendScreen(uint32_t d, uint32_t s, int w, const uint16_t (*weights)[4]) {
  return BlendWith(d, s, w, weights, [](uint32_t dc, uint32_t sc) -> uint32_t {
    // Multiplies the complements and inverts the result: 128 over 128 gives 255 -
    // ProductTable[127][127] = 255 - 63 = 192.
    return 255 - g_dib_tables.ProductTable[255 - sc][255 - dc];
  });
}

uint32_t BlendLighten(uint32_t d, uint32_t s, int w, const uint16_t (*weights)[4]) {
  return BlendWith(d, s, w, weights,
                   [](uint32_t dc, uint32_t sc) -> uint32_t { return dc > sc ? dc : sc; });
}

uint32_t BlendDarken(uint32_t d, uint32_t s, int w, const uint16_t (*weights)[4]) {
  return BlendWith(d, s, w, weights,
                   [](uint32_t dc, uint32_t sc) -> uint32_t { return dc < sc ? dc : sc; });
}

// Interpolates along x in both rows, then along y between them. The weights run from 0 to 255 over
// 256, so the far sample never counts in full: halfway from 0 to 255 gives 32640 >> 8 = 127. Each
// step stays between its two inputs, so the channels can be joined without clamping.
uint32_t Bilinear4(uint32_t fx, uint32_t fy, uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br) {
  const int32_t wx = static_cast<int32_t>(fx >> 24);
  const int32_t wy = static_cast<int32_t>(fy >> 24);
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int32_t a = static_cast<int32_t>(Ch(tl, shift));
    const int32_t b = static_cast<int32_t>(Ch(tr, shift));
    const int32_t c = static_cast<int32_t>(Ch(bl, shift));
    const int32_t e = static_cast<int32_t>(Ch(br, shift));
    const int32_t top = a + (((b - a) * wx) >> 8);
    const int32_t bottom = c + (((e - c) * wx) >> 8);
    const int32_t v = top + (((bottom - top) * wy) >> 8);
    out |= static_cast<uint32_t>(v) << shift;
  }
  return out;
}

namespace {

// A transparent pixel takes its partner's colour and keeps A = 0.
inline void KeepColourPair(uint32_t& first, uint32_t& second) {
  if ((first >> 24) == 0) {
    first = second & 0x00FFFFFFu;
  } else if ((second >> 24) == 0) {
    second = first & 0x00FFFFFFu;
  }
}

}  // namespace

uint32_t BilinearKeepColour(uint32_t fx, uint32_t fy, const uint8_t* top_left, intptr_t stride) {
  const auto* top = reinterpret_cast<const uint32_t*>(top_left);
  const auto* bottom = reinterpret_cast<const uint32_t*>(top_left + stride);
  uint32_t tl = top[0], tr = top[1], bl = bottom[0], br = bottom[1];
  // Pairs go first along each row, then row to row. If only the bottom right pixel has alpha, its
  // colour reaches bottom left here and the top row below, so all four share one colour and only
  // alpha fades.
  KeepColourPair(tl, tr);
  KeepColourPair(bl, br);
  if ((tl >> 24) == 0 && (tr >> 24) == 0) {
    tl = bl & 0x00FFFFFFu;
    tr = br & 0x00FFFFFFu;
  } else if ((bl >> 24) == 0 && (br >> 24) == 0) {
    bl = tl & 0x00FFFFFFu;
    br = tr & 0x00FFFFFFu;
  }
  return Bilinear4(fx, fy, tl, tr, bl, br);
}

uint32_t RgbToHls(uint32_t pixel) {
  const int b = static_cast<int>(Ch(pixel, 0));
  const int g = static_cast<int>(Ch(pixel, 8));
  const int r = static_cast<int>(Ch(pixel, 16));
  const int mx = r > g ? (r > b ? r : b) : (g > b ? g : b);
  const int mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
  const int l = (mx + mn) / 2;
  if (mx == mn) return static_cast<uint32_t>(l) << 8;
  const int diff = mx - mn;
  int sum = mx + mn;
  // Using 511 rather than 510 keeps the divisor at 2 or more: 255 and 254 sum to 509 and leave 2.
  if (l > 127) sum = 511 - sum;
  const int s = diff * 255 / sum;
  int h;
  if (r == mx) {
    // The bases 360, 480 and 600 keep the hue positive when the difference is negative; magenta
    // gives 360 - 60 = 300.
    h = 360 + (g - b) * 60 / diff;
  } else if (g == mx) {
    h = 480 + (b - r) * 60 / diff;
  } else {
    h = 600 + (r - g) * 60 / diff;
  }
  while (h >= 360) h -= 360;
  return (static_cast<uint32_t>(h) << 16) | (static_cast<uint32_t>(l) << 8) |
         static_cast<uint32_t>(s);
}

uint32_t HlsToRgb(uint32_t hls) {
  const int h = static_cast<int>((hls >> 16) & 0xFFFF);
  const int l = static_cast<int>((hls >> 8) & 0xFF);
  const int s = static_cast<int>(hls & 0xFF);
  int m2;
  if (l < 128) {
    // The multiplication and shift divide by 255, exactly for products up to 127 * 510.
    m2 = static_cast<int>((static_cast<int64_t>(l) * (s + 255) * 32897) >> 23);
  } else {
    m2 = l + s - (l * s + 127) / 255;
  }
  const int m1 = 2 * l - m2;
  auto value = [&](int hue) -> int {
    if (hue < 60)
      return m1 + static_cast<int>((static_cast<int64_t>(hue) * (m2 - m1) * 34953) >> 21);
    if (hue < 180) return m2;
    if (hue < 240) {
      return m1 + static_cast<int>((static_cast<int64_t>(m2 - m1) * (240 - hue) * 34953) >> 21);
    }
    return m1;
  };
  // Red and blue are read a third of the circle either side of green. H = 0, L = 127, S = 255
  // gives m2 = 254 and m1 = 0, hence red 254 with green and blue 0.
  const int r = value((h + 120) % 360);
  const int g = value(h % 360);
  const int b = value((h + 240) % 360);
  auto clamp8 = [](int v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  return clamp8(b) | (clamp8(g) << 8) | (clamp8(r) << 16);
}
