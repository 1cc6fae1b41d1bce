/*
 * Checks MappedView on real files in a temporary directory: Open attaches a file, Map returns a
 * pointer to a byte range or null, and Unmap ends the view. Read-only views must stay inside the
 * file, while read-write views lengthen it to cover the range, unless the grow callback returns
 * false.
 */
#include "resource/mapped_view.h"

#include <gtest/gtest.h>

#include "platform/paths.h"

namespace {

TEST(MappedView, ReadOnlyViewsPointAtTheOffsetAndRefuseThePastEnd) {
  platform::ScopedTempDir dir;
  std::string data;
  for (int i = 0; i < 100; ++i) data.push_back(static_cast<char>(i));
  ASSERT_TRUE(dir.WriteFile("f.bin", data));
  auto f = platform::File::Open(dir.Join("f.bin"), platform::File::Mode::kRead);
  MappedView view;
  ASSERT_EQ(view.Open(f.get(), 0), 1);
  EXPECT_EQ(view.file_size(), 100u);
  uint8_t* p = view.Map(5, 10);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 5);
  EXPECT_EQ(p[9], 14);
  EXPECT_EQ(view.Map(95, 6), nullptr);  // one byte past the end
  // In 64 bits this offset plus 2 wraps round to 1, so comparing the plain sum with the file size
  // would let it through.
  EXPECT_EQ(view.Map(UINT64_MAX, 2), nullptr);
  EXPECT_EQ(view.Open(f.get(), 1), 0);  // the file is read only
  EXPECT_EQ(view.Open(f.get(), 2), 0);
  EXPECT_EQ(view.Map(0, 1), nullptr);  // nothing attached
  EXPECT_EQ(view.Unmap(), 1);
}

TEST(MappedView, ReadWriteViewsGrowTheFileWithZeros) {
  platform::ScopedTempDir dir;
  auto f = platform::File::Open(dir.Join("out.bin"), platform::File::Mode::kCreate);
  MappedView view;
  ASSERT_EQ(view.Open(f.get(), 1), 1);
  uint8_t* p = view.Map(0, 100);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(f->Size(), 100u);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0);
  // Written through the first view and read from the file at the end, so it must survive the
  // second Map.
  p[99] = 'z';
  // Growing past 32 KB takes several zero writes.
  p = view.Map(70000, 10);
  ASSERT_NE(p, nullptr);
  p[0] = 'a';
  view.Unmap();
  EXPECT_EQ(f->Size(), 70010u);
  auto back = dir.ReadFile("out.bin");
  EXPECT_EQ((*back)[99], 'z');
  EXPECT_EQ((*back)[70000], 'a');
  EXPECT_EQ((*back)[40000], '\0');
}

TEST(MappedView, AFailingGrowGivesNoView) {
  platform::ScopedTempDir dir;
  auto f = platform::File::Open(dir.Join("out.bin"), platform::File::Mode::kCreate);
  MappedView view;
  view.Open(f.get(), 1);
  view.set_grow_callback([](platform::File*, uint64_t) { return false; });
  EXPECT_EQ(view.Map(0, 10), nullptr);
  EXPECT_EQ(f->Size(), 0u);
}

}  // namespace
