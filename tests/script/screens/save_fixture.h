// The save-data tests run in a temporary folder that is the current directory (with its
// "save" folder), on the fake clock, with message boxes and the debug output captured, and
// with every game global they touch put back afterwards.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/safe_replace.h"
#include "script/lang/variables.h"
#include "script/runner/game_run.h"
#include "script/runner/gui_script.h"
#include "script/runner/picture.h"
#include "script/runner/scene_records.h"
#include "script/screens/system_data.h"

namespace save_test {

// Reads four little-endian bytes, highest first: 8C 00 00 00 gives 140. The cast to uint8_t keeps
// a char above 0x7F from spreading its sign bit. The caller must know that at + 3 is inside the
// string.
inline uint32_t U32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
  return v;
}
// The little-endian pair EA 07 gives 0x07EA, which is 2026.
inline uint16_t U16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}

// A derived SetUp has to call this one first, as it resets the globals that the derived one then
// sets.
class SaveDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    old_cwd_ = cwd;
    // Slot paths such as "save/save01.dat" are relative, so the current directory decides where
    // they land.
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    ASSERT_TRUE(platform::CreateFolderCp932("save"));
    // The third field is the weekday, counted from Sunday as 0: 17 March 2026 is a Tuesday.
    clock_.clock().SetLocalTime(platform::LocalTime{2026, 3, 2, 17, 9, 41, 5, 123});
    ResetGlobals();
  }
  void TearDown() override {
    // Clears a failure that a test left switched on, so that the next test can save.
    platform::SafeReplace::SetFailureForTest(0);
    ResetGlobals();
    EXPECT_EQ(chdir(old_cwd_.c_str()), 0);
  }
  // Also called in the middle of a test to start again from an empty state.
  static void ResetGlobals() {
    for (SceneRecord* r : SceneRecords) std::memset(r, 0, sizeof *r);
    ScriptVariables.Clear();
    PageStartVariables.Clear();
    Backlog.clear();
    SeenCgPrefixes.clear();
    CurrentPage = 0;
    StartPage = -1;
    // These pointers own nothing; whoever set them frees the objects.
    PictureImage = nullptr;
    PictureArchive = nullptr;
    SystemData = SystemDataRecord{};
    ForgetSystemDataReadingForTest();
  }
  // A missing file reads as an empty string, just like an empty one; Exists tells them apart.
  std::string Read(const std::string& relative) const {
    auto bytes = dir_.ReadFile(relative);
    return bytes ? *bytes : std::string();
  }
  bool Write(const std::string& relative, const std::string& bytes) const {
    return dir_.WriteFile(relative, bytes);
  }
  bool Exists(const std::string& relative) const {
    return access(dir_.Join(relative).c_str(), F_OK) == 0;
  }
  // The names of the files in a folder below the temporary one.
  std::vector<std::string> FilesIn(const std::string& relative) const {
    // A folder that cannot be opened gives an empty list.
    std::vector<std::string> names;
    if (DIR* d = opendir(dir_.Join(relative).c_str())) {
      while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
          names.emplace_back(e->d_name);
      closedir(d);
    }
    // readdir promises no order, so the names are sorted for comparing.
    std::sort(names.begin(), names.end());
    return names;
  }

  platform::ScopedTempDir dir_;
  platform::ScopedFakeClock clock_;
  platform::ScopedMessageBoxFake boxes_;
  platform::ScopedDebugCapture debug_;
  std::string old_cwd_;
};

}  // namespace save_test
