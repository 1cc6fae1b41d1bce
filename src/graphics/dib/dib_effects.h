// The colour effects of the 32-bit table (Grey, GainOffset, AdjustHls, Negative) read their
// arguments from an effect block laid out over the first six words of DibBlendParams, and the
// rule transition and the blurs share a few helpers that tests and benchmarks also use.
//
// Effect block, word by word (flags, channel_mask, colour, softness, rule_x, rule_y):
//   0  bit 31 set: word 1 holds the level (else the level is 255)
//   1  level 0 to 255
//   2  GainOffset: gain B (low 16 bits) and gain G (high 16 bits), unsigned, in 1/128
//      AdjustHls: hue in degrees
//   3  GainOffset: gain R (low 16 bits); AdjustHls: saturation change
//   4  GainOffset: offset B (low 16 bits) and offset G (high 16 bits), signed
//      AdjustHls: lightness change
//   5  GainOffset: offset R (low 16 bits), signed; AdjustHls: non-zero = the hue is absolute
#pragma once

#include <cstdint>

#include "graphics/dib/dib_types.h"

constexpr uint32_t kEffectLevelValid = 0x80000000u;

// An effect block with the level and words 2 to 5.
inline DibBlendParams MakeEffectBlock(uint32_t level, uint32_t w2 = 0, uint32_t w3 = 0,
                                      uint32_t w4 = 0, uint32_t w5 = 0) {
  DibBlendParams p;
  p.flags = kEffectLevelValid;
  p.channel_mask = level;
  p.colour = w2;
  p.softness = static_cast<int32_t>(w3);
  p.rule_x = static_cast<int32_t>(w4);
  p.rule_y = static_cast<int32_t>(w5);
  return p;
}

// GainOffset's block: gains in 1/128 (128 = unchanged), signed offsets.
inline DibBlendParams MakeGainOffsetBlock(uint32_t level, uint16_t gain_b, uint16_t gain_g,
                                          uint16_t gain_r, int16_t offset_b, int16_t offset_g,
                                          int16_t offset_r) {
  return MakeEffectBlock(
      level, uint32_t{gain_b} | uint32_t{gain_g} << 16, gain_r,
      static_cast<uint16_t>(offset_b) | uint32_t{static_cast<uint16_t>(offset_g)} << 16,
      static_cast<uint16_t>(offset_r));
}

// AdjustHls's block.
inline DibBlendParams MakeHlsBlock(uint32_t level, int32_t hue, int32_t saturation,
                                   int32_t lightness, bool absolute_hue) {
  return MakeEffectBlock(level, static_cast<uint32_t>(hue), static_cast<uint32_t>(saturation),
                         static_cast<uint32_t>(lightness), absolute_hue ? 1 : 0);
}

// The rule transition's weight for every rule level (progress 1 to 511 except 256, softness 0
// to 511, opacity 0 to 255).
void BuildRuleLevelTable(uint8_t (&table)[256], int progress, int softness, uint32_t opacity);

// Whether this build's 3DNow! blur rows are the processor's own instructions (false when the
// compiler cannot emit them and a stand-in takes their place).
bool DibBlurHasNative3DNowRows();
// Whether the blur would take its 3DNow! rows now: the 3DNow! flag is in use and the processor
// really has the instructions.
bool DibBlurUses3DNowRows();
