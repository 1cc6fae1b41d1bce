// The dialog view: an open dialog drawn with Dear ImGui from its model (one function per kind
// of control), and the modal loop that runs it. The player's actions found while a frame is
// built are handed to the dialog model after the frame has been shown, so that a procedure that
// opens a message box or another dialog never does so inside a frame.
#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/dialog_host.h"
#include "platform/imgui_host_internal.h"
#include "platform/menu.h"
#include "platform/menu_bar.h"
#include "platform/text.h"
#include "platform/window.h"

namespace platform {
namespace imgui_host {

DialogView* g_view = nullptr;

namespace {

constexpr float kUnitX = 1.5f;  // dialog units to pixels
constexpr float kUnitY = 1.625f;

const std::string& CachedUtf8(const Dialog* d, int key, const std::string& cp932) {
  std::string& s = g_host.utf8_cache[{d, key}];
  s = U(cp932);
  return s;
}

size_t Cp932Length(std::string_view utf8) {
  return Utf8ToCp932(utf8).size();
}

struct FilterData {
  ImGuiID item;
  size_t limit;
  bool digits;
};

// The CP932 length of the wide characters [from, to) of an edit's text.
size_t WideCp932Length(const ImWchar* text, int from, int to) {
  std::string utf8;
  for (int i = from; i < to; ++i) {
    char c[8] = {};
    ImTextCharToUtf8(c, text[i]);
    utf8 += c;
  }
  return Cp932Length(utf8);
}

int CharFilter(ImGuiInputTextCallbackData* data) {
  auto* f = static_cast<FilterData*>(data->UserData);
  ImWchar c = data->EventChar;
  if (f->digits && (c < '0' || c > '9')) return 1;
  if (f->limit == 0) return 0;
  ImGuiInputTextState* st = ImGui::GetInputTextState(f->item);
  if (!st) return 0;
  // The text as it is being edited; a selection is replaced by what is typed.
  int a = std::min(st->Stb.select_start, st->Stb.select_end);
  int b = std::max(st->Stb.select_start, st->Stb.select_end);
  a = std::clamp(a, 0, st->CurLenW);
  b = std::clamp(b, 0, st->CurLenW);
  size_t now =
      WideCp932Length(st->TextW.Data, 0, st->CurLenW) - WideCp932Length(st->TextW.Data, a, b);
  char utf8[8] = {};
  ImTextCharToUtf8(utf8, c);
  if (now + Cp932Length(utf8) > f->limit) return 1;
  return 0;
}

SDL_Texture* FrameTextureFor(const Dialog* d, const ControlState& c) {
  FrameTexture& t = g_host.frame_textures[{d, c.id}];
  if (t.texture && t.revision == c.revision) return t.texture;
  if (t.texture) SDL_DestroyTexture(t.texture);
  t.texture = SDL_CreateTexture(g_host.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                c.image_width, c.image_height);
  if (t.texture) SDL_UpdateTexture(t.texture, nullptr, c.image.data(), c.image_width * 4);
  t.revision = c.revision;
  return t.texture;
}

// One control being drawn: where it goes (in screen pixels) and where the player's actions go.
struct ControlDraw {
  Dialog* d;
  ControlState& c;
  bool interactive;
  std::vector<Action>* actions;
  ImVec2 screen, size;
  ImDrawList* dl;
  int id;
  // The player's actions keep copies of `d` and `id`, never this.

