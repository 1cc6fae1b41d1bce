/*
 * Passes diagnostic text unchanged to the installed sink or, with none installed, converts it from
 * CP932 to UTF-8 for stderr; the capturing sink stores each piece under its own mutex.
 */
#include "platform/debug_output.h"

#include <atomic>
#include <cstdio>

#include "platform/text.h"

namespace platform {
namespace {
std::atomic<DebugSink*> g_sink{nullptr};
std::mutex g_stderr_mutex;
}  // namespace

DebugSink* SetDebugSink(DebugSink* sink) {
  return g_sink.exchange(sink);
}

void DebugWrite(const std::string& cp932_text) {
  if (DebugSink* s = g_sink.load()) {
    s->Write(cp932_text);
    return;
  }
  std::string utf8 = Cp932ToUtf8(cp932_text);
  // The conversion is finished before the lock is taken, so threads wait just for the write and
  // flush, and their lines do not mix.
  std::lock_guard<std::mutex> lock(g_stderr_mutex);
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  std::fflush(stderr);
}

void CapturingDebugSink::Write(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.push_back(text);
}

std::vector<std::string> CapturingDebugSink::Lines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

std::string CapturingDebugSink::All() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string all;
  for (const auto& l : lines_) all += l;
  return all;
}

void CapturingDebugSink::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.clear();
}

}  // namespace platform
