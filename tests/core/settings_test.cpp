/*
 * Drives the settings reader and writer and the command-line parser against real files in a
 * temporary folder. Most tests write an ini file, let ReadSettings fill the Settings record and
 * globals such as MessageWait and OptionsText, then check those values or the bytes written back.
 * Switch text takes a longer path: options from the file are joined to the command text, and
 * ParseOptions turns the result into globals. All of these globals are process-wide, so a test
 * relies on the fixture or its own loop to set them to known values first.
 */
#include "core/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/error.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;

// Google Test builds a new object for each test, so dir_ and path_ are fresh every time, while the
// settings globals survive from one test to the next.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so the template has to be writable and end
    // with them, and dir_ may be copied only after the call.
    std::string tmpl = (fs::temp_directory_path() / "velora-settings-XXXXXX").string();
    // A fatal failure here makes Google Test skip the test body, so no test runs with an empty
    // dir_.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/velora03.ini";
    ResetSettings();
    // Parsing switches changes these globals, so they are put back by hand. SoundSwitch alone
    // starts at 1, because -S is the switch that clears it.
    DebugLevel = UsePackFiles = RelativeMouse = NoCanvasMmx = SelectDriver = 0;
    SoundSwitch = 1;
  }
  void TearDown() override { fs::remove_all(dir_); }
  void WriteFile(const std::string& name, const std::string& text) {
    // The unnamed stream is closed at the end of this statement, so the text can be read back as
    // soon as the helper returns. Binary mode keeps \r\n and \n exactly as given.
    std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
  }
  std::string ReadFile(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Replaces the whole file with one section holding one key, so every other key is absent during
  // the read.
  void ReadWith(const std::string& key, const std::string& value) {
    WriteFile("velora03.ini", "[VELORA03]\r\n" + key + "=" + value + "\r\n");
    ReadSettings(path_.c_str());
  }
  std::string dir_, path_;
};

// The exact bytes expected for default settings, in key order. There is no Options line because
// the options text is empty. The next test also derives its expected file from this text, so a new
// key or default must be entered here.
const char kDefaultFile[] =
    "[VELORA03]\r\n"
    "FullScreen=0\r\n"
    "DisplaySpeed=0\r\n"
    "TextSkip1=1\r\n"
    "TextSkip2=1\r\n"
    "BaseColor=64,64,240,160\r\n"
    "FontName=\x82\x6c\x82\x72 \x96\xbe\x92\xa9\r\n"
    "EnableVoice=1\r\n"
    "EnableBgm=1\r\n"
    "EnableSe=1\r\n"
    "MainVolume=50\r\n"
    "BgmVolume=50\r\n"
    "VoiceVolume=50\r\n"
    "SeVolume=50\r\n"
    "SkipFrame=1\r\n"
    "RefreshRate=0\r\n"
    "SoundFreq=0\r\n"
    "SoundPriority=0\r\n"
    "StreamSize=4\r\n"
    "MessageWait=2\r\n"
    "MessageSkip=3\r\n";

TEST_F(SettingsTest, MissingFileGivesDefaultsAndExitWritesEveryKeyInOrder) {
  // Values that differ from the defaults show that reading a missing file sets the defaults and
  // does not just leave the variables alone.
  Settings.FullScreen = 1;
  MessageWait = 0;
  ReadSettings(path_.c_str());
  EXPECT_EQ(Settings.FullScreen, 0);
  EXPECT_EQ(Settings.DisplaySpeed, 0);
  EXPECT_EQ(Settings.TextSkip1, 1);
  EXPECT_EQ(Settings.TextSkip2, 1);
  // The same colour as in the default file, as raw bytes: 0x40 is 64, 0xF0 is 240 and 0xA0 is 160.
  EXPECT_EQ(0, std::memcmp(Settings.BaseColor, "\x40\x40\xF0\xA0", 4));
  EXPECT_STREQ(Settings.FontName, platform::Sjis("ＭＳ 明朝"));
  EXPECT_EQ(Settings.EnableVoice + Settings.EnableBgm + Settings.EnableSe, 3);
  for (uint8_t v :
       {Settings.MainVolume, Settings.BgmVolume, Settings.VoiceVolume, Settings.SeVolume})
    EXPECT_EQ(v, 50);
  EXPECT_EQ(SkipFrame, 1);
  EXPECT_EQ(StreamSize, 4);
  EXPECT_EQ(MessageWait, 2);
  EXPECT_EQ(MessageSkip, 3);
  EXPECT_STREQ(OptionsText, "");
  WriteSettings(path_.c_str(), false, 2, 3);
  EXPECT_EQ(ReadFile("velora03.ini"), kDefaultFile);
}

