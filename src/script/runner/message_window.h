// The message window: the translucent panel at the bottom of the game screen in which the
// story text is typed. MessageWindow is a layer group with the panel (frame) sprite and a text
// layer inset by four margins; it opens and closes with one of four effects run as ACT tasks.
// GameMessageWindow adds the five side buttons at the right edge (message log, skip, auto,
// quick save, quick load) with their hit rectangles. The game's script host makes one per run.
#pragma once

#include <cstdint>

#include "graphics/dib/dib_types.h"
#include "scene/act.h"
#include "scene/layer_nodes.h"

struct ACT;
class DibImage;
class TextLayer;
class SpriteNode;

enum WindowEffect : int32_t {
  kWindowEffectNone = 0,
  kWindowEffectFade = 1,
  kWindowEffectHorizontalWipe = 2,
  kWindowEffectVerticalWipe = 3,
};

class MessageWindow : public LayerGroupNode {
 public:
  // The panel is width x height of opaque black shown at opacity 128; the text layer is
  // (width - left - right) x (height - top - bottom) at (left, top). Effect none, delay 0.
  MessageWindow(int width, int height, int left, int right, int top, int bottom);

  // A new ACT task that opens (shows) the window with its effect; the caller steps it until
  // it finishes and frees it.
  ACT* Open();
  // A new ACT task that closes (hides) the window with its effect.
  ACT* Close();
  // Runs the close task with one frame per step until it has finished, then frees it.
  void CloseAndWait();

  // The panel's blend opacity, and setting it (the layer is repainted).
  uint32_t FrameOpacity() const;
  void SetFrameOpacity(uint32_t opacity);

  SurfaceSpriteNode* frame = nullptr;  // owned as the first child
  TextLayer* text = nullptr;           // owned as the second child
  int32_t effect = kWindowEffectNone;
  int32_t base_delay = 0;
};

constexpr int kSideButtonCount = 5;
enum SideButton : int {
  kSideButtonLog = 0,
  kSideButtonSkip = 1,
  kSideButtonAuto = 2,
  kSideButtonQuickSave = 3,
  kSideButtonQuickLoad = 4,
};

class GameMessageWindow : public MessageWindow {
 public:
  // `sheet` is the interface sheet the buttons are cut from (null: no buttons, for tests that
  // need none). Button k shows (752, 288 + 24k)-(800, 312 + 24k) of the sheet at
  // (752, 40 + 24k) with opacity 128; its hit rectangle is (752, 440 + 24k, 800, 464 + 24k)
  // on screen.
  GameMessageWindow(int width, int height, int left, int right, int top, int bottom,
                    DibImage* sheet);

  // Opacity of a button (128 at rest, 255 lit); a missing button is ignored.
  void SetButtonOpacity(int index, uint32_t opacity);
  uint32_t ButtonOpacity(int index) const;
  void ShowButton(int index, bool shown);
  bool ButtonShown(int index) const;

  DibImage* sheet = nullptr;
  SurfaceLayerNode* buttons[kSideButtonCount] = {};
  RECT hit_rects[kSideButtonCount] = {};
};

// The ACT procedures of the open and close effects (the task's user object is the window).
int WindowOpenTask(ACT* task, ACTMessage message, intptr_t a, intptr_t b);
int WindowCloseTask(ACT* task, ACTMessage message, intptr_t a, intptr_t b);

// --- The game screen's calls ---------------------------------------------------------------

// A new game message window, 800 x 200 with text margins left 24, right 40, top 44, bottom 16,
// effect none, its buttons cut from the interface sheet "SYSTEM"; not attached anywhere.
GameMessageWindow* CreateGameMessageWindow();
// Destroys the window with its children (it leaves its parent first).
void DestroyGameMessageWindow(GameMessageWindow* window);
// The window as a scene node (to attach, place, show and hide it).
SpriteNode* MessageWindowNode(GameMessageWindow* window);
// The text layer's font: cell size, extra line spacing and face (CP932).
void SetMessageWindowFont(GameMessageWindow* window, int size, int spacing, const char* face);
// The per-character delay before the message speed is applied.
void SetMessageWindowBaseDelay(GameMessageWindow* window, int32_t ms);
// The panel sprite behind the text.
SurfaceSpriteNode* MessageWindowFrame(GameMessageWindow* window);
// Closes the window at once, whatever its effect (the effect is kept for later openings).
void CloseMessageWindowAtOnce(GameMessageWindow* window);
