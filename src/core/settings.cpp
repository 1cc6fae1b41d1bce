/*
 * Turns the command line and the settings file into the global values the program runs on, and
 * writes those values back. ReadProgramPath finds the folder, a reader fills Settings, the single
 * values and OptionsText, and ParseOptions then applies the switches. That order matters: reading
 * sets FullScreen, which -W must be able to clear afterwards, and the Options text is known only
 * once the file is read. All readers share ReadSettingsFrom and all writers share PutSettings, so
 * the CP932 and UTF-8 path variants differ only in how the file is opened and saved.
 */
#include "core/settings.h"

#include <cstdio>
#include <cstring>

#include "core/args.h"
#include "core/error.h"
#include "core/utility.h"
#include "platform/profile.h"
#include "platform/text.h"

SettingsBlock Settings;
int32_t SkipFrame, RefreshRate, SoundFreq, SoundPriority, StreamSize, MessageWait, MessageSkip;
int32_t DebugLevel, UsePackFiles, RelativeMouse, NoCanvasMmx, SoundSwitch = 1, SelectDriver;
char CommandText[kCommandTextSize];
char OptionsText[kSettingValueSize];
char ProgramFolder[kPathSize];

namespace {
std::string g_program_folder_host = ".";
}

namespace {

constexpr int32_t kStreamSizeMin = 1;
constexpr int32_t kStreamSizeMax = 64;
constexpr int32_t kVolumeMax = 100;
constexpr int32_t kSkipFrameMax = 16;
constexpr int32_t kRefreshRateMax = 1000;
constexpr int32_t kMessageWaitMax = 3;
constexpr int32_t kMessageSkipMax = 4;
constexpr uint8_t kDefaultBaseColor[4] = {64, 64, 240, 160};

const char* DefaultFontName() {
  return platform::Sjis("ＭＳ 明朝");
}

}  // namespace

// Leading blanks and tabs are skipped, then one sign is taken. Text such as "12abc" gives 12, and
// null or "abc" gives 0.
int32_t ParseSettingNumber(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t v = 0;
  while (*p >= '0' && *p <= '9') {
    // Digits stop being added once v is past 2^31, which keeps the 64-bit value from overflowing
    // while the result still saturates. "99999999999" stops at 9999999999 and ends as 2147483647;
    // "-2147483648" comes out exact.
    if (v <= int64_t{0x80000000}) v = v * 10 + (*p - '0');
    ++p;
  }
  if (negative) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  return static_cast<int32_t>(v);
}

// Only the blank itself is put in quotes, not the whole word: "C:\My Game" goes out as C:\My"
// "Game. Null entries are skipped, and an empty word becomes a pair of quotes so that it keeps its
// place.
std::string BuildCommandLine(int argc, const char* const* argv) {
  std::string out;
  for (int i = 0; i < argc; ++i) {
    if (!argv[i]) continue;
    if (!out.empty()) out += ' ';
    std::string word = platform::Utf8ToCp932(argv[i]);
    if (word.empty()) out += "\"\"";
    for (size_t k = 0; k < word.size(); ++k) {
      char c = word[k];
      // Both bytes of a two-byte character are copied together. The second can itself look like a
      // lead byte, and would then swallow a following blank or quote before it could be quoted or
      // escaped.
      if (platform::IsLeadByte(static_cast<unsigned char>(c)) && k + 1 < word.size()) {
        out += c;
        out += word[++k];
      } else if (c == ' ' || c == '\t') {
        out += '"';
        out += c;
        out += '"';
      } else if (c == '"') {
        out += "\\\"";
      } else {
        out += c;
      }
    }
  }
  return out;
}

void SetCommandText(const char* system_command_line) {
  platform::CopyCp932(CommandText, sizeof CommandText,
                      system_command_line ? system_command_line : "");
}