TEST_F(SettingsTest, WritingBackKeepsOptionsAndTheKeysOnlyInTheFilesLineEnds) {
  // The input mixes a lower-case section and key, blanks around the equals sign, a comment, an
  // unknown key and bare \n line ends. The section and key must still be recognised.
  WriteFile("velora03.ini",
            "; my settings\n"
            "[velora03]\n"
            "Options=-W -S\n"
            "fullscreen = 1\n"
            "Unknown=keep me\n"
            "\n"
            "[Other]\n"
            "MainVolume=7\n");
  ReadSettings(path_.c_str());
  EXPECT_EQ(Settings.FullScreen, 1);
  EXPECT_STREQ(OptionsText, "-W -S");
  EXPECT_EQ(Settings.MainVolume, 50);  // [Other] is another section
  // The last two arguments become the MessageWait and MessageSkip lines: the file has neither key,
  // yet 1 and 4 are expected in the output.
  ASSERT_TRUE(WriteSettings(path_.c_str(), true, 1, 4));
  // The comment, the unknown key and the [Other] section are not in the expected text, so writing
  // back drops them.
  std::string expected = kDefaultFile;
  // The order matters: line ends are converted first, since the pattern "[VELORA03]\n" would not
  // match while the text still has \r\n.
  for (auto [from, to] : {std::pair<std::string, std::string>{"\r\n", "\n"},
                          {"[VELORA03]\n", "[VELORA03]\nOptions=-W -S\n"},
                          {"FullScreen=0", "FullScreen=1"},
                          {"MessageWait=2", "MessageWait=1"},
                          {"MessageSkip=3", "MessageSkip=4"}}) {
    // The search goes on behind the inserted text. The replacement for the section line contains
    // that line itself, so searching again from the same place would never end.
    for (size_t at = expected.find(from); at != std::string::npos;
         at = expected.find(from, at + to.size()))
      expected.replace(at, from.size(), to);
  }
  EXPECT_EQ(ReadFile("velora03.ini"), expected);
  // A second run reads what the first wrote, Options included.
  ResetSettings();
  ReadSettings(path_.c_str());
  EXPECT_EQ(MessageSkip, 4);
  EXPECT_STREQ(OptionsText, "-W -S");
}

