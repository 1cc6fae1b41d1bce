// The processor's instruction-set flags (MMX and 3DNow!) as CPUID reports them. Tests
// install a fake processor with the flags they want.
#pragma once

namespace platform {

struct ProcessorFeatures {
  bool has_cpuid = false;
  bool mmx = false;        // CPUID leaf 1, EDX bit 23
  bool amd_3dnow = false;  // CPUID leaf 0x80000001, EDX bit 31
};

class Processor {
 public:
  virtual ~Processor() = default;
  virtual ProcessorFeatures Features() = 0;
};

// Installs a processor (null restores the real one). Returns the previous one.
Processor* SetProcessor(Processor* processor);
ProcessorFeatures GetProcessorFeatures();

// A processor whose flags the test chooses; the default has no CPUID at all.
class FakeProcessor : public Processor {
 public:
  explicit FakeProcessor(ProcessorFeatures features = {}) : features_(features) {}
  ProcessorFeatures Features() override { return features_; }
  void Set(ProcessorFeatures features) { features_ = features; }

 private:
  ProcessorFeatures features_;
};

class ScopedProcessorFake {
 public:
  explicit ScopedProcessorFake(ProcessorFeatures features = {})
      : fake_(features), previous_(SetProcessor(&fake_)) {}
  ~ScopedProcessorFake() { SetProcessor(previous_); }
  ScopedProcessorFake(const ScopedProcessorFake&) = delete;
  ScopedProcessorFake& operator=(const ScopedProcessorFake&) = delete;
  FakeProcessor& fake() { return fake_; }

 private:
  FakeProcessor fake_;
  Processor* previous_;
};

}  // namespace platform
