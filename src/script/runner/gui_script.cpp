// Stand-in for the script host until the game run is written: the game's statement dispatches
// to its executors; the game screen is not built yet.
#include "script/runner/gui_script.h"

#include <new>

#include "script/runner/executors.h"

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

GuiScript::~GuiScript() = default;

ScriptState* GuiScript::CreateStatement() {
  auto* st = new (Alloc(sizeof(GuiStatement))) GuiStatement(this);
  st->line = static_cast<uint16_t>(line);
  return st;
}

int GuiScript::Run(int page) {
  return ScriptStateGroup::Run(page);
}

int GuiScript::SystemRequest(int, void*) {
  return 0;
}

ScriptState* GuiStatement::Execute() {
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
}
