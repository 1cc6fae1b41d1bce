// The system data record and the save data the game run reads and writes.
//
// Stand-in: the system data file is read and written in its final layout, but the slot files
// are not read yet (ReadSlot only records the request); the save-data code of the game
// screens replaces this file.
#pragma once

#include <cstddef>
#include <cstdint>

// What the game remembers across runs and slots (2180 bytes on disk, little-endian).
struct SystemDataRecord {
  int32_t last_saved = -1;  // list index of the slot saved last through the save dialog
  char family_name[64] = {};
  char given_name[64] = {};
  uint8_t flags[2048] = {};  // 16384 flag bits, most significant bit of a byte first
};
constexpr size_t kSystemDataSize = 4 + 64 + 64 + 2048;
extern SystemDataRecord SystemData;

// The system data file, in the current directory.
constexpr const char* kSystemDataFileName = "save00.dat";

// Restores the game state from slot file `slot` (1 to 99) and sets StartPage.
// Stand-in: nothing is read; the request is recorded in ReadSlotRequests and the last slot
// number in LastReadSlot, and the story starts at its first page.
void ReadSlot(int slot);
extern int LastReadSlot;
extern int ReadSlotRequests;
