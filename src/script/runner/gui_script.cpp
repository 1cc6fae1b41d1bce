// The game's script host: the game's statement dispatches to its executors; the game's script
// builds the game screen around each run and maps the run's result.
#include "script/runner/gui_script.h"

#include <new>

#include "core/error.h"
#include "frame/pump.h"
#include "script/runner/backlog.h"
#include "script/runner/executors.h"
#include "script/runner/game_screen.h"
#include "script/runner/message_window.h"
#include "script/runner/page_history.h"
#include "script/runner/runner_services.h"
#include "script/runner/sound_statements.h"
#include "sound/sound_manager.h"

LayerGroupNode* GameRootLayer = nullptr;
LayerGroupNode* GameLayers[kGameLayerCount] = {};
LayerGroupNode* OverlayGroup = nullptr;
SurfaceLayerNode* PictureSprite = nullptr;
DibImage* PictureImage = nullptr;
DibImage* BackSurface = nullptr;
SurfaceSprite* BlackSurface = nullptr;
SurfaceSprite* WhiteSurface = nullptr;
GameMessageWindow* ActiveMessageWindow = nullptr;
uint32_t ScreenFlags = 0;
int32_t PendingLoadIndex = 0;
int32_t SkipMode = 0;
int32_t AutoMode = 0;
int32_t MessageShown = 0;
GuiScript* CurrentGuiScript = nullptr;

GuiScript::~GuiScript() {
  ClearSceneLabels();
  if (CurrentGuiScript == this) CurrentGuiScript = nullptr;
}

ScriptState* GuiScript::CreateStatement() {
  auto* st = new (Alloc(sizeof(GuiStatement))) GuiStatement(this);
  st->line = static_cast<uint16_t>(line);
  return st;
}

void GuiScript::OnStepBack() {
  // The page before (or, with none kept, this page) is read again from its start: skipping and
  // auto mode end with it, the messages read since its start leave the log (they enter it again
  // as they are read), and the screen and the sounds are rebuilt from the scene records it
  // started with, as a slot load rebuilds them.
  SkipMode = 0;
  AutoMode = 0;
  StepBackPageHistory();
  TrimBacklogToPageStart();
  MessageShown = 0;
  DestroyGameScreen();
  BuildGameScreen();
  RestoreSceneFromRecords();
}

int GuiScript::Run(int page) {
  SkipMode = 0;
  AutoMode = 0;
  MessageShown = 0;
  jump_request = 0;

  int result = 0;
  try {
    BuildGameScreen();
    RestoreSceneFromRecords();
    // The first page of the run starts here, with the log as the slot (or nothing) left it.
    MarkBacklogPageStart();
    StartPageHistory();
    const int run = ScriptStateGroup::Run(page);
    result = run == 1 ? 1 : run == 2 ? PendingLoadIndex + 2 : 0;
  } catch (...) {
    // A fatal error: the screen goes without its last frame, and the error goes on.
    DestroyGameScreen();
    ClearPageHistory();
    throw;
  }
  DestroyGameScreen();
  ClearPageHistory();
  try {
    PumpFrame();
  } catch (const ScriptException& e) {
    // A menu request that reached the pump in this frame has no story left to end: it is
    // kept for the next wait (the title screen, or the next run's first wait).
    MenuRequest = e.code + 1;
  }
  return result;
}

int GuiScript::SystemRequest(int code, void* data) {
  if (code == 0x5000) {
    if (ActiveMessageWindow) CloseMessageWindowAtOnce(ActiveMessageWindow);
    for (int32_t channel = 0; channel < kGameChannelCount; ++channel) {
      StopChannel(channel);
      SoundChannels[channel].name[0] = '\0';
    }
    return 1;
  }
  if (code == 0x5001) {
    auto* request = static_cast<ScriptTextRequest*>(data);
    if (!request) return 0;
    request->text = LoadScriptText(request->name, &request->size);
    return 1;
  }
  return 0;
}

ScriptState* GuiStatement::Execute() {
  try {
    switch (type) {
      case kStatementMessage:
        return ExecMessage(this);
      case kStatementGrp:
        return ExecGrp(this);
      case kStatementChr:
        return ExecChr(this);
      case kStatementChl:
        return ExecChl(this);
      case kStatementWav:
        return ExecWav(this);
      case kStatementSel:
        return ExecSel(this);
      case kStatementVoi:
        return ExecVoi(this);
      case kStatementSfs:
        return ExecSfs(this);
      case kStatementTof:
        return ExecTof(this);
      case kStatementSsl:
        return ExecSsl(this);
      case kStatementEnd:
      case kStatementEnd1:
      case kStatementEnd2:
        return ExecEnd(this);
      case kStatementSed:
        return ExecSed(this);
      case kStatementPageBreak:
        return ExecPageBreak(this);
      case kStatementFls:
        return ExecFls(this);
      case kStatementS1a:
        return ExecS1a(this);
      case kStatementS1b:
        return ExecS1b(this);
      case kStatementS1m:
        return ExecS1m(this);
      case kStatementS2a:
        return ExecS2a(this);
      case kStatementS2b:
        return ExecS2b(this);
      case kStatementS2m:
        return ExecS2m(this);
      default:
        return ScriptState::Execute();
    }
  } catch (TextScript::ScriptError& e) {
    e.line = line;
    throw;
  } catch (TextScript::ScriptError2& e) {
    e.line = line;
    throw;
  }
}
