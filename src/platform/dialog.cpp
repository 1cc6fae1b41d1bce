/*
 * Keeps a dialog's controls as plain state and turns the player's actions into numbered messages
 * for the dialog procedure. DialogBox builds the Dialog, sends WM_INITDIALOG, lets the test driver
 * or the view work it, and cancels it if it is still open. The setters that procedures use change
 * state without a message, apart from SetFocus. The player's methods change the state first and
 * notify afterwards, so the procedure reads the new value. A procedure may end the dialog inside a
 * focus notification, which is why ended_ is tested before a further message goes out.
 */
#include "platform/dialog.h"

#include <algorithm>
#include <cstdio>

#include "platform/dialog_host.h"
#include "platform/text.h"
#include "platform/window.h"

namespace platform {

namespace {

// A stack: a dialog opened from another one's procedure is pushed above it and popped before
// control returns there.
std::vector<Dialog*> g_open;
// The newest living driver. Each driver puts back the one it replaced, so they must be destroyed
// in reverse order of construction.
ScopedDialogDriver* g_driver = nullptr;

bool IsButtonKind(ControlKind k) {
  return k == ControlKind::PushButton || k == ControlKind::DefaultButton ||
         k == ControlKind::RadioButton || k == ControlKind::CheckBox;
}

bool IsList(ControlKind k) {
  return k == ControlKind::ListBox || k == ControlKind::ComboBox;
}

}  // namespace

const ControlTemplate* DialogTemplate::Find(int wanted) const {
  // Several controls may share -1, so a search for it fails instead of returning whichever comes
  // first.
  for (const ControlTemplate& c : controls)
    if (c.id == wanted && wanted != -1) return &c;
  return nullptr;
}

// The template is kept by reference and must outlive the dialog.
Dialog::Dialog(const DialogTemplate& tmpl, DialogProc procedure)
    : tmpl_(tmpl), procedure_(procedure), title_(tmpl.title) {
  controls_.reserve(tmpl.controls.size());
  for (const ControlTemplate& c : tmpl.controls) {
    ControlState s{};
    s.kind = c.kind;
    s.id = c.id;
    s.style = c.style;
    s.buddy = c.buddy;
    s.x = c.x;
    s.y = c.y;
    s.width = c.width;
    s.height = c.height;
    // An edit box starts empty, whatever text its template carries; the procedure fills it.
    if (c.kind != ControlKind::Edit) s.text = c.text;
    controls_.push_back(std::move(s));
  }
}

intptr_t Dialog::Send(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  return procedure_ ? procedure_(this, message, wparam, lparam) : 0;
}

// Packs both values into wParam: EN_CHANGE (0x0300) from control 5 gives 0x03000005. The id is cut
// to 16 bits so that it cannot spill into the notification.
intptr_t Dialog::Command(int id, uint16_t notification) {
  return Send(WM_COMMAND, (static_cast<uintptr_t>(notification) << 16) | static_cast<uint16_t>(id),
              0);
}

// Just records the outcome. The procedure that called it runs on, and a second call replaces the
// result.
void Dialog::End(intptr_t result) {
  ended_ = true;
  result_ = result;
}

// Removed controls are skipped, so the methods that look up by id treat them as missing. With
// duplicate ids the first visible control wins.
ControlState* Dialog::Item(int id) {
  if (id == -1) return nullptr;
  for (ControlState& c : controls_)
    if (c.id == id && c.visible) return &c;
  return nullptr;
}

const ControlState* Dialog::Item(int id) const {
  return const_cast<Dialog*>(this)->Item(id);
}

void Dialog::SetItemText(int id, std::string_view cp932) {
  if (ControlState* c = Item(id)) c->text.assign(cp932);
}

size_t Dialog::GetItemText(int id, char* buffer, size_t cap) const {
  if (!buffer || cap == 0) return 0;
  const ControlState* c = Item(id);
  if (!c) {
    buffer[0] = '\0';
    return 0;
  }
  return CopyCp932(buffer, cap, c->text);
}

std::string Dialog::ItemText(int id) const {
  const ControlState* c = Item(id);
  return c ? c->text : std::string();
}

void Dialog::SetItemInt(int id, int32_t value) {
  // The longest value, "-2147483648", takes 11 characters and the terminator, so 16 bytes are
  // enough.
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  SetItemText(id, text);
}

int32_t Dialog::GetItemInt(int id, bool* ok) const {
  const ControlState* c = Item(id);
  // Cleared first so that each early return below reports failure; a returned 0 alone does not
  // tell a real zero from no number. "  -12ab" gives -12 with ok true, a lone "-" gives 0 with ok
  // false.
  if (ok) *ok = false;
  if (!c) return 0;
  const std::string& t = c->text;
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  bool negative = false;
  if (i < t.size() && t[i] == '-') {
    negative = true;
    ++i;
  }
  if (i >= t.size() || t[i] < '0' || t[i] > '9') return 0;
  int64_t v = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
    v = v * 10 + (t[i] - '0');
    // Testing after each digit keeps v below ten times the limit plus ten, so a long run of digits
    // cannot overflow the 64-bit value.
    if (v > int64_t{0x7FFFFFFF}) return 0;  // out of range: no number, as the edit reads it
  }
  if (ok) *ok = true;
  return static_cast<int32_t>(negative ? -v : v);
}

