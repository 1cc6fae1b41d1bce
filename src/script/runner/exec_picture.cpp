// The picture statements: GRP (a CG code, or the screen to black or white), CHR and CHL
// (character codes), FLS (white flashes).
#include <cstring>
#include <memory>

#include "core/settings.h"
#include "frame/waits.h"
#include "platform/text.h"
#include "scene/layer_nodes.h"
#include "script/lang/variables.h"
#include "script/runner/executors.h"
#include "script/runner/gui_script.h"
#include "script/runner/picture.h"
#include "script/runner/scene_records.h"

namespace {

bool IsName(const char* word, const char* name) {
  for (;; ++word, ++name) {
    char c = *word;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != *name) return false;
    if (!c) return true;
  }
}

// A record's name is cut at a character boundary to its 30 bytes: the codes use their first
// seven characters, so the record still rebuilds the same screen.
void SetRecord(SceneRecord* record, uint8_t state, const char* name) {
  char cut[sizeof record->name];
  platform::CopyCp932(cut, sizeof cut, name);
  SetSceneRecord(record, state, cut);
}

const char* WordOf(GuiStatement* st, int index) {
  const char* word = st->Word(index);
  return word ? word : "";
}

// The flash node under the window root; destroyed when the holder goes, also when a wait throws.
struct FlashNode {
  SurfaceSpriteNode* node = nullptr;
  ~FlashNode() {
    if (node) static_cast<SceneNode*>(node)->Destroy();
  }
};

}  // namespace

ScriptState* ExecGrp(GuiStatement* st) {
  const char* name = WordOf(st, 0);  // a second word is accepted and not used
  const bool transitions = Settings.DisplaySpeed != 1 && SkipMode == 0;
  if (IsName(name, "BLACK")) {
    if (transitions) {
      FadeToBlack();
    } else {
      ClearScreenTo(0xFF000000u);
    }
    BackgroundRecord.state = 0;
    LeftCharacterRecord.state = 0;
  } else if (IsName(name, "WHITE")) {
    if (transitions) {
      FadeToWhite();
    } else {
      ClearScreenTo(0xFFFFFFFFu);
    }
    BackgroundRecord.state = 1;
    LeftCharacterRecord.state = 0;
  } else {
    // A code too short for its positions is refused before anything changes.
    if (std::strlen(name) < 7) ComposeCg(name);
    SetRecord(&BackgroundRecord, 2, name);
    LeftCharacterRecord.state = 0;
    AddSeenCgPrefix(name);
    ComposeCg(name);
    ScreenFlags |= 0x2;
  }
  return st->Next();
}

ScriptState* ExecChr(GuiStatement* st) {
  const char* code = WordOf(st, 0);
  if (std::strlen(code) < 7) ComposeCharacterScene(code, kSideRight);  // throws
  SetRecord(&BackgroundRecord, 3, code);
  LeftCharacterRecord.state = 0;
  ComposeCharacterScene(code, kSideRight);
  ScreenFlags |= 0x2;
  return st->Next();
}

ScriptState* ExecChl(GuiStatement* st) {
  const char* code = WordOf(st, 0);
  if (std::strlen(code) < 7) ComposeCharacterScene(code, kSideLeft);  // throws
  SetRecord(&LeftCharacterRecord, 1, code);
  ComposeCharacterScene(code, kSideLeft);
  ScreenFlags |= 0x2;
  return st->Next();
}

ScriptState* ExecFls(GuiStatement* st) {
  const int32_t count = ValueOfWord(WordOf(st, 0), 0);
  {
    FlashNode flash;
    if (TheWindowRoot) {
      flash.node = new SurfaceSpriteNode(800, 600);
      flash.node->Hide();
      flash.node->Image()->FillRect(nullptr, 0xFFFFFFFFu);
      TheWindowRoot->AddChild(flash.node);
    }
    for (int32_t i = 0; i < count; ++i) {
      if (flash.node) flash.node->Show();
      WaitInput(100, 0);
      if (i == count - 1) break;
      if (flash.node) flash.node->Hide();
      WaitInput(100, 0);
    }
    ScreenFlags |= 0x1;
    if (BackSurface) BackSurface->FillRect(nullptr, 0xFFFFFFFFu);
    if (PictureImage && BackSurface) PictureImage->Blit(nullptr, BackSurface, nullptr, nullptr);
    if (PictureSprite) {
      DibBlendParams params = PictureSprite->blend();
      params.flags = 0;
      PictureSprite->SetBlend(&params, 1);
      PictureSprite->Invalidate(nullptr);
    }
  }  // the flash node goes here
  RunWaitFrame();
  return st->Next();
}
