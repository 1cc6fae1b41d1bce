#include "script/screens/save_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/dialog.h"
#include "platform/text.h"
#include "resources/resources.h"
#include "save_fixture.h"
#include "script/screens/save_slot.h"
#include "script/screens/system_data.h"

namespace {

using platform::Dialog;
using platform::MessageAnswer;
using platform::Sjis;

// The save/load dialog over a temporary folder of slots: 2 ("old", no thumbnail), 7 ("abc",
// with a thumbnail whose top-left pixel is red).
class SaveDialogTest : public save_test::SaveDataTest {
 protected:
  // Both slots are saved without a picture, so their thumbnail areas are zero. Slot 7 then gets a
  // bitmap header and one coloured pixel patched straight into its file.
  void SetUp() override {
    SaveDataTest::SetUp();
    ASSERT_EQ(SaveToSlot(2, "old"), 1);
    ASSERT_EQ(SaveToSlot(7, "abc"), 1);
    std::string f = Read("save/save07.dat");
    ASSERT_GT(f.size(), kSlotThumbnailOffset + kThumbnailBitmapSize);
    // Little-endian fields: header size 40, width 140, height 105, 1 plane, 32 bits per pixel. The
    // header bytes after these stay zero from the save.
    const uint8_t header[16] = {40, 0, 0, 0, 140, 0, 0, 0, 105, 0, 0, 0, 1, 0, 32, 0};
    f.replace(kSlotThumbnailOffset, 16, reinterpret_cast<const char*>(header), 16);
    // The top row is the last one of the bottom-up rows.
    size_t top_left = kSlotThumbnailOffset + 40 + static_cast<size_t>(104) * 560;
    // A row is 140 * 4 = 560 bytes, so row 104 starts 58240 bytes after the header. The pixel
    // bytes run blue, green, red; the fourth stays 0.
    f[top_left + 0] = 0;
    f[top_left + 1] = 0;
    f[top_left + 2] = static_cast<char>(0xFF);
    ASSERT_TRUE(Write("save/save07.dat", f));
    // This is the row of slot 7. It has to follow the base SetUp, which resets SystemData.
    SystemData.last_saved = 6;
  }
  // The dialog procedure gets the address of params_, a member, so that it stays valid after this
  // function returns. A second Open in one test overwrites the same params_.
  std::unique_ptr<Dialog> Open(int mode) {
    params_.mode = mode;
    params_.select_index = SystemData.last_saved;
    auto d = std::make_unique<Dialog>(*FindDialogTemplate(kDialogSaveLoad), SaveLoadDialogProc);
    d->Send(platform::WM_INITDIALOG, 0, reinterpret_cast<intptr_t>(&params_));
    return d;
  }
  const std::vector<platform::MessageBoxRequest>& boxes() { return boxes_.fake().requests(); }

