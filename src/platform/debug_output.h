// The debugger output: one sink for every diagnostic line of the engine. The real sink writes
// to stderr as UTF-8; tests install a capturing sink.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace platform {

class DebugSink {
 public:
  virtual ~DebugSink() = default;
  // `text` is CP932, usually one line with its own line end.
  virtual void Write(const std::string& text) = 0;
};

// Installs a sink (null restores stderr). Returns the previous one.
DebugSink* SetDebugSink(DebugSink* sink);
void DebugWrite(const std::string& cp932_text);

// Records every piece of text written; safe to use from several threads.
class CapturingDebugSink : public DebugSink {
 public:
  void Write(const std::string& text) override;
  std::vector<std::string> Lines() const;
  std::string All() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Installs a capturing sink for the lifetime of the object.
class ScopedDebugCapture {
 public:
  ScopedDebugCapture() : previous_(SetDebugSink(&sink_)) {}
  ~ScopedDebugCapture() { SetDebugSink(previous_); }
  CapturingDebugSink& sink() { return sink_; }

 private:
  CapturingDebugSink sink_;
  DebugSink* previous_;
};

}  // namespace platform
