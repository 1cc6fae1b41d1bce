#include "script/screens/title_screen.h"

#include "core/error.h"
#include "frame/waits.h"
#include "graphics/dib/dib_image.h"
#include "platform/text.h"
#include "scene/layer_nodes.h"
#include "script/runner/game_run.h"
#include "script/runner/gui_script.h"
#include "script/runner/sound_statements.h"
#include "script/screens/extras.h"
#include "script/screens/name_dialog.h"
#include "script/screens/picture_screens.h"
#include "script/screens/save_dialog.h"
#include "script/screens/screen_parts.h"
#include "script/screens/settings_dialog.h"
#include "script/screens/system_data.h"
#include "script/screens/yes_no.h"
#include "sound/sound_manager.h"

std::function<int()> TitleScreenStandInHook;

namespace title_sheet {

RECT TitleButtonImage(int i, bool hovered) {
  const int top = 608 + 48 * i + (hovered ? 288 : 0);
  return RECT{0, top, 248, top + 40};
}

RECT TitleButtonHit(int i) {
  return RECT{448, 304 + 48 * i, 696, 344 + 48 * i};
}

RECT MenuButtonHit(int i) {
  static const int kTops[4] = {304, 352, 400, 544};
  const int top = kTops[i & 3];
  return RECT{448, top, 696, top + 40};
}

RECT MenuButtonImage(int column_x, int i, bool hovered) {
  static const int kRows[4] = {608, 656, 704, 848};
  const int top = kRows[i & 3] + (hovered ? 288 : 0);
  return RECT{column_x, top, column_x + 248, top + 40};
}

}  // namespace title_sheet

namespace {

using namespace title_sheet;

constexpr int kLoadMode = 1;
constexpr int kConfigColumn = 256;
constexpr int kFadeFrames = 16;
constexpr uint32_t kFadeStep = 17;

// A menu request that ended the title: a load gives the pending slot, the others the title
// again.
int AnswerForRequest(const ScriptException& e) {
  return e.code == 1 ? PendingLoadIndex + 2 : -1;
}

struct StopTitleMusic {
  ~StopTitleMusic() { StopChannel(kBgmChannel); }
};

class Title {
 public:
  Title() {
    sheet_ = parts_.Load("title/title");
    const DibBlendParams clear = OpacityBlend(0);
    const RECT whole{0, 0, 800, 600};
    background_ = parts_.Sprite(sheet_, &whole, 0, 0, &clear);
    for (int i = 0; i < kButtonCount; ++i) {
      const RECT image = TitleButtonImage(i, false);
      const RECT hit = TitleButtonHit(i);
      hits_[i] = hit;
      buttons_[i] = parts_.Sprite(sheet_, &image, hit.left, hit.top, &clear);
    }
  }

  // Every sprite at one opacity (flags 0x10), or plain (flags 0).
  void SetOpacity(uint32_t opacity) {
    const DibBlendParams blend = OpacityBlend(opacity);
    background_->SetBlend(&blend, 1);
    for (SurfaceLayerNode* b : buttons_) b->SetBlend(&blend, 1);
  }
  void SetPlain() {
    background_->SetBlend(nullptr, 1);
    for (SurfaceLayerNode* b : buttons_) b->SetBlend(nullptr, 1);
  }

  void FadeIn() {
    for (int k = 0; k < kFadeFrames; ++k) {
      SetOpacity(kFadeStep * k);
      RunWaitFrame();
    }
    SetPlain();
  }
  void FadeOut() {
    for (int k = kFadeFrames - 1; k >= 0; --k) {
      SetOpacity(kFadeStep * k);
      RunWaitFrame();
    }
  }

  void ShowButtons(bool shown) {
    for (SurfaceLayerNode* b : buttons_) shown ? b->Show() : b->Hide();
  }

  // The menu loop: the answer of the screen.
  int Menu() {
    for (;;) {
      for (int i = 0; i < kButtonCount; ++i) {
        const RECT image = TitleButtonImage(i, false);
        buttons_[i]->SetRect(&image);
      }
      const int choice = RunButtonLoop(hits_, kButtonCount, [this](int i, bool hovered) {
        const RECT image = TitleButtonImage(i, hovered);
        buttons_[i]->SetRect(&image);
      });
      switch (choice) {
        case kManual:
          ShowButtons(false);
          ManualScreen();
          ShowButtons(true);
          break;
        case kNewGame:
          SkipPrologue = 0;
          if (TestGlobalFlag(kCompletedFlag) &&
              AskYesNo(platform::Sjis("プロローグをスキップしますか？")) == 1)
            SkipPrologue = 1;
          return 1;
        case kLoad: {
          // The save/load dialog in load mode over the 99 slots, the slot saved last selected
          // (the dialog makes its list font, "ＭＳ ゴシック" 16, itself).
          const int index = SaveLoadDialog(kLoadMode);
          if (index >= 0) return index + 2;
          break;  // cancelled: the title goes on, without a fade
        }
        case kConfig:
          ShowButtons(false);
          ConfigMenu(sheet_);
          ShowButtons(true);
          break;
        case kExtras:
          ShowButtons(false);
          ExtrasMenu(sheet_, background_);
          ShowButtons(true);
          break;
        case kQuit:
        default:
          return 0;
      }
    }
  }

 private:
  ScreenParts parts_;
  DibImage* sheet_ = nullptr;
  SurfaceLayerNode* background_ = nullptr;
  SurfaceLayerNode* buttons_[kButtonCount] = {};
  RECT hits_[kButtonCount] = {};
};

}  // namespace

int TitleScreenNewGameForTest() {
  RunWaitFrame();
  return 1;
}

int TitleScreen() {
  if (TitleScreenStandInHook) {
    try {
      return TitleScreenStandInHook();
    } catch (const ScriptException& e) {
      return AnswerForRequest(e);
    }
  }

  PlayBgmOrVoice(kBgmChannel, "BGM01", 0);
  StopTitleMusic stop_music;  // also when a fatal error passes
  Title title;
  int result = -1;
  // A menu request during the fade-in, the menu or anything opened from it ends the menu; the
  // title then fades out as after a choice.
  try {
    title.FadeIn();
    result = title.Menu();
  } catch (const ScriptException& e) {
    result = AnswerForRequest(e);
  }
  try {
    title.FadeOut();
  } catch (const ScriptException& e) {
    result = AnswerForRequest(e);  // the latest request decides; the fade ends there
  }
  return result;
}

void ConfigMenu(DibImage* sheet) {
  ScreenParts parts;
  SurfaceLayerNode* buttons[4];
  RECT hits[4];
  for (int i = 0; i < 4; ++i) {
    hits[i] = MenuButtonHit(i);
    const RECT image = MenuButtonImage(kConfigColumn, i, false);
    buttons[i] = parts.Sprite(sheet, &image, hits[i].left, hits[i].top);
  }
  auto images = [&buttons](int i, bool hovered) {
    const RECT image = MenuButtonImage(kConfigColumn, i, hovered);
    buttons[i]->SetRect(&image);
  };
  for (;;) {
    for (int i = 0; i < 4; ++i) images(i, false);
    const int choice = RunButtonLoop(hits, 4, images, {}, 3);
    if (choice == 3) break;
    images(choice, false);
    RunWaitFrame();
    // The settings and name dialogs run the system's modal loop: no frame runs meanwhile.
    if (choice == 0) SystemSettingsDialog();
    if (choice == 1) SoundSettingsDialog();
    if (choice == 2) NameChangeDialog();
    for (SurfaceLayerNode* b : buttons) b->Show();
  }
}
