// Row routines of the canvas fills: height rows of width pixels, row r at dst + r x pitch.
// The MMX forms give the same pixels; FillRect32Mmx takes an even width of 2 or more.
#pragma once

#include <cstddef>
#include <cstdint>

void FillRect16(uint8_t* dst, int32_t width, ptrdiff_t pitch, uint32_t value, int32_t height);
void FillRect16Mmx(uint8_t* dst, int32_t width, ptrdiff_t pitch, uint32_t value, int32_t height);
void SetTransparentRect16(uint8_t* dst, int32_t width, ptrdiff_t pitch, int32_t height);
void SetTransparentRect16Mmx(uint8_t* dst, int32_t width, ptrdiff_t pitch, int32_t height);
void SetOpaqueRect16(uint8_t* dst, int32_t width, ptrdiff_t pitch, int32_t height);
void SetOpaqueRect16Mmx(uint8_t* dst, int32_t width, ptrdiff_t pitch, int32_t height);
void FillRect32(uint8_t* dst, int32_t width, ptrdiff_t pitch, uint32_t value, int32_t height);
void FillRect32Mmx(uint8_t* dst, int32_t width, ptrdiff_t pitch, uint32_t value, int32_t height);
// Note the order: height before value. Replaces each A byte by the low byte of value.
void SetAlphaRect32(uint8_t* dst, int32_t width, ptrdiff_t pitch, int32_t height, uint32_t value);
