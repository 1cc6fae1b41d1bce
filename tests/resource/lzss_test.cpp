#include "resource/lzss.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint8_t> Decode(const std::vector<uint8_t>& src, size_t capacity) {
  std::vector<uint8_t> out(capacity, 0xCC);
  out.resize(DecodeLzss(out.data(), out.size(), src.data(), src.size()));
  return out;
}

TEST(Lzss, DecodesTheVectors) {
  using V = std::vector<uint8_t>;
  struct Case {
    const char* what;
    V src;
    size_t capacity;
    V expected;
  } cases[] = {
      {"eight literals", {0xFF, 1, 2, 3, 4, 5, 6, 7, 8}, 16, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"literal then overlapping 5-byte match at 4078", {0x01, 0x41, 0xEE, 0xF2}, 16, V(6, 0x41)},
      {"match below 4078 before anything was written", {0x00, 0x00, 0x00}, 16, V(3, 0)},
      {"source ends inside a match", {0x01, 0x41, 0xEE}, 16, {0x41}},
      {"empty source", {}, 16, {}},
      {"output stops at the destination size", {0x01, 0x41, 0xEE, 0xFF}, 4, V(4, 0x41)},
      {"18-byte match", {0x01, 0x7A, 0xEE, 0xFF}, 64, V(19, 0x7A)},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.src, c.capacity), c.expected) << c.what;
}

TEST(Lzss, OutputNeverDependsOnAnEarlierCall) {
  // Fill the whole ring (including its last 18 bytes) with 0x55, then read the tail of the
  // ring in a fresh call: it must be zero.
  std::vector<uint8_t> fill;
  for (int i = 0; i < 4096 / 8 + 1; ++i) {
    fill.push_back(0xFF);
    fill.insert(fill.end(), 8, 0x55);
  }
  Decode(fill, 8192);
  // A match at ring position 4078 + 18 - 3 = 4093 (b0 = 0xFD, high nibble 0xF), length 3.
  EXPECT_EQ(Decode({0x00, 0xFD, 0xF0}, 8), std::vector<uint8_t>(3, 0));
}

}  // namespace
