// The ending and replay statements: END, END1 and END2 fade the screen to black, let it rest,
// run the ending pictures (END and END2) and go back to the title; SFS records a replayable
// scene; SED ends a scene that the scene replay plays.
#include <string>

#include "core/error.h"
#include "frame/waits.h"
#include "graphics/dib/dib_image.h"
#include "platform/text.h"
#include "scene/layer_nodes.h"
#include "script/lang/script.h"
#include "script/lang/variables.h"
#include "script/runner/executors.h"
#include "script/runner/game_screen.h"
#include "script/runner/gui_script.h"
#include "script/runner/message_window.h"
#include "script/runner/text_statements.h"
#include "script/screens/picture_screens.h"

namespace {
constexpr int kEndFadeStep = 5;  // 0, 5, ... 255: 52 frames
constexpr uint32_t kEndRestMs = 3000;
}  // namespace

ScriptState* ExecEnd(GuiStatement* st) {
  // The black sprite stays in the top game layer until the game screen is torn down.
  auto* black = new SurfaceSpriteNode(kScreenWidth, kScreenHeight);
  black->Image()->FillRect(nullptr, kOpaqueBlack);
  DibBlendParams params;
  params.flags = dib_flags::kOpacity;
  params.opacity = 0;
  black->SetBlend(&params, 1);
  if (GameLayers[23]) {
    GameLayers[23]->AddChild(black);
  } else {
    static_cast<SceneNode*>(black)->Destroy();
    black = nullptr;
  }
  for (int opacity = 0; opacity <= 255; opacity += kEndFadeStep) {
    if (black) {
      params.opacity = static_cast<uint32_t>(opacity);
      black->SetBlend(&params, 1);
    }
    RunWaitFrame();
  }
  if (ActiveMessageWindow) MessageWindowNode(ActiveMessageWindow)->Hide();
  MessageShown = 0;
  RunWaitFrame();
  WaitInput(kEndRestMs, 0);
  if (st->type == kStatementEnd || st->type == kStatementEnd2) EndingSequence();
  throw ScriptException{0};
}

ScriptState* ExecSfs(GuiStatement* st) {
  const char* name = st->Word(0);
  if (!name || !*name) return st->Next();
  auto* script = static_cast<GuiScript*>(st->script);
  // A label past the list's bound is not kept: the list stays what the system data takes back.
  if (script->scene_labels.Add(platform::UpperAsciiCp932(name)) == BoundedNameSet::Added::kFull)
    DebugLog("SFS %s: the scene-label list is full\n", name);
  return st->Next();
}

ScriptState* ExecSed(GuiStatement* st) {
  if (!SceneReplayActive) return st->Next();
  return RunPageBreak(st, 1);
}
