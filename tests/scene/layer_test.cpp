// The layer tree: the update pass seen through a sink that records every rectangle, and the
// paint pass into a real image.
#include "scene/layer.h"

#include <gtest/gtest.h>

#include <vector>

#include "scene/layer_root.h"
#include "scene/scene_test_util.h"

namespace {

using Rects = std::vector<RECT>;

// Keeps each rectangle in the order the update pass hands it over, then passes it on so the tiles
// are marked as usual. The tests compare these lists exactly, so order and duplicates count.
class RecordingSink : public DirtyTileMap {
 public:
  RecordingSink() : DirtyTileMap(nullptr, 800, 600, 32, 8) {}
  void MarkRect(const RECT& rect) override {
    rects.push_back(rect);
    DirtyTileMap::MarkRect(rect);
  }
  // Swapping leaves the record empty, so the next list holds only what came after this call.
  Rects Take() {
    Rects r;
    r.swap(rects);
    return r;
  }
  Rects rects;
};

// A layer that counts the update passes that reached it.
class CountingLayer : public Layer {
 public:
  explicit CountingLayer(Layer* parent) : Layer(parent) {}
  void OnUpdatePass() override { ++passes; }
  void OnDirtyFlushed() override { ++flushed; }
  int passes = 0;
  // Goes up only when a pass hands over a rectangle set by Invalidate; see the off-screen test for
  // what does not count.
  int flushed = 0;
};

// A three-level tree on an 800 x 600 screen: the child covers (10, 20) to (110, 70) and the
// grandchild its top left 10 x 10.
class LayerUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const RECT screen{0, 0, 800, 600};
    root.SetRect(&screen);
    child = new CountingLayer(&root);
    const RECT box{0, 0, 100, 50};
    child->SetRect(&box);
    child->SetPosition(10, 20);
    grandchild = new CountingLayer(child);
    const RECT small{0, 0, 10, 10};
    grandchild->SetRect(&small);
    // New layers are reported by their first pass. Running it here and dropping the record lets
    // each test start from a settled tree.
    Pass();
    sink.Take();
  }
  // Returns 1 when the pass handed something to the sink and 0 when it did not.
  int Pass() { return root.UpdateRoot(&sink, 1); }

  Layer root;
  CountingLayer* child;
  CountingLayer* grandchild;
  RecordingSink sink;
};

TEST_F(LayerUpdateTest, NothingChangedGivesNothing) {
  EXPECT_EQ(Pass(), 0);
  EXPECT_TRUE(sink.rects.empty());
  EXPECT_EQ(child->visible_rect(), (RECT{10, 20, 110, 70}));
  EXPECT_EQ(grandchild->visible_rect(), (RECT{10, 20, 20, 30}));
}

TEST_F(LayerUpdateTest, HideRepaintsTheLastVisibleRectWithoutVisitingChildren) {
  const int before = grandchild->passes;
  child->SetVisible(0);
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(sink.Take(), (Rects{{10, 20, 110, 70}}));
  EXPECT_EQ(grandchild->passes, before);
  // The hidden layer's old place was reported by the pass before, so it is not reported again.
  EXPECT_EQ(Pass(), 0);

  child->SetVisible(1);
  EXPECT_EQ(Pass(), 1);
  // The old visible rect is gathered again, then the whole layer and its child are repainted.
  EXPECT_EQ(sink.Take(), (Rects{{10, 20, 110, 70}, {10, 20, 110, 70}}));
}

TEST_F(LayerUpdateTest, MoveRepaintsOldAndNewPlacesAndRecollectsChildren) {
  child->SetPosition(200, 300);
  EXPECT_EQ(Pass(), 1);
  // The child's old place comes first, then its new one, then the grandchild at 200 + 0, 300 + 0.
  // The grandchild's old place gets no entry of its own; the child's old rectangle covers it.
  EXPECT_EQ(sink.Take(), (Rects{{10, 20, 110, 70}, {200, 300, 300, 350}, {200, 300, 210, 310}}));
  EXPECT_EQ(grandchild->visible_rect(), (RECT{200, 300, 210, 310}));
}

