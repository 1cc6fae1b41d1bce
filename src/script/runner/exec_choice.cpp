// The choice statements: SEL offers the choices of its group over the picture and goes to the
// label of the one clicked; SSL shows the turn caption and the route select screen and goes to
// the branch that the branch table gives for the route clicked.
#include <cstring>
#include <memory>
#include <vector>

#include "core/error.h"
#include "core/input.h"
#include "core/settings.h"
#include "frame/waits.h"
#include "graphics/dib/dib_image.h"
#include "graphics/dib/text_draw.h"
#include "platform/text.h"
#include "scene/hover_tracker.h"
#include "scene/layer_nodes.h"
#include "script/lang/script.h"
#include "script/lang/variables.h"
#include "script/runner/choice.h"
#include "script/runner/executors.h"
#include "script/runner/game_screen.h"
#include "script/runner/gui_script.h"
#include "script/runner/message_window.h"
#include "script/runner/picture.h"
#include "script/runner/text_layer.h"

extern void* SystemPicture;

namespace {

// A scene node made by a choice screen, destroyed when the holder goes (also when a frame
// throws).
template <typename Node>
class OwnedNode {
 public:
  OwnedNode() = default;
  explicit OwnedNode(Node* node) : node_(node) {}
  ~OwnedNode() { reset(); }
  OwnedNode(const OwnedNode&) = delete;
  OwnedNode& operator=(const OwnedNode&) = delete;
  OwnedNode(OwnedNode&& other) noexcept : node_(other.node_) { other.node_ = nullptr; }

  Node* get() const { return node_; }
  Node* operator->() const { return node_; }
  explicit operator bool() const { return node_ != nullptr; }
  void reset(Node* node = nullptr) {
    if (node_) static_cast<SceneNode*>(node_)->Destroy();
    node_ = node;
  }

 private:
  Node* node_ = nullptr;
};

// Screens hang their nodes directly under the window root (nothing is attached without one).
void AttachToWindowRoot(SceneNode* node) {
  if (TheWindowRoot) TheWindowRoot->AddChild(node);
}

void SetBlend(SurfaceLayer* layer, uint32_t flags, uint32_t opacity) {
  DibBlendParams params;
  params.flags = flags;
  params.opacity = opacity;
  layer->SetBlend(&params, 1);
}

constexpr uint32_t kFlagsOpacityAlpha = dib_flags::kSourceAlpha | dib_flags::kOpacity;  // 0x810

// The common start of both statements: with the option set, a choice ends the skip mode (or
// else the auto mode) and puts its side button back to rest.
void EndSkipOrAutoAtChoice() {
  if (!Settings.TextSkip2) return;
  if (SkipMode) {
    SkipMode = 0;
    if (ActiveMessageWindow) ActiveMessageWindow->SetButtonOpacity(kSideButtonSkip, 128);
  } else if (AutoMode) {
    AutoMode = 0;
    if (ActiveMessageWindow) ActiveMessageWindow->SetButtonOpacity(kSideButtonAuto, 128);
  }
}

// --- SEL ---------------------------------------------------------------------------------------

// Draws row i of the choices again in a colour: its area cleared, the text printed at once.
// The cleared area takes in the two pixels of bold and shadow that the glyphs reach past the
// row's width and the pixel of shadow below its 32 pixels, so that no fringe of the other
// colour stays behind.
void DrawChoiceRow(TextLayer* layer, const char* text, const ChoiceRow& row, int index,
                   uint32_t colour) {
  const int32_t top = kChoiceRowPitch * index;
  const RECT area{row.x, top, row.x + row.width + 2, top + kChoiceFontSize + 1};
  layer->Surface()->FillRect(&area, 0);
  layer->SetCursor(row.x, top);
  layer->Print(layer, colour, 0, text, nullptr, 0);
  layer->Invalidate(&area);
}

const char* WordOrEmpty(const ScriptState* st, int index) {
  const char* word = st->Word(index);
  return word ? word : "";
}

}  // namespace