// Needs CommandText set and the settings file read beforehand. Each call appends once more, and
// the result is cut again to the size of CommandText.
void AppendOptionsToCommandText() {
  if (!OptionsText[0]) return;
  std::string text = CommandText;
  text += ' ';
  text += OptionsText;
  platform::CopyCp932(CommandText, sizeof CommandText, text);
}

namespace {

void SetProgramFolderFrom(const char* program_path) {
  // The null drive and folder keep those of the path, while the empty name and extension replace
  // its own, so "C:\game\run.exe" leaves "C:\game\".
  ComposePath(ProgramFolder, sizeof ProgramFolder, program_path, nullptr, nullptr, "", "");
  // A program started without a folder in its path lives in the current directory; an empty
  // folder would otherwise turn "\velora03.ini" into a path at the file-system root.
  if (!ProgramFolder[0]) platform::CopyCp932(ProgramFolder, sizeof ProgramFolder, ".\\");
}

// Expects a word that begins with '-'. Only the letter after it decides, in either case, so
// "-window" acts as -W; a lone '-' or an unknown letter does nothing.
void ApplySwitch(const char* word) {
  if (word[1] == '-') {
    // A word with two dashes is compared whole and never falls through to the letter switches.
    if (platform::CompareNoCaseCp932(word + 2, "SELDRIVER") == 0) SelectDriver = 1;
    return;
  }
  switch (word[1]) {
    case 'a':
    case 'A':
      UsePackFiles = 1;
      break;
    case 'd':
    case 'D':
      // "-D2" gives level 2; "-D" or any other character after the letter gives 1.
      DebugLevel = word[2] == '2' ? 2 : 1;
      break;
    case 'i':
    case 'I':
      RelativeMouse = 1;
      break;
    case 'm':
    case 'M':
      NoCanvasMmx = 1;
      break;
    case 's':
    case 'S':
      SoundSwitch = 0;
      break;
    case 'w':
    case 'W':
      Settings.FullScreen = 0;
      break;
    default:
      break;
  }
}

}  // namespace

void ReadProgramPath(const char* command_text) {
  ArgReader reader(command_text);
  while (const char* w = reader.Next()) {
    if (w[0] != '-') {
      SetProgramFolderFrom(w);
      return;
    }
  }
  SetProgramFolderFrom("");
}

// DebugLevel starts from 0 on each call, whereas the other switches keep what an earlier call set.
// Without a path word ProgramFolder stays as it was, unlike in ReadProgramPath, which falls back
// to the current directory.
void ParseOptions(const char* command_text) {
  DebugLevel = 0;
  bool have_path = false;
  ArgReader reader(command_text);
  while (const char* w = reader.Next()) {
    if (w[0] == '-') {
      ApplySwitch(w);
    } else if (!have_path) {
      SetProgramFolderFrom(w);
      have_path = true;
    }
  }
}

void MakeSettingsPath(char* out, size_t cap) {
  std::string p = ProgramFolder;
  p += '\\';
  p += kSettingsFileName;
  platform::CopyCp932(out, cap, p);
}

void SetProgramFolderHost(const std::string& utf8_folder) {
  g_program_folder_host = utf8_folder.empty() ? std::string(".") : utf8_folder;
}

const std::string& ProgramFolderHost() {
  return g_program_folder_host;
}

std::string HostFolderOf(const std::string& utf8_program_path) {
  size_t slash = utf8_program_path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // Cutting at position 0 would give an empty string, which SetProgramFolderHost takes for the
  // current directory rather than the root.
  if (slash == 0) return "/";
  return utf8_program_path.substr(0, slash);
}

std::string SettingsFileHostPath() {
  std::string p = g_program_folder_host;
  // The root folder already ends in '/', so it gets no second one.
  if (p.empty() || p.back() != '/') p += '/';
  return p + kSettingsFileName;
}

std::string SwitchesText(const char* system_command_line, const char* options) {
  std::string text = system_command_line ? system_command_line : "";
  if (options && *options) {
    text += ' ';
    text += options;
  }
  return text;
}

