// The game screen of a run, the scene restored from the scene records, the menu rule of the
// waiting statements, the debug jump and the message window's tint.
#include "script/runner/game_screen.h"

#include "core/error.h"
#include "core/settings.h"
#include "frame/pump.h"
#include "graphics/dib/dib_image.h"
#include "scene/layer_nodes.h"
#include "script/lang/script.h"
#include "script/lang/variables.h"
#include "script/runner/gui_script.h"
#include "script/runner/message_window.h"
#include "script/runner/picture.h"
#include "script/runner/scene_records.h"
#include "script/runner/sound_statements.h"
#include "sound/sound_manager.h"

// The interface sheet "SYSTEM", loaded by the game start (null before).
void* SystemPicture = nullptr;

namespace {

// Null until a setter is installed; menu requests made before that are dropped.
MenuCommandSetter g_menu_setter = nullptr;

SceneNode* AsNode(LayerGroupNode* node) {
  return static_cast<SceneNode*>(node);
}

// The 800 x 600 32-bit image filled with one colour, or null when it cannot be made.
DibImage* NewScreenImage(uint32_t colour) {
  auto* image = new DibImage(32);
  if (!image->Create(kScreenWidth, kScreenHeight)) {
    // Nothing else holds the image yet, so it is freed here before the error is raised.
    delete image;
    ThrowError("script\\scr_gui", __LINE__, 0, "Script: cannot create the screen image");
  }
  image->FillRect(nullptr, colour);
  return image;
}

// The sprite is made on OverlayGroup's own layer, so the group must exist first. It starts
// invisible, and DestroyGameScreen deletes it before the group goes.
SurfaceSprite* NewOverlaySurface(uint32_t colour) {
  auto* sprite = new SurfaceSprite(OverlayGroup->OwnLayer(), 32);
  sprite->Create(kScreenWidth, kScreenHeight);
  sprite->FillRect(nullptr, colour);
  sprite->SetVisible(0);
  return sprite;
}

// Fills the back surface with one colour and copies it onto the picture on screen.
void ShowPlainScreen(uint32_t colour) {
  // Uses all three picture objects without a check, so BuildGameScreen must have run.
  BackSurface->FillRect(nullptr, colour);
  PictureImage->Blit(nullptr, BackSurface, nullptr, nullptr);
  PictureSprite->Invalidate(nullptr);
}

}  // namespace

// --- Menu commands -------------------------------------------------------------------------------

MenuCommandSetter SetMenuCommandSetter(MenuCommandSetter setter) {
  // The previous setter is handed back so that a caller can reinstall it later.
  MenuCommandSetter previous = g_menu_setter;
  g_menu_setter = setter;
  return previous;
}

void EnableGameMenuCommand(uint32_t id, bool enabled) {
  if (g_menu_setter) g_menu_setter(id, enabled);
}

void EnableWaitMenuCommands() {
  EnableGameMenuCommand(kMenuVariables, true);
  // During a scene replay the save command is left as it is, not switched off here.
  if (!SceneReplayActive) EnableGameMenuCommand(kMenuSave, true);
}

void GreyWaitMenuCommands() {
  EnableGameMenuCommand(kMenuVariables, false);
  EnableGameMenuCommand(kMenuSave, false);
}

// --- The debug jump ------------------------------------------------------------------------------

ScriptState* TakeDebugJump(GuiStatement* statement, ScriptState* next) {
  // Called at a page break with the statement that would run next, which is also the answer
  // whenever no jump is taken. With DebugLevel 0 a request is not looked at and stays set.
  auto* script = static_cast<GuiScript*>(statement->script);
  if (DebugLevel == 0 || !script || !script->jump_request) return next;
  // Cleared before the lookup, so a label that cannot be found is tried once and not again at each
  // page break.
  script->jump_request = 0;
  // jump_label may fill its whole array without a terminator; the extra zeroed byte ends the copy
  // in that case too.
  char label[sizeof script->jump_label + 1] = {};
  for (size_t i = 0; i < sizeof script->jump_label && script->jump_label[i]; ++i)
    label[i] = script->jump_label[i];

  ScriptState* target = nullptr;
  try {
    target = script->FindLabel(label);
  } catch (const TextScript::ScriptError2& e) {
    DebugLog("%s(%d): Debug Jump: %s\n", script->FileName(), e.line, e.text);
    return next;
  }
  if (!target) {
    // A label typed into the debug window that the story does not have: the story goes on.
    DebugLog("%s: Debug Jump: label not found '%s'\n", script->FileName(), label);
    return next;
  }
  // The statements between here and the target do not run, so the old picture is wiped to black
  // instead of staying under the new scene.
  if (BackSurface && PictureImage && PictureSprite) {
    BackSurface->FillRect(nullptr, kOpaqueBlack);
    DibBlendParams plain = PictureSprite->blend();
    plain.flags = 0;  // plain copy
    PictureSprite->SetBlend(&plain, 0);
    PictureImage->Blit(nullptr, BackSurface, nullptr, nullptr);
    PictureSprite->Invalidate(nullptr);
  }
  PumpFrame();
  ScreenFlags |= 0x1;
  return target;
}

// --- The message window's tint -------------------------------------------------------------------

