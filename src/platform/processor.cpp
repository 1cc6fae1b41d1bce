// CPUID detection of the MMX and 3DNow! flags.
#include "platform/processor.h"

#include <atomic>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace platform {

namespace {

class RealProcessor : public Processor {
 public:
  ProcessorFeatures Features() override {
    ProcessorFeatures f;
#if defined(__i386__) || defined(__x86_64__)
    // __get_cpuid_max checks that CPUID exists (the EFLAGS ID bit on 32-bit x86).
    unsigned int highest = __get_cpuid_max(0, nullptr);
    if (highest == 0) return f;
    f.has_cpuid = true;
    unsigned int a, b, c, d;
    if (__get_cpuid(1, &a, &b, &c, &d)) f.mmx = (d >> 23) & 1;
    unsigned int extended = __get_cpuid_max(0x80000000u, nullptr);
    if (extended != 0 && extended >= 0x80000001u && __get_cpuid(0x80000001u, &a, &b, &c, &d)) {
      f.amd_3dnow = (d >> 31) & 1;
    }
#endif
    return f;
  }
};

RealProcessor real_processor;
std::atomic<Processor*> current{nullptr};

}  // namespace

Processor* SetProcessor(Processor* processor) {
  Processor* previous = current.exchange(processor);
  return previous ? previous : &real_processor;
}

ProcessorFeatures GetProcessorFeatures() {
  Processor* p = current.load();
  return (p ? p : &real_processor)->Features();
}

}  // namespace platform
