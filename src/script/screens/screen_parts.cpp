/*
 * Holds the pictures and sprites of a screen until it is left, and runs the frame loop that turns
 * mouse input into a chosen button. Load and Adopt enter what they get into two lists, which the
 * destructor works through. RunButtonLoop knows nothing of these lists and reaches the images only
 * through its callback.
 */
#include "script/screens/screen_parts.h"

#include <algorithm>

#include "core/input.h"
#include "frame/waits.h"
#include "graphics/dib/dib_image.h"
#include "scene/hover_tracker.h"
#include "scene/layer_nodes.h"
#include "script/runner/picture.h"

DibBlendParams OpacityBlend(uint32_t opacity) {
  DibBlendParams blend;
  blend.flags = dib_flags::kOpacity;
  blend.opacity = opacity;
  return blend;
}

DibBlendParams SourceAlphaBlend() {
  DibBlendParams blend;
  blend.flags = dib_flags::kSourceAlpha;
  return blend;
}

ScreenParts::~ScreenParts() {
  // Sprites go before the pictures, since a sprite may still refer to the picture it was made
  // from.
  for (auto it = nodes_.rbegin(); it != nodes_.rend(); ++it) (*it)->Destroy();
  for (DibImage* picture : pictures_) delete picture;
}

DibImage* ScreenParts::Load(const char* base_name) {
  pictures_.reserve(pictures_.size() + 1);  // so that keeping it cannot throw after the load
  DibImage* picture = LoadPicture(PictureArchive, base_name, 0);
  pictures_.push_back(picture);
  return picture;
}

void ScreenParts::Free(DibImage* picture) {
  if (!picture) return;
  auto it = std::find(pictures_.begin(), pictures_.end(), picture);
  if (it == pictures_.end()) return;
  // Taken off the list before the delete, so that the destructor does not delete it again.
  pictures_.erase(it);
  delete picture;
}

SurfaceLayerNode* ScreenParts::Sprite(DibImage* image, const RECT* source, int x, int y,
                                      const DibBlendParams* blend) {
  auto* sprite = new SurfaceLayerNode(image, source);
  sprite->SetBlend(blend, 0);
  sprite->SetPosition(static_cast<float>(x), static_cast<float>(y));
  Adopt(sprite);
  return sprite;
}

void ScreenParts::Adopt(SceneNode* node) {
  try {
    nodes_.push_back(node);
  } catch (...) {
    // The node is not in the list yet, so nothing else would destroy it when the list cannot grow.
    node->Destroy();
    throw;
  }
  if (TheWindowRoot) TheWindowRoot->AddChild(node);
}

int RunButtonLoop(const RECT* hits, int count, const ButtonImages& images,
                  const std::function<bool(int index)>& choosable, int right_result) {
  HoverTracker tracker;
  tracker.Reset();
  // No button is shown as hovered yet, so the first pass over one calls for its hover image.
  int shown = -1;
  for (;;) {
    RunWaitFrame();
    const int index = tracker.Update(hits, count, MouseX, MouseY, nullptr);
    if (index != shown) {
      if (images && shown >= 0 && shown < count) images(shown, false);
      if (images && index >= 0 && index < count) images(index, true);
      shown = index;
    }
    // Tested before the right button: when both are pressed in one frame, a choosable button wins.
    if ((InputPressed & kInputLeftButton) && index >= 0 && index < count &&
        (!choosable || choosable(index)))
      return index;
    if (right_result != kNoBackAction && (InputPressed & kInputRightButton)) return right_result;
  }
}
