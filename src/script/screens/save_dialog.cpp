/*
 * Runs the modal save/load dialog on top of the slot functions. SaveLoadDialog passes its settings
 * through lParam to SaveLoadDialogProc, which keeps them in a DialogState and fills the list.
 * Commands then act on the selected line, and HandleSelection brings the comment, the thumbnail
 * and, in load mode, the buttons in step with it. List indices count from 0 and slots from 1, so
 * index 4 is slot 5. Saving happens while the dialog is open; loading only checks the slot and
 * returns its index to the caller.
 */
#include "script/screens/save_dialog.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/message_box.h"
#include "platform/text.h"
#include "platform/window.h"
#include "resources/resources.h"
#include "script/screens/save_slot.h"
#include "script/screens/system_data.h"

using platform::Dialog;

namespace {

constexpr uint32_t kGrey = 0x808080u;

// params points at the opener's structure, which must outlive the dialog. comment_focus changes
// only in load mode, where it decides whether IDOK rewrites the comment or loads.
struct DialogState {
  const SaveLoadParams* params = nullptr;
  bool comment_focus = false;
};

DialogState* State(Dialog* d) {
  return static_cast<DialogState*>(d->UserData());
}

// Little-endian, whatever the host: the bytes E8 07 give 0x07E8, 2024.
uint16_t U16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// The comment of slot n's header (empty for a slot that is missing or too short).
std::string SlotComment(int slot) {
  uint8_t header[kSlotHeaderSize];
  if (!ReadSlotHeader(slot, header)) return std::string();
  const char* c = reinterpret_cast<const char*>(header + kSlotCommentOffset);
  // The length is bounded by the field, so a comment that fills it is not read past its end.
  return std::string(c, strnlen(c, kSlotCommentSize));
}

// Falls back to a plain grey frame when the slot is missing, holds no bitmap or holds a damaged
// one.
void PaintThumbnail(Dialog* d, int slot) {
  if (SlotExists(slot)) {
    std::vector<uint8_t> area(kSlotThumbnailAreaSize);
    uint32_t first = 0;
    // ReadSlotThumbnail also succeeds for a slot saved without a picture and then leaves the area
    // zero; the first four bytes tell the two cases apart.
    if (ReadSlotThumbnail(slot, area.data())) std::memcpy(&first, area.data(), 4);
    if (first != 0 && CheckSlotThumbnail(area.data(), area.size())) {
      // The packed bitmap: a 40-byte header, then bottom-up rows of B, G, R, A.
      std::vector<uint32_t> pixels(static_cast<size_t>(kThumbnailWidth) * kThumbnailHeight);
      const uint8_t* rows = area.data() + 40;
      for (int y = 0; y < kThumbnailHeight; ++y) {
        // Turns the picture upright: with 105 rows, y = 0 reads stored row 104 and y = 104 reads
        // row 0.
        const uint8_t* row =
            rows + static_cast<size_t>(kThumbnailHeight - 1 - y) * kThumbnailWidth * 4;
        for (int x = 0; x < kThumbnailWidth; ++x) {
          const uint8_t* p = row + x * 4;
          // The stored fourth byte is ignored and the pixel made opaque: bytes 10 20 30 00 become
          // 0xFF302010.
          pixels[static_cast<size_t>(y) * kThumbnailWidth + x] =
              0xFF000000u | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
        }
      }
      d->PaintFrameImage(kIdThumbnail, std::move(pixels), kThumbnailWidth, kThumbnailHeight, true);
      return;
    }
  }
  d->PaintFrame(kIdThumbnail, kGrey, true);
}

void HandleSelection(Dialog* d) {
  DialogState* st = State(d);
  int sel = d->GetCurSel(kIdSlotList);
  if (!st || sel < 0) return;
  int slot = sel + 1;
  bool exists = SlotExists(slot) != 0;
  // Only load mode needs an existing slot; in save mode an empty one is a valid target, so the
  // buttons are left alone.
  if (st->params->mode == kSaveLoadModeLoad) {
    d->EnableItem(platform::IDOK, exists);
    d->EnableItem(kIdRewrite, exists);
    d->EnableItem(kIdDelete, exists);
  }
  // This replaces whatever was typed in the comment field, so callers that need that text must
  // read it first.
  d->SetItemText(kIdComment, exists ? SlotComment(slot) : std::string());
  PaintThumbnail(d, slot);
}

std::string CommentText(Dialog* d) {
  char buffer[kSlotCommentSize];
  d->GetItemText(kIdComment, buffer, sizeof buffer);
  return buffer;
}

// The slot number fills the format's single %d. Any answer other than Yes counts as a refusal.
bool Ask(const char* utf8_format, int slot, const char* utf8_caption, int default_button) {
  char text[128];
  platform::FormatCp932(text, sizeof text, platform::Sjis(utf8_format), slot);
  platform::MessageBoxRequest r;
  r.text = text;
  r.caption = platform::Sjis(utf8_caption);
  r.buttons = platform::MessageButtons::YesNo;
  r.default_button = default_button;
  r.owned = true;
  r.icon = platform::MessageIcon::Question;
  return platform::ShowMessageBox(r) == platform::MessageAnswer::Yes;
}

void Rewrite(Dialog* d) {
  DialogState* st = State(d);
  int sel = d->GetCurSel(kIdSlotList);
  if (!st || sel < 0) return;
  // The typed text is taken before HandleSelection reloads the field from the file.
  RewriteSlotComment(sel + 1, CommentText(d).c_str());
  FillSlotList(d, *st->params);
  // Refilling empties the list and loses the selection, so it is set again and its dependent
  // controls refreshed.
  d->SetCurSel(kIdSlotList, sel);
  HandleSelection(d);
}

void Save(Dialog* d) {
  int sel = d->GetCurSel(kIdSlotList);
  if (sel < 0) return;
  int slot = sel + 1;
  if (SlotExists(slot) && !Ask("%d番のデータに上書きしてもよろしいですか？", slot, "上書き", 1))
    return;
  if (!SaveToSlot(slot, CommentText(d).c_str())) {
    // Nothing was saved (the slot keeps what it had): say so and leave the dialog open.
    platform::MessageBoxRequest r;
    r.text = SaveFailedText();
    r.caption = platform::Sjis("エラー");
    r.owned = true;
    platform::ShowMessageBox(r);
    return;
  }
  // Reached only after the file was written, so SaveLoadDialog never records a failed save as the
  // last one.
  d->End(sel);
}

// Ends the dialog with a slot to load, unless the slot cannot be loaded: the player is then
// told so and the dialog stays open, so that the game being played goes on untouched.
void Load(Dialog* d, int sel) {
  if (CheckSlotForLoad(sel + 1)) d->End(sel);
}

}  // namespace

