/*
 * Checks the message speed tables and the two settings dialogs without a real screen or sound
 * device. The dialog tests go in by two routes: OpenSystem and OpenSound run a dialog procedure
 * straight on a block the test owns, while SystemSettingsDialog and SoundSettingsDialog run the
 * whole modal path, with a queued callback playing the user. The first route shows what a control
 * does to the block; the second shows what reaches the global Settings, SettingsChangedBits, the
 * main window and the audio device. As that state is global, the fixture saves and restores what
 * it changes.
 */
#include "script/screens/settings_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/settings.h"
#include "frame/main_window.h"
#include "frame/menu_commands.h"
#include "platform/audio.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/window.h"
#include "resources/resources.h"
#include "script/runner/message_speed.h"
#include "sound/sound_manager.h"

namespace {

using platform::Dialog;
using platform::Sjis;

TEST(MessageSpeedTest, TheTablesAndTheirIndices) {
  const int32_t percent[4] = {0, 50, 200, 400};
  for (int32_t i = 0; i < 4; ++i) {
    SetMessageSpeed(i);
    EXPECT_EQ(MessageSpeedPercent, percent[i]);
    EXPECT_EQ(MessageWait, i);
    EXPECT_EQ(GetMessageSpeedIndex(), i);
  }
  const int32_t delay[5] = {0, 1, 100, 600, 1000};
  for (int32_t i = 0; i < 5; ++i) {
    SetMessageSkip(i);
    EXPECT_EQ(SkipPageDelay, delay[i]);
    EXPECT_EQ(GetMessageSkipIndex(), i);
  }
  // Outside the tables nothing changes; a value of no table reads as the middle.
  SetMessageSpeed(4);
  // Both calls must be ignored, so the 400 left by the loop's last index, 3, is still there.
  SetMessageSpeed(-1);
  EXPECT_EQ(MessageSpeedPercent, 400);
  SetMessageSkip(5);
  EXPECT_EQ(SkipPageDelay, 1000);
  // The fallbacks differ: an unknown delay reads as index 3 of 0 to 4, an unknown percent as index
  // 2 of 0 to 3.
  SkipPageDelay = 250;
  EXPECT_EQ(GetMessageSkipIndex(), 3);
  MessageSpeedPercent = 75;
  EXPECT_EQ(GetMessageSpeedIndex(), 2);
  // No fixture restores these globals, so the test puts both back to the fallback indices itself.
  SetMessageSpeed(2);
  SetMessageSkip(3);
}

// The file holds the index, not the percentage. Reading it back gives 3 in MessageWait, and
// passing that to SetMessageSpeed yields 400 again.
TEST(MessageSpeedTest, SlowIsKeptInTheSettingsFile) {
  platform::ScopedTempDir dir;
  std::string path = dir.Join("velora03.ini");
  ResetSettings();
  SetMessageSpeed(3);  // 遅い
  WriteSettings(path.c_str(), false, GetMessageSpeedIndex(), GetMessageSkipIndex());
  ResetSettings();
  ReadSettings(path.c_str());
  EXPECT_EQ(MessageWait, 3);
  SetMessageSpeed(MessageWait);
  EXPECT_EQ(MessageSpeedPercent, 400);
  ResetSettings();
  SetMessageSpeed(2);
  SetMessageSkip(3);
}

// The settings dialogs over Settings, with their procedures driven like the player.
class SettingsDialogTest : public ::testing::Test {
 protected:
  // Logs the command id, which WM_COMMAND carries in the low word of its first parameter, then
  // lets the default procedure handle the message.
  static intptr_t Record(platform::Window* w, uint32_t msg, uintptr_t wp, intptr_t lp) {
    if (msg == platform::WM_COMMAND) commands().push_back(platform::LoWord(wp));
    return platform::DefWindowProc(w, msg, wp, lp);
  }
  // Record is a plain callback with no fixture object to reach, so the log is a static. It
  // outlives a single test, which is why SetUp clears it.
  static std::vector<uint32_t>& commands() {
    static std::vector<uint32_t> c;
    return c;
  }
  // Saves the globals before overwriting them, then sets known values that the tests' expected
  // numbers depend on, such as colour 10, 20, 30, 40 and the fast display speed.
  void SetUp() override {
    saved_ = Settings;
    actions_ = GetMenuActions();
    GetMenuActions() = MenuActions{};
    ResetSettings();
    Settings.FullScreen = 0;
    Settings.DisplaySpeed = 1;
    Settings.TextSkip1 = 1;
    Settings.TextSkip2 = 0;
    const uint8_t colour[4] = {10, 20, 30, 40};
    std::memcpy(Settings.BaseColor, colour, 4);
    std::memset(Settings.FontName, 0, sizeof Settings.FontName);
    // Differs in case from entry 1 of the list below, so opening the dialog with these settings
    // needs a match that ignores case.
    std::strcpy(Settings.FontName, "ipagothic");
    faces_ = {Sjis("ＭＳ 明朝"), "IPAGothic", "IPAMincho"};
    SetSettingsFontList(&faces_);
    SettingsChangedBits = 0;
    commands().clear();
    platform::WindowDesc d;
    d.class_name = "SETTINGSTEST";
    d.procedure = Record;
    // Commands the dialogs send to the main window end up in Record through this global handle.
    MainWindowHandle = platform::CreateWindow(d);
  }
  void TearDown() override {
    platform::DestroyWindow(MainWindowHandle);
    MainWindowHandle = nullptr;
    // The list is held by pointer, so it is detached before faces_ is destroyed with the fixture.
    SetSettingsFontList(nullptr);
    GetMenuActions() = actions_;
    Settings = saved_;
    SettingsChangedBits = 0;
  }
  // A system settings dialog opened directly on `block`.
  std::unique_ptr<Dialog> OpenSystem(SettingsBlock* block) {
    // The block's address travels in the last parameter of WM_INITDIALOG, and the procedure then
    // edits that block in place. The block must therefore outlive the dialog.
    auto d = std::make_unique<Dialog>(*FindDialogTemplate(kDialogSystemSettings),
                                      SystemSettingsDialogProc);
    d->Send(platform::WM_INITDIALOG, 0, reinterpret_cast<intptr_t>(block));
    return d;
  }
  // Works like OpenSystem, but here the volumes change in the block while scrolling, and the
  // switches are read on OK.
  std::unique_ptr<Dialog> OpenSound(SettingsBlock* block) {
    auto d = std::make_unique<Dialog>(*FindDialogTemplate(kDialogSoundSettings),
                                      SoundSettingsDialogProc);
    d->Send(platform::WM_INITDIALOG, 0, reinterpret_cast<intptr_t>(block));
    return d;
  }