void Dialog::LimitText(int id, size_t bytes) {
  if (ControlState* c = Item(id)) c->text_limit = bytes;
}

void Dialog::CheckButton(int id, bool checked) {
  if (ControlState* c = Item(id)) c->checked = checked;
}

bool Dialog::IsButtonChecked(int id) const {
  const ControlState* c = Item(id);
  return c && c->checked;
}

void Dialog::CheckRadioButton(int first, int last, int check) {
  // Walks the controls directly instead of through Item. Ids inside first..last are changed
  // whatever their kind, and a `check` outside the range leaves them all cleared.
  for (ControlState& c : controls_)
    if (c.id >= first && c.id <= last) c.checked = c.id == check;
}

void Dialog::EnableItem(int id, bool enabled) {
  if (ControlState* c = Item(id)) c->enabled = enabled;
}

bool Dialog::IsItemEnabled(int id) const {
  const ControlState* c = Item(id);
  return c && c->enabled;
}

// The entry is hidden, not erased, so pointers and indexes into controls_ stay valid while a
// player's method is still using them. Focus is dropped without EN_KILLFOCUS.
void Dialog::RemoveItem(int id) {
  ControlState* c = Item(id);
  if (!c) return;
  if (focus_ == id) focus_ = 0;
  c->visible = false;
}

int Dialog::AddString(int id, std::string_view cp932) {
  ControlState* c = Item(id);
  if (!c || !IsList(c->kind)) return -1;
  c->items.emplace_back(cp932);
  return static_cast<int>(c->items.size()) - 1;
}

void Dialog::ResetContent(int id) {
  ControlState* c = Item(id);
  if (!c) return;
  c->items.clear();
  c->selection = -1;
}

int Dialog::SetCurSel(int id, int index) {
  ControlState* c = Item(id);
  if (!c) return -1;
  if (index < 0 || index >= static_cast<int>(c->items.size())) {
    c->selection = -1;
    return -1;
  }
  c->selection = index;
  return index;
}

int Dialog::GetCurSel(int id) const {
  const ControlState* c = Item(id);
  return c ? c->selection : -1;
}

int Dialog::GetCount(int id) const {
  const ControlState* c = Item(id);
  return c ? static_cast<int>(c->items.size()) : 0;
}

std::string Dialog::GetString(int id, int index) const {
  const ControlState* c = Item(id);
  if (!c || index < 0 || index >= static_cast<int>(c->items.size())) return std::string();
  return c->items[static_cast<size_t>(index)];
}

int Dialog::FindStringExact(int id, std::string_view cp932) const {
  const ControlState* c = Item(id);
  if (!c) return -1;
  for (size_t i = 0; i < c->items.size(); ++i)
    if (c->items[i] == cp932) return static_cast<int>(i);
  return -1;
}

void Dialog::SetListFont(int id, std::string_view face, int height) {
  ControlState* c = Item(id);
  if (!c) return;
  c->font_face.assign(face);
  c->font_height = height;
}

void Dialog::SetRange(int id, int min, int max) {
  ControlState* c = Item(id);
  if (!c) return;
  c->range_min = min;
  c->range_max = max;
  // The ends may be given in reverse, and std::clamp needs them ordered. With a range of 100 to 0,
  // a position of 150 becomes 100.
  c->position = std::clamp(c->position, std::min(min, max), std::max(min, max));
}

void Dialog::SetTickFrequency(int id, int frequency) {
  if (ControlState* c = Item(id)) c->tick_frequency = frequency;
}

void Dialog::SetPosition(int id, int position) {
  ControlState* c = Item(id);
  if (!c) return;
  c->position = std::clamp(position, std::min(c->range_min, c->range_max),
                           std::max(c->range_min, c->range_max));
}

int Dialog::GetPosition(int id) const {
  const ControlState* c = Item(id);
  return c ? c->position : 0;
}

