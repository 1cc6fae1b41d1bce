/*
 * Builds the menu, the accelerator table and seven dialog templates in code and hands them out by
 * id. The three functions at the end are the way in: the menu and the accelerators are built
 * afresh for each matching call, while the dialog templates are built together on first use and
 * shared from then on. The dialog builders describe only layout, captions, style flags and the ids
 * by which other code can reach a control. Captions are written as UTF-8 and pass through Sjis
 * before they are stored.
 */
#include "resources/resources.h"

#include <map>

#include "platform/text.h"
#include "platform/window.h"

using platform::ControlKind;
using platform::ControlTemplate;
using platform::DialogTemplate;
using platform::MenuItem;
using platform::Sjis;

namespace {

MenuItem Cmd(uint32_t id, const char* utf8) {
  return MenuItem::Command(id, Sjis(utf8));
}

// Takes the entries by value so that a braced list can be written inline and then moved on to the
// popup.
MenuItem Pop(const char* utf8, std::vector<MenuItem> items) {
  return MenuItem::Popup(Sjis(utf8), std::move(items));
}

// The nesting of the calls is the menu tree. The captions 遅い, 普通, 速い and 最速 occur under both 表示
// and スキップ, so only the command id tells those entries apart. The braces form initializer lists,
// whose elements are copied into the vectors, so MenuItem must stay copyable.
std::vector<MenuItem> MainMenu() {
  return {
      Pop("システム",
          {
              Pop("描画速度", {Cmd(kCmdDrawNormal, "通常"), Cmd(kCmdDraw2, "２倍速"),
                               Cmd(kCmdDraw4, "４倍速"), Cmd(kCmdDraw8, "８倍速"),
                               Cmd(kCmdDraw16, "１６倍速"), Cmd(kCmdDrawAuto, "自動")}),
              Pop("メッセージ",
                  {Pop("表示", {Cmd(kCmdSpeedSlow, "遅い"), Cmd(kCmdSpeedNormal, "普通"),
                                Cmd(kCmdSpeedFast, "速い"), Cmd(kCmdSpeedFastest, "最速")}),
                   Pop("スキップ", {Cmd(kCmdSkipNone, "しない"), Cmd(kCmdSkipSlow, "遅い"),
                                    Cmd(kCmdSkipNormal, "普通"), Cmd(kCmdSkipFast, "速い"),
                                    Cmd(kCmdSkipFastest, "最速")})}),
              Cmd(kCmdSoundSettings, "サウンド設定"),
              Cmd(kCmdSystemSettings, "システム設定"),
              Cmd(kCmdNameChange, "名前変更"),
              Cmd(kCmdManual, "マニュアル"),
              MenuItem::Separator(),
              Cmd(kCmdQuit, "終了(&X)"),
          }),
      Pop("シナリオ", {Cmd(kCmdBackToTitle, "タイトルに戻る(&X)"), MenuItem::Separator(),
                       Cmd(kCmdSave, "セーブする(&S)"), Cmd(kCmdLoad, "ロードする(&L)")}),
      Pop("デバッグ", {Cmd(kCmdVariables, "変数表示")}),
  };
}

// Fills one control from positional arguments. Style and buddy default to 0, and a row that needs
// a buddy must spell out the style first, as the up-down of dialog 112 does with "0,
// kIdFlagNumber".
ControlTemplate C(ControlKind kind, int id, const char* utf8, int x, int y, int w, int h,
                  uint32_t style = 0, int buddy = 0) {
  ControlTemplate c;
  c.kind = kind;
  c.id = id;
  // Controls without a fixed caption, such as edits, lists and track bars, pass null and get an
  // empty text; Sjis is not called for them.
  c.text = utf8 ? Sjis(utf8) : "";
  c.x = x;
  c.y = y;
  c.width = w;
  c.height = h;
  c.style = style;
  c.buddy = buddy;
  return c;
}

// Short forms of the ControlKind values, for the first argument of C.
constexpr ControlKind kButton = ControlKind::PushButton;
constexpr ControlKind kDefault = ControlKind::DefaultButton;
constexpr ControlKind kRadio = ControlKind::RadioButton;
constexpr ControlKind kCheck = ControlKind::CheckBox;
constexpr ControlKind kGroup = ControlKind::GroupBox;
constexpr ControlKind kLabel = ControlKind::Label;
constexpr ControlKind kEdit = ControlKind::Edit;
constexpr ControlKind kList = ControlKind::ListBox;
constexpr ControlKind kCombo = ControlKind::ComboBox;
constexpr ControlKind kTrack = ControlKind::Trackbar;
constexpr ControlKind kUpDown = ControlKind::UpDown;
constexpr ControlKind kFrame = ControlKind::Frame;
using platform::kControlGroup;
using platform::kControlNumber;
using platform::kControlRightAlign;
using platform::kControlSunken;
using platform::kControlVertical;

// The only template here that sets no title. The right-hand column starts at x 283 and is 90 wide,
// so it ends at 373 and leaves the same margin of 7 as on the left of the 380-wide dialog.
DialogTemplate SaveLoadTemplate() {
  DialogTemplate t;
  t.id = kDialogSaveLoad;
  t.width = 380;
  t.height = 188;
  // Fixed labels share the id -1, here and in the other templates, so they cannot be told apart by
  // id. A control whose text or state must be reached at run time needs an id of its own.
  t.controls = {
      C(kLabel, -1, "スロット", 7, 4, 40, 9),
      C(kLabel, -1, "更新日時", 48, 4, 60, 9),
      C(kLabel, -1, "コメント", 118, 4, 60, 9),
      C(kList, kIdSlotList, nullptr, 7, 14, 268, 150),
      C(kFrame, kIdThumbnail, nullptr, 283, 14, 90, 63),
      C(kButton, kIdDelete, "削除(&D)", 283, 84, 90, 14),
      C(kLabel, -1, "コメント入力", 7, 170, 60, 9),
      C(kEdit, kIdComment, nullptr, 70, 168, 170, 12),
      C(kButton, kIdRewrite, "修正", 244, 168, 31, 13),
      C(kDefault, platform::IDOK, "&OK", 283, 150, 90, 14),
      C(kButton, platform::IDCANCEL, "ｷｬﾝｾﾙ", 283, 168, 90, 14),
  };
  return t;
}

// The up-down names the number edit as its buddy by id, so the two rows must keep using the same
// kIdFlagNumber.
DialogTemplate FlagNumberTemplate() {
  DialogTemplate t;
  t.id = kDialogFlagNumber;
  t.title = Sjis("ﾀﾞｲｱﾛｸﾞ");
  t.width = 150;
  t.height = 70;
  t.controls = {
      C(kLabel, -1, "フラグ番号", 7, 9, 44, 9),
      C(kEdit, kIdFlagNumber, nullptr, 54, 7, 50, 12, kControlNumber),
      C(kUpDown, kIdFlagUpDown, nullptr, 106, 7, 30, 12, 0, kIdFlagNumber),
      C(kRadio, kIdFlagOn, "ON", 14, 28, 40, 10, kControlGroup),
      C(kRadio, kIdFlagOff, "OFF", 60, 28, 40, 10),
      C(kDefault, platform::IDOK, "閉じる", 50, 48, 50, 14),
  };
  return t;
}

// Four vertical track bars stand under the labels R, G, B and 透過, with the preview frame beside
// them. The template gives the bars no range or starting position.
DialogTemplate SystemSettingsTemplate() {
  DialogTemplate t;
  t.id = kDialogSystemSettings;
  t.title = Sjis("システム設定");
  t.width = 290;
  t.height = 200;
  // kControlGroup sits on the first radio button of each pair and marks where a new group starts,
  // which keeps the screen mode and the graphics choice independent. The second button must
  // therefore follow its partner in this list and carry no such flag.
  t.controls = {
      C(kGroup, -1, "スクリーンモード", 7, 4, 134, 40),
      C(kRadio, kIdWindowMode, "ウィンドウ", 16, 16, 60, 10, kControlGroup),
      C(kRadio, kIdFullScreenMode, "全画面", 16, 28, 60, 10),
      C(kGroup, -1, "グラフィック表示", 149, 4, 134, 40),
      C(kRadio, kIdSpeedNormal, "通常", 158, 16, 60, 10, kControlGroup),
      C(kRadio, kIdSpeedFast, "高速", 158, 28, 60, 10),
      C(kGroup, -1, "テキスト背景", 7, 48, 134, 126),
      C(kLabel, -1, "R", 16, 60, 14, 9),
      C(kLabel, -1, "G", 38, 60, 14, 9),
      C(kLabel, -1, "B", 60, 60, 14, 9),
      C(kLabel, -1, "透過", 80, 60, 20, 9),
      C(kTrack, kIdRed, nullptr, 14, 72, 14, 80, kControlVertical),
      C(kTrack, kIdGreen, nullptr, 36, 72, 14, 80, kControlVertical),
      C(kTrack, kIdBlue, nullptr, 58, 72, 14, 80, kControlVertical),
      C(kTrack, kIdAlpha, nullptr, 82, 72, 14, 80, kControlVertical),
      C(kFrame, kIdColourPreview, nullptr, 106, 72, 28, 28),
      C(kButton, kIdDefaultColour, "Default", 98, 154, 40, 14),
      C(kGroup, -1, "テキスト表示", 149, 48, 134, 126),
      C(kLabel, -1, "フォント指定", 158, 60, 60, 9),
      C(kCombo, kIdFont, nullptr, 158, 72, 118, 14),
      C(kCheck, kIdTextSkip1, "未読でスキップ等を止める", 158, 100, 120, 10),
      C(kCheck, kIdTextSkip2, "選択時にスキップ等を解除", 158, 116, 120, 10),
      C(kDefault, platform::IDOK, "OK", 120, 180, 50, 14),
  };
  return t;
}

// The volume rows are 22 units apart: the track bars are at y 60, 82, 104 and 126, with the minus
// and plus labels 2 lower. The first two rows begin with a plain label, the last two with a button
// that has its own id. Without kControlVertical the bars are horizontal.
DialogTemplate SoundSettingsTemplate() {
  DialogTemplate t;
  t.id = kDialogSoundSettings;
  t.title = Sjis("サウンド設定");
  t.width = 260;
  t.height = 176;
  t.controls = {
      C(kGroup, -1, "ボイス", 7, 4, 76, 40),
      C(kRadio, kIdVoiceOn, "あり", 16, 16, 50, 10, kControlGroup),
      C(kRadio, kIdVoiceOff, "なし", 16, 28, 50, 10),
      C(kGroup, -1, "ＢＧＭ", 91, 4, 76, 40),
      C(kRadio, kIdBgmOn, "あり", 100, 16, 50, 10, kControlGroup),
      C(kRadio, kIdBgmOff, "なし", 100, 28, 50, 10),
      C(kGroup, -1, "効果音", 175, 4, 78, 40),
      C(kRadio, kIdSeOn, "あり", 184, 16, 50, 10, kControlGroup),
      C(kRadio, kIdSeOff, "なし", 184, 28, 50, 10),
      C(kGroup, -1, "ボリューム", 7, 48, 246, 104),
      C(kLabel, -1, "全体音量", 14, 62, 44, 9),
      C(kLabel, -1, "-", 62, 62, 6, 9),
      C(kTrack, kIdMainVolume, nullptr, 70, 60, 160, 14),
      C(kLabel, -1, "+", 234, 62, 6, 9),
      C(kLabel, -1, "BGM", 14, 84, 44, 9),
      C(kLabel, -1, "-", 62, 84, 6, 9),
      C(kTrack, kIdBgmVolume, nullptr, 70, 82, 160, 14),
      C(kLabel, -1, "+", 234, 84, 6, 9),
      C(kButton, kIdVoiceTest, "ボイス", 12, 104, 46, 14),
      C(kLabel, -1, "-", 62, 106, 6, 9),
      C(kTrack, kIdVoiceVolume, nullptr, 70, 104, 160, 14),
      C(kLabel, -1, "+", 234, 106, 6, 9),
      C(kButton, kIdSeTest, "効果音", 12, 126, 46, 14),
      C(kLabel, -1, "-", 62, 128, 6, 9),
      C(kTrack, kIdSeVolume, nullptr, 70, 126, 160, 14),
      C(kLabel, -1, "+", 234, 128, 6, 9),
      C(kDefault, platform::IDOK, "OK", 105, 156, 50, 14),
  };
  return t;
}

// The prompt, the two name edits and the buttons fit a 170 by 80 dialog; the captions 姓 and 名 are
// separate labels, so the edits themselves start empty.
DialogTemplate NameChangeTemplate() {
  DialogTemplate t;
  t.id = kDialogNameChange;
  t.title = Sjis("主人公名変更");
  t.width = 170;
  t.height = 80;
  t.controls = {
      C(kLabel, -1, "主人公の名前を入力してください", 7, 7, 156, 9),
      C(kLabel, -1, "姓", 10, 26, 12, 9),
      C(kEdit, kIdFamilyName, nullptr, 24, 24, 52, 12),
      C(kLabel, -1, "名", 88, 26, 12, 9),
      C(kEdit, kIdGivenName, nullptr, 102, 24, 52, 12),
      C(kDefault, platform::IDOK, "OK", 30, 56, 50, 14),
      C(kButton, platform::IDCANCEL, "ｷｬﾝｾﾙ", 90, 56, 50, 14),
  };
  return t;
}

// The sunken labels are output fields: they start empty and have ids so that their text can be set
// later. From .CHR down they step by 13 units, from y 133 to 198, and the last one ends at 209,
// inside the group box that ends at 212. Another row would need a taller box and dialog. The
// closing button uses IDCANCEL, and there is no default button.
DialogTemplate DebugTemplate() {
  DialogTemplate t;
  t.id = kDialogDebug;
  t.title = Sjis("デバッグウィンドウ");
  t.width = 250;
  t.height = 236;
  t.controls = {
      C(kGroup, -1, "変数", 7, 4, 236, 62),
      C(kLabel, -1, "変数名", 14, 18, 30, 9),
      C(kEdit, kIdVarName, nullptr, 48, 16, 110, 12),
      C(kButton, kIdVarShow, "表示", 164, 16, 36, 13),
      C(kLabel, -1, "数値", 14, 34, 30, 9),
      C(kEdit, kIdVarValue, nullptr, 48, 32, 110, 12, kControlNumber),
      C(kButton, kIdVarChange, "変更", 164, 32, 36, 13),
      C(kButton, kIdVarList, "変数一覧", 14, 48, 60, 13),
      C(kButton, kIdSceneFlags, "シーン再生フラグ", 80, 48, 78, 13),
      C(kGroup, -1, "ラベル", 7, 70, 236, 30),
      C(kLabel, -1, "ラベル名", 14, 84, 34, 9),
      C(kEdit, kIdLabelName, nullptr, 48, 82, 110, 12),
      C(kButton, kIdJump, "ジャンプ", 164, 82, 50, 13),
      C(kGroup, -1, "ページ情報", 7, 104, 236, 108),
      C(kLabel, -1, "行番号", 14, 118, 34, 9),
      C(kLabel, kIdLine, nullptr, 52, 117, 80, 11, kControlSunken),
      C(kLabel, -1, ".CHR", 14, 134, 34, 9),
      C(kLabel, kIdChr, nullptr, 52, 133, 180, 11, kControlSunken),
      C(kLabel, -1, ".GRP", 14, 147, 34, 9),
      C(kLabel, kIdGrp, nullptr, 52, 146, 180, 11, kControlSunken),
      C(kLabel, -1, ".CHL", 14, 160, 34, 9),
      C(kLabel, kIdChl, nullptr, 52, 159, 180, 11, kControlSunken),
      C(kLabel, -1, ".WAV", 14, 173, 34, 9),
      C(kLabel, kIdWav, nullptr, 52, 172, 180, 11, kControlSunken),
      C(kLabel, -1, ".S1", 14, 186, 34, 9),
      C(kLabel, kIdS1, nullptr, 52, 185, 180, 11, kControlSunken),
      C(kLabel, -1, ".S2", 14, 199, 34, 9),
      C(kLabel, kIdS2, nullptr, 52, 198, 180, 11, kControlSunken),
      C(kButton, platform::IDCANCEL, "閉じる", 100, 218, 50, 14),
  };
  return t;
}

// The list's id has the same value, 1071, as kIdWav in the debug window. Control ids are unique
// only within one dialog, so a lookup must start from the right one.
DialogTemplate VariableListTemplate() {
  DialogTemplate t;
  t.id = kDialogVariableList;
  t.title = Sjis("変数一覧");
  t.width = 180;
  t.height = 200;
  t.controls = {
      C(kList, kIdListBox118, nullptr, 7, 7, 166, 166),
      C(kDefault, platform::IDOK, "OK", 65, 180, 50, 14),
  };
  return t;
}

// The local static is built on the first call, once even if threads race, and is never changed
// afterwards. Each key must equal the id its builder stores; if two rows had the same key, the map
// would keep one and silently drop the other.
const std::map<int, DialogTemplate>& Templates() {
  static const std::map<int, DialogTemplate> templates = {
      {kDialogSaveLoad, SaveLoadTemplate()},
      {kDialogFlagNumber, FlagNumberTemplate()},
      {kDialogSystemSettings, SystemSettingsTemplate()},
      {kDialogSoundSettings, SoundSettingsTemplate()},
      {kDialogNameChange, NameChangeTemplate()},
      {kDialogDebug, DebugTemplate()},
      {kDialogVariableList, VariableListTemplate()},
  };
  return templates;
}

}  // namespace

