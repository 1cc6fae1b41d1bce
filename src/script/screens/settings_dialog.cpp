/*
 * Runs the two settings dialogs and maps the message and skip speed menus to their values. Each
 * dialog edits a local copy of Settings: its procedure receives the copy with WM_INITDIALOG, keeps
 * the pointer as user data and changes the block as the player works. After the dialog ends, the
 * calling function compares the copy with Settings, applies the differences and only then stores
 * the copy. Volume sliders are also heard while they move, so leaving the sound dialog without OK
 * has to set the volumes back.
 */
#include "script/screens/settings_dialog.h"

#include <algorithm>
#include <cstring>

#include "core/settings.h"
#include "frame/main_window.h"
#include "frame/menu_commands.h"
#include "platform/font_match.h"
#include "platform/text.h"
#include "platform/window.h"
#include "resources/resources.h"
#include "script/runner/game_screen.h"
#include "script/runner/message_speed.h"
#include "script/runner/scene_records.h"
#include "script/runner/sound_statements.h"
#include "sound/sound_manager.h"

using platform::Dialog;

namespace {

// The position in each table is the menu index; the setters read the tables forwards and the
// getters search them backwards from the value. The values of a table must stay distinct, or a
// getter would report the first match.
constexpr int32_t kSpeedPercent[4] = {0, 50, 200, 400};
constexpr int32_t kSkipDelay[5] = {0, 1, 100, 600, 1000};
constexpr int kColourIds[4] = {kIdRed, kIdGreen, kIdBlue, kIdAlpha};
// The order must match the cases of Volume and SetVolumeTarget, since one index serves all three:
// 0 main, 1 BGM, 2 voice, 3 effects.
constexpr int kVolumeIds[4] = {kIdMainVolume, kIdBgmVolume, kIdVoiceVolume, kIdSeVolume};

const std::vector<std::string>* g_font_list = nullptr;

// Null until WM_INITDIALOG has stored the block, so the handlers of later messages test for it.
SettingsBlock* Block(Dialog* d) {
  return static_cast<SettingsBlock*>(d->UserData());
}

const char* DefaultFace() {
  return platform::Sjis("ＭＳ 明朝");
}

// Two names of the list and the settings that find the same installed face.
bool SameFamily(std::string_view a, std::string_view b) {
  return platform::SameFontFace(a, b);
}

void PaintPreview(Dialog* d, const SettingsBlock& s) {
  // Packed as 0xRRGGBB: the default 32, 32, 240 gives 0x2020F0. The fourth component, alpha, has
  // no part in the preview.
  uint32_t rgb =
      (uint32_t{s.BaseColor[0]} << 16) | (uint32_t{s.BaseColor[1]} << 8) | s.BaseColor[2];
  d->PaintFrame(kIdColourPreview, rgb, false);
}

// Hundredths of a decibel for a level, silent while the kind's switch is off.
int32_t Db(int32_t level, bool on) {
  return VolumeToDecibels(on ? level : 0);
}

// The four volume targets at the levels of `s`: master, BGM, voice, effects.
void SetVolumeTarget(int which, const SettingsBlock& s) {
  // Main and voice levels come from LevelFromPercent, BGM and effects from TenthLevelFromPercent;
  // the test sounds in the dialog follow the same split. The main volume has no switch, so it does
  // not go through Db.
  switch (which) {
    case 0:
      SetMainVolume(VolumeToDecibels(LevelFromPercent(s.MainVolume)));
      break;
    case 1:
      SetChannelVolume(kBgmChannel, Db(TenthLevelFromPercent(s.BgmVolume), s.EnableBgm != 0));
      break;
    case 2:
      SetChannelVolume(kVoiceChannel, Db(LevelFromPercent(s.VoiceVolume), s.EnableVoice != 0));
      break;
    case 3: {
      int32_t db = Db(TenthLevelFromPercent(s.SeVolume), s.EnableSe != 0);
      // Effects play on two channels that share one setting, so both get the same level.
      SetChannelVolume(kSe1Channel, db);
      SetChannelVolume(kSe2Channel, db);
      break;
    }
    default:
      break;
  }
}

// Gives a pointer into the block, used both to read and to write a level. It is valid only as long
// as the block is, and an index other than 0 to 2 means the effects volume.
uint8_t* Volume(SettingsBlock& s, int which) {
  switch (which) {
    case 0:
      return &s.MainVolume;
    case 1:
      return &s.BgmVolume;
    case 2:
      return &s.VoiceVolume;
    default:
      return &s.SeVolume;
  }
}

int IndexOf(const int* ids, int n, int id) {
  for (int i = 0; i < n; ++i)
    if (ids[i] == id) return i;
  return -1;
}

}  // namespace