  SettingsBlock saved_;
  MenuActions actions_;
  // The dialogs read this vector through the pointer given in SetUp, so a test can assign new
  // faces without registering the list again.
  std::vector<std::string> faces_;
  platform::ScopedFakeWindowSystem windows_;
  // Callbacks must be queued with Then before the modal function is called, since that call
  // returns once the dialog has closed.
  platform::ScopedDialogDriver driver_;
};

TEST_F(SettingsDialogTest, SystemDialogOpensWithTheSettings) {
  SettingsBlock block = Settings;
  auto d = OpenSystem(&block);
  EXPECT_TRUE(d->placed());
  EXPECT_EQ(d->title(), Sjis("システム設定"));
  EXPECT_TRUE(d->IsButtonChecked(kIdWindowMode));
  EXPECT_FALSE(d->IsButtonChecked(kIdFullScreenMode));
  EXPECT_TRUE(d->IsButtonChecked(kIdSpeedFast));
  EXPECT_TRUE(d->IsButtonChecked(kIdTextSkip1));
  EXPECT_FALSE(d->IsButtonChecked(kIdTextSkip2));
  const int ids[4] = {kIdRed, kIdGreen, kIdBlue, kIdAlpha};
  // The colour trackbars run upside down: position is 255 minus the value, so red 10 sits at 245
  // and alpha 40 at 215.
  const int positions[4] = {245, 235, 225, 215};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(d->Item(ids[i])->range_max, 255);
    EXPECT_EQ(d->Item(ids[i])->tick_frequency, 16);
    EXPECT_EQ(d->GetPosition(ids[i]), positions[i]);
  }
  // The preview packs red, green and blue as 0x0A, 0x14 and 0x1E; alpha has no part in it.
  EXPECT_EQ(d->Item(kIdColourPreview)->fill_rgb, 0x0A141Eu);
  // The face is found without regard to case.
  EXPECT_EQ(d->GetCount(kIdFont), 3);
  EXPECT_EQ(d->GetCurSel(kIdFont), 1);

