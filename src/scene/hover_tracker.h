// The highlighted button of a button list: turns the cursor position into the index of the
// rectangle under it once per frame and tells the screen when that index changed. While the
// cursor rests on the same rectangle without moving, the highlighted index is left alone, so a
// value other code stores into `current` stays until the mouse moves.
#pragma once

#include <cstdint>

#include "core/utility.h"
#include "graphics/dib/dib_types.h"

class SpriteNode;

struct HoverTracker {
  int32_t raw_hit = -2;   // the rectangle under the point in the last update, -1 none
  int32_t last_hit = -2;  // the hit last followed, -1 none (-2: no update yet)
  int32_t previous = -1;  // current before its last change
  int32_t current = -1;   // the highlighted index, -1 none; other code may store into it
  int32_t changed = 0;    // 1 when the last update changed current

  void Reset();
  // The per-frame step; returns the index to show. With a node, (x, y) is first converted
  // into the node's local coordinates. Reads the input poll's mouse-moved flag.
  int Update(const Rect* rects, int count, int x, int y, SpriteNode* node);
  int Update(const RECT* rects, int count, int x, int y, SpriteNode* node);
  // The same step with the mouse-moved flag given.
  int Step(const Rect* rects, int count, int x, int y, SpriteNode* node, bool mouse_moved);
};
