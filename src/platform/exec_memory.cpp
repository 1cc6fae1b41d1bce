// Pages for generated code: mmap'ed read/write, then mprotect'ed read/execute.
#include "platform/exec_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>

namespace platform {

namespace {

// Rounds up to whole pages, as mapping and protection work page by page: with 4096-byte pages, 1
// gives 4096, 4096 stays and 4097 gives 8192. Allocate, the protection changes and Release all use
// it, so a caller passing the same byte count reaches the same pages each time.
size_t RoundToPages(size_t bytes) {
  const size_t page = ExecPageSize();
  return (bytes + page - 1) / page * page;
}

class RealExecMemory : public ExecMemory {
 public:
  void* Allocate(size_t bytes) override {
    if (bytes == 0) return nullptr;
    void* p = mmap(nullptr, RoundToPages(bytes), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure as MAP_FAILED, which is not null, so it is translated for callers that
    // test for null.
    return p == MAP_FAILED ? nullptr : p;
  }
  bool MakeExecutable(void* block, size_t bytes) override {
    if (block == nullptr) return false;
    if (mprotect(block, RoundToPages(bytes), PROT_READ | PROT_EXEC) != 0) return false;
    // Some processors do not keep the instruction cache in step with data writes, and could
    // otherwise run stale bytes where the code was just written.
    __builtin___clear_cache(static_cast<char*>(block), static_cast<char*>(block) + bytes);
    return true;
  }
  bool MakeWritable(void* block, size_t bytes) override {
    if (block == nullptr) return false;
    return mprotect(block, RoundToPages(bytes), PROT_READ | PROT_WRITE) == 0;
  }
  void Release(void* block, size_t bytes) override {
    if (block != nullptr) munmap(block, RoundToPages(bytes));
  }
};

RealExecMemory real_memory;
// Null stands for real_memory, so GetExecMemory works before anything is installed.
std::atomic<ExecMemory*> current{nullptr};

}  // namespace

size_t ExecPageSize() {
  static const size_t page = [] {
    const long v = sysconf(_SC_PAGESIZE);
    return v > 0 ? static_cast<size_t>(v) : size_t{4096};
  }();
  return page;
}

ExecMemory* SetExecMemory(ExecMemory* memory) {
  ExecMemory* previous = current.exchange(memory);
  // Never answers null: with nothing installed the caller gets the real backend, which it can pass
  // back later to restore it.
  return previous ? previous : &real_memory;
}

ExecMemory& GetExecMemory() {
  ExecMemory* m = current.load();
  return m ? *m : real_memory;
}

// --- the fake ------------------------------------------------------------------------------

namespace {

// Blocks handed out by fakes (all fakes share the set; tests run one at a time).
std::mutex fake_lock;
std::set<uintptr_t> fake_blocks;

}  // namespace

void* FakeExecMemory::Allocate(size_t bytes) {
  if (refuse_allocate) return nullptr;
  void* p = real_memory.Allocate(bytes);
  if (p == nullptr) return nullptr;
  std::lock_guard<std::mutex> hold(fake_lock);
  fake_blocks.insert(reinterpret_cast<uintptr_t>(p));
  ++allocations;
  ++live_blocks;
  return p;
}

bool FakeExecMemory::MakeExecutable(void* block, size_t bytes) {
  std::lock_guard<std::mutex> hold(fake_lock);
  const auto key = reinterpret_cast<uintptr_t>(block);
  // Only the exact start address of a block matches. Misuse is noted before the refusal check, so
  // a refused call still records it.
  if (fake_blocks.count(key) == 0) misuse = true;
  if (refuse_protect) return false;
  if (!real_memory.MakeExecutable(block, bytes)) return false;
  ++executable_calls;
  return true;
}

bool FakeExecMemory::MakeWritable(void* block, size_t bytes) {
  std::lock_guard<std::mutex> hold(fake_lock);
  const auto key = reinterpret_cast<uintptr_t>(block);
  if (fake_blocks.count(key) == 0) misuse = true;
  if (refuse_protect) return false;
  if (!real_memory.MakeWritable(block, bytes)) return false;
  ++writable_calls;
  return true;
}

void FakeExecMemory::Release(void* block, size_t bytes) {
  if (block == nullptr) return;
  std::lock_guard<std::mutex> hold(fake_lock);
  const auto key = reinterpret_cast<uintptr_t>(block);
  // The address leaves the set before the pages are unmapped, because the system may hand the same
  // address out again and the next Allocate must insert it afresh.
  if (fake_blocks.erase(key) == 0) misuse = true;
  real_memory.Release(block, bytes);
  ++releases;
  --live_blocks;
}

}  // namespace platform