  // A face no entry matches: "ＭＳ 明朝" is selected.
  std::strcpy(block.FontName, "Nothing");
  d = OpenSystem(&block);
  EXPECT_EQ(d->GetString(kIdFont, d->GetCurSel(kIdFont)), Sjis("ＭＳ 明朝"));
  block.FullScreen = 1;
  block.DisplaySpeed = 0;
  d = OpenSystem(&block);
  EXPECT_TRUE(d->IsButtonChecked(kIdFullScreenMode));
  EXPECT_TRUE(d->IsButtonChecked(kIdSpeedNormal));
}

TEST_F(SettingsDialogTest, AClassicFaceNameShowsTheFaceThatStandsForIt) {
  // The installed faces are listed by their own names; "ＭＳ 明朝" stands for IPAMincho.
  faces_ = {"IPAGothic", "IPAMincho"};
  std::memset(Settings.FontName, 0, sizeof Settings.FontName);
  std::strcpy(Settings.FontName, Sjis("ＭＳ 明朝"));
  SettingsBlock block = Settings;
  auto d = OpenSystem(&block);
  EXPECT_EQ(d->GetCurSel(kIdFont), 1);
  // OK with that entry keeps the name as it was: the font did not change.
  driver_.Then([](Dialog& dlg) { dlg.PressEnter(); });
  SystemSettingsDialog();
  EXPECT_STREQ(Settings.FontName, Sjis("ＭＳ 明朝"));
  // Bit 0x10 marks a changed font. The mask leaves the other bits out of this check.
  EXPECT_EQ(SettingsChangedBits & 0x10u, 0u);
  // Another face is taken by its own name.
  driver_.Then([](Dialog& dlg) {
    dlg.SelectListItem(kIdFont, 0);
    dlg.PressEnter();
  });
  SystemSettingsDialog();
  EXPECT_STREQ(Settings.FontName, "IPAGothic");
  EXPECT_EQ(SettingsChangedBits & 0x10u, 0x10u);
}

// Up raises a colour because the trackbar is inverted. A line is 1 and a page 16, both held within
// 0 to 255: 240 plus a page stops at 255, and 15 minus a page at 0. The thumb position counts for
// the two thumb codes, where 55 gives 255 - 55 = 200. TB_ENDTRACK changes nothing.
TEST_F(SettingsDialogTest, TheColourTrackbarsFollowTheirScrollCodes) {
  struct Case {
    int start;
    uint16_t code;
    int thumb;
    int value;
  };
  const Case cases[] = {
      {100, platform::TB_LINEUP, 0, 101},        {255, platform::TB_LINEUP, 0, 255},
      {100, platform::TB_LINEDOWN, 0, 99},       {0, platform::TB_LINEDOWN, 0, 0},
      {100, platform::TB_PAGEUP, 0, 116},        {240, platform::TB_PAGEUP, 0, 255},
      {100, platform::TB_PAGEDOWN, 0, 84},       {15, platform::TB_PAGEDOWN, 0, 0},
      {16, platform::TB_PAGEDOWN, 0, 0},         {100, platform::TB_TOP, 0, 255},
      {100, platform::TB_BOTTOM, 0, 0},          {100, platform::TB_THUMBTRACK, 55, 200},
      {100, platform::TB_THUMBPOSITION, 0, 255}, {100, platform::TB_ENDTRACK, 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " code " + std::to_string(c.code));
    SettingsBlock block = Settings;
    block.BaseColor[1] = static_cast<uint8_t>(c.start);
    auto d = OpenSystem(&block);
    d->Scroll(kIdGreen, c.code, c.thumb);
    EXPECT_EQ(block.BaseColor[1], c.value);
    EXPECT_EQ(d->GetPosition(kIdGreen), 255 - c.value);  // the thumb shows the value
    // Green is the middle byte of the preview colour, hence the shift by 8.
    EXPECT_EQ((d->Item(kIdColourPreview)->fill_rgb >> 8) & 0xFF, static_cast<uint32_t>(c.value));
    EXPECT_EQ(block.BaseColor[0], 10);  // the others stay
  }
}

