// The message box view: a box drawn with Dear ImGui inside the main window (its icon, its text
// and its buttons) and the modal loop that runs it until the player answers; the buttons and
// the text as the box in a window of its own (startup_box.cpp) shows them too.
#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "platform/dialog.h"
#include "platform/dialog_host.h"
#include "platform/imgui_host_internal.h"
#include "platform/menu_bar.h"
#include "platform/window.h"

namespace platform {
namespace imgui_host {

namespace {

// `p` is the top left corner, in screen coordinates, of a 32 by 32 square, and each shape is
// placed from its centre `c`. Drawing goes straight to the draw list, so the layout cursor does
// not move and the caller must leave room itself.
void DrawBoxIcon(ImDrawList* dl, ImVec2 p, MessageIcon icon) {
  ImVec2 c(p.x + 16, p.y + 16);
  const ImU32 white = IM_COL32(255, 255, 255, 255);
  const ImU32 black = IM_COL32(0, 0, 0, 255);
  switch (icon) {
    case MessageIcon::Error:
      dl->AddCircleFilled(c, 15.5f, IM_COL32(200, 30, 30, 255), 32);
      dl->AddLine(ImVec2(c.x - 6.5f, c.y - 6.5f), ImVec2(c.x + 6.5f, c.y + 6.5f), white, 3.5f);
      dl->AddLine(ImVec2(c.x + 6.5f, c.y - 6.5f), ImVec2(c.x - 6.5f, c.y + 6.5f), white, 3.5f);
      break;
    case MessageIcon::Warning:
      dl->AddTriangleFilled(ImVec2(c.x, c.y - 15), ImVec2(c.x + 16, c.y + 13),
                            ImVec2(c.x - 16, c.y + 13), IM_COL32(250, 200, 20, 255));
      dl->AddTriangle(ImVec2(c.x, c.y - 15), ImVec2(c.x + 16, c.y + 13), ImVec2(c.x - 16, c.y + 13),
                      IM_COL32(120, 90, 0, 255), 1.0f);
      dl->AddRectFilled(ImVec2(c.x - 1.5f, c.y - 7), ImVec2(c.x + 1.5f, c.y + 4), black);
      dl->AddCircleFilled(ImVec2(c.x, c.y + 8), 2.0f, black);
      break;
    case MessageIcon::Question:
    case MessageIcon::Information: {
      dl->AddCircleFilled(c, 15.5f, IM_COL32(30, 90, 200, 255), 32);
      if (icon == MessageIcon::Information) {
        dl->AddCircleFilled(ImVec2(c.x, c.y - 7.5f), 2.5f, white);
        dl->AddRectFilled(ImVec2(c.x - 2, c.y - 3), ImVec2(c.x + 2, c.y + 9), white);
      } else {
        ImFont* font = ImGui::GetFont();
        // Measured first so that the glyph can be centred on the disc by half its size.
        ImVec2 ts = font->CalcTextSizeA(24, FLT_MAX, 0, "?");
        dl->AddText(font, 24, ImVec2(c.x - ts.x / 2, c.y - ts.y / 2), white, "?");
      }
      break;
    }
    case MessageIcon::None:
      break;
  }
}

}  // namespace

// Returns the index of the button clicked in this frame, or -1. `at` is relative to the window.
// `keys` may be null; otherwise it needs an entry for each button drawn: one for OK, two for
// yes/no.
int DrawBoxButtons(bool yes_no, int focus, ImVec2 at, ImVec2 button, float gap,
                   const char* const* keys) {
  const char* labels[2] = {yes_no ? "はい" : "OK", "いいえ"};
  const int buttons = yes_no ? 2 : 1;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  int clicked = -1;
  for (int i = 0; i < buttons; ++i) {
    ImGui::SetCursorPos(ImVec2(at.x + i * (button.x + gap), at.y));
    ImGui::PushID(i);
    if (ImGui::Button(labels[i], button)) clicked = i;
    ImGui::PopID();
    if (keys) NoteItem(keys[i]);
    // The rectangle is that of the last item submitted, so this has to stay right after the
    // button. It is in screen coordinates, as the draw list expects, unlike the cursor position
    // set above.
    if (i == focus) {
      // The focused button: a dark border, and the focus frame inside it.
      ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
      dl->AddRect(ImVec2(a.x - 1, a.y - 1), ImVec2(b.x + 1, b.y + 1), IM_COL32(0, 0, 0, 255));
      dl->AddRect(ImVec2(a.x + 3, a.y + 3), ImVec2(b.x - 3, b.y - 3), IM_COL32(60, 60, 60, 255));
    }
  }
  return clicked;
}

// Draws the box; returns the button clicked (0 the first) or -1.

int DrawBox(const std::string& caption, const std::string& text, MessageIcon icon, bool yes_no,
            int focus) {
  constexpr float kPad = 16, kIcon = 32, kButtonW = 88, kButtonH = 24, kGap = 10, kWrap = 520;
  ImVec2 ts = ImGui::CalcTextSize(text.c_str(), nullptr, false, kWrap);
  float icon_w = icon == MessageIcon::None ? 0 : kIcon + 14;
  int buttons = yes_no ? 2 : 1;
  float buttons_w = buttons * kButtonW + (buttons - 1) * kGap;
  // The widest of icon with text, buttons, caption and a 180 minimum. A yes/no box with a short
  // text and caption gets 2 * 88 + 10 = 186, and with the padding a window 218 wide.
  float inner_w =
      std::max({icon_w + ts.x, buttons_w, ImGui::CalcTextSize(caption.c_str()).x + 24, 180.0f});
  float content_h = std::max(ts.y, icon == MessageIcon::None ? 0.0f : kIcon);
  float title_h = ImGui::GetFrameHeight();
  ImVec2 size(std::floor(inner_w + 2 * kPad),
              std::floor(title_h + kPad + content_h + kPad + kButtonH + 12));
  const ImVec2 layer = LayerSize();
  const float ww = layer.x, wh = layer.y;
  // A visible menu bar takes its height off the area the box is centred in; in full screen the
  // whole layer counts.
  int top = (!g_host.window->IsFullScreen() && g_host.window->MenuBarShown()) ? kBarHeight : 0;
  // The 0.5 pivot makes this position the centre of the box. Position and size are set on every
  // frame, so the box follows a change of the layer's size.
  ImGui::SetNextWindowPos(ImVec2(std::floor(ww / 2.0f), std::floor(top + (wh - top) / 2.0f)),
                          ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(size, ImGuiCond_Always);
  ImGui::SetNextWindowFocus();
  int clicked = -1;
  // Dear ImGui takes the window's identity from "###" onwards, so it stays the same whatever the
  // caption says.
  std::string title = caption + "###velora_message_box";
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                           ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                           ImGuiWindowFlags_NoScrollbar;
  if (ImGui::Begin(title.c_str(), nullptr, flags)) {
    ImVec2 origin = ImGui::GetWindowPos();
    ImVec2 content = ImGui::GetWindowContentRegionMin();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The content region starts one style padding below the title bar; taking that off makes
    // `kPad` count from the title bar itself, as the height above assumes.
    float y0 = content.y + kPad - ImGui::GetStyle().WindowPadding.y;
    DrawBoxIcon(dl, ImVec2(std::floor(origin.x + kPad), std::floor(origin.y + y0)), icon);
    // A text lower than the icon is centred beside it: 14 high, it starts (32 - 14) / 2 = 9
    // further down.
    float text_y = y0 + (ts.y < kIcon && icon != MessageIcon::None ? (kIcon - ts.y) / 2 : 0);
    ImGui::SetCursorPos(ImVec2(kPad + icon_w, text_y));
    // The wrap position is an x in the window, not a width. It must leave the same `kWrap` the
    // text was measured with, or the lines would not fit the computed height.
    ImGui::PushTextWrapPos(kPad + icon_w + kWrap);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
    const char* keys[2] = {"box:ok", nullptr};
    if (yes_no) {
      keys[0] = "box:yes";
      keys[1] = "box:no";
    }
    const float x = std::floor((size.x - buttons_w) / 2);
    const float y = std::floor(size.y - kButtonH - 12);
    clicked = DrawBoxButtons(yes_no, focus, ImVec2(x, y), ImVec2(kButtonW, kButtonH), kGap, keys);
  }
  // Dear ImGui wants End for every Begin, even one that returned false.
  ImGui::End();
  g_box_seen = true;
  g_box.caption = caption;
  g_box.text = text;
  g_box.icon = icon;
  g_box.focus = focus;
  return clicked;
}

// Turns each CR LF pair into a single LF; a CR without an LF after it is kept.
std::string BoxText(std::string_view cp932) {
  std::string s = U(cp932);
  std::string out;
  for (size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out.push_back(s[i]);
  return out;
}

}  // namespace imgui_host

using namespace imgui_host;

// Hands out the last drawn box once: a second call returns false, with `seen` untouched, until
// another frame draws a box.
bool LastBoxForTest(BoxSeenForTest* seen) {
  if (!g_box_seen) return false;
  *seen = g_box;
  g_box_seen = false;
  return true;
}

// Blocks until the box is answered. False means it could not be shown here (no window, no context
// or another thread); `answer` is then not written and ShowReal goes on to its next way of asking.
bool RunMessageBoxView(const MessageBoxRequest& request, MessageAnswer* answer) {
  if (!g_host.window || !IsWindow(g_host.window) || !g_host.context) return false;
  if (std::this_thread::get_id() != g_host_thread) return false;
  std::string caption = U(request.caption);
  std::string text = BoxText(request.text);
  bool yes_no = request.buttons == MessageButtons::YesNo;
  int focus = yes_no && request.default_button == 1 ? 1 : 0;
  // The index of the chosen button, with -1 while there is no answer.
  int result = -1;
  {
    // The inner block matters: the loop's destructor puts `g_host.in_loop` back, and the test
    // after the block relies on that.
    ModalLoop loop;
    while (result < 0) {
      LoopEvents ev = loop.Next();
      if (ev.quit) {
        // Quitting answers like Escape: No, or OK when that is the only button.
        result = yes_no ? 1 : 0;
        break;
      }
      // Keys are taken in order, so Tab and Enter arriving together choose the newly focused
      // button. Repeats can move the focus but not answer, so a key held down does not dismiss the
      // box.
      for (const KeyPress& k : ev.keys) {
        switch (k.sym) {
          case SDLK_RETURN:
          case SDLK_KP_ENTER:
          case SDLK_SPACE:
            if (!k.repeat) result = focus;
            break;
          case SDLK_ESCAPE:
            if (!k.repeat) result = yes_no ? 1 : 0;
            break;
          case SDLK_TAB:
          case SDLK_LEFT:
          case SDLK_RIGHT:
          case SDLK_UP:
          case SDLK_DOWN:
            if (yes_no) focus = 1 - focus;
            break;
          case SDLK_y:
            if (yes_no && !k.repeat) result = 0;
            break;
          case SDLK_n:
            if (yes_no && !k.repeat) result = 1;
            break;
          default:
            break;
        }
        // The breaks above only leave the switch; this one drops the keys that follow the answer.
        if (result >= 0) break;
      }
      if (result >= 0) break;
      BeginFrame(true);
      if (BarVisible()) DrawBar(false, nullptr, nullptr, nullptr);
      // Dear ImGui builds each frame from nothing, so the bar and the open dialogs are submitted
      // again, with the box last.
      for (Dialog* d : OpenDialogs()) DrawDialog(d, false, nullptr);
      int clicked = DrawBox(caption, text, request.icon, yes_no, focus);
      PresentLoopFrame();
      // Looked at only after presenting, so a frame that was begun is also finished.
      if (clicked >= 0) result = clicked;
    }
  }
  // Still set when this box ran inside another modal loop; the bar is redrawn here only after the
  // outermost one.
  if (!g_host.in_loop) RedrawMenuBar(g_host.window);
  if (!yes_no)
    *answer = MessageAnswer::Ok;
  else
    *answer = result == 0 ? MessageAnswer::Yes : MessageAnswer::No;
  return true;
}

}  // namespace platform
