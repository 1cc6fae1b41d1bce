/*
 * Shows a message box in its own SDL window and blocks the caller until it is answered. The
 * request's text is converted to UTF-8 first, then window, renderer, Dear ImGui context and font
 * are set up in that order, since each step needs the one before. A loop then turns events into a
 * button index, 0 for the first button and 1 for the second, which becomes the answer at the end.
 * Scope objects undo the setup on every return path, including the early failures. The file-level
 * variables serve only the test hook and the record of the last box drawn.
 */
#include "platform/startup_box.h"

#include <SDL.h>
#include <fontconfig/fontconfig.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <cmath>

#include "platform/imgui_host_internal.h"
#include "platform/signals.h"
#include "platform/text.h"

namespace platform {

const char kNoJapaneseFontLine[] =
    "No font that can show Japanese text is installed, so this message cannot be read. "
    "Install a Japanese font (Debian/Ubuntu: fonts-ipafont-gothic) and start the game again.";

namespace {

constexpr float kFontSize = 16.0f;
constexpr float kPad = 18, kButtonW = 88, kButtonH = 26, kGap = 10, kWrap = 460;

std::function<void(int, uint32_t)> g_frame_hook;
bool g_seen = false;
StartupBoxSeenForTest g_last;

// The SDL video subsystem for as long as the box stands (SDL counts the users).
struct VideoUse {
  // A failed init adds no user, so the destructor gives back only a successful one.
  bool ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  ~VideoUse() {
    if (ok) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

// The box window, its renderer and a Dear ImGui context of their own; the context current
// before (the game window's, if any) is current again afterwards.
struct BoxWindow {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  ImGuiContext* context = nullptr;
  // Read while the struct is constructed, so a BoxWindow must exist before the box's own context
  // is created and made current.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  bool backends = false;
  // Works for a half-built box too, as each part is checked. The backends shut down first, while
  // their context is current and the renderer they draw with still exists; the renderer goes
  // before its window.
  ~BoxWindow() {
    if (context) {
      ImGui::SetCurrentContext(context);
      if (backends) {
        ImGui_ImplSDLRenderer_Shutdown();
        ImGui_ImplSDL2_Shutdown();
      }
      ImGui::DestroyContext(context);
    }
    ImGui::SetCurrentContext(previous);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
  }
};

// Must run inside a Dear ImGui frame, because text is measured with the current font. Two buttons
// take 2 * 88 + 10 = 186, less than the 240 minimum, so a short question is 240 + 36 = 276 wide;
// with text 16 high it is 18 + 16 + 18 + 26 + 18 = 96 high. The caption is measured unwrapped and
// can widen the box beyond kWrap.
ImVec2 BoxSize(const std::string& caption, const std::string& text, int buttons) {
  ImVec2 ts = ImGui::CalcTextSize(text.c_str(), nullptr, false, kWrap);
  float buttons_w = buttons * kButtonW + (buttons - 1) * kGap;
  float w = std::max({ts.x, buttons_w, ImGui::CalcTextSize(caption.c_str()).x, 240.0f});
  return ImVec2(std::ceil(w + 2 * kPad), std::ceil(kPad + ts.y + kPad + kButtonH + kPad));
}

// Draws the box over the whole window; the button clicked (0 the first) or -1.
int DrawBox(const std::string& text, bool yes_no, int focus, ImVec2 size) {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(size);
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground;
  int clicked = -1;
  if (ImGui::Begin("###velora_startup_box", nullptr, flags)) {
    ImGui::SetCursorPos(ImVec2(kPad, kPad));
    // The wrap position counts from the window's left edge, so adding kPad gives the same wrap
    // width that BoxSize measured with.
    ImGui::PushTextWrapPos(kPad + kWrap);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
    int buttons = yes_no ? 2 : 1;
    float buttons_w = buttons * kButtonW + (buttons - 1) * kGap;
    // For a 276 x 96 question this gives x = (276 - 186) / 2 = 45 and y = 96 - 18 - 26 = 52.
    float x = std::floor((size.x - buttons_w) / 2), y = size.y - kPad - kButtonH;
    clicked = imgui_host::DrawBoxButtons(yes_no, focus, ImVec2(x, y), ImVec2(kButtonW, kButtonH),
                                         kGap, nullptr);
  }
  // Dear ImGui requires End even when Begin returned false.
  ImGui::End();
  return clicked;
}

}  // namespace

std::string JapaneseFontFile() {
  std::string found;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return found;
  if (FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=ja"))) {
    FcConfigSubstitute(config, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    if (FcPattern* match = FcFontMatch(config, pat, &result)) {
      // fontconfig answers with some font in any case: only one that covers Japanese counts.
      FcLangSet* langs = nullptr;
      FcChar8* file = nullptr;
      if (FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch &&
          FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual &&
          FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
        found = reinterpret_cast<const char*>(file);
      // `file` and `langs` point into `match`, so the path is copied into `found` before this.
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
  }
  FcConfigDestroy(config);
  return found;
}

bool RunStartupBoxView(const MessageBoxRequest& request, MessageAnswer* answer) {
  // Declared before `box`, so it is destroyed after it: the window is gone before the video
  // subsystem is released.
  VideoUse video;
  if (!video.ok) return false;
  std::string caption = Cp932ToUtf8(request.caption);
  std::string text = imgui_host::BoxText(request.text);
  const bool yes_no = request.buttons == MessageButtons::YesNo;
  const int cancel = yes_no ? 1 : 0;

  BoxWindow box;
  // Hidden with a provisional size, because the real one can be measured only once the font is
  // loaded and a frame has begun.
  box.window = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                320, 160, SDL_WINDOW_HIDDEN);
  if (!box.window) return false;
  box.renderer = SDL_CreateRenderer(box.window, -1, 0);
  if (!box.renderer) box.renderer = SDL_CreateRenderer(box.window, -1, SDL_RENDERER_SOFTWARE);
  if (!box.renderer) return false;
  box.context = ImGui::CreateContext();
  ImGui::SetCurrentContext(box.context);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  ImGui::StyleColorsLight();
  ImGui::GetStyle().FrameRounding = 0;
  const std::string font = JapaneseFontFile();
  ImFont* loaded = nullptr;
  if (!font.empty()) {
    ImFontConfig cfg;
    // No oversampling keeps the font atlas smaller, which matters with thousands of Japanese
    // glyphs.
    cfg.OversampleH = 1;
    cfg.OversampleV = 1;
    loaded = io.Fonts->AddFontFromFileTTF(font.c_str(), kFontSize, &cfg,
                                          io.Fonts->GetGlyphRangesJapanese());
  }
  if (!loaded) {
    // Without a Japanese font the box still says, in ASCII, what is missing.
    io.Fonts->AddFontDefault();
    // Appended before the first frame measures `text`, so the box grows to fit the extra line.
    text += "\n\n";
    text += kNoJapaneseFontLine;
  }
  ImGui_ImplSDL2_InitForSDLRenderer(box.window);
  ImGui_ImplSDLRenderer_Init(box.renderer);
  box.backends = true;
  const uint32_t id = SDL_GetWindowID(box.window);

  int focus = yes_no && request.default_button == 1 ? 1 : 0;
  int result = -1;
  ImVec2 size(320, 160);
  for (int frame = 0; result < 0; ++frame) {
    if (g_frame_hook) g_frame_hook(frame, id);
    SDL_Event e;
    // Short waits, so that a quit signal is seen at once even when nothing wakes the wait.
    bool got = frame == 0 ? SDL_PollEvent(&e) != 0 : SDL_WaitEventTimeout(&e, 50) != 0;
    // Drains the whole queue before drawing, so a burst of events costs one frame; it stops as
    // soon as an answer is known.
    while (got && result < 0) {
      if (e.type == SDL_QUIT) {
        result = cancel;
      } else if (e.type == SDL_WINDOWEVENT && e.window.windowID == id &&
                 e.window.event == SDL_WINDOWEVENT_CLOSE) {
        result = cancel;
      } else if (e.type == SDL_KEYDOWN && e.key.windowID == id && !e.key.repeat) {
        // Only fresh presses get here. Auto-repeats go to Dear ImGui instead, so holding Tab moves
        // the focus once.
        switch (e.key.keysym.sym) {
          case SDLK_RETURN:
          case SDLK_KP_ENTER:
          case SDLK_SPACE:
            result = focus;
            break;
          case SDLK_ESCAPE:
            result = cancel;
            break;
          case SDLK_TAB:
          case SDLK_LEFT:
          case SDLK_RIGHT:
            if (yes_no) focus = 1 - focus;
            break;
          case SDLK_y:
            if (yes_no) result = 0;
            break;
          case SDLK_n:
            if (yes_no) result = 1;
            break;
          default:
            break;
        }
      } else {
        ImGui_ImplSDL2_ProcessEvent(&e);
      }
      got = SDL_PollEvent(&e) != 0;
    }
    // Checked after the events, so a quit signal overrides a key pressed in the same pass: Y
    // followed by the signal still answers No.
    if (QuitSignalReceived()) result = cancel;
    if (result >= 0) break;

    ImGui_ImplSDLRenderer_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    if (frame == 0) {
      // The window takes the box's size before it is shown.
      size = BoxSize(caption, text, yes_no ? 2 : 1);
      SDL_SetWindowSize(box.window, static_cast<int>(size.x), static_cast<int>(size.y));
      SDL_SetWindowPosition(box.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
      SDL_ShowWindow(box.window);
      SDL_RaiseWindow(box.window);
    }
    const int clicked = DrawBox(text, yes_no, focus, size);
    ImGui::Render();
    SDL_SetRenderDrawColor(box.renderer, 240, 240, 240, 255);
    SDL_RenderClear(box.renderer);
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
    SDL_RenderPresent(box.renderer);
    // Recorded only after a frame was presented; a box answered before its first frame leaves the
    // earlier record as it was.
    g_seen = true;
    g_last = {caption, text, loaded != nullptr, static_cast<int>(size.x), static_cast<int>(size.y)};
    if (clicked >= 0) result = clicked;
  }
  if (!yes_no)
    *answer = MessageAnswer::Ok;
  else
    *answer = result == 0 ? MessageAnswer::Yes : MessageAnswer::No;
  return true;
}

void SetStartupBoxFrameHookForTest(std::function<void(int, uint32_t)> hook) {
  g_frame_hook = std::move(hook);
}

// Each record is handed out once: a second call returns false and leaves `seen` untouched until
// another box has drawn.
bool LastStartupBoxForTest(StartupBoxSeenForTest* seen) {
  if (!g_seen) return false;
  *seen = g_last;
  g_seen = false;
  return true;
}

}  // namespace platform