void FillSlotList(Dialog* d, const SaveLoadParams& params) {
  d->ResetContent(kIdSlotList);
  for (int i = 0; i < params.slot_count; ++i) {
    int slot = i + 1;
    // The mark follows select_index, not the current selection; with -1 no line gets it.
    char lead = i == params.select_index ? '>' : ' ';
    char line[128];
    uint8_t header[kSlotHeaderSize];
    if (ReadSlotHeader(slot, header)) {
      const uint8_t* t = header + kSlotTimeOffset;
      const char* c = reinterpret_cast<const char*>(header + kSlotCommentOffset);
      std::string comment(c, strnlen(c, kSlotCommentSize));
      // The time is a row of 16-bit fields: year, month, day of week, day, hour, minute, second.
      // Offset 4, the day of week, is skipped.
      std::snprintf(line, sizeof line, "%c%02d %04d/%02d/%02d %02d:%02d:%02d %-30s ", lead, slot,
                    U16(t), U16(t + 2), U16(t + 6), U16(t + 8), U16(t + 10), U16(t + 12),
                    comment.c_str());
    } else {
      std::snprintf(line, sizeof line, "%c%02d ----/--/-- --:--:-- --------------------", lead,
                    slot);
    }
    d->AddString(kIdSlotList, line);
  }
}

