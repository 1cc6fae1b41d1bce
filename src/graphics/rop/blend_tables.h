// The lookup tables of the raster-op kernels, filled once at start-up (InitBlendTables16,
// InitBlendTables32, both safe to call again) and read-only afterwards.
#pragma once

#include <cstdint>

// BlendTables16: 32 x 32 byte tables indexed [source channel][destination channel] (as one
// 10-bit index source x 32 + destination), one per level.
extern uint8_t BlendTable16[33][1024];     // floor((i*a + j*(32-a)) / 32)
extern uint8_t AddTable16[65][1024];       // a <= 32: min(31, j + floor(i*a/32)); above: toward 31
extern uint8_t SubtractTable16[33][1024];  // max(0, j - ceil(i*a/32))
// A 15-bit colour spread into three 10-bit fields: red to bits 20-24, green 10-14, blue 0-4.
extern uint32_t SpreadTable[32768];

// BlendTables32.
extern uint8_t Scale255Table[256][256];    // floor(a*b/255)
extern uint8_t Scale256Table[257][256];    // floor(a*b/256)
extern uint8_t AlphaUnionTable[256][256];  // [d][s] max(0, d + s - 255)
extern uint8_t AlphaEraseTable[256][256];  // [d][s] min(255, 255 - s + d)
extern uint8_t ByteClampTableData[768];    // indices -256..511 at +256
inline uint8_t ByteClamp(int i) {
  return ByteClampTableData[i + 256];
}
// Four-word multipliers (B, G, R, 0) of the MMX kernels.
extern uint16_t AlphaWeightWords[256][4];  // 0: 0; k: k + 1
extern uint16_t AlphaRestWords[256][4];    // 256 - AlphaWeightWords
extern uint16_t LevelWords[257][4];        // k
extern uint16_t LevelRestWords[257][4];    // 256 - k

void InitBlendTables16();
void InitBlendTables32();
// Both, once.
void EnsureBlendTables();

// 1 when the processor has MMX (CPUID present, a highest leaf above 0, leaf 1 EDX bit 23).
int DetectMmx();