TEST_F(LayerUpdateTest, OriginChangeOfAClippingLayerRecollectsOnlyItself) {
  // The origin adds to the position: x 10 + 5 gives 15, and the right edge moves from 110 to 115.
  child->SetOrigin(5, 0);
  EXPECT_EQ(Pass(), 1);
  // Old visible rect, then the new one; the child is not re-collected (its rect covers it).
  EXPECT_EQ(sink.Take(), (Rects{{10, 20, 110, 70}, {15, 20, 115, 70}}));
}

TEST_F(LayerUpdateTest, InvalidateOutsideTheClipKeepsTheVisibleRectUnlessWhole) {
  // The layer would span x 750 to 850; the screen cuts it at 800, so 50 of its 100 columns stay
  // visible.
  child->SetPosition(750, 0);
  Pass();
  sink.Take();
  EXPECT_EQ(child->visible_rect(), (RECT{750, 0, 800, 50}));

  const RECT right_half{60, 0, 100, 50};  // lands at x 810..850: outside the screen
  child->Invalidate(&right_half);
  EXPECT_EQ(Pass(), 0);
  EXPECT_TRUE(sink.rects.empty());
  EXPECT_EQ(child->visible_rect(), (RECT{750, 0, 800, 50}));
  EXPECT_TRUE(RectNonEmpty(child->visible_rect()));
  EXPECT_EQ(child->invalidated(), 1);  // nothing was handed over: the flag stays

  const RECT inside{0, 0, 10, 10};
  child->Invalidate(&inside);
  Pass();
  // Local 0..10 plus 750 gives 750..760. The half that was clipped away earlier is not handed over
  // with it.
  EXPECT_EQ(sink.Take(), (Rects{{750, 0, 760, 10}}));
  EXPECT_EQ(child->invalidated(), 0);
  // Counted since construction, so neither the first pass in SetUp, nor the move, nor the
  // clipped-away invalidate was a flush.
  EXPECT_EQ(child->flushed, 1);

  child->SetPosition(900, 0);  // wholly off screen: the visible rect empties
  Pass();
  // Only the old place is repainted, as the new one has no part on the screen.
  EXPECT_EQ(sink.Take(), (Rects{{750, 0, 800, 50}}));
  EXPECT_FALSE(RectNonEmpty(child->visible_rect()));
}

TEST_F(LayerUpdateTest, InvalidateWithARectMissingTheBoundsStillSetsTheFlag) {
  const RECT miss{500, 500, 600, 600};
  child->Invalidate(&miss);
  EXPECT_FALSE(RectNonEmpty(child->dirty_rect()));
  EXPECT_EQ(child->invalidated(), 1);
  // Null stands for the whole bounds. The dirty rectangle is in the layer's own coordinates,
  // without the position (10, 20).
  child->Invalidate(nullptr);
  EXPECT_EQ(child->dirty_rect(), (RECT{0, 0, 100, 50}));
}

TEST_F(LayerUpdateTest, RemovingAChildRepaintsItsWholeVisibleRect) {
  // Removing only unlinks the layer: the second call finds nothing and returns 0, and the test has
  // to delete the grandchild itself.
  EXPECT_EQ(child->RemoveChild(grandchild), 1);
  EXPECT_EQ(child->RemoveChild(grandchild), 0);
  Pass();
  EXPECT_EQ(sink.Take(), (Rects{{10, 20, 20, 30}}));
  delete grandchild;

  // Destroying a hidden layer still repaints where it was last seen.
  child->SetVisible(0);
  Pass();
  // Drops the rectangle reported for hiding, so the one checked below can only come from the
  // delete.
  sink.Take();
  delete child;
  Pass();
  EXPECT_EQ(sink.Take(), (Rects{{10, 20, 110, 70}}));
  EXPECT_TRUE(root.children().empty());
}

TEST_F(LayerUpdateTest, ReorderSortsByZAndRepaintsTheMovedLayer) {
  auto* second = new Layer(&root);
  const RECT box{0, 0, 40, 40};
  second->SetRect(&box);
  Pass();
  sink.Take();
  EXPECT_EQ(root.children(), (std::vector<Layer*>{child, second}));
  EXPECT_EQ(child->SetZ(5), 0);
  // SetZ leaves the child list as it is and only requests a sort; the next update pass carries it
  // out.
  EXPECT_TRUE(root.sort_pending());
  Pass();
  EXPECT_EQ(root.children(), (std::vector<Layer*>{second, child}));
  // The child's rectangle comes twice, as its old place and as its new one, though the two are
  // equal. The other layer adds nothing.
  EXPECT_EQ(sink.Take(), (Rects{{10, 20, 110, 70}, {10, 20, 110, 70}}));
  EXPECT_EQ(second->SetZ(-1), 0);
  EXPECT_EQ(root.SetZ(9), 0);  // a root keeps its z
  EXPECT_EQ(root.z(), 0);
}