void Dialog::PaintFrame(int id, uint32_t rgb, bool black_frame) {
  ControlState* c = Item(id);
  if (!c) return;
  c->painted = true;
  // The top byte is dropped, and the old picture is cleared so that the colour replaces it.
  c->fill_rgb = rgb & 0xFFFFFFu;
  c->image.clear();
  c->image_width = c->image_height = 0;
  c->black_frame = black_frame;
  ++c->revision;
}

void Dialog::PaintFrameImage(int id, std::vector<uint32_t> argb, int width, int height,
                             bool black_frame) {
  ControlState* c = Item(id);
  if (!c) return;
  // The signs are tested before the casts to size_t. A picture whose pixel count does not match
  // its size becomes a grey fill, so image_width and image_height describe the stored pixels.
  if (width <= 0 || height <= 0 ||
      argb.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
    PaintFrame(id, 0x808080u, black_frame);
    return;
  }
  c->painted = true;
  c->image = std::move(argb);
  c->image_width = width;
  c->image_height = height;
  c->black_frame = black_frame;
  ++c->revision;
}

void Dialog::SetFocus(int id) {
  if (id == focus_) return;
  int old = focus_;
  const ControlState* next = Item(id);
  if (!next || !next->enabled) return;
  // Set before the notifications, so the procedure already sees the new focus, and asking for the
  // same id again from inside one returns at once. A missing or disabled target leaves the focus
  // where it was.
  focus_ = id;
  const ControlState* was = Item(old);
  if (was && was->kind == ControlKind::Edit) Command(old, EN_KILLFOCUS);
  if (ended_) return;
  if (next->kind == ControlKind::Edit) Command(id, EN_SETFOCUS);
}

void Dialog::ClickButton(int id) {
  ControlState* c = Item(id);
  if (!c || !c->enabled || !IsButtonKind(c->kind)) return;
  if (c->kind == ControlKind::RadioButton) {
    // The group: from the nearest group start at or before the button to the next one.
    size_t index = static_cast<size_t>(c - controls_.data());
    size_t begin = index;
    while (begin > 0 && !(controls_[begin].style & kControlGroup) &&
           controls_[begin - 1].kind == ControlKind::RadioButton)
      --begin;
    for (size_t i = begin; i < controls_.size() && controls_[i].kind == ControlKind::RadioButton;
         ++i) {
      // The first button may carry the group flag itself, hence i > begin. With radio buttons A
      // (group), B, C (group), D, a click on B walks back to A, checks B, clears A and stops at C;
      // D is untouched.
      if (i > begin && (controls_[i].style & kControlGroup)) break;
      controls_[i].checked = i == index;
    }
  } else if (c->kind == ControlKind::CheckBox) {
    c->checked = !c->checked;
  }
  // The new check state is in place before the focus messages, so a procedure handling
  // EN_KILLFOCUS sees it too.
  SetFocus(id);
  if (!ended_) Command(id, BN_CLICKED);
}

void Dialog::SelectListItem(int id, int index) {
  ControlState* c = Item(id);
  if (!c || !c->enabled || !IsList(c->kind)) return;
  SetFocus(id);
  if (ended_) return;
  // Checked after the focus change, because the procedure may refill the list on EN_KILLFOCUS. A
  // bad index clears the selection and sends nothing.
  if (SetCurSel(id, index) < 0) return;
  Command(id, c->kind == ControlKind::ListBox ? LBN_SELCHANGE : CBN_SELCHANGE);
}

void Dialog::DoubleClickListItem(int id, int index) {
  SelectListItem(id, index);
  if (ended_) return;
  const ControlState* c = Item(id);
  // Read again because the procedure may have moved the selection or removed the list during
  // LBN_SELCHANGE; the double click is then dropped.
  if (c && c->kind == ControlKind::ListBox && c->selection == index) Command(id, LBN_DBLCLK);
}

void Dialog::TypeText(int id, std::string_view cp932) {
  ControlState* c = Item(id);
  if (!c || !c->enabled || c->kind != ControlKind::Edit) return;
  SetFocus(id);
  if (ended_) return;
  // Looked up again, since the focus notifications may have removed the box.
  c = Item(id);
  if (!c) return;
  std::string text;
  if (c->style & kControlNumber) {
    for (char ch : cp932)
      if (ch >= '0' && ch <= '9') text.push_back(ch);
  } else {
    text.assign(cp932);
  }
  // The limit applies after the digit filter, so dropped characters do not count: "1a2b3" with a
  // limit of 2 becomes "12" in a number box.
  if (c->text_limit > 0 && text.size() > c->text_limit)
    text.resize(Cp932PrefixLength(text, c->text_limit));
  c->text = std::move(text);
  Command(id, EN_CHANGE);
}

