// What the game screens (title, menus, extras, manual, ending, brand logo) share: the pictures
// and sprites of one screen, removed together on every way out, and the button loop.
//
// A screen's sprites are SurfaceLayerNodes cut from a picture sheet and hung under
// TheWindowRoot. Each frame runs one frame of the pump; a HoverTracker finds the button under
// the mouse, which shows its hover image while the others show their normal image; a new
// press of the left button on a button chooses it, a new press of the right button anywhere
// means back where the screen has a back action. An exception that passes a screen (a menu
// request as ScriptException, a fatal ExceptionHandle) removes its sprites and frees its
// pictures on the way.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "graphics/dib/dib_types.h"

class DibImage;
class SceneNode;
class SurfaceLayerNode;

// Blend blocks of the screens' sprites.
DibBlendParams OpacityBlend(uint32_t opacity);  // flags 0x10
DibBlendParams SourceAlphaBlend();              // flags 0x800

// The pictures and sprites of one screen. The destructor destroys the sprites (the last made
// first) and then frees the pictures.
class ScreenParts {
 public:
  ScreenParts() = default;
  ~ScreenParts();
  ScreenParts(const ScreenParts&) = delete;
  ScreenParts& operator=(const ScreenParts&) = delete;

  // The picture of a base name from the script archive (LoadPicture; a missing picture throws
  // the fatal "Script Error: file not found '%s'."). Kept until Free or the end.
  DibImage* Load(const char* base_name);
  // Frees one picture of this screen now (null: nothing).
  void Free(DibImage* picture);
  // A sprite showing `source` of `image` (null: the whole image; a null image: nothing yet)
  // at (x, y) with the blend block (null: plain copy), added to TheWindowRoot.
  SurfaceLayerNode* Sprite(DibImage* image, const RECT* source, int x, int y,
                           const DibBlendParams* blend = nullptr);
  // Takes a node made elsewhere (added to TheWindowRoot here) so that it goes with the screen.
  void Adopt(SceneNode* node);

 private:
  std::vector<SceneNode*> nodes_;
  std::vector<DibImage*> pictures_;
};

// Shows the normal image of a sprite (false) or its hover image (true).
using ButtonImages = std::function<void(int index, bool hovered)>;

// The hover loop over a button list, one frame of the pump per pass: the hovered button gets
// its hover image and the one left its normal image (through `images`, which may be empty).
// Returns the index under the mouse when the left button is newly pressed there and
// `choosable` (empty: every button) allows it, or `right_result` on a new press of the right
// button anywhere when `right_result` is not kNoBackAction.
constexpr int kNoBackAction = -1000;
int RunButtonLoop(const RECT* hits, int count, const ButtonImages& images,
                  const std::function<bool(int index)>& choosable = {},
                  int right_result = kNoBackAction);