void SetMessageSpeed(int32_t index) {
  if (index < 0 || index > 3) return;
  // The delay factor and the menu index are set together so that they stay in step: index 3 gives
  // 400 percent.
  MessageSpeedPercent = kSpeedPercent[index];
  MessageWait = index;
}

void SetMessageSkip(int32_t index) {
  if (index < 0 || index > 4) return;
  SkipPageDelay = kSkipDelay[index];
  MessageSkip = index;
}

int32_t GetMessageSpeedIndex() {
  for (int32_t i = 0; i < 4; ++i)
    if (kSpeedPercent[i] == MessageSpeedPercent) return i;
  // A percentage such as 100 is not in the table and is reported as index 2.
  return 2;
}

int32_t GetMessageSkipIndex() {
  for (int32_t i = 0; i < 5; ++i)
    if (kSkipDelay[i] == SkipPageDelay) return i;
  return 3;
}

void SetSettingsFontList(const std::vector<std::string>* faces) {
  // Only the pointer is kept, so the list must live as long as a dialog may be opened.
  g_font_list = faces;
}

// Returns 1 for a message it handled and 0 for the rest. The colour sliders write to the block at
// once, while the mode buttons, check boxes and font are read from the controls only on OK.
intptr_t SystemSettingsDialogProc(Dialog* d, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  switch (message) {
    case platform::WM_INITDIALOG: {
      auto* s = reinterpret_cast<SettingsBlock*>(lparam);
      d->SetUserData(s);
      d->Place();
      d->CheckRadioButton(kIdWindowMode, kIdFullScreenMode,
                          s->FullScreen ? kIdFullScreenMode : kIdWindowMode);
      d->CheckRadioButton(kIdSpeedNormal, kIdSpeedFast,
                          s->DisplaySpeed ? kIdSpeedFast : kIdSpeedNormal);
      d->CheckButton(kIdTextSkip1, s->TextSkip1 != 0);
      d->CheckButton(kIdTextSkip2, s->TextSkip2 != 0);
      for (int i = 0; i < 4; ++i) {
        d->SetRange(kColourIds[i], 0, 255);
        d->SetTickFrequency(kColourIds[i], 16);
        // The scale is turned over because a vertical slider has its smallest position at the top:
        // component 240 sits at 15, near the top, and 0 at 255, the bottom.
        d->SetPosition(kColourIds[i], 255 - s->BaseColor[i]);
      }
      PaintPreview(d, *s);
      if (g_font_list)
        for (const std::string& face : *g_font_list) d->AddString(kIdFont, face);
      // The entry of FontName (compared without regard to case), else the entry of the face
      // that stands in for it (a classic name such as "ＭＳ 明朝" is offered under the name of
      // its stand-in), else the default face.
      int found = -1;
      // Each wanted name gets two passes, an exact one and one by installed face, so an entry with
      // the very name wins over an earlier one that merely finds the same face. The default is
      // tried only when both passes fail for FontName.
      for (const char* wanted : {static_cast<const char*>(s->FontName), DefaultFace()}) {
        // The length is bounded by the field, so a FontName that fills it without a closing zero
        // is not read past its end.
        std::string_view name(wanted, strnlen(wanted, sizeof s->FontName));
        for (int i = 0; found < 0 && i < d->GetCount(kIdFont); ++i)
          if (platform::CompareNoCaseCp932(d->GetString(kIdFont, i), name) == 0) found = i;
        for (int i = 0; found < 0 && i < d->GetCount(kIdFont); ++i)
          if (SameFamily(d->GetString(kIdFont, i), name)) found = i;
        if (found >= 0) break;
      }
      // found is still -1 when neither name matched. OK treats a negative selection as the default
      // face.
      d->SetCurSel(kIdFont, found);
      return 1;
    }
    case platform::WM_COMMAND: {
      SettingsBlock* s = Block(d);
      if (!s) return 0;
      int id = platform::LoWord(wparam);
      if (id == platform::IDOK) {
        s->FullScreen = d->IsButtonChecked(kIdWindowMode) ? 0 : 1;
        s->DisplaySpeed = d->IsButtonChecked(kIdSpeedNormal) ? 0 : 1;
        s->TextSkip1 = d->IsButtonChecked(kIdTextSkip1) ? 1 : 0;
        s->TextSkip2 = d->IsButtonChecked(kIdTextSkip2) ? 1 : 0;
        int sel = d->GetCurSel(kIdFont);
        std::string face = sel >= 0 ? d->GetString(kIdFont, sel) : std::string(DefaultFace());
        // The entry that stands for the name kept leaves the name as it is (no font change).
        std::string_view kept(s->FontName, strnlen(s->FontName, sizeof s->FontName));
        if (!(sel >= 0 && platform::CompareNoCaseCp932(face, kept) != 0 &&
              SameFamily(face, kept))) {
          // Clearing the whole field first leaves no remains of a longer old name behind the new
          // one.
          std::memset(s->FontName, 0, sizeof s->FontName);
          platform::CopyCp932(s->FontName, sizeof s->FontName, face);
        }
        d->End(1);
        return 1;
      }
      if (id == platform::IDCANCEL) {
        d->End(-1);
        return 1;
      }
      if (id == kIdDefaultColour) {
        // Only the edited block changes here, so cancel still brings the old colour back.
        for (int i = 0; i < 4; ++i) {
          s->BaseColor[i] = kDefaultBaseColor[i];
          d->SetPosition(kColourIds[i], 255 - s->BaseColor[i]);
        }
        PaintPreview(d, *s);
        return 1;
      }
      return 0;
    }
    case platform::WM_VSCROLL: {
      SettingsBlock* s = Block(d);
      // lparam carries the control's id here; an id that is not a colour slider gives -1 and the
      // message is left unhandled.
      int which = IndexOf(kColourIds, 4, static_cast<int>(lparam));
      if (!s || which < 0) return 0;
      int v = s->BaseColor[which];
      switch (platform::LoWord(wparam)) {
        case platform::TB_LINEUP:
          // Up means a larger component, in line with the turned scale.
          v = std::min(v + 1, 255);
          break;
        case platform::TB_LINEDOWN:
          v = std::max(v - 1, 0);
          break;
        case platform::TB_PAGEUP:
          // From 240 on, a full step would pass 255: 239 goes to 255 by adding 16, and 250 goes to
          // 255 by the limit.
          v = v >= 240 ? 255 : v + 16;
          break;
        case platform::TB_PAGEDOWN:
          v = v < 16 ? 0 : v - 16;
          break;
        case platform::TB_TOP:
          v = 255;
          break;
        case platform::TB_BOTTOM:
          v = 0;
          break;
        case platform::TB_THUMBPOSITION:
        case platform::TB_THUMBTRACK:
          // Turns the thumb position back into a component: 15 becomes 240. The clamp keeps the
          // value within what the uint8_t below can hold.
          v = std::clamp(255 - static_cast<int>(platform::HiWord(wparam)), 0, 255);
          break;
        default:
          return 0;
      }
      s->BaseColor[which] = static_cast<uint8_t>(v);
      // The thumb shows the component (a page of the control itself is not 16).
      d->SetPosition(kColourIds[which], 255 - v);
      PaintPreview(d, *s);
      return 1;
    }
    default:
      return 0;
  }
}

