/*
 * Compares the menu, accelerator and dialog resources with expected values written out by hand, so
 * a changed id, caption, key or control kind fails a test. The menu tree is flattened to UTF-8
 * lines and compared as one ordered list; accelerators are compared by index; dialogs are found by
 * id and compared control by control. Resource text is in code page 932, so menu captions are
 * converted to UTF-8 before comparing, while expected dialog texts go the other way through Sjis.
 * Ids without a resource are tried for each of the three lookups too.
 */
#include "resources/resources.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/window.h"

namespace {

using platform::MenuItem;
using platform::Sjis;

// The menu as "text=id" lines, depth-first, with "-" for a separator and "[text]" for a popup.
void Flatten(const std::vector<MenuItem>& items, std::vector<std::string>* out) {
  // Lines are appended and the list is never cleared, which lets the recursion write into the same
  // vector. A popup's caption goes in before its items, so a header stands directly above its
  // first entry.
  for (const MenuItem& m : items) {
    switch (m.kind) {
      case MenuItem::Kind::Separator:
        out->push_back("-");
        break;
      case MenuItem::Kind::Popup:
        out->push_back("[" + platform::Cp932ToUtf8(m.text) + "]");
        Flatten(m.items, out);
        break;
      case MenuItem::Kind::Command:
        out->push_back(platform::Cp932ToUtf8(m.text) + "=" + std::to_string(m.id));
        break;
    }
  }
}

TEST(ResourcesTest, MenuHasItsEntriesItemsAndCommands) {
  // The two ASSERTs end the test at once on a null menu or a wrong entry count, before anything
  // below uses the menu.
  auto menu = LoadMenuResource(kMenuMain);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->TopLevelCount(), 3u);
  std::vector<std::string> lines;
  Flatten(menu->entries(), &lines);
  // Vector equality checks order as well as content. Captions must match character for character:
  // the digits in the speed entries are full-width, and the "&" that marks a mnemonic is part of
  // the stored text.
  const std::vector<std::string> expected = {"[システム]",
                                             "[描画速度]",
                                             "通常=40004",
                                             "２倍速=40005",
                                             "４倍速=40006",
                                             "８倍速=40007",
                                             "１６倍速=40008",
                                             "自動=40009",
                                             "[メッセージ]",
                                             "[表示]",
                                             "遅い=40017",
                                             "普通=40018",
                                             "速い=40019",
                                             "最速=40020",
                                             "[スキップ]",
                                             "しない=40021",
                                             "遅い=40022",
                                             "普通=40023",
                                             "速い=40024",
                                             "最速=40025",
                                             "サウンド設定=40027",
                                             "システム設定=40028",
                                             "名前変更=40029",
                                             "マニュアル=40030",
                                             "-",
                                             "終了(&X)=40000",
                                             "[シナリオ]",
                                             "タイトルに戻る(&X)=40003",
                                             "-",
                                             "セーブする(&S)=40010",
                                             "ロードする(&L)=40011",
                                             "[デバッグ]",
                                             "変数表示=40013"};
  EXPECT_EQ(lines, expected);
  // An unknown menu id gives null, not an empty menu.
  EXPECT_EQ(LoadMenuResource(111), nullptr);
  // Each load is a fresh copy.
  menu->DeleteTopLevel(2);
  // If both loads shared one object, the deletion above would leave two entries here instead of
  // three.
  EXPECT_EQ(LoadMenuResource(kMenuMain)->TopLevelCount(), 3u);
}

TEST(ResourcesTest, AcceleratorsAreF10AltEnterAndCtrlZ) {
  platform::AcceleratorTable t = LoadAcceleratorResource(kAcceleratorsMain);
  // The size is asserted first because the entries below are read by index.
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].key, platform::VK_F10);
  // Flags are compared whole, not bit by bit, so F10 with an extra modifier would fail as well.
  EXPECT_EQ(t[0].flags, platform::FVIRTKEY);
  EXPECT_EQ(t[0].command, 40002u);
  EXPECT_EQ(t[1].key, platform::VK_RETURN);
  EXPECT_EQ(t[1].flags, platform::FVIRTKEY | platform::FALT);
  EXPECT_EQ(t[1].command, 40001u);
  // With FVIRTKEY the key is a virtual key code, and for letters that equals the uppercase ASCII
  // value.
  EXPECT_EQ(t[2].key, static_cast<uint32_t>('Z'));
  EXPECT_EQ(t[2].flags, platform::FVIRTKEY | platform::FCONTROL);
  EXPECT_EQ(t[2].command, 40012u);
  // Unlike the menu lookup, an unknown id here answers with an empty table.
  EXPECT_TRUE(LoadAcceleratorResource(1).empty());
}

