// The hover tracker: which button is highlighted as the cursor moves and rests.
#include "scene/hover_tracker.h"

#include <gtest/gtest.h>

#include <vector>

#include "scene/sprite_node.h"

namespace {

const Rect kButtons[] = {{0, 0, 100, 20}, {0, 30, 100, 50}, {0, 60, 100, 80}, {50, 60, 150, 80}};

struct Expect {
  int x, y;
  bool moved;
  int result, current, previous, changed;
};

void RunSteps(HoverTracker* t, const std::vector<Expect>& steps) {
  int i = 0;
  for (const Expect& e : steps) {
    EXPECT_EQ(t->Step(kButtons, 4, e.x, e.y, nullptr, e.moved), e.result) << "step " << i;
    EXPECT_EQ(t->current, e.current) << "step " << i;
    EXPECT_EQ(t->previous, e.previous) << "step " << i;
    EXPECT_EQ(t->changed, e.changed) << "step " << i;
    ++i;
  }
}

TEST(HoverTrackerTest, FollowsTheCursorInAndOut) {
  HoverTracker t;
  t.Reset();
  RunSteps(&t, {
                   {10, 70, true, 2, 2, -1, 1},    // first update over button 2
                   {10, 71, true, 2, 2, 2, 0},     // the same button, moved: no change
                   {10, 25, true, -1, -1, 2, 1},   // out: once
                   {10, 26, true, -1, -1, 2, 0},   // still out: nothing
                   {120, 70, true, 3, 3, -1, 1},   // only button 3 holds x 120
                   {60, 70, true, 2, 2, 3, 1},     // overlap: the lowest index wins
                   {100, 10, true, -1, -1, 2, 1},  // the right edge is outside
                   {99, 19, true, 0, 0, -1, 1},
                   {99, 20, false, -1, -1, 0, 1},  // the bottom edge is outside
               });
}

TEST(HoverTrackerTest, AStoredIndexStaysUntilTheMouseMoves) {
  HoverTracker t;
  t.Reset();
  RunSteps(&t, {{10, 40, true, 1, 1, -1, 1}});
  t.current = 3;  // stored by the screen
  RunSteps(&t, {
                   {10, 40, false, 3, 3, -1, 0},
                   {10, 40, false, 3, 3, -1, 0},
                   {10, 41, true, 1, 1, 3, 1},
               });
}

TEST(HoverTrackerTest, ANodeTurnsThePointIntoItsLocalCoordinates) {
  SpriteGroup parent;
  auto* node = new SpriteNode;
  parent.AddChild(node);
  parent.SetPosition(200, 100);
  node->SetPosition(10, 0);
  HoverTracker t;
  t.Reset();
  EXPECT_EQ(t.Step(kButtons, 4, 215, 135, node, true), 1);
  const RECT rects[] = {{0, 0, 10, 10}};
  EXPECT_EQ(t.Update(rects, 1, 5, 5, nullptr), 0);
  parent.Detach();
}

}  // namespace