TEST_F(LayerUpdateTest, SetParentMovesALayerAndRefusesItself) {
  auto* other = new Layer(&root);
  // SetParent returns the parent the layer had before, even when that parent is set again. Null
  // here means the call was refused and the link kept.
  EXPECT_EQ(grandchild->SetParent(grandchild), nullptr);
  EXPECT_EQ(grandchild->parent(), child);
  EXPECT_EQ(grandchild->SetParent(child), child);
  EXPECT_EQ(grandchild->SetParent(other), child);
  EXPECT_EQ(grandchild->parent(), other);
  EXPECT_TRUE(child->children().empty());
  EXPECT_EQ(other->children(), (std::vector<Layer*>{grandchild}));
}

TEST(LayerRects, NegativeSizesGiveEmptyBoundsAndUnionsIgnoreEmptyRects) {
  Layer l;
  // The width is 5 - 10 = -5. The height of 10 is dropped too, so the bounds are empty in both
  // directions.
  const RECT bad{10, 10, 5, 20};
  l.SetRect(&bad);
  EXPECT_EQ(l.bounds(), (RECT{0, 0, 0, 0}));
  RECT a{0, 0, 0, 0};
  // Taken as a real point, the empty rectangle at (0, 0) would stretch the union to (0, 0, 10,
  // 10).
  RectUnite(&a, RECT{5, 5, 10, 10});
  EXPECT_EQ(a, (RECT{5, 5, 10, 10}));
  RectUnite(&a, RECT{100, 100, 100, 100});
  EXPECT_EQ(a, (RECT{5, 5, 10, 10}));

  struct Case {
    POINT d;
    RECT src, clip;
    int result;
    POINT d_out;
    RECT src_out;
  };
  // Cutting left or top moves the destination and the source start together: -5 becomes 0 and the
  // source starts at 5. Cutting right or bottom only shortens the source: 95 + 10 passes 100 by 5,
  // leaving 5 columns. In the last case no rows are left; the result is 0, yet the source is still
  // written back.
  const Case cases[] = {
      {{-5, -3}, {0, 0, 10, 10}, {0, 0, 100, 100}, 1, {0, 0}, {5, 3, 10, 10}},
      {{95, 98}, {0, 0, 10, 10}, {0, 0, 100, 100}, 1, {95, 98}, {0, 0, 5, 2}},
      {{0, 100}, {0, 0, 10, 10}, {0, 0, 100, 100}, 0, {0, 100}, {0, 0, 10, 0}},
  };
  for (const Case& c : cases) {
    POINT d = c.d;
    RECT src = c.src;
    EXPECT_EQ(ClipRectPair(&d, &src, c.clip) != 0, c.result != 0);
    EXPECT_EQ(d.x, c.d_out.x);
    EXPECT_EQ(d.y, c.d_out.y);
    EXPECT_EQ(src, c.src_out);
  }
}

// --- paint pass --------------------------------------------------------------------------------

uint32_t At(const DibImage& img, int x, int y) {
  return img.Pixel32(x, y);
}

