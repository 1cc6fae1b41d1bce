// The reference-count base of the archive readers, byte sources and sound streams. A new
// object has count 1; the last Release destroys it through the virtual destructor.
#pragma once

#include <cstdint>

class RefCounted {
 public:
  RefCounted() = default;
  virtual ~RefCounted() = default;
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;

  // Raises the count; returns the new count.
  int32_t AddRef() { return ++ref_count_; }
  // Lowers the count and destroys the object when it reaches 0; returns the new count.
  // A count that is already 0 is left alone (result 0).
  int32_t Release() {
    if (ref_count_ == 0) return 0;
    int32_t count = --ref_count_;
    if (count == 0) delete this;
    return count;
  }
  int32_t ref_count() const { return ref_count_; }

 private:
  int32_t ref_count_ = 1;
};
