/*
 * Follows the cursor over a list of rectangles by comparing each hit with the last one followed;
 * both Update overloads end in Step, which holds the logic.
 */
#include "scene/hover_tracker.h"

#include <vector>

#include "core/input.h"
#include "scene/sprite_node.h"

void HoverTracker::Reset() {
  // -2 is neither an index nor the -1 of a miss, so the first Step takes a change branch.
  raw_hit = -2;
  last_hit = -2;
  previous = -1;
  current = -1;
  changed = 0;
}

int HoverTracker::Step(const Rect* rects, int count, int x, int y, SpriteNode* node,
                       bool mouse_moved) {
  if (node) {
    POINT p{x, y};
    node->WorldToLocalPoints(&p, 1);
    x = p.x;
    y = p.y;
  }
  changed = 0;
  raw_hit = FindRectAt(rects, count, x, y);
  if (raw_hit == -1) {
    if (last_hit != -1) {
      previous = current;
      current = -1;
      last_hit = -1;
      changed = 1;
    }
    return current;
  }
  if (raw_hit != last_hit) {
    previous = current;
    current = raw_hit;
    changed = raw_hit != previous;
    last_hit = raw_hit;
    return raw_hit;
  }
  if (!mouse_moved) return current;
  // If last_hit is 2 and other code stored 4 in current, a mouse move gives previous 4, current 2
  // and changed 1.
  previous = current;
  current = raw_hit;
  changed = raw_hit != previous;
  return raw_hit;
}

int HoverTracker::Update(const Rect* rects, int count, int x, int y, SpriteNode* node) {
  return Step(rects, count, x, y, node, MouseMoved);
}

int HoverTracker::Update(const RECT* rects, int count, int x, int y, SpriteNode* node) {
  std::vector<Rect> copy(count > 0 ? static_cast<size_t>(count) : 0);
  for (int i = 0; i < count; ++i)
    copy[i] = Rect{rects[i].left, rects[i].top, rects[i].right, rects[i].bottom};
  return Step(copy.data(), count, x, y, node, MouseMoved);
}