  SaveLoadParams params_;
};

// A row is a mark, the two-digit slot number, the date and time of the fake clock and the comment.
// Here "abc" is padded with 27 spaces to 30 bytes, with one more space after it.
TEST_F(SaveDialogTest, TheListShowsEverySlotAndMarksTheLastSaved) {
  auto d = Open(kSaveLoadModeLoad);
  EXPECT_EQ(d->title(), Sjis("ロード"));
  ASSERT_EQ(d->GetCount(kIdSlotList), 99);
  EXPECT_EQ(d->GetString(kIdSlotList, 6),
            ">07 2026/03/17 09:41:05 abc" + std::string(27, ' ') + " ");
  EXPECT_EQ(d->GetString(kIdSlotList, 1),
            " 02 2026/03/17 09:41:05 old" + std::string(27, ' ') + " ");
  EXPECT_EQ(d->GetString(kIdSlotList, 0), " 01 ----/--/-- --:--:-- --------------------");
  EXPECT_EQ(d->GetString(kIdSlotList, 98), " 99 ----/--/-- --:--:-- --------------------");
  // The last saved line is selected and handled: its comment and thumbnail.
  EXPECT_EQ(d->GetCurSel(kIdSlotList), 6);
  EXPECT_EQ(d->ItemText(kIdComment), "abc");
  const platform::ControlState* thumb = d->Item(kIdThumbnail);
  ASSERT_EQ(thumb->image_width, 140);
  ASSERT_EQ(thumb->image_height, 105);
  // The file holds 0 in the fourth byte of this pixel, yet the shown image has 0xFF there, so the
  // expected value is opaque red.
  EXPECT_EQ(thumb->image[0], 0xFFFF0000u);
  EXPECT_TRUE(thumb->black_frame);
  EXPECT_EQ(d->Focus(), kIdSlotList);
  // The limit of 30 is what the row has room for; the field in the file is wider, at 36 bytes.
  EXPECT_EQ(d->Item(kIdComment)->text_limit, 30u);
  // A slot without a thumbnail (a zero area) shows grey.
  d->SelectListItem(kIdSlotList, 1);
  // Moving from slot 7 to slot 2 must also drop the image shown before, not just set the grey
  // fill.
  EXPECT_TRUE(d->Item(kIdThumbnail)->image.empty());
  EXPECT_EQ(d->Item(kIdThumbnail)->fill_rgb, 0x808080u);
}

TEST_F(SaveDialogTest, LoadModeOffersOnlySavedSlots) {
  auto d = Open(kSaveLoadModeLoad);
  EXPECT_NE(d->Item(kIdRewrite), nullptr);
  d->SelectListItem(kIdSlotList, 0);  // empty
  EXPECT_FALSE(d->IsItemEnabled(platform::IDOK));
  EXPECT_FALSE(d->IsItemEnabled(kIdRewrite));
  EXPECT_FALSE(d->IsItemEnabled(kIdDelete));
  EXPECT_EQ(d->ItemText(kIdComment), "");
  d->ClickButton(platform::IDOK);  // greyed
  // A double click reaches the load without the OK button, so the greyed button alone would not
  // stop it on an empty slot.
  d->DoubleClickListItem(kIdSlotList, 0);
  EXPECT_FALSE(d->ended());
  d->SelectListItem(kIdSlotList, 1);
  EXPECT_TRUE(d->IsItemEnabled(platform::IDOK));
  d->DoubleClickListItem(kIdSlotList, 1);
  EXPECT_TRUE(d->ended());
  // The result is the row, so slot 2 gives 1.
  EXPECT_EQ(d->result(), 1);
}

TEST_F(SaveDialogTest, ADamagedSlotIsRefusedAndTheDialogStaysOpen) {
  // Slot 2 cut inside its variables; slot 7 good.
  const std::string f = Read("save/save02.dat");
  // Dropping the last byte removes the zero that closes the variable list; the header stays whole,
  // so the row can still be listed.
  ASSERT_TRUE(Write("save/save02.dat", f.substr(0, f.size() - 1)));
  auto d = Open(kSaveLoadModeLoad);
  d->SelectListItem(kIdSlotList, 1);
  EXPECT_TRUE(d->IsItemEnabled(platform::IDOK));  // the file is there
  d->ClickButton(platform::IDOK);
  EXPECT_FALSE(d->ended());
  d->DoubleClickListItem(kIdSlotList, 1);
  EXPECT_FALSE(d->ended());
  // One box for the OK click and one for the double click: both ways of loading check the slot
  // before the dialog may end.
  ASSERT_EQ(boxes().size(), 2u);
  EXPECT_EQ(boxes()[0].text, Sjis("セーブデータ 02 が壊れています。"));
  EXPECT_EQ(boxes()[1].text, Sjis("セーブデータ 02 が壊れています。"));
  // Another slot still loads.
  d->SelectListItem(kIdSlotList, 6);
  d->ClickButton(platform::IDOK);
  EXPECT_TRUE(d->ended());
  EXPECT_EQ(d->result(), 6);
  EXPECT_EQ(boxes().size(), 2u);
}

// What a crash before the data reached the disk can leave: a slot of zeros. No save writes a
// date of zeros: the slot is damaged, not the story's first page.
TEST_F(SaveDialogTest, ASlotOfZerosIsRefusedAsDamaged) {
  ASSERT_TRUE(Write("save/save02.dat", std::string(65809, '\0')));
  StartPage = 42;
  auto d = Open(kSaveLoadModeLoad);
  d->SelectListItem(kIdSlotList, 1);
  d->ClickButton(platform::IDOK);
  EXPECT_FALSE(d->ended());
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].text, Sjis("セーブデータ 02 が壊れています。"));
  EXPECT_EQ(CheckSlot(2), SlotState::kDamaged);
  EXPECT_EQ(ReadSlot(2), 0);
  EXPECT_EQ(StartPage, 42);
}