void SystemSettingsDialog() {
  // Taken from the display before the copy is made, so that the later comparison is with the mode
  // really shown and not with an outdated setting.
  Settings.FullScreen = IsDisplayFullScreen() ? 1 : 0;
  SettingsBlock copy = Settings;
  const platform::DialogTemplate* t = FindDialogTemplate(kDialogSystemSettings);
  if (!t) return;
  if (platform::DialogBox(*t, SystemSettingsDialogProc, reinterpret_cast<intptr_t>(&copy)) == -1)
    return;
  // The command is sent only when the wanted mode differs from the current one, and only when
  // there is a main window.
  if (copy.FullScreen != Settings.FullScreen && MainWindowHandle)
    platform::SendMessage(MainWindowHandle, platform::WM_COMMAND, kCmdFullScreen, 0);
  // From here on each setting is compared while Settings still holds the old values; storing the
  // copy any earlier would hide every change.
  if (copy.DisplaySpeed != Settings.DisplaySpeed) SettingsChangedBits |= 0x2;
  if (copy.TextSkip1 != Settings.TextSkip1) SettingsChangedBits |= 0x4;
  if (copy.TextSkip2 != Settings.TextSkip2) SettingsChangedBits |= 0x8;
  if (std::memcmp(copy.BaseColor, Settings.BaseColor, sizeof copy.BaseColor) != 0)
    ApplyTextBackground(copy);
  if (strncmp(copy.FontName, Settings.FontName, sizeof copy.FontName) != 0)
    SettingsChangedBits |= 0x10;
  // Stored last, once all differences have been acted on.
  Settings = copy;
}