TEST(ResourcesTest, EveryDialogHasItsControls) {
  using K = platform::ControlKind;
  struct Control {
    int id;
    K kind;
    const char* text;  // UTF-8, or null when the procedure gives it
  };
  struct Case {
    int dialog;
    const char* title;  // UTF-8; empty for a title set when it opens
    std::vector<Control> controls;
  };
  // Control ids need to be unique only within one dialog: 1028 is a radio button in both 112 and
  // 113, and 1071 is a label in 117 but a list box in 118. Ids 1 and 2 are the standard Windows OK
  // and Cancel ids, which is why they recur. Some captions use half-width katakana and must stay
  // that way to match.
  const std::vector<Case> cases = {
      {110,
       "",
       {{1021, K::ListBox, nullptr},
        {1058, K::Frame, nullptr},
        {1025, K::PushButton, "削除(&D)"},
        {1023, K::Edit, nullptr},
        {1024, K::PushButton, "修正"},
        {1, K::DefaultButton, "&OK"},
        {2, K::PushButton, "ｷｬﾝｾﾙ"}}},
      {112,
       "ﾀﾞｲｱﾛｸﾞ",
       {{1027, K::Edit, nullptr},
        {1026, K::UpDown, nullptr},
        {1028, K::RadioButton, "ON"},
        {1029, K::RadioButton, "OFF"},
        {1, K::DefaultButton, "閉じる"}}},
      {113,
       "システム設定",
       {{1, K::DefaultButton, "OK"},
        {1028, K::RadioButton, "ウィンドウ"},
        {1029, K::RadioButton, "全画面"},
        {1030, K::RadioButton, "通常"},
        {1031, K::RadioButton, "高速"},
        {1032, K::Trackbar, nullptr},
        {1033, K::Trackbar, nullptr},
        {1034, K::Trackbar, nullptr},
        {1035, K::Trackbar, nullptr},
        {1045, K::Frame, nullptr},
        {1036, K::PushButton, "Default"},
        {1037, K::ComboBox, nullptr},
        {1043, K::CheckBox, "未読でスキップ等を止める"},
        {1044, K::CheckBox, "選択時にスキップ等を解除"}}},
      {115,
       "サウンド設定",
       {{1, K::DefaultButton, "OK"},
        {1046, K::RadioButton, "あり"},
        {1047, K::RadioButton, "なし"},
        {1048, K::RadioButton, "あり"},
        {1049, K::RadioButton, "なし"},
        {1050, K::RadioButton, "あり"},
        {1051, K::RadioButton, "なし"},
        {1052, K::Trackbar, nullptr},
        {1053, K::Trackbar, nullptr},
        {1054, K::Trackbar, nullptr},
        {1055, K::Trackbar, nullptr},
        {1056, K::PushButton, "ボイス"},
        {1057, K::PushButton, "効果音"}}},
      {116,
       "主人公名変更",
       {{1061, K::Edit, nullptr},
        {1062, K::Edit, nullptr},
        {1, K::DefaultButton, "OK"},
        {2, K::PushButton, "ｷｬﾝｾﾙ"}}},
      {117,
       "デバッグウィンドウ",
       {{1063, K::Edit, nullptr},
        {1065, K::PushButton, "表示"},
        {1064, K::Edit, nullptr},
        {1066, K::PushButton, "変更"},
        {1074, K::PushButton, "変数一覧"},
        {1076, K::PushButton, "シーン再生フラグ"},
        {1067, K::Edit, nullptr},
        {1068, K::PushButton, "ジャンプ"},
        {1077, K::Label, nullptr},
        {1069, K::Label, nullptr},
        {1070, K::Label, nullptr},
        {1075, K::Label, nullptr},
        {1071, K::Label, nullptr},
        {1072, K::Label, nullptr},
        {1073, K::Label, nullptr},
        {2, K::PushButton, "閉じる"}}},
      {118, "変数一覧", {{1071, K::ListBox, nullptr}, {1, K::DefaultButton, "OK"}}},
  };
  for (const Case& c : cases) {
    // Adds the dialog id to each failure message from this pass of the loop.
    SCOPED_TRACE(c.dialog);
    const platform::DialogTemplate* t = FindDialogTemplate(c.dialog);
    // A missing template ends the whole test, so the dialogs after it in the table are not checked
    // in that run.
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->id, c.dialog);
    EXPECT_EQ(t->title, Sjis(c.title));
    // The lookup goes from the table to the template, by id, so the order of controls does not
    // matter. A template control that the table does not list is seen only by the id and bounds
    // checks below.
    for (const Control& want : c.controls) {
      const platform::ControlTemplate* got = t->Find(want.id);
      ASSERT_NE(got, nullptr) << want.id;
      EXPECT_EQ(got->kind, want.kind) << want.id;
      if (want.text) {
        EXPECT_EQ(got->text, Sjis(want.text)) << want.id;
      }
    }
    // Ids are unique inside a dialog, and every control lies inside it.
    std::set<int> ids;
    for (const platform::ControlTemplate& ct : t->controls) {
      // Several controls may share -1, so it is left out of the uniqueness check, but their bounds
      // are still tested.
      if (ct.id != -1) {
        EXPECT_TRUE(ids.insert(ct.id).second) << ct.id;
      }
      // Touching the edge is allowed: x 10 with width 90 fits a dialog 100 wide, width 91 does
      // not.
      EXPECT_LE(ct.x + ct.width, t->width) << ct.id;
      EXPECT_LE(ct.y + ct.height, t->height) << ct.id;
    }
  }
  // The trackbars of the text background stand upright, the volumes lie.
  EXPECT_TRUE(FindDialogTemplate(113)->Find(1032)->style & platform::kControlVertical);
  EXPECT_FALSE(FindDialogTemplate(115)->Find(1052)->style & platform::kControlVertical);
  EXPECT_TRUE(FindDialogTemplate(112)->Find(1027)->style & platform::kControlNumber);
  // The up-down control names its edit box by control id, so renumbering 1027 means changing the
  // buddy too.
  EXPECT_EQ(FindDialogTemplate(112)->Find(1026)->buddy, 1027);
  // 114 lies between ids that do exist, so the lookup must match exactly and answer null for a
  // gap.
  EXPECT_EQ(FindDialogTemplate(114), nullptr);
}

}  // namespace