TEST(LayerPaint, SurfaceLayersPaintInZOrderAndAPlainBlockCopies) {
  DibImage red(32), blue(32), target(32);
  ASSERT_TRUE(red.Create(20, 20));
  ASSERT_TRUE(blue.Create(20, 20));
  ASSERT_TRUE(target.Create(64, 64));
  red.FillRect(nullptr, 0xFFFF0000u);
  blue.FillRect(nullptr, 0x800000FFu);
  Layer root;
  const RECT area{0, 0, 64, 64};
  root.SetRect(&area);
  auto* a = new SurfaceLayer(&root, &red, nullptr);
  auto* b = new SurfaceLayer(&root, &blue, nullptr);
  a->SetPosition(0, 0);
  // Red covers 0..20 and blue 10..30, so (15, 15) lies in the overlap and shows which layer was
  // painted last.
  b->SetPosition(10, 10);
  EXPECT_EQ(b->bounds(), (RECT{0, 0, 20, 20}));
  root.UpdateRoot(nullptr, 0);
  root.PaintInto(&target, 0, 0, nullptr);
  EXPECT_EQ(At(target, 5, 5), 0xFFFF0000u);
  EXPECT_EQ(At(target, 15, 15), 0x800000FFu);  // all-zero block: a plain copy, alpha included
  EXPECT_EQ(At(target, 40, 40), 0u);
  b->SetZ(-1);
  // The new z changes the paint order once this pass has sorted the children; without a sink it
  // reports no rectangles.
  root.UpdateRoot(nullptr, 0);
  root.PaintInto(&target, 0, 0, nullptr);
  EXPECT_EQ(At(target, 15, 15), 0xFFFF0000u);

  // A part of the screen painted elsewhere in the target: screen (10, 10) lands on (0, 0).
  DibImage strip(32);
  ASSERT_TRUE(strip.Create(16, 4));
  const RECT part{10, 10, 26, 14};
  root.PaintInto(&strip, 0, 0, &part);
  EXPECT_EQ(At(strip, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(At(strip, 12, 0), 0x800000FFu);  // screen x 22: blue only
  // Painting a part must leave the target's origin and clip as they were, or later drawing into
  // the strip would be shifted or cut.
  EXPECT_EQ(strip.origin_x, 0);
  EXPECT_EQ(strip.Clip().right, 16);
}

TEST(LayerPaint, ClippingParentsLimitTheirChildrenAndHiddenLayersPaintNothing) {
  DibImage green(32), target(32);
  ASSERT_TRUE(green.Create(50, 50));
  ASSERT_TRUE(target.Create(64, 64));
  green.FillRect(nullptr, 0xFF00FF00u);
  Layer root;
  const RECT area{0, 0, 64, 64};
  root.SetRect(&area);
  auto* frame = new Layer(&root);
  const RECT box{0, 0, 20, 20};
  frame->SetRect(&box);
  frame->SetPosition(10, 10);
  auto* pic = new SurfaceLayer(frame, &green, nullptr);
  // The frame covers 10..30 on the screen and the picture 15..65, so the frame's edge at 30
  // decides what shows.
  pic->SetPosition(5, 5);
  root.UpdateRoot(nullptr, 0);
  root.PaintInto(&target, 0, 0, nullptr);
  EXPECT_EQ(At(target, 16, 16), 0xFF00FF00u);
  EXPECT_EQ(At(target, 29, 29), 0xFF00FF00u);
  EXPECT_EQ(At(target, 31, 31), 0u);  // outside the clipping parent
  frame->SetClipChildren(0);
  // The root fills no background here, so old pixels would remain and could pass for new ones.
  target.FillRect(nullptr, 0);
  root.PaintInto(&target, 0, 0, nullptr);
  EXPECT_EQ(At(target, 40, 40), 0xFF00FF00u);
  frame->SetVisible(0);
  target.FillRect(nullptr, 0);
  // Clipping and visibility take effect in the paint pass without an update pass in between.
  // Hiding the frame hides the picture too, although its own flag is untouched.
  root.PaintInto(&target, 0, 0, nullptr);
  EXPECT_EQ(At(target, 16, 16), 0u);
}

TEST(LayerPaint, SurfaceSpriteShowsItsOwnImage) {
  SurfaceSprite sprite(nullptr, 32);
  EXPECT_FALSE(RectNonEmpty(sprite.bounds()));
  // A negative height is accepted, and the bounds take its magnitude, 20.
  ASSERT_EQ(sprite.Create(30, -20), 1);
  EXPECT_EQ(sprite.bounds(), (RECT{0, 0, 30, 20}));
  DibImage other(32);
  ASSERT_TRUE(other.Create(5, 5));
  EXPECT_EQ(sprite.SetSurface(&other, nullptr), static_cast<DibImage*>(&sprite));
  EXPECT_EQ(sprite.surface(), static_cast<DibImage*>(&sprite));
  const RECT part{0, 0, 10, 10};
  SurfaceLayer* layer = &sprite;
  layer->SetSurface(&other, &part);  // through the layer part: still its own image
  EXPECT_EQ(sprite.surface(), static_cast<DibImage*>(&sprite));
  // The image is refused but the rectangle is used, so the bounds shrink from 30 x 20 to 10 x 10.
  EXPECT_EQ(sprite.bounds(), part);
}

}  // namespace
