// The message log of the run and its screen.
#include "script/runner/backlog.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/error.h"
#include "core/input.h"
#include "core/settings.h"
#include "frame/waits.h"
#include "graphics/dib/dib_image.h"
#include "graphics/dib/text_draw.h"
#include "platform/text.h"
#include "scene/layer_nodes.h"
#include "script/runner/game_run.h"
#include "script/runner/gui_script.h"
#include "script/runner/sound_statements.h"
#include "script/runner/text_layer.h"
#include "sound/sound_manager.h"

extern void* SystemPicture;

namespace {

// Entries appended since the program started, and that count where the current page started.
// The oldest entries leave at the front, so the newest (appended - page start) entries are
// the current page's.
uint64_t g_appended = 0;
uint64_t g_page_start = 0;

}  // namespace

void MarkBacklogPageStart() {
  g_page_start = g_appended;
}

uint64_t BacklogPageStart() {
  return g_page_start;
}

void SetBacklogPageStart(uint64_t start) {
  if (start <= g_appended) g_page_start = start;
}

void TrimBacklogToPageStart() {
  const uint64_t added = g_appended - g_page_start;
  const size_t remove = added < Backlog.size() ? static_cast<size_t>(added) : Backlog.size();
  Backlog.erase(Backlog.end() - static_cast<std::ptrdiff_t>(remove), Backlog.end());
  g_appended = g_page_start;
}

void AddBacklogEntry(const char* text, const char* voice_or_null) {
  ++g_appended;
  BacklogEntry entry;
  entry.text = text ? text : "";
  if (voice_or_null) entry.voice = voice_or_null;
  Backlog.push_back(std::move(entry));
  if (Backlog.size() > kBacklogLimit)
    Backlog.erase(Backlog.begin(), Backlog.begin() + (Backlog.size() - kBacklogLimit));
}

const char* NewestBacklogText() {
  return Backlog.empty() ? nullptr : Backlog.back().text.c_str();
}

namespace {

// Appends one line of a message as the lines the text area shows it on: where the text box
// would wrap it (a two-byte character needs 16 pixels left, a one-byte one 8; they advance a
// cell and half a cell), the list breaks it too, so that every listed line is drawn on one line
// of the view and the scroll range and the voice icons stay with their text.
void AppendWrappedLine(std::string_view line, std::vector<std::string_view>* out) {
  size_t start = 0;
  int x = 0;
  for (size_t k = 0; k < line.size();) {
    const bool wide =
        platform::IsLeadByte(static_cast<unsigned char>(line[k])) && k + 1 < line.size();
    const size_t bytes = wide ? 2 : 1;
    if (x + (wide ? 16 : 8) > kLogTextWidth && k > start) {
      out->push_back(line.substr(start, k - start));
      start = k;
      x = 0;
    }
    x += wide ? kLogLineHeight : kLogLineHeight / 2;
    k += bytes;
  }
  out->push_back(line.substr(start));
}

}  // namespace

BacklogLines BuildBacklogLines() {
  BacklogLines out;
  for (const BacklogEntry& entry : Backlog) {
    const int first = out.Total();
    std::string_view text(entry.text);
    for (;;) {
      const size_t end = text.find('\n');
      AppendWrappedLine(text.substr(0, end), &out.lines);
      if (end == std::string_view::npos) break;
      text.remove_prefix(end + 1);
    }
    out.lines.emplace_back();
    if (!entry.voice.empty()) {
      const int top = kLogLineHeight * first;
      out.icons.push_back(
          BacklogVoiceIcon{RECT{kLogIconX, top, kLogIconX + 48, top + 48}, entry.voice.c_str()});
    }
  }
  return out;
}

// Both in exact integer arithmetic: the thumb's travel of 496 pixels stands for the lines from
// the first page to the last.
int LogThumbY(int top, int max_top) {
  if (max_top <= 0) return kLogThumbTop;
  return static_cast<int>(static_cast<int64_t>(top) * kLogThumbTravel / max_top) + kLogThumbTop;
}

int LogTopForThumbY(int y, int max_top) {
  if (y < kLogThumbTop) y = kLogThumbTop;
  if (y > kLogThumbBottom) y = kLogThumbBottom;
  if (max_top <= 0) return 0;
  return static_cast<int>(static_cast<int64_t>(y - kLogThumbTop) * max_top / kLogThumbTravel);
}