void Dialog::Scroll(int id, uint16_t code, int thumb) {
  ControlState* c = Item(id);
  if (!c || !c->enabled || c->kind != ControlKind::Trackbar) return;
  SetFocus(id);
  if (ended_) return;
  int lo = std::min(c->range_min, c->range_max), hi = std::max(c->range_min, c->range_max);
  // At least 1, so that a page moves the thumb on a short range too: 0 to 100 gives 20, while 0 to
  // 3 would give 0.
  int page = std::max(1, (hi - lo) / 5);
  int p = c->position;
  switch (code) {
    case TB_LINEUP:
      p -= 1;
      break;
    case TB_LINEDOWN:
      p += 1;
      break;
    case TB_PAGEUP:
      p -= page;
      break;
    case TB_PAGEDOWN:
      p += page;
      break;
    case TB_THUMBPOSITION:
    case TB_THUMBTRACK:
      p = thumb;
      break;
    case TB_TOP:
      p = lo;
      break;
    case TB_BOTTOM:
      p = hi;
      break;
    default:
      break;
  }
  // Codes without a case, such as TB_ENDTRACK, keep the position but still send the message.
  c->position = std::clamp(p, lo, hi);
  uint32_t message = (c->style & kControlVertical) ? WM_VSCROLL : WM_HSCROLL;
  uintptr_t wparam = code;
  // The thumb codes carry the clamped position, not the raw `thumb`: TB_THUMBTRACK to 130 on a
  // range of 0 to 100 sends 0x00640005. For the other codes the procedure has to ask GetPosition.
  if (code == TB_THUMBPOSITION || code == TB_THUMBTRACK)
    wparam |= static_cast<uintptr_t>(static_cast<uint16_t>(c->position)) << 16;
  Send(message, wparam, id);
}

void Dialog::Spin(int id, int delta) {
  ControlState* c = Item(id);
  if (!c || !c->enabled || c->kind != ControlKind::UpDown) return;
  int lo = std::min(c->range_min, c->range_max), hi = std::max(c->range_min, c->range_max);
  bool ok = false;
  // The buddy's text is the value, so a number typed by hand counts. When it holds no number, the
  // last position is used: empty text, position 4 and delta 1 give 5.
  int v = c->buddy ? GetItemInt(c->buddy, &ok) : c->position;
  if (!ok && c->buddy) v = c->position;
  v = std::clamp(v + delta, lo, hi);
  c->position = v;
  if (c->buddy) {
    SetItemInt(c->buddy, v);
    // Sent under the buddy's id, as if the player had typed there. Without a buddy no message goes
    // out.
    Command(c->buddy, EN_CHANGE);
  }
}

const std::vector<Dialog*>& OpenDialogs() {
  return g_open;
}

ScopedDialogDriver::ScopedDialogDriver() : previous_(g_driver) {
  g_driver = this;
}

ScopedDialogDriver::~ScopedDialogDriver() {
  g_driver = previous_;
}

intptr_t DialogBox(const DialogTemplate& tmpl, DialogProc procedure, intptr_t param) {
  Dialog dialog(tmpl, procedure);
  g_open.push_back(&dialog);
  // Pops on every way out, exceptions included. Declared after `dialog`, it is destroyed first, so
  // g_open does not keep a pointer to a dead dialog.
  struct Pop {
    ~Pop() { g_open.pop_back(); }
  } pop;
  dialog.Send(WM_INITDIALOG, 0, param);
  if (!dialog.ended()) {
    bool driven = false;
    if (ScopedDialogDriver* d = g_driver) {
      d->opened_.push_back(tmpl.id);
      if (!d->steps_.empty()) {
        // Taken off the queue before it runs, because the step may open another dialog, which must
        // get the step after this one.
        ScopedDialogDriver::Step step = std::move(d->steps_.front());
        d->steps_.pop_front();
        step(dialog);
      }
      driven = true;
    }
    // With a driver installed the view is not used, even when no step is left. If the view has no
    // window, the dialog falls through to the cancel below.
    if (!driven) RunDialogView(dialog);
    // The procedure gets IDCANCEL first and may end with its own result; -1 is forced when it does
    // not, so the call returns in either case.
    if (!dialog.ended()) dialog.PressEscape();
    if (!dialog.ended()) dialog.End(-1);
  } else if (ScopedDialogDriver* d = g_driver) {
    // A dialog that ended itself in WM_INITDIALOG is recorded as opened but uses up no step.
    d->opened_.push_back(tmpl.id);
  }
  return dialog.result();
}

}  // namespace platform