intptr_t SaveLoadDialogProc(Dialog* d, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  switch (message) {
    case platform::WM_INITDIALOG: {
      auto kept = std::make_shared<DialogState>();
      DialogState* st = kept.get();
      st->params = reinterpret_cast<const SaveLoadParams*>(lparam);
      d->SetUserData(st);
      // The user data is only a raw pointer; handing over the shared pointer keeps the state alive
      // after this block.
      d->KeepData(kept);
      const SaveLoadParams& p = *st->params;
      bool load = p.mode == kSaveLoadModeLoad;
      d->SetTitle(platform::Sjis(load ? "ロード" : "セーブ"));
      if (p.list_font_face) d->SetListFont(kIdSlotList, p.list_font_face, p.list_font_height);
      d->Place();
      FillSlotList(d, p);
      d->LimitText(kIdComment, kCommentEditLimit);
      if (!load) {
        d->RemoveItem(kIdRewrite);
        d->SetItemText(platform::IDOK, platform::Sjis("セーブ"));
      }
      // HandleSelection returns early when nothing is selected, so the frame gets its grey here
      // first.
      d->PaintFrame(kIdThumbnail, kGrey, true);
      d->SetCurSel(kIdSlotList, p.select_index);
      HandleSelection(d);
      d->SetFocus(kIdSlotList);
      st->comment_focus = false;
      // By Win32 convention, 0 tells the dialog to keep the focus just set instead of choosing its
      // own.
      return 0;
    }
    case platform::WM_COMMAND: {
      DialogState* st = State(d);
      if (!st) return 0;
      bool load = st->params->mode == kSaveLoadModeLoad;
      int id = platform::LoWord(wparam);
      uint16_t note = platform::HiWord(wparam);
      int sel = d->GetCurSel(kIdSlotList);
      switch (id) {
        case kIdSlotList:
          // A double click loads in load mode only; in save mode it does nothing, so it cannot
          // overwrite a slot.
          if (note == platform::LBN_SELCHANGE) {
            HandleSelection(d);
          } else if (note == platform::LBN_DBLCLK && load && sel >= 0 && SlotExists(sel + 1)) {
            Load(d, sel);
          }
          return 1;
        case platform::IDOK:
          if (load) {
            // Enter in the comment field arrives as IDOK too. It then stores the comment and moves
            // the focus to the list, so that the next Enter loads.
            if (st->comment_focus) {
              Rewrite(d);
              d->SetFocus(kIdSlotList);
            } else if (sel >= 0 && SlotExists(sel + 1)) {
              Load(d, sel);
            }
          } else {
            Save(d);
          }
          return 1;
        case platform::IDCANCEL:
          d->End(-1);
          return 1;
        case kIdRewrite:
          Rewrite(d);
          return 1;
        case kIdDelete:
          if (sel >= 0 && SlotExists(sel + 1) &&
              Ask("%d番のデータを削除してもよろしいですか？", sel + 1, "削除", 0)) {
            DeleteSlot(sel + 1);
            FillSlotList(d, *st->params);
            // The same line again, now showing the empty slot.
            d->SetCurSel(kIdSlotList, sel);
            // With the file gone, this clears the comment and thumbnail and, in load mode,
            // disables the load, rewrite and delete buttons.
            HandleSelection(d);
          }
          return 1;
        case kIdComment:
          if (load && note == platform::EN_SETFOCUS) st->comment_focus = true;
          if (load && note == platform::EN_KILLFOCUS) st->comment_focus = false;
          return 1;
        default:
          return 0;
      }
    }
    default:
      return 0;
  }
}

int SaveLoadDialog(int mode) {
  const platform::DialogTemplate* t = FindDialogTemplate(kDialogSaveLoad);
  if (!t) return -1;
  SaveLoadParams params;
  params.mode = mode;
  params.slot_count = kSlotListCount;
  params.select_index = SystemData.last_saved;
  params.list_font_face = platform::Sjis("ＭＳ ゴシック");
  params.list_font_height = 16;
  intptr_t result =
      platform::DialogBox(*t, SaveLoadDialogProc, reinterpret_cast<intptr_t>(&params));
  int index = static_cast<int>(result);
  // Any result that is not a list line counts as cancelled, so last_saved cannot receive an index
  // outside 0 to 98.
  if (index < -1 || index >= kSlotListCount) index = -1;
  if (mode == kSaveLoadModeSave && index != -1) SystemData.last_saved = index;
  return index;
}
