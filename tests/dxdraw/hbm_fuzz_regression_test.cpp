// Damaged HBM files found by the HBM fuzz target: each is refused before a surface of its
// declared size is made.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "dxdraw/canvas.h"
#include "resource/little_endian.h"

namespace {

// 32767 x 32767 compressed pixels (2 GiB of rows) and a stream of no bytes at all; the
// surface was made before the stream was looked at.
const uint8_t kHugeDeclaredSize[] = {0x48, 0x42, 0x4d, 0x00, 0xff, 0x7f, 0x00, 0x00, 0xff, 0x7f,
                                     0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// A 16-bit canvas that records every size it is asked to make and makes only small ones, so
// that a loader that allocates first is seen without gigabytes being taken.
class RecordingCanvas : public Canvas16 {
 public:
  int Create(int width, int height) override {
    asked.emplace_back(width, height);
    if (static_cast<int64_t>(width) * (height < 0 ? -height : height) > 1 << 20) return 0;
    return Canvas16::Create(width, height);
  }
  std::vector<std::pair<int, int>> asked;
};

// A well-formed compressed file of `width` x `height` whose stream holds only `stored` bytes of
// rows: a short stream standing for many rows.
std::vector<uint8_t> CompressedHbm(uint32_t width, uint32_t height, size_t stored) {
  std::vector<uint8_t> rows(stored, 0);
  uLongf n = compressBound(static_cast<uLong>(rows.size()));
  std::vector<uint8_t> stream(n);
  compress(stream.data(), &n, rows.data(), static_cast<uLong>(rows.size()));
  stream.resize(n);
  std::vector<uint8_t> b = {'H', 'B', 'M', 0};
  le::AppendLe32(b, width);
  le::AppendLe32(b, height);
  b.insert(b.end(), {0x10, 0, 0, 0});
  le::AppendLe32(b, static_cast<uint32_t>(stream.size()));
  b.insert(b.end(), stream.begin(), stream.end());
  return b;
}

TEST(HbmFuzzRegression, DeclaredSizesTheDataCannotHoldAreRefusedBeforeASurfaceIsMade) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"found by the fuzz target: 32767 x 32767, empty stream",
       std::vector<uint8_t>(std::begin(kHugeDeclaredSize), std::end(kHugeDeclaredSize))},
      {"4096 x 4096 from a stream of a few bytes", CompressedHbm(4096, 4096, 64)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingCanvas canvas;
    ASSERT_EQ(canvas.Create(4, 2), 1);
    canvas.asked.clear();
    EXPECT_EQ(canvas.LoadHbm(c.file.data(), c.file.size()), 0);
    EXPECT_TRUE(canvas.asked.empty()) << canvas.asked[0].first << " x " << canvas.asked[0].second;
    // Nothing was made: the picture held before stays.
    EXPECT_EQ(canvas.GetWidth(), 4);
  }
  // A stream that does hold its rows is still taken.
  RecordingCanvas canvas;
  std::vector<uint8_t> whole = CompressedHbm(64, 64, 128 * 64);
  EXPECT_EQ(canvas.LoadHbm(whole.data(), whole.size()), 1);
  EXPECT_EQ(canvas.GetWidth(), 64);
}

}  // namespace