// Enter acts by focus. In the comment box it rewrites the selected slot's comment and moves the
// focus to the list, so that the next Enter loads.
TEST_F(SaveDialogTest, EnterInTheCommentBoxRewritesTheCommentAndDoesNotLoad) {
  auto d = Open(kSaveLoadModeLoad);
  d->TypeText(kIdComment, Sjis("新しいコメント"));
  d->PressEnter();
  EXPECT_FALSE(d->ended());
  EXPECT_EQ(d->Focus(), kIdSlotList);
  // The comment starts at byte 24 of a row: 4 for mark, number and space, 11 for the date and its
  // space, 9 for the time and its space. Seven double-byte characters take 14 bytes.
  EXPECT_EQ(d->GetString(kIdSlotList, 6).substr(24, 14), Sjis("新しいコメント"));
  uint8_t header[kSlotHeaderSize];
  // The row alone could have been changed in memory, so the header is read back from the file too.
  ASSERT_EQ(ReadSlotHeader(7, header), 1);
  EXPECT_STREQ(reinterpret_cast<char*>(header + kSlotCommentOffset), Sjis("新しいコメント"));
  // Enter with the list focused loads.
  d->PressEnter();
  EXPECT_TRUE(d->ended());
  EXPECT_EQ(d->result(), 6);
}

TEST_F(SaveDialogTest, SavingAsksOnlyOverASavedSlot) {
  // Save mode: no 修正 button and OK labelled セーブ.
  auto d = Open(kSaveLoadModeSave);
  EXPECT_EQ(d->title(), Sjis("セーブ"));
  EXPECT_EQ(d->Item(kIdRewrite), nullptr);
  EXPECT_EQ(d->ItemText(platform::IDOK), Sjis("セーブ"));
  // An empty slot: no question.
  d->SelectListItem(kIdSlotList, 4);
  d->TypeText(kIdComment, "fresh");
  d->PressEnter();
  EXPECT_TRUE(boxes().empty());
  ASSERT_TRUE(d->ended());
  // Row 4 is slot 5, which is the file read back below.
  EXPECT_EQ(d->result(), 4);
  uint8_t header[kSlotHeaderSize];
  ASSERT_EQ(ReadSlotHeader(5, header), 1);
  EXPECT_STREQ(reinterpret_cast<char*>(header + kSlotCommentOffset), "fresh");

  // Over slot 7: the question with its number, No by default; No keeps the slot.
  d = Open(kSaveLoadModeSave);
  d->SelectListItem(kIdSlotList, 6);
  d->TypeText(kIdComment, "over");
  // The answer must be waiting before Enter, because the box opens and is answered within that key
  // press.
  boxes_.fake().QueueAnswer(MessageAnswer::No);
  d->PressEnter();
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].text, Sjis("7番のデータに上書きしてもよろしいですか？"));
  EXPECT_EQ(boxes()[0].caption, Sjis("上書き"));
  // Buttons count from 0, so 1 is the second one, No.
  EXPECT_EQ(boxes()[0].default_button, 1);
  EXPECT_FALSE(d->ended());
  ASSERT_EQ(ReadSlotHeader(7, header), 1);
  EXPECT_STREQ(reinterpret_cast<char*>(header + kSlotCommentOffset), "abc");
  // After No the dialog is still open with "over" in the comment box, so a second Enter repeats
  // the same save and asks again.
  boxes_.fake().QueueAnswer(MessageAnswer::Yes);
  d->PressEnter();
  EXPECT_TRUE(d->ended());
  ASSERT_EQ(ReadSlotHeader(7, header), 1);
  EXPECT_STREQ(reinterpret_cast<char*>(header + kSlotCommentOffset), "over");
}

TEST_F(SaveDialogTest, AFailedSaveIsNotReportedAsSaved) {
  platform::ScopedDialogDriver driver;
  driver.Then([](Dialog& d) {
    d.SelectListItem(kIdSlotList, 9);
    // Step 1 fails the write of the new file. It is switched off again right after the key press,
    // so that nothing later in the dialog is affected.
    platform::SafeReplace::SetFailureForTest(1);
    d.PressEnter();
    platform::SafeReplace::SetFailureForTest(0);
    EXPECT_FALSE(d.ended());  // the player may try again or cancel
    d.PressEscape();
  });
  // The -1 comes from the Escape, since the failed save left the dialog open. Row 9 would have
  // been slot 10.
  EXPECT_EQ(SaveLoadDialog(kSaveLoadModeSave), -1);
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].caption, Sjis("エラー"));
  EXPECT_EQ(SlotExists(10), 0);
  EXPECT_EQ(SystemData.last_saved, 6);
}

