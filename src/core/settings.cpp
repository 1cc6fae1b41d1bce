/*
 * Settings travel from an ini file into global variables and back, while the words of the command
 * line set the switches and the program folder. ReadSettings and ReadSettingsFile differ only in
 * how the path is given, and both end in ReadSettingsFrom; the writers share PutSettings in the
 * same way. A -W switch clears Settings.FullScreen, which reading also sets, so ParseOptions has
 * to run after the settings are read for the switch to win. The folder is kept twice:
 * ProgramFolder holds CP932 text, ProgramFolderHost gives the UTF-8 path.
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
// SoundSwitch is the one switch that starts at 1, because -S turns it off. ParseOptions resets
// DebugLevel alone, so the others keep their value from an earlier call.
int32_t DebugLevel, UsePackFiles, RelativeMouse, NoCanvasMmx, SoundSwitch = 1, SelectDriver;
char CommandText[kCommandTextSize];
char OptionsText[kSettingValueSize];
char ProgramFolder[kPathSize];

namespace {
// Never empty: it starts as "." and the setter turns an empty folder into ".".
std::string g_program_folder_host = ".";
}

namespace {

constexpr int32_t kStreamSizeMin = 1;
constexpr int32_t kStreamSizeMax = 64;
constexpr uint8_t kDefaultBaseColor[4] = {64, 64, 240, 160};

const char* DefaultFontName() {
  return platform::Sjis("ＭＳ 明朝");
}

}  // namespace

int32_t ParseSettingNumber(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t v = 0;
  while (*p >= '0' && *p <= '9') {
    // Digits stop being added once v passes 2147483648, which keeps it far inside 64 bits however
    // long the text is; the limits below then saturate it. The sign is applied before those
    // limits, so -2147483648 comes out exact.
    if (v <= int64_t{0x80000000}) v = v * 10 + (*p - '0');
    ++p;
  }
  if (negative) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  return static_cast<int32_t>(v);
}

std::string BuildCommandLine(int argc, const char* const* argv) {
  std::string out;
  for (int i = 0; i < argc; ++i) {
    if (!argv[i]) continue;
    if (!out.empty()) out += ' ';
    std::string word = platform::Utf8ToCp932(argv[i]);
    if (word.empty()) out += "\"\"";
    for (size_t k = 0; k < word.size(); ++k) {
      char c = word[k];
      // Both bytes of a double-byte character are copied at once, so the second is never examined
      // as a character of its own.
      if (platform::IsLeadByte(static_cast<unsigned char>(c)) && k + 1 < word.size()) {
        out += c;
        out += word[++k];
      } else if (c == ' ' || c == '\t') {
        // Each blank is quoted by itself rather than the whole word: my file becomes my" "file.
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

void AppendOptionsToCommandText() {
  if (!OptionsText[0]) return;
  // Works on a copy because CopyCp932 writes into CommandText, the very text being extended. Each
  // call appends again, and what goes past 127 bytes is cut.
  std::string text = CommandText;
  text += ' ';
  text += OptionsText;
  platform::CopyCp932(CommandText, sizeof CommandText, text);
}

namespace {

void SetProgramFolderFrom(const char* program_path) {
  // A null part keeps the path's own and an empty one removes it: C:\game\velora.exe leaves
  // C:\game\.
  ComposePath(ProgramFolder, sizeof ProgramFolder, program_path, nullptr, nullptr, "", "");
  // A program started without a folder in its path lives in the current directory; an empty
  // folder would otherwise turn "\velora03.ini" into a path at the file-system root.
  if (!ProgramFolder[0]) platform::CopyCp932(ProgramFolder, sizeof ProgramFolder, ".\\");
}

void ApplySwitch(const char* word) {
  // Words with two dashes are compared whole and return here, so they never reach the
  // single-letter switches. Below, only the letter counts, plus the character after D: -D2 gives
  // 2, while -D and -D5 give 1.
  if (word[1] == '-') {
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

// Looks at the words only up to the first path. Without one the folder becomes ".\", whereas
// ParseOptions leaves ProgramFolder as it was.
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
  if (slash == 0) return "/";
  return utf8_program_path.substr(0, slash);
}

std::string SettingsFileHostPath() {
  std::string p = g_program_folder_host;
  // A program at the root has the folder "/", which must not get a second slash.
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

// Leaves the switches, CommandText and the folders alone. These defaults are repeated as text in
// ReadSettingsFrom, and the two have to agree.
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
  char value[kSettingValueSize];
  // Every lookup shares the buffer value, so a returned pointer holds its text only until the next
  // get.
  auto get = [&](const char* key, const char* def) -> const char* {
    const std::string* v = file.Find(kSettingsSection, key);
    platform::CopyCp932(value, sizeof value, (v && !v->empty()) ? v->c_str() : def);
    return value;
  };
  auto number = [&](const char* key, const char* def) { return ParseSettingNumber(get(key, def)); };
  // Only the low byte is kept: 256 turns into 0 and -1 into 255.
  auto byte_flag = [&](const char* key, const char* def) {
    return static_cast<uint8_t>(number(key, def) & 0xFF);
  };
  // Negative numbers become 0 before the low byte is taken, so -1 gives 0 here instead of 255.
  auto non_negative_byte = [&](const char* key, const char* def) {
    int32_t v = number(key, def);
    return static_cast<uint8_t>((v < 0 ? 0 : v) & 0xFF);
  };
  auto number_or = [&](const char* key, const char* def, int32_t fallback) {
    int32_t v = number(key, def);
    return v < 0 ? fallback : v;
  };

  // Only the exact text 1 means full screen; the default 2, or even 01, gives a window.
  Settings.FullScreen = std::strcmp(get("FullScreen", "2"), "1") == 0 ? 1 : 0;
  Settings.DisplaySpeed = byte_flag("DisplaySpeed", "0");
  Settings.TextSkip1 = byte_flag("TextSkip1", "1");
  Settings.TextSkip2 = byte_flag("TextSkip2", "1");

  // Components the value leaves out keep their defaults.
  int rgba[4] = {kDefaultBaseColor[0], kDefaultBaseColor[1], kDefaultBaseColor[2],
                 kDefaultBaseColor[3]};
  // A value of 200,100 sets red and green and leaves 240 and 160 for the rest; scanning stops at
  // the first part that is no number.
  std::sscanf(get("BaseColor", "64,64,240,160"), "%d,%d,%d,%d", &rgba[0], &rgba[1], &rgba[2],
              &rgba[3]);
  for (int i = 0; i < 4; ++i) Settings.BaseColor[i] = static_cast<uint8_t>(rgba[i] & 0xFF);

  platform::CopyCp932(Settings.FontName, sizeof Settings.FontName,
                      get("FontName", DefaultFontName()));

  Settings.EnableVoice = non_negative_byte("EnableVoice", "1");
  Settings.EnableBgm = non_negative_byte("EnableBgm", "1");
  Settings.EnableSe = non_negative_byte("EnableSe", "1");
  Settings.MainVolume = non_negative_byte("MainVolume", "50");
  Settings.BgmVolume = non_negative_byte("BgmVolume", "50");
  Settings.VoiceVolume = non_negative_byte("VoiceVolume", "50");
  Settings.SeVolume = non_negative_byte("SeVolume", "50");

  SkipFrame = number_or("SkipFrame", "1", 1);
  RefreshRate = number_or("RefreshRate", "0", 0);
  SoundFreq = number_or("SoundFreq", "0", 0);
  SoundPriority = number_or("SoundPriority", "0", 0);
  // A negative value falls back to 4 before the limits apply, so -3 gives 4, 0 gives 1 and 100
  // gives 64.
  StreamSize = number_or("StreamSize", "4", 4);
  // 0 would divide by zero and a huge value overflow the stream segment later on.
  if (StreamSize < kStreamSizeMin) StreamSize = kStreamSizeMin;
  if (StreamSize > kStreamSizeMax) StreamSize = kStreamSizeMax;
  MessageWait = number_or("MessageWait", "2", 2);
  MessageSkip = number_or("MessageSkip", "3", 3);

  platform::CopyCp932(OptionsText, sizeof OptionsText, get("Options", ""));
}

void PutSettings(platform::ProfileFile& file, bool full_screen, int32_t message_wait_index,
                 int32_t message_skip_index) {
  char v[kSettingValueSize];
  auto put = [&](const char* key, const char* text) { file.Set(kSettingsSection, key, text); };
  // Flags are reduced to 0 or 1, so a DisplaySpeed of 2 in memory is written as 1.
  auto put_flag = [&](const char* key, int value) { put(key, value ? "1" : "0"); };
  auto put_number = [&](const char* key, int32_t value) {
    std::snprintf(v, sizeof v, "%d", value);
    put(key, v);
  };
  put_flag("FullScreen", full_screen);
  put_flag("DisplaySpeed", Settings.DisplaySpeed);
  put_flag("TextSkip1", Settings.TextSkip1);
  put_flag("TextSkip2", Settings.TextSkip2);
  std::snprintf(v, sizeof v, "%d,%d,%d,%d", Settings.BaseColor[0], Settings.BaseColor[1],
                Settings.BaseColor[2], Settings.BaseColor[3]);
  put("BaseColor", v);
  // strnlen bounds the read to the array, in case FontName has no NUL within its 32 bytes.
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
  put_number("SkipFrame", SkipFrame);
  put_number("RefreshRate", RefreshRate);
  put_number("SoundFreq", SoundFreq);
  put_number("SoundPriority", SoundPriority);
  put_number("StreamSize", StreamSize);
  // Both indexes come from the caller; the globals MessageWait and MessageSkip are neither read
  // nor changed here.
  put_number("MessageWait", message_wait_index);
  put_number("MessageSkip", message_skip_index);
}

}  // namespace

void ReadSettings(const char* path) {
  platform::ProfileFile file;
  file.Load(path);
  ReadSettingsFrom(file);
}

void ReadSettingsFile(const std::string& utf8_path) {
  platform::ProfileFile file;
  file.LoadHost(utf8_path);
  ReadSettingsFrom(file);
}

// Loads the file first so that lines under other keys are still there when it is saved.
void WriteSettings(const char* path, bool full_screen, int32_t message_wait_index,
                   int32_t message_skip_index) {
  platform::ProfileFile file;
  file.Load(path);
  PutSettings(file, full_screen, message_wait_index, message_skip_index);
  file.Save(path);  // writing back reports no errors
}

void WriteSettingsFile(const std::string& utf8_path, bool full_screen, int32_t message_wait_index,
                       int32_t message_skip_index) {
  platform::ProfileFile file;
  file.LoadHost(utf8_path);
  PutSettings(file, full_screen, message_wait_index, message_skip_index);
  // Writing back reports no errors to the player; the debug output says so.
  if (!file.SaveHost(utf8_path))
    DebugLog("%s could not be written\n", platform::Utf8ToCp932(utf8_path).c_str());
}

// FullScreen is taken from memory, so a window forced by -W is stored as the new setting.
void WriteSettings(const char* path) {
  WriteSettings(path, Settings.FullScreen != 0, MessageWait, MessageSkip);
}