// Menu and dialog ids are separate number ranges: 110 is the menu here and the save/load dialog in
// FindDialogTemplate. Each caller owns its menu, so changing one copy leaves the others alone.
std::unique_ptr<platform::Menu> LoadMenuResource(int id) {
  if (id != kMenuMain) return nullptr;
  return std::make_unique<platform::Menu>(MainMenu());
}

// The three commands bound here have no entry in the main menu, so these keys are their only
// trigger among the resources.
platform::AcceleratorTable LoadAcceleratorResource(int id) {
  if (id != kAcceleratorsMain) return {};
  // The entries hold virtual-key codes, for which a letter is its upper-case character. A
  // lower-case 'z' would be 0x7A, the code of F11.
  return {
      {platform::FVIRTKEY, platform::VK_F10, kCmdF10},
      {platform::FVIRTKEY | platform::FALT, platform::VK_RETURN, kCmdFullScreen},
      {platform::FVIRTKEY | platform::FCONTROL, 'Z', kCmdStepBackKey},
  };
}

// The pointer refers to the shared map entry, so it stays valid and the caller must not free it.
const platform::DialogTemplate* FindDialogTemplate(int id) {
  const auto& t = Templates();
  auto it = t.find(id);
  return it == t.end() ? nullptr : &it->second;
}
