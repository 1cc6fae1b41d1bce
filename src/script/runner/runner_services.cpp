/*
 * Loads scenario texts from the mounted script archive and keeps the page-read and completion bits
 * in the system data's flag bitmap. The page functions narrow the range and then go through the
 * global flag functions, which do the bounds check that the bit lookup relies on.
 */
#include "script/runner/runner_services.h"

#include "core/error.h"
#include "resource/archive.h"
#include "script/screens/system_data.h"

// The archive of the scenario scripts, mounted by the game start.
Archive* ScriptArchive = nullptr;

namespace {

// Bit n of the flag bitmap: byte and mask.
uint8_t* FlagByte(int32_t n, uint8_t* mask) {
  *mask = static_cast<uint8_t>(0x80u >> (n % 8));
  // Bit 10 is byte 1 with mask 0x20. The caller must have checked the range.
  return &SystemData.flags[n / 8];
}

}  // namespace

char* LoadScriptText(const char* name, uint32_t* out_size) {
  char found[260];
  if (!ScriptArchive || !name || !FindArchiveFile(ScriptArchive, name, found, sizeof found))
    ThrowError("script\\scr_gui", 2750, 0, "Script: file not found '%s'", name ? name : "");
  uint32_t size = 0;
  char* text = LoadArchiveText(ScriptArchive, found, &size);
  // The loaded size counts the closing NUL, hence the minus one; a size of 0 stays 0.
  if (out_size) *out_size = size ? size - 1 : 0;
  return text;
}

void FreeScriptText(char* text) {
  if (text) FreeArchiveBuffer(text);
}

void SetGlobalFlag(int32_t n) {
  if (n < 0 || n >= kGlobalFlagCount) return;
  uint8_t mask = 0;
  uint8_t* byte = FlagByte(n, &mask);
  *byte = static_cast<uint8_t>(*byte | mask);
}

int TestGlobalFlag(int32_t n) {
  if (n < 0 || n >= kGlobalFlagCount) return 0;
  uint8_t mask = 0;
  return (*FlagByte(n, &mask) & mask) ? 1 : 0;
}

void SetPageReadFlag(int32_t page) {
  if (page < 0 || page >= kCompletedFlag) return;
  SetGlobalFlag(page);
}

int TestPageReadFlag(int32_t page) {
  if (page < 0 || page >= kCompletedFlag) return 0;
  return TestGlobalFlag(page);
}
