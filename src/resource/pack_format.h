// The bytes of a pack file, shared by the readers and the pack writer: record layouts,
// little-endian field access and the keys of scrambled tables.
//
// Header: version word (high byte 3..6, low byte 1 = scrambled), entry count N, and for
// version 6 the pool size P. Then N records (24 bytes for versions 3 and 4, 32 for 5, 16 for
// 6), the name pool of version 6, and the entries' data, each on a 2048-byte sector.
#pragma once

#include <cstddef>
#include <cstdint>

#include "resource/little_endian.h"

namespace pack {

constexpr uint32_t kSectorSize = 2048;
// sector * 2048 stays below 4 GiB.
constexpr uint32_t kMaxSector = 1u << 21;
// Bit 31 of a version-6 name offset flags a directory.
constexpr uint32_t kDirectoryBit = 0x80000000u;
// A zlib stream cannot inflate to more than about 1032 times its size; an unpacked size
// beyond this bound marks a damaged record.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint64_t kInflateSlack = 1024;

constexpr size_t RecordSize(int format) {
  return format == 5 ? 32 : format == 6 ? 16 : 24;
}
constexpr size_t NameFieldSize(int format) {
  return format == 5 ? 20 : format == 6 ? 4 : 12;
}
constexpr size_t HeaderSize(int format) {
  return format == 6 ? 8 : 4;
}
constexpr bool IsScrambled(uint16_t version) {
  return (version & 0xFF) == 1;
}
constexpr int FormatOf(uint16_t version) {
  return version >> 8;
}
constexpr bool IsKnownFormat(int format) {
  return format >= 3 && format <= 6;
}

using le::Le16;
using le::Le32;
using le::PutLe16;
using le::PutLe32;

// Key sequences of scrambled records: byte k of every record is combined with key[k].
constexpr uint8_t kRecordKey24[24] = {0x01, 0x15, 0xAD, 0x7B, 0x6C, 0x13, 0x63, 0xF8,
                                      0x0A, 0xBF, 0x3F, 0xEE, 0xEC, 0xF0, 0xC9, 0xC8,
                                      0x9B, 0x5B, 0x41, 0xD4, 0x79, 0x11, 0x2C, 0x83};
constexpr uint8_t kRecordKey32[32] = {
    0x72, 0xD0, 0xF4, 0x48, 0x89, 0xDF, 0x0E, 0xB6, 0xF5, 0x3B, 0xDF, 0x8E, 0x07, 0xDD, 0xE7, 0x14,
    0x90, 0x6C, 0x5E, 0xA5, 0x38, 0xE4, 0x01, 0xDB, 0xBA, 0x70, 0x3A, 0x8D, 0x09, 0x39, 0xAE, 0xA0};
constexpr uint8_t kRecordKey16[16] = {0x98, 0xC6, 0x8E, 0xC2, 0xCA, 0xEA, 0x84, 0x49,
                                      0x7A, 0x41, 0x6C, 0x9D, 0xDE, 0x72, 0x7F, 0xC4};

constexpr const uint8_t* RecordKey(size_t record_size) {
  return record_size == 32 ? kRecordKey32 : record_size == 16 ? kRecordKey16 : kRecordKey24;
}

// Key byte of the version-6 name pool at byte offset `offset`.
constexpr uint8_t PoolKey(uint32_t offset) {
  uint32_t x = offset * 0x9E3779B1u + 0x5AF06u;
  x ^= x >> 15;
  x *= 0x2C1B3C6Du;
  x ^= x >> 12;
  return static_cast<uint8_t>(x ^ (x >> 24));
}

// Scrambling is its own inverse: the same call scrambles and unscrambles.
inline void ScrambleTable(uint8_t* table, size_t size, size_t record_size) {
  const uint8_t* key = RecordKey(record_size);
  for (size_t i = 0; i < size; ++i) table[i] ^= key[i % record_size];
}
inline void ScramblePool(uint8_t* pool, size_t size) {
  for (size_t i = 0; i < size; ++i) pool[i] ^= PoolKey(static_cast<uint32_t>(i));
}

}  // namespace pack
