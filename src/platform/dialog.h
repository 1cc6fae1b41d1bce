// Modal dialogs in the Win32 shape the engine is written against.
//
// A dialog is a template (its controls with ids, kinds, texts and places in dialog units) and
// a dialog procedure that receives numbered messages: WM_INITDIALOG when it opens (lParam the
// caller's parameter), WM_COMMAND for buttons, list and edit notifications (low word the
// control id, high word the notification), WM_HSCROLL / WM_VSCROLL for trackbars (low word the
// scroll code, high word the thumb position, lParam the trackbar's id). The procedure reads
// and changes its controls through the Dialog object and ends it with End(result).
//
// The Dialog is a model: the view (Dear ImGui over the window's frozen last frame, see
// dialog_host.h) only draws it and turns the player's clicks and keys into the same calls
// that tests make directly (ClickButton, SelectListItem, TypeText, Scroll, SetFocus ...).
// DialogBox runs one modally: the procedure is never called inside a drawing frame, so a
// procedure may open a message box or another dialog.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Messages of dialog procedures (the values of their Win32 namesakes; WM_COMMAND and WM_CLOSE
// come from window.h).
enum : uint32_t { WM_INITDIALOG = 0x0110, WM_HSCROLL = 0x0114, WM_VSCROLL = 0x0115 };
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };
// Notifications in the high word of WM_COMMAND's wParam.
enum : uint16_t {
  BN_CLICKED = 0,
  LBN_SELCHANGE = 1,
  LBN_DBLCLK = 2,
  CBN_SELCHANGE = 1,
  EN_SETFOCUS = 0x0100,
  EN_KILLFOCUS = 0x0200,
  EN_CHANGE = 0x0300,
};
// Trackbar scroll codes in the low word of WM_HSCROLL / WM_VSCROLL.
enum : uint16_t {
  TB_LINEUP = 0,
  TB_LINEDOWN = 1,
  TB_PAGEUP = 2,
  TB_PAGEDOWN = 3,
  TB_THUMBPOSITION = 4,
  TB_THUMBTRACK = 5,
  TB_TOP = 6,
  TB_BOTTOM = 7,
  TB_ENDTRACK = 8,
};

enum class ControlKind : uint8_t {
  PushButton,
  DefaultButton,
  RadioButton,
  CheckBox,
  GroupBox,
  Label,  // static text
  Edit,
  ListBox,
  ComboBox,  // drop-down list
  Trackbar,
  UpDown,
  Frame,  // static frame that the procedure paints (colour preview, thumbnail)
};

enum : uint32_t {
  kControlVertical = 0x1,    // trackbar: vertical, the minimum at the top
  kControlNumber = 0x2,      // edit: digits only
  kControlGroup = 0x4,       // radio button: starts a group
  kControlSunken = 0x8,      // label: a sunken text field
  kControlRightAlign = 0x10  // label: right-aligned
};

struct ControlTemplate {
  ControlKind kind = ControlKind::Label;
  int id = -1;                              // -1 for the static controls nobody addresses
  std::string text;                         // CP932
  int x = 0, y = 0, width = 0, height = 0;  // dialog units
  uint32_t style = 0;
  int buddy = 0;  // up-down: the edit box it is attached to
};

struct DialogTemplate {
  int id = 0;
  std::string title;                      // CP932
  int width = 0, height = 0;              // dialog units
  std::vector<ControlTemplate> controls;  // in tab order
  const ControlTemplate* Find(int id) const;
};

// The state of one control of an open dialog.
struct ControlState {
  ControlKind kind;
  int id;
  uint32_t style;
  int buddy;
  int x, y, width, height;
  std::string text;  // caption, or the edit box's text (CP932)
  bool enabled = true;
  bool visible = true;  // false once the procedure removed it
  bool checked = false;
  size_t text_limit = 0;  // edit: at most this many bytes may be typed (0: no limit)
  // List box and drop-down list.
  std::vector<std::string> items;
  int selection = -1;
  std::string font_face;  // the font given to the list (CP932; empty: the dialog's own)
  int font_height = 0;
  // Trackbar and up-down.
  int range_min = 0, range_max = 100, position = 0, tick_frequency = 1;
  // Frame: a colour or a picture (0xAARRGGBB, top row first), with or without a black frame.
  bool painted = false;
  uint32_t fill_rgb = 0;
  std::vector<uint32_t> image;
  int image_width = 0, image_height = 0;
  bool black_frame = false;
  uint64_t revision = 0;  // counts the changes of the picture
};

class Dialog;
using DialogProc = intptr_t (*)(Dialog* dialog, uint32_t message, uintptr_t wparam,
                                intptr_t lparam);

class Dialog {
 public:
  Dialog(const DialogTemplate& tmpl, DialogProc procedure);
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  const DialogTemplate& tmpl() const { return tmpl_; }
  // Calls the procedure now.
  intptr_t Send(uint32_t message, uintptr_t wparam, intptr_t lparam);
  intptr_t Command(int id, uint16_t notification = BN_CLICKED);

  // --- what procedures call ---
  void SetTitle(std::string_view cp932) { title_.assign(cp932); }
  const std::string& title() const { return title_; }
  // Centres the dialog on the main window and puts it on top (the view always draws it so).
  void Place() { placed_ = true; }
  bool placed() const { return placed_; }
  void End(intptr_t result);
  bool ended() const { return ended_; }
  intptr_t result() const { return result_; }
  void SetUserData(void* data) { user_ = data; }
  void* UserData() const { return user_; }
  // Data that lives as long as the dialog (a procedure's state).
  void KeepData(std::shared_ptr<void> data) { kept_ = std::move(data); }

