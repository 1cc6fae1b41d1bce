// The save/load dialog (110): the 99 slots with their save time and comment, the selected
// slot's thumbnail, saving into a slot (save mode) or choosing one to load (load mode),
// deleting a slot and, in load mode, changing a slot's comment.
#pragma once

#include <cstdint>

#include "platform/dialog.h"

constexpr int kSaveLoadModeSave = 0;
constexpr int kSaveLoadModeLoad = 1;
constexpr int kSlotListCount = 99;
constexpr size_t kCommentEditLimit = 30;

// What the dialog is opened with.
struct SaveLoadParams {
  int32_t mode = kSaveLoadModeSave;      // 0 save, 1 load
  int32_t slot_count = kSlotListCount;   // lines of the list
  int32_t select_index = -1;             // the list index to select (the slot saved last)
  const char* list_font_face = nullptr;  // CP932 face of the list's fixed-pitch font
  int32_t list_font_height = 16;
};

// Runs the dialog; the list index of the slot saved or chosen, or -1. In save mode a saved
// index becomes the last saved index of SystemData.
int SaveLoadDialog(int mode);
// The procedure (lParam of WM_INITDIALOG: the SaveLoadParams).
intptr_t SaveLoadDialogProc(platform::Dialog* dialog, uint32_t message, uintptr_t wparam,
                            intptr_t lparam);
// Empties the list and adds one line per slot: "%c%02d %04d/%02d/%02d %02d:%02d:%02d %-30s "
// for a saved slot, "%c%02d ----/--/-- --:--:-- --------------------" for an empty one, the
// lead character '>' for the line of select_index and a blank for the others.
void FillSlotList(platform::Dialog* dialog, const SaveLoadParams& params);
