/*
 * Checks movable memory blocks used through handles: their lock counting and failure results on
 * the default implementation, then a fake that counts blocks and fails chosen calls.
 */
#include "platform/global_memory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(GlobalMemoryTest, BlocksLockUnlockAndFree) {
  using namespace platform;
  GlobalHandle h = GlobalAlloc(kGmemMoveable | kGmemZeroInit, 64);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalSize(h), 64u);
  auto* p = static_cast<uint8_t*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0);
  std::memset(p, 7, 64);
  EXPECT_EQ(GlobalLock(h), p);  // a second lock: the same block
  EXPECT_TRUE(GlobalUnlock(h));
  // Unlock tells whether the block is still locked: two locks drop to one, which gives true, then
  // to zero, which gives false.
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_FALSE(GlobalUnlock(h));  // not locked any more
  EXPECT_EQ(static_cast<uint8_t*>(GlobalLock(h))[63], 7);
  EXPECT_EQ(GlobalFree(h), nullptr);
  EXPECT_EQ(GlobalAlloc(kGmemMoveable, 0), nullptr);
  EXPECT_EQ(GlobalLock(nullptr), nullptr);
}

TEST(GlobalMemoryTest, FakeCountsAndFails) {
  platform::ScopedGlobalMemoryFake memory;
  auto& fake = memory.fake();
  // Calls count from 0, so the second allocation fails and those around it succeed.
  fake.FailAllocation(1);
  platform::GlobalHandle a = platform::GlobalAlloc(platform::kGmemMoveable, 8);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(platform::GlobalAlloc(platform::kGmemMoveable, 8), nullptr);
  platform::GlobalHandle b = platform::GlobalAlloc(platform::kGmemMoveable, 8);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(fake.LiveBlocks(), 2u);
  fake.FailLock(0);
  EXPECT_EQ(platform::GlobalLock(a), nullptr);
  EXPECT_NE(platform::GlobalLock(a), nullptr);
  // The refused lock is not counted, only the one that succeeded.
  EXPECT_EQ(fake.LockedCount(), 1);
  platform::GlobalUnlock(a);
  EXPECT_EQ(platform::GlobalFree(a), nullptr);
  // Free returns null on success and the handle itself on failure.
  EXPECT_EQ(platform::GlobalFree(a), a);  // no longer a block of the fake
  EXPECT_EQ(fake.LiveBlocks(), 1u);
  // The fake frees what is left when it goes.
}

}  // namespace
