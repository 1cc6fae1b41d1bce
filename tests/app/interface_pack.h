// The smallest game pack the program starts with: a "system.saf" that holds the interface
// sheet only (a 1 x 1 GDT picture).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "resource/pack_writer.h"

// Writes the pack to `path`; false with `error` filled when it cannot be written.
inline bool WriteInterfaceOnlyPack(const std::string& path, std::string* error) {
  std::vector<uint8_t> gdt(30 + 40 + 4, 0);
  for (int i = 0; i < 4; ++i) gdt[2 * i] = static_cast<uint8_t>(i + 1);
  gdt[8] = 6;
  std::memcpy(&gdt[9], "SYSTEM", 6);
  const uint8_t header[16] = {40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 32, 0};
  std::memcpy(&gdt[30], header, sizeof header);
  return pack::WritePack(path, {{"SYSTEM.gdt", gdt, ""}}, pack::WriteOptions{}, error);
}