namespace {

BacklogView* g_view = nullptr;

constexpr RECT kScrollBarSource{0, 240, 32, 808};
constexpr RECT kThumbSource{32, 240, 56, 272};
constexpr RECT kIconSource{40, 376, 88, 424};
constexpr int kScrollBarX = 688;
constexpr int kScrollBarY = 16;

// Screens hang their nodes directly under the window root (nothing is attached without one).
void AttachToWindowRoot(SceneNode* node) {
  if (TheWindowRoot) TheWindowRoot->AddChild(node);
}

bool Inside(const RECT& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

void SetNodeBlend(SurfaceLayer* layer, uint32_t flags, uint32_t opacity) {
  DibBlendParams params;
  params.flags = flags;
  params.opacity = opacity;
  layer->SetBlend(&params, 1);
}

// A voice clicked in the log: played again unless voices are off or the player is skipping.
void ReplayVoice(const char* voice) {
  StopChannel(kVoiceChannel);
  if (!Settings.EnableVoice) return;
  PlayBgmOrVoice(kVoiceChannel, voice, 0);
}

// The nodes and the font of one opening of the screen; whatever exists goes when it goes.
class LogScreen {
 public:
  LogScreen() : lines_(BuildBacklogLines()) {}
  ~LogScreen() { Destroy(); }
  LogScreen(const LogScreen&) = delete;
  LogScreen& operator=(const LogScreen&) = delete;

  void Build() {
    auto* sheet = static_cast<DibImage*>(SystemPicture);
    dimmer_ = new SurfaceSpriteNode(800, 600);
    dimmer_->Image()->FillRect(nullptr, 0xFF000000u);
    SetNodeBlend(dimmer_, dib_flags::kOpacity, 192);
    AttachToWindowRoot(dimmer_);

    font_ = std::make_unique<GdiFont>(platform::Sjis("ＭＳ 明朝"), -24);
    text_ = new SurfaceSpriteNode(kLogTextWidth, 600);
    text_->SetPosition(static_cast<float>(kLogTextX), 0.0f);
    SetNodeBlend(text_, dib_flags::kSourceAlpha, 0);
    text_->Image()->SetFont(font_.get());
    text_->Image()->SetAntialias(1);
    AttachToWindowRoot(text_);

    if (sheet) {
      bar_ = new SurfaceLayerNode(sheet, &kScrollBarSource);
      SetNodeBlend(bar_, dib_flags::kSourceAlpha, 0);
      bar_->SetPosition(static_cast<float>(kScrollBarX), static_cast<float>(kScrollBarY));
      AttachToWindowRoot(bar_);
    }

    view_.total = lines_.Total();
    if (view_.total > kLogVisibleLines) {
      view_.top = lines_.MaxTop();
      view_.has_thumb = true;
      view_.thumb_y = kLogThumbBottom;
      if (sheet) {
        thumb_ = new SurfaceLayerNode(sheet, &kThumbSource);
        SetNodeBlend(thumb_, dib_flags::kSourceAlpha, 0);
        AttachToWindowRoot(thumb_);
      }
      MoveThumb(kLogThumbBottom);
    }
  }

  // The loop of the screen; returns when the player leaves it.
  void Run() {
    bool redraw = true;
    int grab = 0;
    const int total = lines_.Total();
    const int max_top = lines_.MaxTop();
    for (;;) {
      RunWaitFrame();
      const int x = MouseX, y = MouseY;
      if (redraw) {
        Redraw();
        redraw = false;
      }
      if (view_.dragging) {
        if (!(InputHeld & kInputLeftButton)) {
          view_.dragging = false;
        } else {
          int ty = y - grab;
          if (ty < kLogThumbTop) ty = kLogThumbTop;
          if (ty > kLogThumbBottom) ty = kLogThumbBottom;
          // The top line follows the thumb only once it moved: both ways round down, so the
          // line of a thumb that was merely grabbed could lie one above the line in view.
          if (ty != view_.thumb_y) {
            const int top = LogTopForThumbY(ty, max_top);
            if (top != view_.top) {
              view_.top = top;
              redraw = true;
            }
            MoveThumb(ty);
          }
        }
      } else {
        const RECT thumb_hit{kLogThumbX, view_.thumb_y, kLogThumbX + 24, view_.thumb_y + 32};
        if (view_.has_thumb && (InputRepeat & kInputLeftButton) && Inside(thumb_hit, x, y)) {
          view_.dragging = true;
          grab = y - view_.thumb_y;
        }
        if (InputPressed & kInputLeftButton) {
          if (const char* voice = VoiceAt(x, y))
            ReplayVoice(voice);
          else
            StopChannel(kVoiceChannel);
        }
        const bool held_left = (InputRepeat & kInputLeftButton) != 0;
        if (view_.top > 0 && ((InputRepeat & kInputUp) ||
                              (held_left && Inside(kLogUpArrow, x, y)) || MouseWheel > 0)) {
          --view_.top;
          redraw = true;
          MoveThumb(LogThumbY(view_.top, max_top));
        }
        if (view_.top + kLogVisibleLines < total &&
            ((InputRepeat & kInputDown) || (held_left && Inside(kLogDownArrow, x, y)) ||
             MouseWheel < 0)) {
          ++view_.top;
          redraw = true;
          MoveThumb(LogThumbY(view_.top, max_top));
        }
      }
      if (InputPressed & (kInputRightButton | kInputCancel)) return;
    }
  }

  void Destroy() {
    DestroyNode(text_);
    DestroyNode(dimmer_);
    DestroyNode(bar_);
    DestroyNode(thumb_);
    font_.reset();
  }

  BacklogView view_;

 private:
  template <typename Node>
  static void DestroyNode(Node*& node) {
    if (node) static_cast<SceneNode*>(node)->Destroy();
    node = nullptr;
  }

  void MoveThumb(int y) {
    view_.thumb_y = y;
    if (thumb_) thumb_->SetPosition(static_cast<float>(kLogThumbX), static_cast<float>(y));
  }

  // The voice of the icon under a point, among the icons in view.
  const char* VoiceAt(int x, int y) const {
    const int shift = kLogLineHeight * view_.top;
    for (const BacklogVoiceIcon& icon : lines_.icons) {
      if (!IconInView(icon)) continue;
      const RECT moved{icon.rect.left, icon.rect.top - shift, icon.rect.right,
                       icon.rect.bottom - shift};
      if (Inside(moved, x, y)) return icon.voice;
    }
    return nullptr;
  }

  bool IconInView(const BacklogVoiceIcon& icon) const {
    const int first = kLogLineHeight * view_.top;
    return icon.rect.top >= first && icon.rect.top < first + kLogLineHeight * 24;
  }

  void Redraw() {
    ++view_.redraws;
    DibImage* text = text_->Image();
    text->FillRect(nullptr, 0);
    dimmer_->Image()->FillRect(nullptr, 0xFF000000u);

    TextBox box;
    ResetTextBox(&box);
    box.box = RECT{0, 0, kLogTextWidth, 600};
    box.style = 0;
    box.cell_width = kLogLineHeight;
    box.line_height = kLogLineHeight;
    RECT dirty{0, 0, 0, 0};
    const int end = std::min(view_.top + kLogVisibleLines, lines_.Total());
    for (int i = view_.top; i < end; ++i) {
      const std::string_view line = lines_.lines[static_cast<size_t>(i)];
      for (size_t k = 0; k < line.size(); ++k) {
        const auto c = static_cast<unsigned char>(line[k]);
        if (platform::IsLeadByte(c)) {
          // A lead byte without its trail byte at the end of a line draws nothing.
          if (k + 1 >= line.size()) break;
          const auto trail = static_cast<unsigned char>(line[++k]);
          PutTextBoxChar(text, &box, static_cast<uint16_t>(c << 8 | trail), &dirty);
        } else {
          PutTextBoxChar(text, &box, c, &dirty);
        }
      }
      PutTextBoxChar(text, &box, '\n', &dirty);
    }

    if (auto* sheet = static_cast<DibImage*>(SystemPicture)) {
      DibBlendParams params;
      params.flags = dib_flags::kSourceAlpha;
      const int shift = kLogLineHeight * view_.top;
      for (const BacklogVoiceIcon& icon : lines_.icons)
        if (IconInView(icon))
          dimmer_->Image()->BlitAt(kLogIconX, icon.rect.top - shift, sheet, &kIconSource, &params);
    }
    dimmer_->Invalidate(nullptr);
    text_->Invalidate(nullptr);
  }

  BacklogLines lines_;
  SurfaceSpriteNode* dimmer_ = nullptr;
  SurfaceSpriteNode* text_ = nullptr;
  SurfaceLayerNode* bar_ = nullptr;
  SurfaceLayerNode* thumb_ = nullptr;
  std::unique_ptr<GdiFont> font_;
};

}  // namespace

const BacklogView* CurrentBacklogView() {
  return g_view;
}

void BacklogScreen() {
  LogScreen screen;
  struct ViewScope {
    explicit ViewScope(BacklogView* v) { g_view = v; }
    ~ViewScope() { g_view = nullptr; }
  } scope(&screen.view_);
  int kept = -1;
  screen.Build();
  try {
    screen.Run();
  } catch (const ScriptException& e) {
    kept = e.code;
  }
  screen.Destroy();
  StopChannel(kVoiceChannel);
  if (kept >= 0) throw ScriptException{kept};
  RunWaitFrame();
}
