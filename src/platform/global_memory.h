// Movable global memory blocks: a block is allocated as a handle and reached through Lock,
// which returns its address until the matching Unlock. Decoded TIFF pictures and static sound
// data live in such blocks. Tests install FakeGlobalMemory to count live blocks and locks and
// to make an allocation or a lock fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>

namespace platform {

struct GlobalBlock;
using GlobalHandle = GlobalBlock*;

constexpr uint32_t kGmemFixed = 0x0000;
constexpr uint32_t kGmemMoveable = 0x0002;
constexpr uint32_t kGmemZeroInit = 0x0040;

class GlobalMemory {
 public:
  virtual ~GlobalMemory() = default;
  // Null when memory runs out (or the size is 0).
  virtual GlobalHandle Alloc(uint32_t flags, size_t bytes) = 0;
  // The block's address, raising its lock count; null for a null handle or a failed lock.
  virtual void* Lock(GlobalHandle h) = 0;
  // Lowers the lock count; true while the block stays locked.
  virtual bool Unlock(GlobalHandle h) = 0;
  // Frees the block (locked or not); returns null, or the handle when it was not a block.
  virtual GlobalHandle Free(GlobalHandle h) = 0;
  virtual size_t Size(GlobalHandle h) = 0;
};

// Installs a service (null restores the real one). Returns the previous one.
GlobalMemory* SetGlobalMemory(GlobalMemory* memory);
GlobalMemory& GetGlobalMemory();

inline GlobalHandle GlobalAlloc(uint32_t flags, size_t bytes) {
  return GetGlobalMemory().Alloc(flags, bytes);
}
inline void* GlobalLock(GlobalHandle h) {
  return GetGlobalMemory().Lock(h);
}
inline bool GlobalUnlock(GlobalHandle h) {
  return GetGlobalMemory().Unlock(h);
}
inline GlobalHandle GlobalFree(GlobalHandle h) {
  return GetGlobalMemory().Free(h);
}
inline size_t GlobalSize(GlobalHandle h) {
  return GetGlobalMemory().Size(h);
}

// The real blocks, counted: live blocks, current locks, and failures on request. Every block
// allocated through the fake must be freed through it.
class FakeGlobalMemory : public GlobalMemory {
 public:
  ~FakeGlobalMemory() override;
  GlobalHandle Alloc(uint32_t flags, size_t bytes) override;
  void* Lock(GlobalHandle h) override;
  bool Unlock(GlobalHandle h) override;
  GlobalHandle Free(GlobalHandle h) override;
  size_t Size(GlobalHandle h) override;

  // The n-th allocation from now (0 = the next one) fails; -1 never.
  void FailAllocation(int n) { fail_alloc_ = n; }
  // The n-th lock from now fails; -1 never.
  void FailLock(int n) { fail_lock_ = n; }
  size_t LiveBlocks() const { return live_.size(); }
  // Sum of the lock counts of the live blocks.
  int LockedCount() const;
  int Allocations() const { return allocations_; }

 private:
  std::set<GlobalHandle> live_;
  int fail_alloc_ = -1;
  int fail_lock_ = -1;
  int allocations_ = 0;
};

class ScopedGlobalMemoryFake {
 public:
  ScopedGlobalMemoryFake() : previous_(SetGlobalMemory(&fake_)) {}
  ~ScopedGlobalMemoryFake() { SetGlobalMemory(previous_); }
  FakeGlobalMemory& fake() { return fake_; }

 private:
  FakeGlobalMemory fake_;
  GlobalMemory* previous_;
};

}  // namespace platform
