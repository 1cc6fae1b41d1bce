// The small services the game runner uses for its script files and its page-read flags. The
// game run, the script host and the statements all use them; they build on neither.
#pragma once

#include <cstdint>

// The named entry of the script archive as a NUL-terminated heap text (free it with
// FreeScriptText). Throws "Script: file not found '%s'" when the archive does not hold it (or
// no script archive is mounted). `out_size` (optional) receives the length without the NUL.
char* LoadScriptText(const char* name, uint32_t* out_size = nullptr);
void FreeScriptText(char* text);

// The 16384-bit flag bitmap of the system data: bit n is byte n / 8, mask 0x80 >> (n % 8).
// Bit n set = page n read; bit 16383 = the game completed. A number outside 0 to 16383 sets
// nothing and tests as 0.
constexpr int32_t kGlobalFlagCount = 16384;
constexpr int32_t kCompletedFlag = 16383;
void SetGlobalFlag(int32_t n);
int TestGlobalFlag(int32_t n);
// The page-read flag of a page (the page break marks the page it starts): as SetGlobalFlag
// and TestGlobalFlag, but only for pages 0 to 16382, so that no page number, however large
// the story, marks the game completed.
void SetPageReadFlag(int32_t page);
int TestPageReadFlag(int32_t page);