ScriptState* ExecSel(GuiStatement* st) {
  EndSkipOrAutoAtChoice();
  if (ActiveMessageWindow) MessageWindowNode(ActiveMessageWindow)->Show();
  PresentPendingPicture();
  EnableWaitMenuCommands();

  int count = CountChoiceGroup(st);
  if (count > kMaxChoices) {
    DebugLog("%s(%d): %d choices in a row, only the first %d are offered\n",
             st->script ? st->script->FileName() : "", st->line, count, kMaxChoices);
    count = kMaxChoices;
  }
  std::vector<GuiStatement*> choices;
  for (ScriptState* s = st; static_cast<int>(choices.size()) < count; s = s->Next())
    choices.push_back(static_cast<GuiStatement*>(s));

  int chosen = -1;
  {
    OwnedNode<SurfaceLayerNode> panel;
    if (auto* sheet = static_cast<DibImage*>(SystemPicture)) {
      const RECT source = ChoicePanelRect(count);
      panel.reset(new SurfaceLayerNode(sheet, &source));
      SetBlend(panel.get(), kFlagsOpacityAlpha, 128);
      panel->SetPosition(static_cast<float>(kChoicePanelX), static_cast<float>(kChoicePanelY));
      if (GameLayers[23]) GameLayers[23]->AddChild(panel.get());
    }
    OwnedNode<TextLayer> rows(new TextLayer(kChoiceLayerWidth, kChoiceLayerHeight));
    rows->SetFont(kChoiceFontSize, 0, platform::Sjis("ＭＳ 明朝"));
    rows->SetPosition(static_cast<float>(kChoiceLayerX), static_cast<float>(kChoiceLayerY));
    if (GameLayers[23]) GameLayers[23]->AddChild(static_cast<SurfaceSpriteNode*>(rows.get()));

    std::vector<ChoiceRow> layout;
    std::vector<RECT> hits;
    for (int i = 0; i < count; ++i) {
      const char* text = WordOrEmpty(choices[i], 1);
      layout.push_back(LayoutChoiceRow(text, i));
      hits.push_back(layout.back().hit);
      rows->SetCursor(layout.back().x, kChoiceRowPitch * i);
      rows->Print(rows.get(), kChoiceColour, 0, text, nullptr, 0);
    }

    HoverTracker hover;
    hover.Reset();
    int last = -1;
    for (;;) {
      RunWaitFrame();
      const int under = hover.Update(hits.data(), count, MouseX, MouseY, nullptr);
      if (under != last) {
        if (last >= 0)
          DrawChoiceRow(rows.get(), WordOrEmpty(choices[last], 1), layout[last], last,
                        kChoiceColour);
        if (under >= 0)
          DrawChoiceRow(rows.get(), WordOrEmpty(choices[under], 1), layout[under], under,
                        kChoiceHoverColour);
        last = under;
      }
      if (under >= 0 && (InputPressed & kInputLeftButton)) {
        chosen = under;
        break;
      }
    }
  }
  GreyWaitMenuCommands();

  const char* label = WordOrEmpty(choices[chosen], 0);
  ScriptState* target = st->script->FindLabel(label);
  if (!target)
    ThrowScriptError2(st->line, "%s[%s]", platform::Sjis("ラベルが見つかりません。"), label);
  return TakeDebugJump(st, target);
}

// --- SSL ---------------------------------------------------------------------------------------