// Every number is held to what its menu or the settings dialog can set, however far out of
// range the file's value is, and the value written back is the one held.
TEST_F(SettingsTest, ValuesFarOutOfRangeAreHeldToWhatTheMenusCanSet) {
  // One numeric key with its inclusive range.
  struct Key {
    const char* name;
    // A lambda without captures converts to this plain function pointer, which lets fields and
    // globals of different types be read through one signature.
    int32_t (*read)();
    int32_t lo, hi;
  } keys[] = {
      {"DisplaySpeed", [] { return int32_t{Settings.DisplaySpeed}; }, 0, 1},
      {"TextSkip1", [] { return int32_t{Settings.TextSkip1}; }, 0, 1},
      {"TextSkip2", [] { return int32_t{Settings.TextSkip2}; }, 0, 1},
      {"EnableVoice", [] { return int32_t{Settings.EnableVoice}; }, 0, 1},
      {"EnableBgm", [] { return int32_t{Settings.EnableBgm}; }, 0, 1},
      {"EnableSe", [] { return int32_t{Settings.EnableSe}; }, 0, 1},
      {"MainVolume", [] { return int32_t{Settings.MainVolume}; }, 0, 100},
      {"BgmVolume", [] { return int32_t{Settings.BgmVolume}; }, 0, 100},
      {"VoiceVolume", [] { return int32_t{Settings.VoiceVolume}; }, 0, 100},
      {"SeVolume", [] { return int32_t{Settings.SeVolume}; }, 0, 100},
      {"SkipFrame", [] { return SkipFrame; }, 0, 16},
      {"RefreshRate", [] { return RefreshRate; }, 0, 1000},
      {"SoundFreq", [] { return SoundFreq; }, 0, 2},
      {"SoundPriority", [] { return SoundPriority; }, 0, 1},
      {"StreamSize", [] { return StreamSize; }, 1, 64},
      {"MessageWait", [] { return MessageWait; }, 0, 3},
      {"MessageSkip", [] { return MessageSkip; }, 0, 4},
  };
  // Exact results for pairs where a range check says too little. Not every value goes to the
  // nearest end: SkipFrame=100 becomes 16, but SkipFrame=-1 gives 1, MessageWait=-1 gives 2, and
  // both SoundFreq=256 and RefreshRate=2147483647 give 0.
  struct Expect {
    const char* key;
    const char* value;
    int32_t held;
  } exact[] = {
      {"MainVolume", "256", 100},       {"BgmVolume", "1000", 100}, {"SeVolume", "101", 100},
      {"SkipFrame", "2147483647", 16},  {"SkipFrame", "100", 16},   {"SkipFrame", "-1", 1},
      {"MessageSkip", "1000", 4},       {"DisplaySpeed", "256", 1}, {"SoundFreq", "256", 0},
      {"RefreshRate", "2147483647", 0}, {"MessageWait", "-1", 2},
  };
  for (const Key& k : keys) {
    for (const char* value : {"2147483647", "-1", "256", "1000"}) {
      SCOPED_TRACE(std::string(k.name) + "=" + value);
      ResetSettings();
      ReadWith(k.name, value);
      EXPECT_GE(k.read(), k.lo);
      EXPECT_LE(k.read(), k.hi);
      // A pair with no entry in the table is held to its range only.
      for (const Expect& e : exact)
        if (std::strcmp(e.key, k.name) == 0 && std::strcmp(e.value, value) == 0) {
          EXPECT_EQ(k.read(), e.held);
        }
      ASSERT_TRUE(WriteSettings(path_.c_str()));
      const int32_t held = k.read();
      // Clearing memory between the write and the second read means the value has to come from the
      // file. MainVolume=256, for example, is held at 100, written as 100 and read again as 100.
      ResetSettings();
      ReadSettings(path_.c_str());
      EXPECT_EQ(k.read(), held) << "written back as held";
    }
  }
  for (const char* value : {"2147483647,-1,256,1000", "-1,-1,-1,-1"}) {
    ReadWith("BaseColor", value);
    // Each component is far outside a byte, so it must end at 0 or 255. A value simply cut to its
    // low byte would show here: 1000 would turn into 232.
    for (uint8_t c : Settings.BaseColor) EXPECT_TRUE(c == 0 || c == 255) << value;
  }
}