  void Button();    // the push buttons (a default button too)
  void Check();     // a check box or a radio button
  void GroupBox();  // a group box: its frame and its title
  void Label();     // a static text
  void Edit();      // an edit box
  void ListBox();   // a list box
  void ComboBox();  // a drop-down list
  void Trackbar();  // a trackbar
  void UpDown();    // an up-down control's two arrows
  void Frame();     // a frame: its picture or its fill, and its border
};

void ControlDraw::Button() {
  const std::string& label = CachedUtf8(d, id * 4, MenuDisplayText(c.text));
  if (ImGui::Button(label.c_str(), size) && interactive)
    actions->push_back([d = d, id = id] { d->ClickButton(id); });
}

void ControlDraw::Check() {
  const std::string& label = CachedUtf8(d, id * 4, MenuDisplayText(c.text));
  bool v = c.checked;
  // At the template's size: the box fits the control's height, the label stays inside
  // its width (and so inside the group's frame).
  // A label longer than the room beside the box is drawn smaller to fit (down to 3/4),
  // then clipped.
  const float pad = std::max(0.0f, std::floor((size.y - ImGui::GetFontSize()) / 2));
  const float room = size.x - (ImGui::GetFontSize() + 2 * pad) - 4;
  const float wide = ImGui::CalcTextSize(label.c_str(), nullptr, true).x;
  const float fit = wide > room && wide > 0 ? std::max(0.75f, room / wide) : 1.0f;
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(pad, pad));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemInnerSpacing, ImVec2(4, 0));
  ImGui::PushClipRect(screen, ImVec2(screen.x + size.x, screen.y + size.y), true);
  if (fit < 1.0f) ImGui::SetWindowFontScale(fit);
  bool clicked = c.kind == ControlKind::RadioButton ? ImGui::RadioButton(label.c_str(), v)
                                                    : ImGui::Checkbox(label.c_str(), &v);
  if (fit < 1.0f) ImGui::SetWindowFontScale(1.0f);
  ImGui::PopClipRect();
  ImGui::PopStyleVar(2);
  if (clicked && interactive) actions->push_back([d = d, id = id] { d->ClickButton(id); });
}

void ControlDraw::GroupBox() {
  float th = ImGui::GetTextLineHeight();
  dl->AddRect(ImVec2(screen.x, screen.y + th / 2), ImVec2(screen.x + size.x, screen.y + size.y),
              IM_COL32(160, 160, 160, 255));
  std::string label = U(c.text);
  ImVec2 ts = ImGui::CalcTextSize(label.c_str());
  dl->AddRectFilled(ImVec2(screen.x + 6, screen.y), ImVec2(screen.x + 10 + ts.x, screen.y + th),
                    ImGui::GetColorU32(ImGuiCol_WindowBg));
  dl->AddText(ImVec2(screen.x + 8, screen.y), ImGui::GetColorU32(ImGuiCol_Text), label.c_str());
}

void ControlDraw::Label() {
  std::string label = U(MenuDisplayText(c.text));
  if (c.style & kControlSunken)
    dl->AddRect(screen, ImVec2(screen.x + size.x, screen.y + size.y), IM_COL32(128, 128, 128, 255));
  ImVec2 ts = ImGui::CalcTextSize(label.c_str());
  float tx = (c.style & kControlRightAlign) ? screen.x + size.x - ts.x - 2 : screen.x + 2;
  dl->AddText(ImVec2(tx, screen.y + 1), ImGui::GetColorU32(ImGuiCol_Text), label.c_str());
}

void ControlDraw::Edit() {
  EditBuffer& b = g_host.edit_buffers[{d, id}];
  ImGuiID item = ImGui::GetID("##edit");
  bool active = ImGui::GetActiveID() == item;
  if (!active && b.synced_cp932 != c.text) {
    std::string u = U(c.text);
    b.utf8.assign(std::max<size_t>(256, u.size() * 2 + 16), '\0');
    std::memcpy(b.utf8.data(), u.data(), u.size());
    b.synced_cp932 = c.text;
  }
  FilterData f{item, c.text_limit, (c.style & kControlNumber) != 0};
  ImGui::SetNextItemWidth(size.x);
  // The focus moved here from the keyboard: the box takes the keys, its text selected.
  if (interactive && g_view && g_view->focus_edit == id) {
    ImGui::SetKeyboardFocusHere();
    g_view->focus_edit = 0;
  }
  bool enter = ImGui::InputText("##edit", b.utf8.data(), b.utf8.size(),
                                ImGuiInputTextFlags_EnterReturnsTrue |
                                    ImGuiInputTextFlags_CallbackCharFilter |
                                    ImGuiInputTextFlags_AutoSelectAll,
                                CharFilter, &f);
  if (!interactive) return;
  if (ImGui::IsItemActivated()) {
    actions->push_back([d = d, id = id] {
      d->SetFocus(id);
      if (g_view) g_view->seen_focus = d->Focus();  // ImGui has the box already
    });
  }
  if (ImGui::IsItemEdited() || enter) {
    std::string typed = Utf8ToCp932(b.utf8.data());
    b.synced_cp932 = typed;
    actions->push_back([d = d, id = id, typed] { d->TypeText(id, typed); });
  }
  if (enter) {
    g_enter_taken = true;
    actions->push_back([d = d] { d->PressEnter(); });
  }
}

void ControlDraw::ListBox() {
  if (ImGui::BeginListBox("##list", size)) {
    for (int i = 0; i < static_cast<int>(c.items.size()); ++i) {
      ImGui::PushID(i);
      std::string line = U(c.items[static_cast<size_t>(i)]);
      if (ImGui::Selectable(line.c_str(), c.selection == i,
                            ImGuiSelectableFlags_AllowDoubleClick) &&
          interactive) {
        if (ImGui::IsMouseDoubleClicked(0))
          actions->push_back([d = d, id = id, i] { d->DoubleClickListItem(id, i); });
        else
          actions->push_back([d = d, id = id, i] { d->SelectListItem(id, i); });
      }
      NoteItem("item:" + std::to_string(id) + ":" + std::to_string(i));
      if (c.selection == i && (ImGui::IsWindowAppearing() || (g_view && g_view->scroll_list == id)))
        ImGui::SetScrollHereY();
      ImGui::PopID();
    }
    ImGui::EndListBox();
  }
  if (g_view && g_view->scroll_list == id) g_view->scroll_list = 0;
}

void ControlDraw::ComboBox() {
  std::string preview =
      c.selection >= 0 ? U(c.items[static_cast<size_t>(c.selection)]) : std::string();
  ImGui::SetNextItemWidth(size.x);
  if (ImGui::BeginCombo("##combo", preview.c_str())) {
    for (int i = 0; i < static_cast<int>(c.items.size()); ++i) {
      ImGui::PushID(i);
      std::string line = U(c.items[static_cast<size_t>(i)]);
      if (ImGui::Selectable(line.c_str(), c.selection == i) && interactive)
        actions->push_back([d = d, id = id, i] { d->SelectListItem(id, i); });
      NoteItem("item:" + std::to_string(id) + ":" + std::to_string(i));
      if (c.selection == i && ImGui::IsWindowAppearing()) ImGui::SetScrollHereY();
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
}

void ControlDraw::Trackbar() {
  int lo = std::min(c.range_min, c.range_max), hi = std::max(c.range_min, c.range_max);
  bool vertical = (c.style & kControlVertical) != 0;
  // A vertical trackbar has its minimum at the top, an ImGui slider at the bottom.
  int v = vertical ? lo + hi - c.position : c.position;
  bool changed =
      vertical ? ImGui::VSliderInt("##track", size, &v, lo, hi, "")
               : (ImGui::SetNextItemWidth(size.x), ImGui::SliderInt("##track", &v, lo, hi, ""));
  if (!interactive) return;
  int p = vertical ? lo + hi - v : v;
  if (changed) actions->push_back([d = d, id = id, p] { d->Scroll(id, TB_THUMBTRACK, p); });
  if (ImGui::IsItemDeactivatedAfterEdit()) {
    actions->push_back([d = d, id = id, p] {
      d->Scroll(id, TB_THUMBPOSITION, p);
      d->Scroll(id, TB_ENDTRACK);
    });
  }
}

void ControlDraw::UpDown() {
  if (ImGui::ArrowButton("##up", ImGuiDir_Up) && interactive)
    actions->push_back([d = d, id = id] { d->Spin(id, 1); });
  ImGui::SameLine(0, 1);
  if (ImGui::ArrowButton("##down", ImGuiDir_Down) && interactive)
    actions->push_back([d = d, id = id] { d->Spin(id, -1); });
}

void ControlDraw::Frame() {
  ImVec2 end(screen.x + size.x, screen.y + size.y);
  if (!c.image.empty()) {
    if (SDL_Texture* t = FrameTextureFor(d, c))
      dl->AddImage(static_cast<ImTextureID>(t), screen, end);
  } else if (c.painted) {
    uint32_t rgb = c.fill_rgb;
    dl->AddRectFilled(screen, end,
                      IM_COL32((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 255));
  }
  dl->AddRect(screen, end, c.black_frame ? IM_COL32(0, 0, 0, 255) : IM_COL32(128, 128, 128, 255));
}

void DrawControl(Dialog* d, ControlState& c, bool interactive, std::vector<Action>* actions) {
  if (!c.visible) return;
  ImVec2 origin = ImGui::GetWindowPos();
  ImVec2 content = ImGui::GetWindowContentRegionMin();
  // Whole pixels: a one-pixel line between two pixels would be drawn as two faint ones.
  ImVec2 pos(std::floor(c.x * kUnitX), std::floor(c.y * kUnitY));
  ImVec2 size(std::floor(c.width * kUnitX), std::floor(c.height * kUnitY));
  ImGui::SetCursorPos(ImVec2(content.x + pos.x, content.y + pos.y));
  ImVec2 screen(std::floor(origin.x + content.x + pos.x), std::floor(origin.y + content.y + pos.y));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  int id = c.id;
  ImGui::PushID(static_cast<int>(&c - d->controls().data()));
  ImGui::BeginDisabled(!c.enabled);
  ControlDraw draw{d, c, interactive, actions, screen, size, dl, id};
  switch (c.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultButton:
      draw.Button();
      break;
    case ControlKind::RadioButton:
    case ControlKind::CheckBox:
      draw.Check();
      break;
    case ControlKind::GroupBox:
      draw.GroupBox();
      break;
    case ControlKind::Label:
      draw.Label();
      break;
    case ControlKind::Edit:
      draw.Edit();
      break;
    case ControlKind::ListBox:
      draw.ListBox();
      break;
    case ControlKind::ComboBox:
      draw.ComboBox();
      break;
    case ControlKind::Trackbar:
      draw.Trackbar();
      break;
    case ControlKind::UpDown:
      draw.UpDown();
      break;
    case ControlKind::Frame:
      draw.Frame();
      break;
  }
  ImGui::EndDisabled();
  ImGui::PopID();
  if (interactive && g_view && id != -1 && ImGui::IsItemActive()) g_view->active_control = id;
  if (id != -1 && c.kind != ControlKind::Label && c.kind != ControlKind::GroupBox) {
    NoteItem("control:" + std::to_string(id));
    // The keyboard focus: a dark frame around the control (an edit box shows its caret).
    if (interactive && d->Focus() == id && c.kind != ControlKind::Edit &&
        c.kind != ControlKind::Frame) {
      ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
      dl->AddRect(ImVec2(a.x - 1, a.y - 1), ImVec2(b.x + 1, b.y + 1), IM_COL32(0, 0, 0, 255));
    }
  }
}

void ForgetDialog(const Dialog* d) {
  for (auto it = g_host.frame_textures.begin(); it != g_host.frame_textures.end();) {
    if (it->first.first == d) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      it = g_host.frame_textures.erase(it);
    } else {
      ++it;
    }
  }
  std::erase_if(g_host.edit_buffers, [d](const auto& kv) { return kv.first.first == d; });
  std::erase_if(g_host.utf8_cache, [d](const auto& kv) { return kv.first.first == d; });
}

}  // namespace

void DrawDialog(Dialog* d, bool interactive, std::vector<Action>* actions) {
  const DialogTemplate& t = d->tmpl();
  const ImVec2 layer = LayerSize();
  const float ww = layer.x, wh = layer.y;
  int top = (!g_host.window->IsFullScreen() && g_host.window->MenuBarShown()) ? kBarHeight : 0;
  ImVec2 centre(std::floor(ww / 2.0f), std::floor(top + (wh - top) / 2.0f));
  float title_h = ImGui::GetFrameHeight();
  ImVec2 size(std::floor(t.width * kUnitX) + 16, std::floor(t.height * kUnitY + 16 + title_h));
  ImGui::SetNextWindowPos(centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(size, ImGuiCond_Always);
  if (interactive && g_view && g_view->focus_window) {
    // Only when it opens or comes back from a nested loop: a focus given every frame would
    // close the drop-down lists at once.
    ImGui::SetNextWindowFocus();
    g_view->focus_window = false;
  }
  std::string title = U(d->title()) + "###velora_dialog_" + std::to_string(t.id) + "_" +
                      std::to_string(reinterpret_cast<uintptr_t>(d));
  bool open = true;
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                           ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                           ImGuiWindowFlags_NoScrollbar;
  if (!interactive) flags |= ImGuiWindowFlags_NoInputs;
  if (ImGui::Begin(title.c_str(), interactive ? &open : nullptr, flags)) {
    ImGui::BeginDisabled(!interactive);
    for (ControlState& c : d->controls()) DrawControl(d, c, interactive, actions);
    ImGui::EndDisabled();
  }
  ImGui::End();
  if (interactive && !open) actions->push_back([d] { d->PressEscape(); });
}

}  // namespace imgui_host

using namespace imgui_host;

bool RunDialogView(Dialog& dialog) {
  if (!g_host.window || !IsWindow(g_host.window) || !g_host.context) return false;
  if (std::this_thread::get_id() != g_host_thread) return false;
  DialogView view;
  DialogView* outer_view = g_view;
  {
    ModalLoop loop;
    g_view = &view;
    // A dialog opens with the focus on its first control, unless its procedure chose one.
    if (dialog.Focus() == 0) {
      if (int first = FirstTabStop(dialog)) dialog.SetFocus(first);
    }
    while (!dialog.ended()) {
      LoopEvents ev = loop.Next();
      if (ev.quit && !dialog.ended()) dialog.PressEscape();
      if (dialog.ended()) break;
      std::vector<Action> actions;
      g_enter_taken = false;
      BeginFrame(true);
      SyncFocus(dialog, view);
      if (BarVisible()) DrawBar(false, nullptr, nullptr, nullptr);
      for (Dialog* d : OpenDialogs()) {
        g_view = d == &dialog ? &view : nullptr;
        DrawDialog(d, d == &dialog, &actions);
      }
      g_view = &view;
      bool edit_active = ImGui::GetIO().WantTextInput || g_enter_taken;
      // An open drop-down list takes Esc and Enter itself: they close it (the arrows have
      // moved its selection already).
      bool popup_open =
          ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
      for (const KeyPress& k : ev.keys) {
        Dialog* d = &dialog;
        bool closes = k.sym == SDLK_ESCAPE || k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER;
        if (popup_open && closes) {
          if (!k.repeat) actions.push_back([] { ImGui::ClosePopupToLevel(0, true); });
          popup_open = false;
          continue;
        }
        actions.push_back([d, k, edit_active] { DialogKey(d, k, edit_active); });
      }
      PresentLoopFrame();
      int loops = g_loops_started;
      for (Action& a : actions) {
        if (dialog.ended()) break;
        a();
      }
      if (g_loops_started != loops) {
        // Back from a box or another dialog: the window and its focused control take the
        // keys again.
        view.focus_window = true;
        view.seen_focus = 0;
      }
      if (!actions.empty() || view.focus_edit || view.scroll_list) loop.Owe();
    }
  }
  g_view = outer_view;
  ForgetDialog(&dialog);
  if (!g_host.in_loop) RedrawMenuBar(g_host.window);
  return true;
}

}  // namespace platform