void ApplyTextBackground(const SettingsBlock& settings) {
  if (!ActiveMessageWindow) return;
  SurfaceSpriteNode* frame = MessageWindowFrame(ActiveMessageWindow);
  if (!frame) return;
  // The black fill is what remains as the panel when the interface sheet is not loaded.
  frame->Image()->FillRect(nullptr, kOpaqueBlack);
  if (auto* sheet = static_cast<DibImage*>(SystemPicture)) {
    DibBlendParams copy;
    copy.flags = 0x200;  // channel-mask copy
    // The first three BaseColor bytes become the red, green and blue parts of the mask under a
    // full top byte: 255, 128, 0 gives 0xFFFF8000.
    copy.channel_mask = 0xFF000000u | uint32_t{settings.BaseColor[0]} << 16 |
                        uint32_t{settings.BaseColor[1]} << 8 | uint32_t{settings.BaseColor[2]};
    const RECT panel{0, 40, 800, 240};
    frame->Image()->BlitAt(0, 0, sheet, &panel, &copy);
  }
  DibBlendParams blend;
  blend.flags = 0x810;  // source alpha times opacity
  // The fourth byte is not part of the tint; it sets how opaque the whole frame is.
  blend.opacity = settings.BaseColor[3];
  frame->SetBlend(&blend, 0);
  frame->Invalidate(nullptr);
}

// --- The game screen -----------------------------------------------------------------------------

void BuildGameScreen() {
  // TheWindowRoot must already exist. The layers come first because the picture, the overlays and
  // the message window are hung into them below.
  GameRootLayer = new LayerGroupNode;
  TheWindowRoot->AddChild(GameRootLayer);
  for (LayerGroupNode*& layer : GameLayers) {
    layer = new LayerGroupNode;
    GameRootLayer->AddChild(layer);
  }
  OverlayGroup = new LayerGroupNode;
  TheWindowRoot->AddChild(OverlayGroup);

  PictureSprite = new SurfaceLayerNode(nullptr, nullptr);
  GameLayers[0]->AddChild(PictureSprite);
  PictureImage = NewScreenImage(kOpaqueBlack);
  PictureSprite->SetSurface(PictureImage, nullptr);
  BackSurface = NewScreenImage(kOpaqueBlack);
  // Assigned, not or-ed, so bits left from an earlier screen are dropped.
  ScreenFlags = 1;

  BlackSurface = NewOverlaySurface(kOpaqueBlack);
  WhiteSurface = NewOverlaySurface(kOpaqueWhite);

  ActiveMessageWindow = CreateGameMessageWindow();
  SpriteNode* window = MessageWindowNode(ActiveMessageWindow);
  window->SetPosition(0, 400);
  SetMessageWindowFont(ActiveMessageWindow, 32, 3, Settings.FontName);
  // The window starts hidden; ExecMessage opens it when the first text comes.
  window->Hide();
  SetMessageWindowBaseDelay(ActiveMessageWindow, 10);
  GameLayers[23]->AddChild(window);
  // Has to follow the assignment of ActiveMessageWindow, since it returns at once without a
  // window.
  ApplyTextBackground(Settings);
}

void RestoreSceneFromRecords() {
  if (BgmRecord.state) PlayBgmOrVoice(kBgmChannel, BgmRecord.name, 1);
  // Only looping effects (state 2) are started again. An effect recorded by S1A or S2A has state 1
  // and stays silent after a load.
  if (Se1Record.state == 2) PlaySe(kSe1Channel, Se1Record.name, 1);
  if (Se2Record.state == 2) PlaySe(kSe2Channel, Se2Record.name, 1);

  // The states are those the picture statements record: 0 black, 1 white, 2 a CG code, 3 a
  // character code for the right side.
  switch (BackgroundRecord.state) {
    case 0:
    case 1:
      ScreenFlags |= 0x1;
      ShowPlainScreen(BackgroundRecord.state == 0 ? kOpaqueBlack : kOpaqueWhite);
      break;
    case 2:
      ScreenFlags |= 0x2;
      ComposeCg(BackgroundRecord.name);
      break;
    case 3:
      ScreenFlags |= 0x2;
      ComposeCharacterScene(BackgroundRecord.name, kSideRight);
      break;
    default:
      break;
  }
  // Comes after the background, in the order the story ran: GRP and CHR reset this record, so a
  // set state means a CHL followed the last of them.
  if (LeftCharacterRecord.state) {
    ScreenFlags |= 0x2;
    ComposeCharacterScene(LeftCharacterRecord.name, kSideLeft);
  }
}

// Each pointer is tested or may be null, and is cleared after use, so a second call finds nothing
// left to free.
void DestroyGameScreen() {
  if (ActiveMessageWindow) {
    DestroyGameMessageWindow(ActiveMessageWindow);
    ActiveMessageWindow = nullptr;
  }
  delete BlackSurface;
  BlackSurface = nullptr;
  delete WhiteSurface;
  WhiteSurface = nullptr;
  delete BackSurface;
  BackSurface = nullptr;
  // The sprite lets go of the image before the image is deleted, so it never refers to freed
  // pixels.
  if (PictureSprite) PictureSprite->SetSurface(nullptr, nullptr);
  delete PictureImage;
  PictureImage = nullptr;
  if (PictureSprite) static_cast<SceneNode*>(PictureSprite)->Destroy();
  PictureSprite = nullptr;
  if (OverlayGroup) AsNode(OverlayGroup)->Destroy();
  OverlayGroup = nullptr;
  if (GameRootLayer) AsNode(GameRootLayer)->Destroy();  // with the 24 layers and their nodes
  GameRootLayer = nullptr;
  // The layers went with GameRootLayer, so the array would otherwise keep dangling pointers.
  for (LayerGroupNode*& layer : GameLayers) layer = nullptr;
  // Channels 0 to 3 include the voice, which is channel 3.
  for (int32_t channel = 0; channel < 4; ++channel) StopChannel(channel);
}
