// The system data: what the game remembers across runs and across save slots (the slot saved
// last, the protagonist's names and one read flag per page of the story, the highest of which
// marks a completed game), and the system data file "save00.dat" in the program folder that
// keeps it together with the scene-replay labels reached and the CG prefixes seen.
//
// "save00.dat", little-endian, no magic, version or checksum:
//   0     i32   last saved list index (slot - 1), -1 for none
//   4     64    family name, NUL-terminated CP932
//   68    64    given name, NUL-terminated CP932
//   132   2048  flag bitmap: bit n is byte n / 8, mask 0x80 >> (n % 8)
//   2180  ...   scene labels, each NUL-terminated, closed by an empty name
//   then  ...   seen CG prefixes, each NUL-terminated, closed by an empty name
// The page-read flags themselves are set and tested with SetGlobalFlag / TestGlobalFlag of the
// game run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/bounded_name_set.h"

struct SystemDataRecord {
  int32_t last_saved = -1;  // list index of the slot saved last through the save dialog
  char family_name[64] = {};
  char given_name[64] = {};
  uint8_t flags[2048] = {};  // 16384 flag bits, most significant bit of a byte first
};
constexpr size_t kSystemDataSize = 4 + 64 + 64 + 2048;
constexpr size_t kSystemDataFlagsOffset = 132;
extern SystemDataRecord SystemData;

// The system data file, in the current directory.
constexpr const char* kSystemDataFileName = "save00.dat";
// Names in the file are read into a buffer of this size: at most 31 bytes of a name are kept.
constexpr size_t kSystemDataNameBuffer = 32;
// The most names a list of the file brings, the bound of the lists kept in play too
// (BoundedNameSet): what a game writes is always read back whole. Names past this are not read.
constexpr size_t kSystemDataListLimit = BoundedNameSet::kLimit;

// The values of a first start: last saved index -1, "森野" "健司", every flag clear.
void SetDefaultSystemData();

// The record and the two lists as the file holds them.
std::vector<uint8_t> EncodeSystemData(const SystemDataRecord& record, const BoundedNameSet& labels,
                                      const BoundedNameSet& prefixes);

// Writes "save00.dat" (through a temporary file and a rename, so that a failed write leaves
// the old file as it was). When the last reading could not take in the whole file, the old
// file is first kept as "save00.dat.bak" (logged); when it cannot be kept, nothing is
// written. 1 written; 0 failed: the player is told ("save00.datを保存できませんでした。", in a
// box and on stderr), and until a later write succeeds the values in memory stay the truth
// (ReadSystemDataFile does not read the older file over them).
int WriteSystemDataFile(const BoundedNameSet& labels, const BoundedNameSet& prefixes);
// Whether the last write of "save00.dat" failed (what is in memory is not on the disk).
bool SystemDataUnsaved();

// Reads "save00.dat" into SystemData and appends the names of its two lists to `labels` and
// `prefixes` (a name already in the list, compared without regard to case, is not added
// again; a prefix that holds path characters or control bytes is dropped). When the file does
// not exist it is created from the current values and nothing is read. Whatever the file
// holds is read as far as it goes: a record cut short gives its bytes that are there (the
// current values stay for the rest), a list cut short its names up to the cut; only the
// first 16 MiB are read. Such a file, or one that cannot be read at all, is kept beside the
// new one by the next WriteSystemDataFile. After a failed write nothing is read: SystemData
// stays and the lists of that write are appended. Returns 1 when the record was read (in part
// or whole, or kept from memory), 0 otherwise.
int ReadSystemDataFile(BoundedNameSet* labels, BoundedNameSet* prefixes);
// The reading of a file's bytes that ReadSystemDataFile makes: the record over `record`, the
// names appended to the lists. False when the data was not taken in whole.
bool DecodeSystemData(const uint8_t* data, size_t size, SystemDataRecord* record,
                      BoundedNameSet* labels, BoundedNameSet* prefixes);
// Forgets what the last reading and writing found (for tests that write without reading
// first).
void ForgetSystemDataReadingForTest();