  ControlState* Item(int id);
  const ControlState* Item(int id) const;
  std::vector<ControlState>& controls() { return controls_; }

  void SetItemText(int id, std::string_view cp932);
  // The text, NUL-terminated and cut at a character boundary to cap - 1 bytes. Returns the
  // length copied (0 for a missing control or cap 0).
  size_t GetItemText(int id, char* buffer, size_t cap) const;
  std::string ItemText(int id) const;
  void SetItemInt(int id, int32_t value);
  // The leading decimal number of the text (a '-' sign allowed); `ok` false when there is none.
  int32_t GetItemInt(int id, bool* ok = nullptr) const;
  void LimitText(int id, size_t bytes);
  void CheckButton(int id, bool checked);
  bool IsButtonChecked(int id) const;
  // Checks `check` and clears every other id of first..last.
  void CheckRadioButton(int first, int last, int check);
  void EnableItem(int id, bool enabled);
  bool IsItemEnabled(int id) const;
  // Takes the control out of the dialog (the procedure's DestroyWindow on it).
  void RemoveItem(int id);

  // List boxes and drop-down lists. AddString returns the new index (-1 for no list).
  int AddString(int id, std::string_view cp932);
  void ResetContent(int id);
  // -1 clears the selection. Returns the selection, -1 when the index is out of range.
  int SetCurSel(int id, int index);
  int GetCurSel(int id) const;
  int GetCount(int id) const;
  std::string GetString(int id, int index) const;
  // The first item equal to the text, or -1.
  int FindStringExact(int id, std::string_view cp932) const;
  void SetListFont(int id, std::string_view face, int height);

  // Trackbars and up-down controls.
  void SetRange(int id, int min, int max);
  void SetTickFrequency(int id, int frequency);
  void SetPosition(int id, int position);
  int GetPosition(int id) const;

  // Frames.
  void PaintFrame(int id, uint32_t rgb, bool black_frame);
  void PaintFrameImage(int id, std::vector<uint32_t> argb, int width, int height, bool black_frame);

  // The keyboard focus. Moving it away from an edit box notifies EN_KILLFOCUS, onto one
  // EN_SETFOCUS (as WM_COMMAND to the procedure).
  void SetFocus(int id);
  int Focus() const { return focus_; }

  // --- what the player does (the view, and tests standing in for the player) ---
  // A click on a button: an enabled radio button checks itself and clears the others of its
  // group, a check box toggles; then BN_CLICKED. Nothing for a disabled or removed control.
  void ClickButton(int id);
  // Enter (the default button, IDOK) and Esc or the close box (IDCANCEL).
  void PressEnter() { Command(IDOK); }
  void PressEscape() { Command(IDCANCEL); }
  // Selects a line (LBN_SELCHANGE / CBN_SELCHANGE) or double-clicks it (also LBN_DBLCLK).
  void SelectListItem(int id, int index);
  void DoubleClickListItem(int id, int index);
  // Typing into an edit box: the text replaces the box's text, cut at its limit (at a
  // character boundary); a number box drops everything that is not a digit. Gives the box the
  // focus first.
  void TypeText(int id, std::string_view cp932);
  // A trackbar moved by the player: the thumb moves as the control moves it (a line is 1, a
  // page a fifth of the range, top and bottom the ends of the range, the thumb codes to
  // `thumb`), then WM_VSCROLL (vertical) or WM_HSCROLL with the code and the position.
  void Scroll(int id, uint16_t code, int thumb = 0);
  // The up-down arrows: the buddy's number one step up or down inside the range.
  void Spin(int id, int delta);

 private:
  const DialogTemplate& tmpl_;
  DialogProc procedure_;
  std::vector<ControlState> controls_;
  std::string title_;
  bool placed_ = false;
  bool ended_ = false;
  intptr_t result_ = 0;
  int focus_ = 0;
  void* user_ = nullptr;
  std::shared_ptr<void> kept_;
};

// Runs a dialog modally and returns the value the procedure ended it with. The dialog is
// driven by the test driver when one is installed, else by the view on the main window of the
// real window system; without either, it is cancelled at once (IDCANCEL, then -1 when the
// procedure did not end it).
intptr_t DialogBox(const DialogTemplate& tmpl, DialogProc procedure, intptr_t param);

// The dialogs open at the moment, the innermost last (for the view).
const std::vector<Dialog*>& OpenDialogs();

// Tests: every DialogBox opened while this object lives takes the next step of the queue,
// called with the dialog after WM_INITDIALOG; a step that leaves the dialog open is followed
// by IDCANCEL. Without a step left, the dialog is cancelled. Records the template ids opened.
class ScopedDialogDriver {
 public:
  using Step = std::function<void(Dialog&)>;
  ScopedDialogDriver();
  ~ScopedDialogDriver();
  ScopedDialogDriver(const ScopedDialogDriver&) = delete;
  ScopedDialogDriver& operator=(const ScopedDialogDriver&) = delete;
  void Then(Step step) { steps_.push_back(std::move(step)); }
  const std::vector<int>& opened() const { return opened_; }
  size_t steps_left() const { return steps_.size(); }

 private:
  friend intptr_t DialogBox(const DialogTemplate&, DialogProc, intptr_t);
  std::deque<Step> steps_;
  std::vector<int> opened_;
  ScopedDialogDriver* previous_;
};

}  // namespace platform