// The folder "save" cannot be made (a file stands in its place): the box says so, and names
// the folder; once it can be made, a save's box is the plain one again.
TEST_F(SaveDialogTest, ASaveThatFailsForWantOfTheFolderNamesIt) {
  std::filesystem::remove_all("save");
  ASSERT_TRUE(Write("save", "x"));
  platform::ScopedDialogDriver driver;
  driver.Then([](Dialog& d) {
    d.SelectListItem(kIdSlotList, 9);
    d.PressEnter();
    EXPECT_FALSE(d.ended());
    d.PressEscape();
  });
  EXPECT_EQ(SaveLoadDialog(kSaveLoadModeSave), -1);
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].text,
            Sjis("セーブできませんでした。\r\nフォルダ「save」を作成できませんでした。"));
  ASSERT_TRUE(std::filesystem::remove("save"));
  EXPECT_EQ(SaveToSlot(10, ""), 1);
  platform::SafeReplace::SetFailureForTest(1);
  EXPECT_EQ(SaveToSlot(10, ""), 0);
  EXPECT_EQ(SaveFailedText(), Sjis("セーブできませんでした。"));
}

// Row 11 is slot 12. SaveLoadDialog stores the row in SystemData.last_saved after a save; the load
// of row 1 below returns 1 but leaves 11 there.
TEST_F(SaveDialogTest, ASavedIndexBecomesTheLastSavedOne) {
  platform::ScopedDialogDriver driver;
  driver.Then([](Dialog& d) {
    // The list has the fixed-pitch font made for it.
    EXPECT_EQ(d.Item(kIdSlotList)->font_face, Sjis("ＭＳ ゴシック"));
    EXPECT_EQ(d.Item(kIdSlotList)->font_height, 16);
    d.SelectListItem(kIdSlotList, 11);
    d.PressEnter();
  });
  EXPECT_EQ(SaveLoadDialog(kSaveLoadModeSave), 11);
  EXPECT_EQ(SystemData.last_saved, 11);
  EXPECT_EQ(SlotExists(12), 1);
  // Loading changes it not; cancel gives -1.
  driver.Then([](Dialog& d) {
    d.SelectListItem(kIdSlotList, 1);
    d.PressEnter();
  });
  EXPECT_EQ(SaveLoadDialog(kSaveLoadModeLoad), 1);
  EXPECT_EQ(SystemData.last_saved, 11);
  driver.Then([](Dialog& d) { d.ClickButton(platform::IDCANCEL); });
  EXPECT_EQ(SaveLoadDialog(kSaveLoadModeLoad), -1);
}

// Deleting asks first, and No keeps the file. After Yes the row is redrawn in place and the
// controls follow the slot's new, empty state.
TEST_F(SaveDialogTest, DeleteAsksAndEmptiesTheSlot) {
  auto d = Open(kSaveLoadModeLoad);
  d->SelectListItem(kIdSlotList, 1);
  boxes_.fake().QueueAnswer(MessageAnswer::No);
  d->ClickButton(kIdDelete);
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].text, Sjis("2番のデータを削除してもよろしいですか？"));
  EXPECT_EQ(boxes()[0].caption, Sjis("削除"));
  EXPECT_EQ(SlotExists(2), 1);
  boxes_.fake().QueueAnswer(MessageAnswer::Yes);
  d->ClickButton(kIdDelete);
  EXPECT_EQ(SlotExists(2), 0);
  EXPECT_EQ(d->GetString(kIdSlotList, 1), " 02 ----/--/-- --:--:-- --------------------");
  // The line stays selected and shows the empty slot.
  EXPECT_EQ(d->GetCurSel(kIdSlotList), 1);
  EXPECT_FALSE(d->IsItemEnabled(platform::IDOK));
  EXPECT_EQ(d->ItemText(kIdComment), "");
  // An empty slot is not asked about.
  d->ClickButton(kIdDelete);
  // Still the two boxes of the No and the Yes; the third click added none.
  EXPECT_EQ(boxes().size(), 2u);
}

}  // namespace