// Only the first MiB of a settings file is read, and what is written back is the keys alone.
TEST_F(SettingsTest, AHugeSettingsFileIsReadToItsBoundAndWrittenBackSmall) {
  std::string text = "[VELORA03]\r\nMainVolume=70\r\n";
  // Each filler line is a comment of 102 bytes: 2 for the start, 98 letters and 2 for the line
  // end.
  const std::string filler = "; " + std::string(98, 'x') + "\r\n";
  while (text.size() < kSettingsFileLimit - 100) text += filler;
  // With a limit of 1048576 bytes, the 27 bytes of header and 10279 filler lines make 1048485, so
  // this 13-byte line ends at 1048498, before the bound.
  text += "SeVolume=20\r\n";  // inside the bound
  while (text.size() < 3 * kSettingsFileLimit) text += filler;
  text += "BgmVolume=10\r\n";  // past it
  WriteFile("velora03.ini", text);
  ReadSettings(path_.c_str());
  EXPECT_EQ(Settings.MainVolume, 70);
  EXPECT_EQ(Settings.SeVolume, 20);
  // The key behind the bound is never seen, so the default stays in place of 10.
  EXPECT_EQ(Settings.BgmVolume, 50);
  ASSERT_TRUE(WriteSettings(path_.c_str()));
  EXPECT_LT(ReadFile("velora03.ini").size(), 1024u);
  ResetSettings();
  ReadSettings(path_.c_str());
  EXPECT_EQ(Settings.MainVolume, 70);
  EXPECT_EQ(Settings.SeVolume, 20);
}

// A settings file that cannot be replaced is reported, and the old one stays as it was.
TEST_F(SettingsTest, AFailedWriteIsReportedAndLeavesTheOldFile) {
  WriteFile("velora03.ini", "[VELORA03]\r\nMainVolume=70\r\n");
  // The folder nofolder is never created, so neither writing function can produce its file, and
  // both must return false.
  EXPECT_FALSE(WriteSettings((dir_ + "/nofolder/velora03.ini").c_str()));
  EXPECT_FALSE(WriteSettingsFile(dir_ + "/nofolder/velora03.ini", false, 2, 3));
  EXPECT_EQ(ReadFile("velora03.ini"), "[VELORA03]\r\nMainVolume=70\r\n");
}

TEST_F(SettingsTest, OddValuesAreReadSoundly) {
  const std::string long_name(40, 'A');
  // FontName keeps at most 31 bytes. A plain cut there would leave the first byte of the pair
  // alone, so the whole pair is dropped and 30 letters remain.
  const std::string boundary = std::string(30, 'B') + "\x82\xA0";  // 32 bytes: the pair is cut
  // FullScreen is on only when the text is exactly 1 once surrounding blanks or quotes are gone; 2
  // and 1x both mean off. The other switches are numeric, so 257 and 300 are held to 1 and -5 to
  // 0.
  struct Case {
    const char* key;
    std::string value;
    int32_t (*read)();
    // An empty value gives the default, while text that is no number counts as 0 and is then held
    // to the range: MainVolume=abc gives 0, but StreamSize=x4 gives 1, its lowest value.
    // StreamSize=-1 gives the default 4.
    int32_t expected;
  } cases[] = {
      {"FullScreen", " 1 ", [] { return int32_t{Settings.FullScreen}; }, 1},
      {"FullScreen", "\"1\"", [] { return int32_t{Settings.FullScreen}; }, 1},
      {"FullScreen", "2", [] { return int32_t{Settings.FullScreen}; }, 0},
      {"FullScreen", "1x", [] { return int32_t{Settings.FullScreen}; }, 0},
      {"DisplaySpeed", "257", [] { return int32_t{Settings.DisplaySpeed}; }, 1},
      {"EnableVoice", "300", [] { return int32_t{Settings.EnableVoice}; }, 1},
      {"EnableBgm", "-5", [] { return int32_t{Settings.EnableBgm}; }, 0},
      {"MainVolume", "", [] { return int32_t{Settings.MainVolume}; }, 50},
      {"MainVolume", "abc", [] { return int32_t{Settings.MainVolume}; }, 0},
      {"SkipFrame", "-3", [] { return SkipFrame; }, 1},
      {"SkipFrame", "+8", [] { return SkipFrame; }, 8},
      {"SkipFrame", "99999999999", [] { return SkipFrame; }, 16},
      {"RefreshRate", "-60", [] { return RefreshRate; }, 0},
      {"StreamSize", "x4", [] { return StreamSize; }, 1},
      {"StreamSize", "0", [] { return StreamSize; }, 1},
      {"StreamSize", "100000", [] { return StreamSize; }, 64},
      {"StreamSize", "-1", [] { return StreamSize; }, 4},
      {"StreamSize", "16", [] { return StreamSize; }, 16},
      {"MessageWait", "-1", [] { return MessageWait; }, 2},
      {"MessageSkip", "'1'", [] { return MessageSkip; }, 1},
  };
  for (const Case& c : cases) {
    ResetSettings();
    ReadWith(c.key, c.value);
    EXPECT_EQ(c.read(), c.expected) << c.key << "=" << c.value;
  }
  // Components that are missing or unreadable take their defaults one by one, so "1,2" gives 1, 2,
  // 240, 160.
  struct ColourCase {
    const char* value;
    uint8_t rgba[4];
  } colours[] = {
      {"1,2,3,4", {1, 2, 3, 4}}, {"1,2", {1, 2, 240, 160}},      {"", {64, 64, 240, 160}},
      {"x", {64, 64, 240, 160}}, {"300,-1,3,4", {255, 0, 3, 4}},
  };
  for (const ColourCase& c : colours) {
    // There is no reset between the colours. "1,2" follows "1,2,3,4" and still expects 240 and
    // 160, so each read must start from the defaults and not from the previous colour.
    ReadWith("BaseColor", c.value);
    EXPECT_EQ(0, std::memcmp(Settings.BaseColor, c.rgba, 4)) << c.value;
  }
  ReadWith("FontName", long_name);
  EXPECT_EQ(std::string(Settings.FontName), std::string(31, 'A'));
  ReadWith("FontName", boundary);
  EXPECT_EQ(std::string(Settings.FontName), std::string(30, 'B'));
  // The options text keeps 255 of the 300 bytes.
  ReadWith("Options", std::string(300, 'o'));
  EXPECT_EQ(std::strlen(OptionsText), 255u);
}

