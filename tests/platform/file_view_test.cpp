/*
 * Checks that a view of a file opens only for a range inside the file, shows the right bytes, and
 * carries writes back to disk. Each test makes its file in its own temporary directory, and a
 * refused view is a null pointer.
 */
#include "platform/file_view.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/paths.h"

namespace {

TEST(FileView, EveryRangeIsCheckedAgainstTheFileSize) {
  platform::ScopedTempDir dir;
  std::string data(10000, 'x');
  // The bytes change from one offset to the next, so a view starting at 4096 instead of 4097 would
  // fail the comparison.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  ASSERT_TRUE(dir.WriteFile("f.bin", data));
  auto f = platform::File::Open(dir.Join("f.bin"), platform::File::Mode::kRead);
  ASSERT_TRUE(f);
  // An empty range may start at the very end but not beyond it. With a 64-bit size_t, 5 + SIZE_MAX
  // wraps to 4, which a plain check of the sum would accept.
  struct Case {
    uint64_t offset;
    size_t length;
    bool ok;
  } cases[] = {
      {0, 10000, true},       {5, 10, true},        {4097, 100, true}, {9999, 1, true},
      {10000, 0, true},       {9999, 2, false},     {10001, 0, false}, {0, 10001, false},
      {1ull << 40, 1, false}, {5, SIZE_MAX, false},
  };
  for (const auto& c : cases) {
    platform::FileView view;
    const uint8_t* p = view.MapRead(*f, c.offset, c.length);
    EXPECT_EQ(p != nullptr, c.ok) << c.offset << "+" << c.length;
    if (p && c.length) {
      EXPECT_EQ(std::memcmp(p, data.data() + c.offset, c.length), 0);
    }
  }
}

TEST(FileView, WriteViewsNeedAWritableFile) {
  platform::ScopedTempDir dir;
  ASSERT_TRUE(dir.WriteFile("f.bin", std::string(100, 'a')));
  auto ro = platform::File::Open(dir.Join("f.bin"), platform::File::Mode::kRead);
  platform::FileView view;
  EXPECT_EQ(view.MapWrite(*ro, 0, 10), nullptr);
  auto rw = platform::File::Open(dir.Join("f.bin"), platform::File::Mode::kReadWrite);
  uint8_t* p = view.MapWrite(*rw, 50, 3);
  ASSERT_NE(p, nullptr);
  std::memcpy(p, "xyz", 3);
  EXPECT_TRUE(view.Flush());
  view.Unmap();
  // Offsets 49 to 53: the three written bytes with an untouched neighbour on each side.
  EXPECT_EQ(dir.ReadFile("f.bin")->substr(49, 5), "axyza");
  EXPECT_EQ(view.MapWrite(*rw, 99, 2), nullptr);  // never past the end
}

}  // namespace