// These defaults are spelled out again as texts in ReadSettingsFrom; a change to one must be made
// in both, or a missing file and a reset would disagree. The command-line switches are not
// touched, apart from FullScreen, which -W shares with the file.
void ResetSettings() {
  std::memset(&Settings, 0, sizeof Settings);
  Settings.FullScreen = 0;
  Settings.DisplaySpeed = 0;
  Settings.TextSkip1 = 1;
  Settings.TextSkip2 = 1;
  std::memcpy(Settings.BaseColor, kDefaultBaseColor, 4);
  platform::CopyCp932(Settings.FontName, sizeof Settings.FontName, DefaultFontName());
  Settings.EnableVoice = Settings.EnableBgm = Settings.EnableSe = 1;
  Settings.MainVolume = Settings.BgmVolume = Settings.VoiceVolume = Settings.SeVolume = 50;
  SkipFrame = 1;
  RefreshRate = 0;
  SoundFreq = 0;
  SoundPriority = 0;
  StreamSize = 4;
  MessageWait = 2;
  MessageSkip = 3;
  OptionsText[0] = '\0';
}

namespace {

void ReadSettingsFrom(const platform::ProfileFile& file) {
  // One buffer serves every lookup: the pointer get returns is good only until the next get, so
  // each value is parsed or copied before another key is asked for.
  char value[kSettingValueSize];
  auto get = [&](const char* key, const char* def) -> const char* {
    const std::string* v = file.Find(kSettingsSection, key);
    platform::CopyCp932(value, sizeof value, (v && !v->empty()) ? v->c_str() : def);
    return value;
  };
  auto number = [&](const char* key, const char* def) { return ParseSettingNumber(get(key, def)); };
  // Every value is held to what the menus and the settings dialog can set: a hand-edited or
  // damaged file never gives the game a value it was not made for (a volume that wraps, a
  // frame skip that never draws).
  auto held = [&](const char* key, const char* def, int32_t lo, int32_t hi) {
    int32_t v = number(key, def);
    return v < lo ? lo : v > hi ? hi : v;
  };
  auto flag = [&](const char* key, const char* def) {
    return static_cast<uint8_t>(held(key, def, 0, 1));
  };

  // Compared as text, not as a number: exactly "1" means full screen, and anything else, the
  // default "2" included, means a window. The flag helper would have raised "2" to 1.
  Settings.FullScreen = std::strcmp(get("FullScreen", "2"), "1") == 0 ? 1 : 0;
  Settings.DisplaySpeed = flag("DisplaySpeed", "0");
  Settings.TextSkip1 = flag("TextSkip1", "1");
  Settings.TextSkip2 = flag("TextSkip2", "1");

  // Components the value leaves out keep their defaults; each is held to 0..255.
  int rgba[4] = {kDefaultBaseColor[0], kDefaultBaseColor[1], kDefaultBaseColor[2],
                 kDefaultBaseColor[3]};
  std::sscanf(get("BaseColor", "64,64,240,160"), "%d,%d,%d,%d", &rgba[0], &rgba[1], &rgba[2],
              &rgba[3]);
  // "10,20" keeps the default blue and alpha and gives 10, 20, 240, 160; "300,-5" gives 255, 0,
  // 240, 160.
  for (int i = 0; i < 4; ++i)
    Settings.BaseColor[i] = static_cast<uint8_t>(rgba[i] < 0 ? 0 : rgba[i] > 255 ? 255 : rgba[i]);

  platform::CopyCp932(Settings.FontName, sizeof Settings.FontName,
                      get("FontName", DefaultFontName()));

  Settings.EnableVoice = flag("EnableVoice", "1");
  Settings.EnableBgm = flag("EnableBgm", "1");
  Settings.EnableSe = flag("EnableSe", "1");
  auto volume = [&](const char* key) {
    return static_cast<uint8_t>(held(key, "50", 0, kVolumeMax));
  };
  Settings.MainVolume = volume("MainVolume");
  Settings.BgmVolume = volume("BgmVolume");
  Settings.VoiceVolume = volume("VoiceVolume");
  Settings.SeVolume = volume("SeVolume");

  // A negative frame skip reads as 1 (every frame drawn); the menu's slowest is 16.
  SkipFrame = number("SkipFrame", "1");
  // Read as a plain number because held would turn -1 into 0, which stands for the automatic mode.
  if (SkipFrame < 0) SkipFrame = 1;
  if (SkipFrame > kSkipFrameMax) SkipFrame = kSkipFrameMax;
  // No display runs above kRefreshRateMax: a rate past it is no rate asked for.
  RefreshRate = held("RefreshRate", "0", 0, INT32_MAX);
  // The upper bound given to held is left wide open on purpose of this test: 5000 must still be
  // seen as too high and become 0, not be pulled down to 1000.
  if (RefreshRate > kRefreshRateMax) RefreshRate = 0;
  // 0, 1 and 2 name the three rates; any other plays at 44100 Hz, as 0 does.
  SoundFreq = number("SoundFreq", "0");
  if (SoundFreq < 0 || SoundFreq > 2) SoundFreq = 0;
  SoundPriority = held("SoundPriority", "0", 0, 1);
  StreamSize = number("StreamSize", "4");
  // Negative values are caught before the lower bound applies, so -3 becomes the default 4, 0
  // becomes 1 and 200 becomes 64.
  if (StreamSize < 0) StreamSize = 4;
  // 0 would divide by zero and a huge value overflow the stream segment later on.
  if (StreamSize < kStreamSizeMin) StreamSize = kStreamSizeMin;
  if (StreamSize > kStreamSizeMax) StreamSize = kStreamSizeMax;
  // A negative speed index reads as the default; one past the menu as its last item.
  MessageWait = number("MessageWait", "2");
  if (MessageWait < 0) MessageWait = 2;
  if (MessageWait > kMessageWaitMax) MessageWait = kMessageWaitMax;
  MessageSkip = number("MessageSkip", "3");
  if (MessageSkip < 0) MessageSkip = 3;
  if (MessageSkip > kMessageSkipMax) MessageSkip = kMessageSkipMax;

  // Without an Options key this empties OptionsText, so nothing from an earlier read lingers.
  platform::CopyCp932(OptionsText, sizeof OptionsText, get("Options", ""));
}

// The file as written back: the section with Options as it was read (when there was one) and
// every key the program keeps, nothing else; `line_end` is that of the file read.
void PutSettings(platform::ProfileFile& file, bool full_screen, int32_t message_wait_index,
                 int32_t message_skip_index) {
  char v[kSettingValueSize];
  auto put = [&](const char* key, const char* text) { file.Set(kSettingsSection, key, text); };
  auto put_flag = [&](const char* key, int value) { put(key, value ? "1" : "0"); };
  auto put_number = [&](const char* key, int32_t value) {
    std::snprintf(v, sizeof v, "%d", value);
    put(key, v);
  };
  // Written from memory as it was read, so the user's extra switches survive the rewrite; no empty
  // Options key is created.
  if (OptionsText[0]) put("Options", OptionsText);
  // The caller's mode is used here, not Settings.FullScreen, and likewise its two menu indexes
  // further down, since these may have changed while the program ran.
  put_flag("FullScreen", full_screen);
  put_flag("DisplaySpeed", Settings.DisplaySpeed);
  put_flag("TextSkip1", Settings.TextSkip1);
  put_flag("TextSkip2", Settings.TextSkip2);
  std::snprintf(v, sizeof v, "%d,%d,%d,%d", Settings.BaseColor[0], Settings.BaseColor[1],
                Settings.BaseColor[2], Settings.BaseColor[3]);
  put("BaseColor", v);
  // The name is measured within its fixed field, so one that fills all 32 bytes without a NUL is
  // not read past the end.
  char font[sizeof Settings.FontName];
  platform::CopyCp932(
      font, sizeof font,
      std::string_view(Settings.FontName, strnlen(Settings.FontName, sizeof Settings.FontName)));
  put("FontName", font);
  put_number("EnableVoice", Settings.EnableVoice);
  put_number("EnableBgm", Settings.EnableBgm);
  put_number("EnableSe", Settings.EnableSe);
  put_number("MainVolume", Settings.MainVolume);
  put_number("BgmVolume", Settings.BgmVolume);
  put_number("VoiceVolume", Settings.VoiceVolume);
  put_number("SeVolume", Settings.SeVolume);
  // The values were brought into range when read, so an edited StreamSize of 200 is written back
  // as 64.
  put_number("SkipFrame", SkipFrame);
  put_number("RefreshRate", RefreshRate);
  put_number("SoundFreq", SoundFreq);
  put_number("SoundPriority", SoundPriority);
  put_number("StreamSize", StreamSize);
  put_number("MessageWait", message_wait_index);
  put_number("MessageSkip", message_skip_index);
}

// Reads at most kSettingsFileLimit bytes of the file: past them the keys read so far count.
void LoadSettingsFile(platform::ProfileFile* file, const std::string* host_path, const char* path) {
  // A host path, when given, decides which loader runs and `path` is then ignored; otherwise
  // `path` must be set.
  bool cut = false;
  if (host_path)
    file->LoadHostBounded(*host_path, kSettingsFileLimit, &cut);
  else
    file->LoadBounded(path, kSettingsFileLimit, &cut);
  if (cut)
    DebugLog("%s: longer than %zu bytes, the rest not read\n", kSettingsFileName,
             kSettingsFileLimit);
}

// A fresh file in the line ends of the old one.
platform::ProfileFile SettingsToWrite(const std::string* host_path, const char* path,
                                      bool full_screen, int32_t message_wait_index,
                                      int32_t message_skip_index) {
  // The old file is read just for its line ends. Its keys are dropped, as everything written comes
  // from memory and the arguments.
  platform::ProfileFile old;
  LoadSettingsFile(&old, host_path, path);
  platform::ProfileFile file;
  // A missing or empty file has no lines to take an ending from, so CR LF is used.
  file.set_line_end(old.lines().empty() ? std::string_view("\r\n") : old.line_end());
  PutSettings(file, full_screen, message_wait_index, message_skip_index);
  return file;
}

}  // namespace