TEST_F(SettingsTest, SwitchesOverrideTheFile) {
  // Expected globals after one command line. Switch letters work in either case, -d2 sets level 2,
  // and -Dx falls back to level 1. Unknown switches change nothing.
  struct Case {
    const char* command;
    int32_t full_screen, debug, pack, relative, mmx, sound, driver;
  } cases[] = {
      {"velora03", 1, 0, 0, 0, 0, 1, 0},
      {"velora03 -W -S", 0, 0, 0, 0, 0, 0, 0},
      {"velora03 -w -a -i -m", 0, 0, 1, 1, 1, 1, 0},
      {"velora03 -D", 1, 1, 0, 0, 0, 1, 0},
      {"velora03 -d2", 1, 2, 0, 0, 0, 1, 0},
      {"velora03 -Dx", 1, 1, 0, 0, 0, 1, 0},
      {"velora03 --seldriver", 1, 0, 0, 0, 0, 1, 1},
      {"velora03 --SELDRIVERS -X /x", 1, 0, 0, 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    Settings.FullScreen = 1;
    // No case expects 5, so ParseOptions itself must set the level back to 0 when there is no -D.
    DebugLevel = 5;
    UsePackFiles = RelativeMouse = NoCanvasMmx = SelectDriver = 0;
    SoundSwitch = 1;
    ParseOptions(c.command);
    EXPECT_EQ(Settings.FullScreen, c.full_screen) << c.command;
    EXPECT_EQ(DebugLevel, c.debug) << c.command;
    EXPECT_EQ(UsePackFiles, c.pack) << c.command;
    EXPECT_EQ(RelativeMouse, c.relative) << c.command;
    EXPECT_EQ(NoCanvasMmx, c.mmx) << c.command;
    EXPECT_EQ(SoundSwitch, c.sound) << c.command;
    EXPECT_EQ(SelectDriver, c.driver) << c.command;
  }
}

TEST_F(SettingsTest, OptionsFromTheFileActLikeTheCommandLine) {
  WriteFile("velora03.ini", "[VELORA03]\r\nFullScreen=1\r\nOptions=-W -S\r\n");
  // The command text has to be set before the options are appended to it, and parsing comes last
  // so that -W wins over FullScreen=1 from the file.
  SetCommandText("velora03.exe");
  ReadSettings(path_.c_str());
  AppendOptionsToCommandText();
  EXPECT_STREQ(CommandText, "velora03.exe -W -S");
  ParseOptions(CommandText);
  EXPECT_EQ(Settings.FullScreen, 0);
  EXPECT_EQ(SoundSwitch, 0);
  // A response file named in Options, its switches on separate lines.
  WriteFile("opts.txt", "-D\n-I\n");
  std::string options = "@" + dir_ + "/opts.txt";
  WriteFile("velora03.ini", "[VELORA03]\r\nOptions=" + options + "\r\n");
  // Starting the command text again removes the -W -S appended above.
  SetCommandText("velora03.exe");
  ReadSettings(path_.c_str());
  AppendOptionsToCommandText();
  ParseOptions(CommandText);
  EXPECT_EQ(DebugLevel, 1);
  EXPECT_EQ(RelativeMouse, 1);
}

TEST_F(SettingsTest, ProgramFolderComesFromTheFirstWordThatIsNoSwitch) {
  // The folder keeps its last separator. Quotes hold a path with blanks together, a leading switch
  // is skipped, later words are ignored, and a name without a folder gives ".\".
  struct Case {
    const char* command;
    const char* folder;
  } cases[] = {
      {"\"C:\\My Games\\velora\\velora03.exe\" -D", "C:\\My Games\\velora\\"},
      {"-W /opt/game/velora03 other/x", "/opt/game/"},
      {"velora03", ".\\"},
      {"", ".\\"},
  };
  for (const Case& c : cases) {
    ReadProgramPath(c.command);
    EXPECT_STREQ(ProgramFolder, c.folder) << c.command;
    // Clearing the folder shows that ParseOptions fills it in on its own.
    ProgramFolder[0] = '\0';
    ParseOptions(c.command);
    if (c.command[0]) {
      EXPECT_STREQ(ProgramFolder, c.folder) << c.command;
    }
  }
  char path[kPathSize];
  ReadProgramPath("/opt/game/velora03");
  MakeSettingsPath(path, sizeof path);
  EXPECT_STREQ(path, "/opt/game/\\velora03.ini");
}

TEST_F(SettingsTest, SystemCommandLineRoundTripsThroughTheReader) {
  // A path with a blank, an argument with quotes and an empty one each need quoting to survive the
  // trip through a single line of text.
  const char* argv[] = {"/home/a b/games/velora03", "-D", "say \"hi\"", ""};
  std::string line = BuildCommandLine(4, argv);
  SetCommandText(line.c_str());
  ReadProgramPath(CommandText);
  EXPECT_STREQ(ProgramFolder, "/home/a b/games/");
  ParseOptions(CommandText);
  EXPECT_EQ(DebugLevel, 1);
}

TEST_F(SettingsTest, CommandTextIsCutAtACharacterBoundary) {
  // 126 letters and a two-byte character make 128 bytes, one more than the 127 that fit, so the
  // character is dropped whole.
  std::string text = std::string(126, 'x') + "\x82\xA0" + "tail";
  SetCommandText(text.c_str());
  EXPECT_EQ(std::string(CommandText), std::string(126, 'x'));
  SetCommandText(std::string(125, 'y').c_str());
  std::strcpy(OptionsText, "-W");
  AppendOptionsToCommandText();
  // 125 letters and " -W" make 128 bytes, so only the last letter of the switch is lost.
  EXPECT_EQ(std::string(CommandText), std::string(125, 'y') + " -");
}

TEST_F(SettingsTest, MissingResponseFileEndsTheProgramWithItsMessage) {
  // The fake must exist before parsing starts, so that the message is recorded by it.
  platform::ScopedMessageBoxFake boxes;
  try {
    ParseOptions("velora03 @/nonexistent/velora-opts.txt -D");
    // Reached only if nothing was thrown; FAIL ends the test at once.
    FAIL() << "no quit";
  } catch (const ExceptionHandle& e) {
    EXPECT_EQ(e.type, 1);  // ends the program with exit code 1, without a second box
  }
  ASSERT_EQ(boxes.fake().requests().size(), 1u);
  EXPECT_EQ(boxes.fake().requests()[0].text, "File not found '/nonexistent/velora-opts.txt'");
  EXPECT_EQ(boxes.fake().requests()[0].caption, "Error");
  EXPECT_FALSE(boxes.fake().requests()[0].owned);
}

TEST_F(SettingsTest, TheProgramFolderOnDiskIsKeptAsTheFileSystemSpellsIt) {
  // Unlike ProgramFolder, this folder has no separator at its end, except for the root, and a bare
  // program name gives ".".
  struct Case {
    std::string program, folder;
  } cases[] = {
      {"/opt/game/velora03", "/opt/game"},
      {"/velora03", "/"},
      {"velora03", "."},
      {"/home/a/caf\xC3\xA9 \xF0\x9F\x8E\xAE/velora03", "/home/a/caf\xC3\xA9 \xF0\x9F\x8E\xAE"},
  };
  for (const Case& c : cases) EXPECT_EQ(HostFolderOf(c.program), c.folder) << c.program;

  // A folder whose name has no CP932 spelling keeps its settings.
  std::string folder = dir_ + "/caf\xC3\xA9 \xF0\x9F\x8E\xAE";
  ASSERT_TRUE(fs::create_directory(folder));
  SetProgramFolderHost(folder);
  EXPECT_EQ(SettingsFileHostPath(), folder + "/velora03.ini");
  Settings.MainVolume = 70;
  WriteSettingsFile(SettingsFileHostPath(), false, 1, 4);
  // After the reset, 70 and 4 can only come from the file in the oddly named folder.
  ResetSettings();
  ReadSettingsFile(SettingsFileHostPath());
  EXPECT_EQ(Settings.MainVolume, 70);
  EXPECT_EQ(MessageSkip, 4);
  // The host folder is process-wide, so it must not go on pointing into a directory that TearDown
  // removes.
  SetProgramFolderHost(".");
}

TEST_F(SettingsTest, SwitchesBehindALongProgramPathAreRead) {
  // More than 300 bytes of blanks and Japanese: each blank is quoted in the command line.
  std::string folder = "/home/player";
  while (folder.size() < 300) folder += "/\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0 \xE3\x81\xAE dir";
  // Sixteen rounds of 18 bytes take the 12-byte start to 300, and the program name makes it 309.
  std::string program = folder + "/velora03";
  const char* argv[] = {program.c_str(), "-D"};
  std::string line = BuildCommandLine(2, argv);
  // If the line fitted into the command text, the checks below would prove nothing about long
  // paths.
  ASSERT_GT(line.size(), kCommandTextSize);
  WriteFile("switches.txt", "-I\n");
  std::string options = "-W @" + dir_ + "/switches.txt";
  Settings.FullScreen = 1;
  // The joined text is parsed directly, without passing through the short command text. It has to
  // deliver -D from behind the path, -W from the options and -I from the response file.
  ParseOptions(SwitchesText(line.c_str(), options.c_str()).c_str());
  EXPECT_EQ(DebugLevel, 1);
  EXPECT_EQ(Settings.FullScreen, 0);
  EXPECT_EQ(RelativeMouse, 1);
  // The command text keeps its 127 bytes.
  SetCommandText(line.c_str());
  std::strcpy(OptionsText, options.c_str());
  AppendOptionsToCommandText();
  EXPECT_EQ(std::strlen(CommandText), kCommandTextSize - 1);
  // With no options to add, the line comes back unchanged, without a trailing blank.
  EXPECT_EQ(SwitchesText(line.c_str(), ""), line);
}

}  // namespace