// The default colour is 32, 32, 240, 160, which the inverted trackbars show as 223, 223, 15 and
// 95. The clicks then change the other settings too, so that one OK has to apply them all
// together.
TEST_F(SettingsDialogTest, DefaultColourAndOkApplyTheChanges) {
  driver_.Then([](Dialog& d) {
    d.ClickButton(kIdDefaultColour);
    EXPECT_EQ(d.GetPosition(kIdRed), 223);
    EXPECT_EQ(d.GetPosition(kIdGreen), 223);
    EXPECT_EQ(d.GetPosition(kIdBlue), 15);
    EXPECT_EQ(d.GetPosition(kIdAlpha), 95);
    EXPECT_EQ(d.Item(kIdColourPreview)->fill_rgb, 0x2020F0u);
    d.ClickButton(kIdFullScreenMode);
    d.ClickButton(kIdSpeedNormal);
    d.ClickButton(kIdTextSkip1);
    d.ClickButton(kIdTextSkip2);
    d.SelectListItem(kIdFont, 2);
    d.PressEnter();
  });
  SystemSettingsDialog();
  EXPECT_EQ(Settings.FullScreen, 1);
  EXPECT_EQ(Settings.DisplaySpeed, 0);
  EXPECT_EQ(Settings.TextSkip1, 0);
  EXPECT_EQ(Settings.TextSkip2, 1);
  EXPECT_EQ(std::vector<uint8_t>(Settings.BaseColor, Settings.BaseColor + 4),
            (std::vector<uint8_t>{32, 32, 240, 160}));
  EXPECT_STREQ(Settings.FontName, "IPAMincho");
  // Bit 0x1 stays clear although the screen mode changed as well; that change shows up as a
  // command instead.
  EXPECT_EQ(SettingsChangedBits, 0x2u | 0x4u | 0x8u | 0x10u);
  // The screen mode goes through the main window's Alt+Enter command.
  EXPECT_EQ(commands(), std::vector<uint32_t>{kCmdFullScreen});
}

// Comparing the whole block byte by byte also catches a change in a field the callback did not
// touch.
TEST_F(SettingsDialogTest, CancelChangesNothing) {
  SettingsBlock before = Settings;
  driver_.Then([](Dialog& d) {
    d.ClickButton(kIdFullScreenMode);
    d.ClickButton(kIdDefaultColour);
    d.PressEscape();
  });
  SystemSettingsDialog();
  EXPECT_EQ(std::memcmp(&before, &Settings, sizeof before), 0);
  EXPECT_EQ(SettingsChangedBits, 0u);
  EXPECT_TRUE(commands().empty());
  // OK with nothing changed sets no bit either (the face spelt as the list spells it).
  std::strcpy(Settings.FontName, "IPAGothic");
  driver_.Then([](Dialog& d) { d.PressEnter(); });
  SystemSettingsDialog();
  EXPECT_EQ(SettingsChangedBits, 0u);
  EXPECT_TRUE(commands().empty());
}

// Volumes are shown as they are, without the inversion of the colour trackbars: 70 sits at
// position 70.
TEST_F(SettingsDialogTest, SoundDialogOpensWithTheSwitchesAndVolumes) {
  SettingsBlock block = Settings;
  block.EnableVoice = 0;
  block.EnableBgm = 1;
  block.EnableSe = 0;
  block.BgmVolume = 70;
  auto d = OpenSound(&block);
  EXPECT_TRUE(d->IsButtonChecked(kIdVoiceOff));
  EXPECT_TRUE(d->IsButtonChecked(kIdBgmOn));
  EXPECT_TRUE(d->IsButtonChecked(kIdSeOff));
  EXPECT_EQ(d->GetPosition(kIdBgmVolume), 70);
  EXPECT_EQ(d->Item(kIdBgmVolume)->range_max, 100);
  EXPECT_EQ(d->Item(kIdBgmVolume)->tick_frequency, 10);
  // OK reads the switches.
  d->ClickButton(kIdVoiceOn);
  d->PressEnter();
  EXPECT_TRUE(d->ended());
  // The result is 1 for OK. No modal function runs here, so the test reads the outcome from the
  // dialog itself.
  EXPECT_EQ(d->result(), 1);
  EXPECT_EQ(block.EnableVoice, 1);
  EXPECT_EQ(block.EnableSe, 0);
}