namespace {

constexpr int kRouteFadeStep = 15;

// The turn caption over "turnbg": faded in, held 2 s, faded out, held 0.5 s; the player may
// shorten both holds. Every node, the font and the picture are gone when it returns or throws.
void ShowTurnCaption() {
  const int32_t turn = ValueOfWord("TURN", 0);
  std::unique_ptr<DibImage> background(LoadPicture(PictureArchive, "turnbg", 0));
  OwnedNode<SurfaceLayerNode> back(new SurfaceLayerNode(background.get(), nullptr));
  SetBlend(back.get(), kFlagsOpacityAlpha, 0);
  AttachToWindowRoot(back.get());

  char caption[32];
  FormatTurnCaption(turn, caption, sizeof caption);
  const int width = 16 * static_cast<int>(std::strlen(caption));
  std::unique_ptr<GdiFont> font(new GdiFont(platform::Sjis("ＭＳ 明朝"), -32));
  OwnedNode<SurfaceSpriteNode> text(new SurfaceSpriteNode(width, 32));
  text->SetPosition(static_cast<float>((kScreenWidth - width) / 2), 284.0f);
  text->Image()->FillRect(nullptr, 0);
  SetBlend(text.get(), kFlagsOpacityAlpha, 0);
  text->Image()->SetFont(font.get());
  text->Image()->SetAntialias(1);
  AttachToWindowRoot(text.get());
  text->Image()->DrawTextColour(0, 0, nullptr, caption, kOpaqueWhite);

  auto set_opacity = [&](int opacity) {
    SetBlend(back.get(), kFlagsOpacityAlpha, static_cast<uint32_t>(opacity));
    SetBlend(text.get(), kFlagsOpacityAlpha, static_cast<uint32_t>(opacity));
  };
  for (int opacity = 0; opacity <= 255; opacity += kRouteFadeStep) {
    set_opacity(opacity);
    RunWaitFrame();
  }
  WaitInput(2000, 3);
  for (int opacity = 255; opacity >= 0; opacity -= kRouteFadeStep) {
    set_opacity(opacity);
    RunWaitFrame();
  }
  WaitInput(500, 3);
  // The caption leaves before the font it points at, the background node before its picture.
  text.reset();
  back.reset();
}

// The route select screen over "select/selbg"; returns the key of the route clicked.
int32_t ChooseRoute() {
  std::unique_ptr<DibImage> background(LoadPicture(PictureArchive, "select/selbg", 1));
  OwnedNode<SurfaceLayerNode> back(new SurfaceLayerNode(background.get(), nullptr));
  AttachToWindowRoot(back.get());

  RouteChoice routes[kMaxRouteChoices];
  const int count = RouteLayout(ValueOfWord("A010", 0), ValueOfWord("B010", 0),
                                ValueOfWord("C010", 0), ValueOfWord("D010", 0), routes);
  int32_t result = 0;
  {
    // Declared before the nodes so that the nodes showing them are destroyed first.
    std::vector<std::unique_ptr<DibImage>> pictures;
    std::vector<OwnedNode<SurfaceLayerNode>> nodes;
    RECT hits[kMaxRouteChoices];
    for (int i = 0; i < count; ++i) {
      pictures.emplace_back(LoadPicture(PictureArchive, routes[i].normal, 1));
      pictures.emplace_back(LoadPicture(PictureArchive, routes[i].hover, 1));
      hits[i] = routes[i].hit;
    }
    for (int i = 0; i < count; ++i) {
      nodes.emplace_back(new SurfaceLayerNode(pictures[2 * i].get(), nullptr));
      nodes.back()->SetPosition(static_cast<float>(routes[i].x),
                                static_cast<float>(kRoutePictureY));
      AttachToWindowRoot(nodes.back().get());
    }
    auto show = [&](int i, int hover) {
      nodes[i]->SetSurface(pictures[2 * i + hover].get(), nullptr);
      nodes[i]->Invalidate(nullptr);
    };
    HoverTracker tracker;
    tracker.Reset();
    int last = -1;
    for (;;) {
      RunWaitFrame();
      const int under = tracker.Update(hits, count, MouseX, MouseY, nullptr);
      if (under != last) {
        if (last >= 0) show(last, 0);
        if (under >= 0) show(under, 1);
        last = under;
      }
      if (under >= 0 && (InputPressed & kInputLeftButton)) {
        result = routes[under].key;
        break;
      }
    }
    nodes.clear();
  }
  back.reset();
  return result;
}

// The picture after the route select: opaque black, shown again.
void RestoreBlackPicture() {
  if (PictureImage) PictureImage->FillRect(nullptr, kOpaqueBlack);
  if (PictureSprite) {
    PictureSprite->Show();
    PictureSprite->Invalidate(nullptr);
  }
}

}  // namespace

ScriptState* ExecSsl(GuiStatement* st) {
  if (const char* word = st->Word(0)) (void)ValueOfWord(word, 0);
  EnableWaitMenuCommands();
  EndSkipOrAutoAtChoice();

  if (ActiveMessageWindow) MessageWindowNode(ActiveMessageWindow)->Hide();
  MessageShown = 0;
  FadeToBlack();

  {
    std::unique_ptr<DibImage> background(LoadPicture(PictureArchive, "select/selbg", 1));
    if (PictureImage) PictureImage->Blit(nullptr, background.get(), nullptr, nullptr);
    if (PictureSprite) PictureSprite->Hide();
  }

  ShowTurnCaption();

  int32_t result = 0;
  try {
    result = ChooseRoute();
  } catch (...) {
    RestoreBlackPicture();
    throw;
  }
  RestoreBlackPicture();

  GreyWaitMenuCommands();
  ScriptState* jump = TakeDebugJump(st, nullptr);
  if (jump) return jump;
  return st->script->FindBranch(result);
}