// Works like the system settings procedure, but a moved slider is also applied to the sound
// channels at once. The on/off switches enter the block only on OK.
intptr_t SoundSettingsDialogProc(Dialog* d, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  switch (message) {
    case platform::WM_INITDIALOG: {
      auto* s = reinterpret_cast<SettingsBlock*>(lparam);
      d->SetUserData(s);
      d->Place();
      d->CheckRadioButton(kIdVoiceOn, kIdVoiceOff, s->EnableVoice ? kIdVoiceOn : kIdVoiceOff);
      d->CheckRadioButton(kIdBgmOn, kIdBgmOff, s->EnableBgm ? kIdBgmOn : kIdBgmOff);
      d->CheckRadioButton(kIdSeOn, kIdSeOff, s->EnableSe ? kIdSeOn : kIdSeOff);
      for (int i = 0; i < 4; ++i) {
        d->SetRange(kVolumeIds[i], 0, 100);
        d->SetTickFrequency(kVolumeIds[i], 10);
        // These sliders are not turned over: the position is the percentage itself.
        d->SetPosition(kVolumeIds[i], *Volume(*s, i));
      }
      return 1;
    }
    case platform::WM_COMMAND: {
      SettingsBlock* s = Block(d);
      if (!s) return 0;
      int id = platform::LoWord(wparam);
      switch (id) {
        case platform::IDOK:
          s->EnableVoice = d->IsButtonChecked(kIdVoiceOn) ? 1 : 0;
          s->EnableBgm = d->IsButtonChecked(kIdBgmOn) ? 1 : 0;
          s->EnableSe = d->IsButtonChecked(kIdSeOn) ? 1 : 0;
          d->End(1);
          return 1;
        case platform::IDCANCEL:
          d->End(-1);
          return 1;
        case kIdVoiceTest: {
          StopChannel(kVoiceChannel);
          // The test voice plays even when the player switched voices off.
          uint8_t kept = Settings.EnableVoice;
          // Set in the global Settings, not in the edited block, and put back right after the
          // call, so the player's choice is not changed by the test.
          Settings.EnableVoice = 1;
          PlayBgmOrVoice(kVoiceChannel, "V_TEST", 1);
          Settings.EnableVoice = kept;
          // Uses the level of the slider, not the stored one, and bypasses Db so that a switch set
          // to off does not silence the test.
          SetChannelVolume(kVoiceChannel, VolumeToDecibels(LevelFromPercent(s->VoiceVolume)));
          return 1;
        }
        case kIdSeTest: {
          // With the first effects channel in state 2 the test goes to the second, so that the
          // StopChannel below does not cut off the first.
          int32_t channel = Se1Record.state == 2 ? kSe2Channel : kSe1Channel;
          StopChannel(channel);
          PlaySe(channel, "INS02", 0);
          SetChannelVolume(channel, VolumeToDecibels(TenthLevelFromPercent(s->SeVolume)));
          return 1;
        }
        default:
          return 0;
      }
    }
    case platform::WM_HSCROLL: {
      SettingsBlock* s = Block(d);
      int which = IndexOf(kVolumeIds, 4, static_cast<int>(lparam));
      if (!s || which < 0) return 0;
      int v = *Volume(*s, which);
      switch (platform::LoWord(wparam)) {
        case platform::TB_LINEUP:
          // Up lowers the value here, the reverse of the colour sliders, because the smallest
          // position is the left end.
          v = std::max(v - 1, 0);
          break;
        case platform::TB_LINEDOWN:
          v = std::min(v + 1, 100);
          break;
        case platform::TB_PAGEUP:
          v = v < 10 ? 0 : v - 10;
          break;
        case platform::TB_PAGEDOWN:
          // Values above 90 go straight to 100, and 90 itself gets there by adding 10; 95 never
          // becomes 105.
          v = v > 90 ? 100 : v + 10;
          break;
        case platform::TB_TOP:
          v = 0;
          break;
        case platform::TB_BOTTOM:
          v = 100;
          break;
        case platform::TB_THUMBPOSITION:
        case platform::TB_THUMBTRACK:
          v = std::clamp(static_cast<int>(platform::HiWord(wparam)), 0, 100);
          break;
        default:
          return 0;
      }
      *Volume(*s, which) = static_cast<uint8_t>(v);
      d->SetPosition(kVolumeIds[which], v);
      // Heard at once, with the switches as the dialog shows them.
      SettingsBlock preview = *s;
      preview.EnableVoice = d->IsButtonChecked(kIdVoiceOn) ? 1 : 0;
      preview.EnableBgm = d->IsButtonChecked(kIdBgmOn) ? 1 : 0;
      preview.EnableSe = d->IsButtonChecked(kIdSeOn) ? 1 : 0;
      SetVolumeTarget(which, preview);
      return 1;
    }
    default:
      return 0;
  }
}

