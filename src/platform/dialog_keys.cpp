// The keyboard of the dialog that takes the input: Tab and Shift+Tab between its controls (a
// radio group once), Enter, Esc and Space, the arrows and paging keys in lists, trackbars and
// radio groups; and Dear ImGui's keyboard focus kept with the model's.
#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/dialog.h"
#include "platform/imgui_host_internal.h"

namespace platform {
namespace imgui_host {

namespace {

bool IsPushButton(ControlKind k) {
  return k == ControlKind::PushButton || k == ControlKind::DefaultButton;
}

// The radio buttons of the group that holds controls[index]: [begin, end).
std::pair<size_t, size_t> RadioGroup(const std::vector<ControlState>& cs, size_t index) {
  size_t begin = index;
  while (begin > 0 && !(cs[begin].style & kControlGroup) &&
         cs[begin - 1].kind == ControlKind::RadioButton)
    --begin;
  size_t end = begin + 1;
  while (end < cs.size() && cs[end].kind == ControlKind::RadioButton &&
         !(cs[end].style & kControlGroup))
    ++end;
  return {begin, end};
}

bool Usable(const ControlState& c) {
  return c.visible && c.enabled && c.id != -1;
}

// Whether Tab stops at controls[index]: every control the player works, a radio group once
// (at its checked button, else at its first usable one).
bool TabStop(const std::vector<ControlState>& cs, size_t index) {
  const ControlState& c = cs[index];
  if (!Usable(c)) return false;
  switch (c.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultButton:
    case ControlKind::CheckBox:
    case ControlKind::Edit:
    case ControlKind::ListBox:
    case ControlKind::ComboBox:
    case ControlKind::Trackbar:
      return true;
    case ControlKind::RadioButton: {
      auto [begin, end] = RadioGroup(cs, index);
      for (size_t i = begin; i < end; ++i)
        if (cs[i].checked && Usable(cs[i])) return i == index;
      for (size_t i = begin; i < end; ++i)
        if (Usable(cs[i])) return i == index;
      return false;
    }
    default:
      return false;
  }
}

}  // namespace

int FirstTabStop(Dialog& d) {
  const std::vector<ControlState>& cs = d.controls();
  for (size_t i = 0; i < cs.size(); ++i)
    if (TabStop(cs, i)) return cs[i].id;
  return 0;
}

namespace {

int NextTabStop(Dialog& d, int dir) {
  const std::vector<ControlState>& cs = d.controls();
  int n = static_cast<int>(cs.size());
  if (n == 0) return 0;
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (cs[static_cast<size_t>(i)].id == d.Focus() && cs[static_cast<size_t>(i)].visible) at = i;
  for (int k = 1; k <= n; ++k) {
    int i = at < 0 ? (dir > 0 ? k - 1 : n - k) : ((at + dir * k) % n + n) % n;
    if (TabStop(cs, static_cast<size_t>(i))) return cs[static_cast<size_t>(i)].id;
  }
  return 0;
}

}  // namespace

// One key of the dialog that takes the input, handled on the model as it is when its turn
// comes (after the frame).
void DialogKey(Dialog* d, const KeyPress& k, bool edit_active) {
  ControlState* f = d->Item(d->Focus());
  switch (k.sym) {
    case SDLK_ESCAPE:
      if (!k.repeat) d->PressEscape();
      return;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      if (k.repeat || edit_active) return;  // an edit box takes Enter itself
      if (f && IsPushButton(f->kind))
        d->ClickButton(f->id);
      else
        d->PressEnter();
      return;
    case SDLK_TAB: {
      int next = NextTabStop(*d, (k.mod & KMOD_SHIFT) ? -1 : 1);
      if (next) d->SetFocus(next);
      return;
    }
    case SDLK_SPACE:
      if (edit_active || k.repeat || !f) return;
      if (IsPushButton(f->kind) || f->kind == ControlKind::CheckBox ||
          f->kind == ControlKind::RadioButton)
        d->ClickButton(f->id);
      return;
    default:
      break;
  }
  if (edit_active || !f) return;
  int dir = 0;
  switch (k.sym) {
    case SDLK_UP:
    case SDLK_LEFT:
      dir = -1;
      break;
    case SDLK_DOWN:
    case SDLK_RIGHT:
      dir = 1;
      break;
    default:
      break;
  }
  switch (f->kind) {
    case ControlKind::ListBox:
    case ControlKind::ComboBox: {
      int count = static_cast<int>(f->items.size());
      if (count == 0) return;
      int sel = f->selection;
      if (dir != 0)
        sel = sel < 0 ? 0 : sel + dir;
      else if (k.sym == SDLK_PAGEUP)
        sel -= 10;
      else if (k.sym == SDLK_PAGEDOWN)
        sel += 10;
      else if (k.sym == SDLK_HOME)
        sel = 0;
      else if (k.sym == SDLK_END)
        sel = count - 1;
      else
        return;
      sel = std::clamp(sel, 0, count - 1);
      if (sel == f->selection) return;
      int id = f->id;
      d->SelectListItem(id, sel);
      if (g_view) g_view->scroll_list = id;
      return;
    }
    case ControlKind::Trackbar: {
      struct KeyCode {
        SDL_Keycode key;
        uint16_t code;
      };
      const KeyCode keys[] = {{SDLK_UP, TB_LINEUP},     {SDLK_LEFT, TB_LINEUP},
                              {SDLK_DOWN, TB_LINEDOWN}, {SDLK_RIGHT, TB_LINEDOWN},
                              {SDLK_PAGEUP, TB_PAGEUP}, {SDLK_PAGEDOWN, TB_PAGEDOWN},
                              {SDLK_HOME, TB_TOP},      {SDLK_END, TB_BOTTOM}};
      int id = f->id;
      for (const KeyCode& kc : keys) {
        if (kc.key != k.sym) continue;
        d->Scroll(id, kc.code);
        if (!d->ended()) d->Scroll(id, TB_ENDTRACK);
        return;
      }
      return;
    }
    case ControlKind::RadioButton: {
      if (dir == 0) return;
      std::vector<ControlState>& cs = d->controls();
      size_t index = static_cast<size_t>(f - cs.data());
      auto [begin, end] = RadioGroup(cs, index);
      size_t n = end - begin;
      for (size_t step = 1; step < n; ++step) {
        size_t off = index - begin;
        size_t i = begin + (dir > 0 ? (off + step) % n : (off + n - step) % n);
        if (Usable(cs[i])) {
          d->ClickButton(cs[i].id);
          return;
        }
      }
      return;
    }
    default:
      return;
  }
}

// Keeps Dear ImGui's keyboard focus with the model's: an edit box given the focus takes the
// keys (its text selected), any other control takes them away from an edit box.
// The control the pointer works (a trackbar's grab dragged, a button held) keeps it when the
// press itself gave it the focus.
void SyncFocus(Dialog& d, DialogView& view) {
  const int active = view.active_control;
  view.active_control = 0;  // the frame's drawing notes it again
  int f = d.Focus();
  if (f == view.seen_focus) return;
  view.seen_focus = f;
  const ControlState* c = d.Item(f);
  if (c && c->kind == ControlKind::Edit)
    view.focus_edit = f;
  else if (ImGui::GetActiveID() != 0 && f != active)
    ImGui::ClearActiveID();
}

}  // namespace imgui_host
}  // namespace platform
