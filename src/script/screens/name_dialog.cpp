/*
 * Runs two modal dialogs and moves their values between the controls and the program's globals.
 * Each opener finds its template and hands it to DialogBox with its procedure, which fills the
 * controls on WM_INITDIALOG and ends the dialog on OK or cancel. The names are written to
 * SystemData only on OK, while the flag number is taken over on both ways out.
 */
#include "script/screens/name_dialog.h"

#include <algorithm>
#include <cstring>

#include "platform/text.h"
#include "platform/window.h"
#include "resources/resources.h"
#include "script/screens/system_data.h"

using platform::Dialog;

int32_t FlagNumber = 0;

namespace {

// The edit-focus flag of the flag-number dialog.
bool g_flag_edit_focus = false;

// Text that is not a number leaves the old value in place. Otherwise 5000 is kept as 2047 and -3
// as 0.
void KeepFlagNumber(Dialog* d) {
  bool ok = false;
  int32_t v = d->GetItemInt(kIdFlagNumber, &ok);
  // The up-down's range holds for a typed number too.
  if (ok) FlagNumber = std::clamp<int32_t>(v, 0, kFlagNumberMax);
}

}  // namespace

intptr_t NameChangeDialogProc(Dialog* d, uint32_t message, uintptr_t wparam, intptr_t) {
  switch (message) {
    case platform::WM_INITDIALOG:
      d->Place();
      d->LimitText(kIdFamilyName, kNameEditLimit);
      d->LimitText(kIdGivenName, kNameEditLimit);
      // The read stops at 64 bytes, so a name that fills its field without a terminator is not
      // read past that.
      d->SetItemText(kIdFamilyName,
                     std::string_view(SystemData.family_name, strnlen(SystemData.family_name, 64)));
      d->SetItemText(kIdGivenName,
                     std::string_view(SystemData.given_name, strnlen(SystemData.given_name, 64)));
      return 1;
    case platform::WM_COMMAND: {
      int id = platform::LoWord(wparam);
      if (id == platform::IDOK) {
        char family[64], given[64];
        d->GetItemText(kIdFamilyName, family, sizeof family);
        d->GetItemText(kIdGivenName, given, sizeof given);
        // Both names are checked before either is stored, so one empty box leaves both old names
        // as they were.
        if (family[0] == '\0' || given[0] == '\0') return 1;  // the dialog stays
        // Clears the whole fields first, so that no bytes of a longer old name remain behind a
        // shorter new one.
        std::memset(SystemData.family_name, 0, sizeof SystemData.family_name);
        std::memset(SystemData.given_name, 0, sizeof SystemData.given_name);
        platform::CopyCp932(SystemData.family_name, sizeof SystemData.family_name, family);
        platform::CopyCp932(SystemData.given_name, sizeof SystemData.given_name, given);
        d->End(1);
        return 1;
      }
      if (id == platform::IDCANCEL) {
        d->End(-1);
        return 1;
      }
      return 0;
    }
    default:
      return 0;
  }
}

int NameChangeDialog() {
  const platform::DialogTemplate* t = FindDialogTemplate(kDialogNameChange);
  // A missing template gives the same answer as a cancelled dialog.
  if (!t) return -1;
  return static_cast<int>(platform::DialogBox(*t, NameChangeDialogProc, 0));
}

intptr_t FlagNumberDialogProc(Dialog* d, uint32_t message, uintptr_t wparam, intptr_t) {
  switch (message) {
    case platform::WM_INITDIALOG:
      d->Place();
      d->SetRange(kIdFlagUpDown, 0, kFlagNumberMax);
      d->SetPosition(kIdFlagUpDown, FlagNumber);
      d->SetItemInt(kIdFlagNumber, FlagNumber);
      g_flag_edit_focus = false;
      return 1;
    case platform::WM_COMMAND: {
      int id = platform::LoWord(wparam);
      uint16_t note = platform::HiWord(wparam);
      if (id == kIdFlagNumber) {
        if (note == platform::EN_SETFOCUS) g_flag_edit_focus = true;
        if (note == platform::EN_KILLFOCUS) g_flag_edit_focus = false;
        return 1;
      }
      if (id == platform::IDOK) {
        // The first Enter only moves the focus. The edit box's EN_KILLFOCUS then clears the flag,
        // and the next OK keeps the number and closes.
        if (g_flag_edit_focus) {
          d->SetFocus(platform::IDOK);  // Enter in the box: the focus goes to the button
          return 1;
        }
        KeepFlagNumber(d);
        d->End(1);
        return 1;
      }
      if (id == platform::IDCANCEL) {
        KeepFlagNumber(d);
        d->End(-1);
        return 1;
      }
      return 0;
    }
    default:
      return 0;
  }
}

int FlagNumberDialog() {
  const platform::DialogTemplate* t = FindDialogTemplate(kDialogFlagNumber);
  if (!t) return -1;
  return static_cast<int>(platform::DialogBox(*t, FlagNumberDialogProc, 0));
}
