// The game's script host: the game's compiled script (GuiScript) and statement (GuiStatement),
// and the game-screen objects that every statement shares while a run is on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/bounded_name_set.h"
#include "script/lang/script.h"

class DibImage;
class LayerGroupNode;
class SurfaceLayerNode;
class SurfaceSprite;
class GameMessageWindow;

// The request record of GuiScript::SystemRequest 0x5001 (a pointer does not fit in the
// integer result here, so the text comes back in the record).
struct ScriptTextRequest {
  const char* name = nullptr;
  char* text = nullptr;
  uint32_t size = 0;
};

// The game's statement: the display, text, choice and sound commands; the control types go to
// the base interpreter.
class GuiStatement : public ScriptState {
 public:
  explicit GuiStatement(ScriptStateGroup* script) : ScriptState(script) {}
  ScriptState* Execute() override;
};

class GuiScript : public ScriptStateGroup {
 public:
  GuiScript() = default;
  ~GuiScript() override;

  ScriptState* CreateStatement() override;
  // Builds the game screen, runs the script from `page` (-1: the first statement) and tears
  // the screen down. Result 0 end, 1 back to the title, n >= 2 load list index n - 2.
  int Run(int page) override;
  // 0x5000: close the message window at once, stop the four game channels and forget their
  // names; returns 1. 0x5001: `data` is a ScriptTextRequest; its text becomes the script text
  // of that name (LoadScriptText: the caller frees it with FreeScriptText, a missing name
  // throws); returns 1. Anything else: 0.
  int SystemRequest(int code, void* data) override;

  // The base run loop after a step back has restored the page-start variables.
  void OnStepBack() override;

  void ClearSceneLabels() { scene_labels.clear(); }
  // The system data file "save00.dat": the record, then the scene-label list, then the seen
  // CG prefixes. Read fills the lists (a missing file is created from the current values);
  // write replaces the file.
  void ReadSystemData();
  void WriteSystemData();

  // Names of the replayable scenes met so far (upper case, each once).
  BoundedNameSet scene_labels;
  // The debug window's jump: the label and the request flag.
  char jump_label[32] = {};
  int32_t jump_request = 0;
};

// The game screen (made by GuiScript::Run, null outside a run).
extern LayerGroupNode* GameRootLayer;
constexpr int kGameLayerCount = 24;
extern LayerGroupNode* GameLayers[kGameLayerCount];
extern LayerGroupNode* OverlayGroup;
extern SurfaceLayerNode* PictureSprite;
extern DibImage* PictureImage;
extern DibImage* BackSurface;
extern SurfaceSprite* BlackSurface;
extern SurfaceSprite* WhiteSurface;
extern GameMessageWindow* ActiveMessageWindow;

// Bit 0x1: the screen was cleared to a colour; bit 0x2: a picture waits on BackSurface.
extern uint32_t ScreenFlags;
extern int32_t PendingLoadIndex;
extern int32_t SkipMode;  // 0 off, 1 skip (side button), 2 skip while the skip keys are held
extern int32_t AutoMode;
extern int32_t MessageShown;

// The script of the running game (null outside a run).
extern GuiScript* CurrentGuiScript;
