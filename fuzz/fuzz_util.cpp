/*
 * Gives the fuzz targets silent platform services, a scratch folder and an input splitter. The
 * sink, the box service and the folder are function-local statics, so every input run in one
 * process shares them. Setup or write failures abort instead of letting a target read missing or
 * stale data.
 */
#include "fuzz_util.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/debug_output.h"
#include "platform/message_box.h"

namespace fuzz {
namespace {

class DropSink : public platform::DebugSink {
 public:
  void Write(const std::string&) override {}
};

class DropBoxes : public platform::MessageBoxService {
 public:
  platform::MessageAnswer Show(const platform::MessageBoxRequest& request) override {
    if (request.buttons == platform::MessageButtons::Ok) return platform::MessageAnswer::Ok;
    // Answers at once so no caller waits: default button 1 yields No, any other default Yes.
    return request.default_button == 1 ? platform::MessageAnswer::No : platform::MessageAnswer::Yes;
  }
};

void RemoveScratch() {
  std::error_code ec;
  std::filesystem::remove_all(ScratchFolder(), ec);
}

}  // namespace

void Quiet() {
  static DropSink sink;
  static DropBoxes boxes;
  static bool done = false;
  if (done) return;
  done = true;
  platform::SetDebugSink(&sink);
  platform::SetMessageBoxService(&boxes);
}

const std::string& ScratchFolder() {
  static const std::string folder = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/velora-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    return pattern;
  }();
  // Registered after the folder string is built; exit handlers run in reverse, so RemoveScratch
  // still finds the string alive.
  static const bool registered = (std::atexit(RemoveScratch), true);
  (void)registered;
  return folder;
}

std::string WriteScratchFile(const char* name, const uint8_t* data, size_t size) {
  std::string path = ScratchFolder() + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror(path.c_str());
    std::abort();
  }
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  return path;
}

Split SplitAtNul(const uint8_t* data, size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  size_t nul = all.find('\0');
  // "ab\0c\0d" splits into "ab" and "c\0d"; both views point into data and must not outlive it.
  if (nul == std::string_view::npos) return {all, {}};
  return {all.substr(0, nul), all.substr(nul + 1)};
}

}  // namespace fuzz
