/*
 * Computes the lookup tables that replace per-pixel arithmetic in 16-bit and 32-bit blending. Each
 * of the two init functions fills its own group and then raises that group's ready flag;
 * EnsureBlendTables runs those whose flag is still down. The tables are plain globals, so they
 * must be filled before a kernel reads them.
 */
#include "graphics/rop/blend_tables.h"

#include <atomic>

#include "platform/processor.h"

uint8_t BlendTable16[33][1024];
uint8_t AddTable16[65][1024];
uint8_t SubtractTable16[33][1024];
uint32_t SpreadTable[32768];

uint8_t Scale255Table[256][256];
uint8_t Scale256Table[257][256];
uint8_t AlphaUnionTable[256][256];
uint8_t AlphaEraseTable[256][256];
uint8_t ByteClampTableData[768];
uint16_t AlphaWeightWords[256][4];
uint16_t AlphaRestWords[256][4];
uint16_t LevelWords[257][4];
uint16_t LevelRestWords[257][4];

namespace {

uint8_t Channel(double v) {
  int n = static_cast<int>(v);  // toward zero
  if (n > 31) return 31;
  if (n < 0) return 0;
  return static_cast<uint8_t>(n);
}

std::atomic<bool> tables16_ready{false};
std::atomic<bool> tables32_ready{false};

}  // namespace

// Computed in floating point and truncated toward zero; every value is a multiple of 1/32,
// so the results are the exact integer formulas.
void InitBlendTables16() {
  for (int a = 0; a <= 32; ++a) {
    double t = a / 32.0;
    // With a = 8, source 20 and destination 10 this is 5 + 7.5 = 12.5, stored as 12.
    for (int i = 0; i < 32; ++i)
      for (int j = 0; j < 32; ++j) BlendTable16[a][i * 32 + j] = Channel(i * t + j * (1.0 - t));
  }
  for (int a = 0; a <= 64; ++a) {
    for (int i = 0; i < 32; ++i)
      for (int j = 0; j < 32; ++j) {
        double v;
        if (a <= 32) {
          v = j + i * (a / 32.0);
        } else {
          // From here on the destination no longer counts: the source moves toward 31. Level 48
          // with source 10 gives 5 + 15.5, stored as 20, and level 64 gives 31 for any source.
          double x = (a - 32) / 32.0;
          v = i * (1.0 - x) + 31 * x;
        }
        AddTable16[a][i * 32 + j] = Channel(v);
      }
  }
  for (int a = 0; a <= 32; ++a) {
    double t = a / 32.0;
    for (int i = 0; i < 32; ++i)
      for (int j = 0; j < 32; ++j) SubtractTable16[a][i * 32 + j] = Channel(j - i * t);
  }
  // The five empty bits above each channel let a spread colour be multiplied by up to 32 without
  // one field carrying into the next (31 * 32 = 992).
  for (uint32_t v = 0; v < 32768; ++v)
    SpreadTable[v] = ((v & 0x7C00) << 10) | ((v & 0x03E0) << 5) | (v & 0x001F);
  // Set last, so a thread that sees the flag also sees the finished tables.
  tables16_ready = true;
}

void InitBlendTables32() {
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) Scale255Table[a][b] = static_cast<uint8_t>(a * b / 255);
  for (int a = 0; a <= 256; ++a)
    for (int b = 0; b < 256; ++b) Scale256Table[a][b] = static_cast<uint8_t>(a * b / 256);
  uint16_t weight = 0, rest = 256;
  for (int k = 0; k < 256; ++k) {
    // The weight skips 1 so that alpha 255 reaches exactly 256 with a rest of 0, while alpha 0
    // stays at 0 and 256.
    if (k == 1) {
      weight = 2;
      rest = 254;
    } else if (k > 1) {
      ++weight;
      --rest;
    }
    for (int c = 0; c < 3; ++c) {
      AlphaWeightWords[k][c] = weight;
      AlphaRestWords[k][c] = rest;
    }
    AlphaWeightWords[k][3] = 0;
    AlphaRestWords[k][3] = 0;
  }
  for (int k = 0; k <= 256; ++k) {
    for (int c = 0; c < 3; ++c) {
      LevelWords[k][c] = static_cast<uint16_t>(k);
      LevelRestWords[k][c] = static_cast<uint16_t>(256 - k);
    }
    LevelWords[k][3] = 0;
    LevelRestWords[k][3] = 0;
  }
  for (int d = 0; d < 256; ++d)
    for (int s = 0; s < 256; ++s) {
      // Both tables work on the complements of the alphas. For d = 100 and s = 200 the union gives
      // 255 - 210 = 45 and the erase 255 - 100 = 155; s = 255 leaves d unchanged in both.
      int sum = (255 - s) + (255 - d);
      AlphaUnionTable[d][s] = static_cast<uint8_t>(255 - (sum > 255 ? 255 : sum));
      int diff = (255 - d) - (255 - s);
      AlphaEraseTable[d][s] = static_cast<uint8_t>(255 - (diff < 0 ? 0 : diff));
    }
  for (int i = -256; i < 512; ++i)
    ByteClampTableData[i + 256] = static_cast<uint8_t>(i < 0 ? 0 : i > 255 ? 255 : i);
  tables32_ready = true;
}

void EnsureBlendTables() {
  if (!tables16_ready) InitBlendTables16();
  if (!tables32_ready) InitBlendTables32();
}

int DetectMmx() {
  platform::ProcessorFeatures f = platform::GetProcessorFeatures();
  return f.has_cpuid && f.mmx ? 1 : 0;
}
