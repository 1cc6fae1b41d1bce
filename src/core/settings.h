// The user settings ("velora03.ini", section "VELORA03", next to the program), the command
// text and the command-line switches. Everything is read once at start-up and written back
// once at exit; in between the values in memory are the only copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct SettingsBlock {
  uint8_t FullScreen;    // 1 full screen, 0 window
  uint8_t DisplaySpeed;  // 0 normal, 1 fast
  uint8_t TextSkip1;     // 1: skipping stops at a page not read before
  uint8_t TextSkip2;     // 1: a choice ends skip and auto mode
  uint8_t BaseColor[4];  // red, green, blue, alpha of the message window background
  char FontName[32];     // face of the message font, NUL-terminated
  uint8_t EnableVoice;
  uint8_t EnableBgm;
  uint8_t EnableSe;
  uint8_t MainVolume;  // percent
  uint8_t BgmVolume;
  uint8_t VoiceVolume;
  uint8_t SeVolume;
};

extern SettingsBlock Settings;

// The single values.
extern int32_t SkipFrame;      // render every Nth frame, 0 automatic
extern int32_t RefreshRate;    // refresh rate asked for in full screen
extern int32_t SoundFreq;      // 0 44100 Hz, 1 22050 Hz, 2 11025 Hz
extern int32_t SoundPriority;  // above 0: raised sound thread priority
extern int32_t StreamSize;     // stream buffer size for the sound manager, 1..64
extern int32_t MessageWait;    // message speed index 0 fastest .. 3 slowest
extern int32_t MessageSkip;    // skip speed index 0 none, 1 fastest .. 4 slowest

// The switches (0 unless given).
extern int32_t DebugLevel;     // -D 1, -D2 2
extern int32_t UsePackFiles;   // -A
extern int32_t RelativeMouse;  // -I
extern int32_t NoCanvasMmx;    // -M
extern int32_t SoundSwitch;    // 1, cleared by -S
extern int32_t SelectDriver;   // --SELDRIVER

constexpr size_t kCommandTextSize = 128;
constexpr size_t kPathSize = 264;
constexpr size_t kSettingValueSize = 256;

// The system's command line, then a blank and the Options value when there is one.
extern char CommandText[kCommandTextSize];
// The Options value read from the settings file (never written back).
extern char OptionsText[kSettingValueSize];
// Drive and folder of the program, with a trailing '\'; the current directory and the folder
// of the settings file.
extern char ProgramFolder[kPathSize];

constexpr const char* kSettingsFileName = "velora03.ini";
constexpr const char* kSettingsSection = "VELORA03";
// A settings file is a few hundred bytes: at most this much of one is read.
constexpr size_t kSettingsFileLimit = size_t{1} << 20;

// The system command line of the process: the words of argv (UTF-8) as CP932 text, quoted so
// that the argument reader gives them back as they were.
std::string BuildCommandLine(int argc, const char* const* argv);
// Copies the system's command line into CommandText (cut at a character boundary).
void SetCommandText(const char* system_command_line);
// Appends a blank and OptionsText to CommandText when OptionsText is not empty.
void AppendOptionsToCommandText();

// The first word not beginning with '-' is the program's path; ProgramFolder becomes its
// drive and folder ("." when it has none).
void ReadProgramPath(const char* command_text);
// Applies every switch of the text; the first word that is no switch sets ProgramFolder.
void ParseOptions(const char* command_text);

// ProgramFolder followed by "\velora03.ini".
void MakeSettingsPath(char* out, size_t cap);

// The program's folder as the file system spells it (UTF-8 bytes as they are, no trailing
// '/'). The program opens its files there through this path, never through ProgramFolder,
// which holds the CP932 text of the command line: a folder name without a CP932 spelling
// ("café", an emoji) or longer than the command text stays reachable.
void SetProgramFolderHost(const std::string& utf8_folder);
const std::string& ProgramFolderHost();
// The folder of a program path on disk: everything before its last '/' ("/" for a file at the
// root, "." without a '/').
std::string HostFolderOf(const std::string& utf8_program_path);
// ProgramFolderHost() followed by "/velora03.ini".
std::string SettingsFileHostPath();
// The text the switches are read from: the whole system command line (never cut to the
// command text's 127 bytes) and, when `options` is not empty, a blank and `options`.
std::string SwitchesText(const char* system_command_line, const char* options);

// Sets every value to its default (as for a missing settings file).
void ResetSettings();
// Reads every key (a missing file or key, or an empty value, gives the default) from the first
// kSettingsFileLimit bytes of the file. Each number is held to what the menus and the settings
// dialog can set: the flags 0..1, the colour components 0..255, the volumes 0..100, SkipFrame
// 0..16 (negative: 1), RefreshRate 0..1000 (negative or above: 0), SoundFreq 0..2 (any other:
// 0), SoundPriority 0..1, StreamSize 1..64, MessageWait 0..3 and MessageSkip 0..4 (negative:
// their defaults).
void ReadSettings(const char* path);
// Writes the file anew: the section with the Options value read (when there was one) and
// every other key in the order of reading, in the line ends of the old file; nothing else of
// the old file is kept. `full_screen` is the display's mode at exit; the two indexes are those
// of the message-speed and skip-speed menus. False when the file could not be written (the
// old one is then as it was).
bool WriteSettings(const char* path, bool full_screen, int32_t message_wait_index,
                   int32_t message_skip_index);
// The same with the values in memory (Settings.FullScreen, MessageWait, MessageSkip).
bool WriteSettings(const char* path);
// ReadSettings and WriteSettings for a UTF-8 path on disk taken as it is.
void ReadSettingsFile(const std::string& utf8_path);
bool WriteSettingsFile(const std::string& utf8_path, bool full_screen, int32_t message_wait_index,
                       int32_t message_skip_index);

// Decimal with an optional sign up to the first character that is no digit (none: 0);
// saturates at the 32-bit range.
int32_t ParseSettingNumber(const char* text);
