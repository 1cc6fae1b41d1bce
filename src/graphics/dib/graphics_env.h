// The shared state of the DIB graphics: the graphics lock, the GraphicsEnv singleton with the
// processor flags and the 8-bit scratch image, the lookup tables every pixel operation reads,
// and the per-pixel helpers (blend modes, bilinear sampling, HLS).
#pragma once

#include <cstdint>
#include <mutex>

class DibImage;

// --- lookup tables ------------------------------------------------------------------------

struct DibBlendTables {
  // [a][x] = (a * x + 127) / 255
  alignas(64) uint8_t ProductTable[256][256];
  // [w] = multipliers of B, G, R for weight w (w + 1, or 0 for w = 0), alpha word 0.
  alignas(64) uint16_t WeightTable[256][4];
  // As WeightTable, but 0 for w = 0, 1 and 2.
  alignas(64) uint16_t CutWeightTable[256][4];
  // [d][s] = d + s * (255 - d) / 255 (destination alpha, source alpha)
  alignas(64) uint8_t CompositeAlphaTable[256][256];
  // [d][s]: the source's share of the composite alpha (255 for d = 0).
  alignas(64) uint8_t SourceWeightTable[256][256];
  // [v] = v * 0x01010101
  alignas(64) uint32_t ByteRepeatTable[256];
  // indices -768 to 1023 stored from offset 768: 0 below 0, 255 above 255.
  alignas(64) uint8_t ClampStorage[1792];

  uint8_t Clamp(int index) const { return ClampStorage[index + 768]; }
};

// Filled once at start-up, read-only afterwards.
extern DibBlendTables g_dib_tables;
inline const DibBlendTables& BlendTables() {
  return g_dib_tables;
}

void InitDibBlendTables();
// The one table computed in floating point (compiled without contraction or fast-math so its
// values are the same on every build).
void InitSourceWeightTable(uint8_t (&table)[256][256]);

// --- lock and environment -----------------------------------------------------------------

// Start-up: the lock and the tables (run by a static initialiser, before the program's
// entry); ExitGraphicsGlobals runs at exit.
void InitGraphicsGlobals();
void ExitGraphicsGlobals();
std::recursive_mutex& GraphicsLock();

class GraphicsEnv {
 public:
  static GraphicsEnv* Instance();
  static void Destroy();

  // The 8-bit scratch image, at least width x height (replaced by a new one of exactly that
  // size when it is too small). Null when the new image cannot be made.
  DibImage* ScratchImage(int width, int height);
  void ReleaseScratch();

  int mmx_in_use = 0;
  int mmx_available = 0;
  int amd3dnow_in_use = 0;
  int amd3dnow_available = 0;

  GraphicsEnv();
  ~GraphicsEnv();
  GraphicsEnv(const GraphicsEnv&) = delete;
  GraphicsEnv& operator=(const GraphicsEnv&) = delete;

 private:
  DibImage* scratch_ = nullptr;
};

// Processor detection through the platform's processor service.
int HasMmx();
int Has3DNow();

// For tests: sets the in-use flags of the environment while it lives, then restores them.
class ScopedGraphicsFlags {
 public:
  ScopedGraphicsFlags(int mmx, int amd3dnow);
  ~ScopedGraphicsFlags();
  ScopedGraphicsFlags(const ScopedGraphicsFlags&) = delete;
  ScopedGraphicsFlags& operator=(const ScopedGraphicsFlags&) = delete;

 private:
  int saved_mmx_;
  int saved_3dnow_;
};

// The MMX flag the operations read on every call.
inline bool UseMmx() {
  return GraphicsEnv::Instance()->mmx_in_use != 0;
}

// --- per-pixel helpers --------------------------------------------------------------------

// d + floor((t - d) * m / 256) for one channel, m the multiplier.
inline uint32_t LerpChannel(uint32_t d, uint32_t t, uint32_t m) {
  return (d * (256 - m) + t * m) >> 8;
}

// The blend-mode helpers: B, G, R of d moved toward the mode's target by the multiplier of
// entry w of the weight table; A of the result is 0.
uint32_t BlendMultiply(uint32_t d, uint32_t s, int w, const uint16_t (*weights)[4]);
uint32_t BlendScreen(uint32_t d, uint32_t s, int w, const uint16_t (*weights)[4]);
uint32_t BlendLighten(uint32_t d, uint32_t s, int w, const uint16_t (*weights)[4]);
uint32_t BlendDarken(uint32_t d, uint32_t s, int w, const uint16_t (*weights)[4]);

// Bilinear interpolation of four pixels, all four channels; fx and fy are fraction words
// whose top bytes are the weights.
uint32_t Bilinear4(uint32_t fx, uint32_t fy, uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br);
// As Bilinear4 over the 2 x 2 neighbourhood at `top_left`, after giving transparent pixels the
// colour of their opaque partners.
uint32_t BilinearKeepColour(uint32_t fx, uint32_t fy, const uint8_t* top_left, intptr_t stride);

// (H << 16) | (L << 8) | S, H 0 to 359.
uint32_t RgbToHls(uint32_t pixel);
uint32_t HlsToRgb(uint32_t hls);