// Up lowers a volume here, the opposite of the colours, as position and value are the same number.
// A page is 10 and the range 0 to 100, so 9 less a page stops at 0 and 91 plus a page at 100.
TEST_F(SettingsDialogTest, TheVolumeTrackbarsFollowTheirScrollCodes) {
  struct Case {
    int start;
    uint16_t code;
    int thumb;
    int value;
  };
  const Case cases[] = {
      {50, platform::TB_LINEUP, 0, 49},      {0, platform::TB_LINEUP, 0, 0},
      {50, platform::TB_LINEDOWN, 0, 51},    {100, platform::TB_LINEDOWN, 0, 100},
      {50, platform::TB_PAGEUP, 0, 40},      {9, platform::TB_PAGEUP, 0, 0},
      {50, platform::TB_PAGEDOWN, 0, 60},    {91, platform::TB_PAGEDOWN, 0, 100},
      {50, platform::TB_TOP, 0, 0},          {50, platform::TB_BOTTOM, 0, 100},
      {50, platform::TB_THUMBTRACK, 73, 73}, {50, platform::TB_ENDTRACK, 0, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " code " + std::to_string(c.code));
    SettingsBlock block = Settings;
    block.SeVolume = static_cast<uint8_t>(c.start);
    auto d = OpenSound(&block);
    d->Scroll(kIdSeVolume, c.code, c.thumb);
    EXPECT_EQ(block.SeVolume, c.value);
    EXPECT_EQ(d->GetPosition(kIdSeVolume), c.value);
    // Moving one slider must leave the other volumes alone; the master volume stands in for them.
    EXPECT_EQ(block.MainVolume, Settings.MainVolume);
  }
}

// The fake device and the manual thread are set up before InitSound, and ShutdownSound runs while
// both still exist.
TEST_F(SettingsDialogTest, SoundOkKeepsTheCopyAndCancelPutsTheMasterVolumeBack) {
  platform::ScopedManualAudio audio;
  ScopedManualSoundThread thread;
  SoundInitParams p;
  ASSERT_EQ(InitSound(nullptr, p), 0);
  Settings.MainVolume = 100;
  // Brings the device in line with Settings, so the 0 expected after cancel is a volume that was
  // really put back.
  SetMainVolume(VolumeToDecibels(LevelFromPercent(100)));
  // The slider is heard at once; cancel undoes it.
  driver_.Then([&](Dialog& d) {
    d.Scroll(kIdMainVolume, platform::TB_THUMBTRACK, 50);
    EXPECT_EQ(audio.device().GetPrimaryVolume(), VolumeToDecibels(127));
    d.PressEscape();
  });
  SoundSettingsDialog();
  EXPECT_EQ(Settings.MainVolume, 100);
  // Volumes are in hundredths of a decibel: 0 is full volume, and the -10000 expected further down
  // is silence.
  EXPECT_EQ(audio.device().GetPrimaryVolume(), 0);
  // OK keeps the switches and volumes.
  driver_.Then([](Dialog& d) {
    // The top of a volume trackbar is 0, so this mutes the master volume.
    d.Scroll(kIdMainVolume, platform::TB_TOP);
    d.Scroll(kIdBgmVolume, platform::TB_THUMBTRACK, 50);
    d.ClickButton(kIdBgmOff);
    d.PressEnter();
  });
  SoundSettingsDialog();
  EXPECT_EQ(Settings.MainVolume, 0);
  EXPECT_EQ(Settings.BgmVolume, 50);
  EXPECT_EQ(Settings.EnableBgm, 0);
  EXPECT_EQ(audio.device().GetPrimaryVolume(), -10000);
  ShutdownSound();
  // The levels: BGM volume 50 is level 12, voice volume 50 level 127.
  EXPECT_EQ(TenthLevelFromPercent(50), 12);
  EXPECT_EQ(LevelFromPercent(50), 127);
}

}  // namespace
