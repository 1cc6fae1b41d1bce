// Memory for generated machine code. A block is allocated readable and writable; the code is
// written, then the block is turned readable and executable before it runs. A block is never
// writable and executable at the same time: rewriting code turns it writable (and not
// executable) first.
//
// Tests install a fake that counts the calls and can refuse them; it hands out real pages, so
// the generated code still runs.
#pragma once

#include <cstddef>

namespace platform {

class ExecMemory {
 public:
  virtual ~ExecMemory() = default;
  // At least `bytes` of readable, writable, not executable memory, page aligned; null on
  // failure.
  virtual void* Allocate(size_t bytes) = 0;
  // Readable and executable, no longer writable. False on failure (the block is then left as
  // it was).
  virtual bool MakeExecutable(void* block, size_t bytes) = 0;
  // Readable and writable, no longer executable. False on failure.
  virtual bool MakeWritable(void* block, size_t bytes) = 0;
  // Gives a block from Allocate back.
  virtual void Release(void* block, size_t bytes) = 0;
};

// Installs a backend (null restores the real one). Returns the previous one.
ExecMemory* SetExecMemory(ExecMemory* memory);
ExecMemory& GetExecMemory();

// The real backend's page size.
size_t ExecPageSize();

// A backend for tests: real pages from the real backend (mapped writable, turned executable
// only through MakeExecutable, so never both at once), with every call counted and each kind
// of call refusable.
class FakeExecMemory : public ExecMemory {
 public:
  void* Allocate(size_t bytes) override;
  bool MakeExecutable(void* block, size_t bytes) override;
  bool MakeWritable(void* block, size_t bytes) override;
  void Release(void* block, size_t bytes) override;

  bool refuse_allocate = false;
  bool refuse_protect = false;
  int allocations = 0;
  int releases = 0;
  int executable_calls = 0;
  int writable_calls = 0;
  int live_blocks = 0;
  // Set when a call names a block that this fake did not hand out or has taken back.
  bool misuse = false;
};

class ScopedExecMemoryFake {
 public:
  ScopedExecMemoryFake() : previous_(SetExecMemory(&fake_)) {}
  ~ScopedExecMemoryFake() { SetExecMemory(previous_); }
  ScopedExecMemoryFake(const ScopedExecMemoryFake&) = delete;
  ScopedExecMemoryFake& operator=(const ScopedExecMemoryFake&) = delete;
  FakeExecMemory& fake() { return fake_; }

 private:
  FakeExecMemory fake_;
  ExecMemory* previous_;
};

}  // namespace platform