void SoundSettingsDialog() {
  SettingsBlock copy = Settings;
  const platform::DialogTemplate* t = FindDialogTemplate(kDialogSoundSettings);
  if (!t) return;
  intptr_t result =
      platform::DialogBox(*t, SoundSettingsDialogProc, reinterpret_cast<intptr_t>(&copy));
  if (result == 1) {
    if (copy.EnableVoice != Settings.EnableVoice) {
      // The global switch is updated before the call, so code that reads Settings during it finds
      // the new value.
      Settings.EnableVoice = copy.EnableVoice;
      SetVoiceEnabled(copy.EnableVoice);
    }
    if (copy.EnableBgm != Settings.EnableBgm) {
      Settings.EnableBgm = copy.EnableBgm;
      SetBgmEnabled(copy.EnableBgm);
    }
    if (copy.EnableSe != Settings.EnableSe) {
      Settings.EnableSe = copy.EnableSe;
      SetSeEnabled(copy.EnableSe);
    }
    // Volumes follow the switches, and a level that did not change is not set again.
    for (int i = 0; i < 4; ++i)
      if (*Volume(copy, i) != *Volume(Settings, i)) SetVolumeTarget(i, copy);
    Settings = copy;
  } else {
    // Any result other than 1 ends here. Which sliders were moved is not recorded, so all four
    // targets are set from the untouched Settings.
    for (int i = 0; i < 4; ++i) SetVolumeTarget(i, Settings);
  }
}
