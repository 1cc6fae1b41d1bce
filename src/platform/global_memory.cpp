/*
 * Each handle points to a small header, allocated apart from the data it describes. Free functions
 * do the work on that header for both the real service and the fake, which first checks the handle
 * against its own set of live blocks. Locking only counts; the data never moves. The service in
 * use is an atomic pointer, where null stands for the real one.
 */
#include "platform/global_memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace platform {

struct GlobalBlock {
  uint32_t magic;
  uint32_t flags;
  int32_t locks;
  size_t size;
  void* data;
};

namespace {

constexpr uint32_t kMagic = 0x424C4F47;  // "GOLB"

bool IsBlock(GlobalHandle h) {
  return h != nullptr && h->magic == kMagic;
}

GlobalHandle AllocBlock(uint32_t flags, size_t bytes) {
  if (bytes == 0) return nullptr;
  auto* block = static_cast<GlobalBlock*>(std::malloc(sizeof(GlobalBlock)));
  if (!block) return nullptr;
  void* data = (flags & kGmemZeroInit) ? std::calloc(1, bytes) : std::malloc(bytes);
  if (!data) {
    std::free(block);
    return nullptr;
  }
  *block = GlobalBlock{kMagic, flags, 0, bytes, data};
  return block;
}

void* LockBlock(GlobalHandle h) {
  if (!IsBlock(h)) return nullptr;
  ++h->locks;
  return h->data;
}

bool UnlockBlock(GlobalHandle h) {
  if (!IsBlock(h) || h->locks <= 0) return false;
  // A count of 2 drops to 1 and gives true; 1 drops to 0 and gives false, the same answer as a
  // refused handle.
  return --h->locks > 0;
}

GlobalHandle FreeBlock(GlobalHandle h) {
  if (!IsBlock(h)) return h;
  h->magic = 0;
  std::free(h->data);
  std::free(h);
  return nullptr;
}

class RealGlobalMemory : public GlobalMemory {
 public:
  GlobalHandle Alloc(uint32_t flags, size_t bytes) override { return AllocBlock(flags, bytes); }
  void* Lock(GlobalHandle h) override { return LockBlock(h); }
  bool Unlock(GlobalHandle h) override { return UnlockBlock(h); }
  GlobalHandle Free(GlobalHandle h) override { return FreeBlock(h); }
  size_t Size(GlobalHandle h) override { return IsBlock(h) ? h->size : 0; }
};

RealGlobalMemory g_real;
std::atomic<GlobalMemory*> g_memory{nullptr};

}  // namespace

// Takes no ownership. The result is null if the real service was in use, so passing it back
// restores that state.
GlobalMemory* SetGlobalMemory(GlobalMemory* memory) {
  return g_memory.exchange(memory);
}

GlobalMemory& GetGlobalMemory() {
  GlobalMemory* m = g_memory.load();
  return m ? *m : g_real;
}

FakeGlobalMemory::~FakeGlobalMemory() {
  for (GlobalHandle h : live_) FreeBlock(h);
}

GlobalHandle FakeGlobalMemory::Alloc(uint32_t flags, size_t bytes) {
  // Set to 1, the next call passes and leaves 0; the one after fails and leaves -1, which ends the
  // countdown.
  if (fail_alloc_ >= 0 && fail_alloc_-- == 0) return nullptr;
  GlobalHandle h = AllocBlock(flags, bytes);
  if (h) {
    live_.insert(h);
    ++allocations_;
  }
  return h;
}

void* FakeGlobalMemory::Lock(GlobalHandle h) {
  // Checked before the countdown, so an unknown handle does not use up a planned failure.
  if (!live_.count(h)) return nullptr;
  if (fail_lock_ >= 0 && fail_lock_-- == 0) return nullptr;
  return LockBlock(h);
}

bool FakeGlobalMemory::Unlock(GlobalHandle h) {
  return live_.count(h) ? UnlockBlock(h) : false;
}

GlobalHandle FakeGlobalMemory::Free(GlobalHandle h) {
  // An unknown handle is returned without being dereferenced.
  if (!live_.erase(h)) return h;
  return FreeBlock(h);
}

size_t FakeGlobalMemory::Size(GlobalHandle h) {
  return live_.count(h) ? h->size : 0;
}

int FakeGlobalMemory::LockedCount() const {
  int n = 0;
  for (GlobalHandle h : live_) n += h->locks;
  return n;
}

}  // namespace platform