// No reset is needed beforehand: ReadSettingsFrom assigns every value, and a file that yields no
// keys gives all the defaults.
void ReadSettings(const char* path) {
  platform::ProfileFile file;
  LoadSettingsFile(&file, nullptr, path);
  ReadSettingsFrom(file);
}

void ReadSettingsFile(const std::string& utf8_path) {
  platform::ProfileFile file;
  LoadSettingsFile(&file, &utf8_path, nullptr);
  ReadSettingsFrom(file);
}

bool WriteSettings(const char* path, bool full_screen, int32_t message_wait_index,
                   int32_t message_skip_index) {
  // The old file has been read completely by the time Save replaces it under the same path.
  return SettingsToWrite(nullptr, path, full_screen, message_wait_index, message_skip_index)
      .Save(path);
}

bool WriteSettingsFile(const std::string& utf8_path, bool full_screen, int32_t message_wait_index,
                       int32_t message_skip_index) {
  if (SettingsToWrite(&utf8_path, nullptr, full_screen, message_wait_index, message_skip_index)
          .SaveHost(utf8_path))
    return true;
  DebugLog("%s could not be written\n", platform::Utf8ToCp932(utf8_path).c_str());
  return false;
}

bool WriteSettings(const char* path) {
  return WriteSettings(path, Settings.FullScreen != 0, MessageWait, MessageSkip);
}
