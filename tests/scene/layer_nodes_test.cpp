// Layer-owning nodes: the layer tree follows the node tree (links, z numbering, positions,
// visibility), the window root shows what hangs under it, and a seeded property test checks that
// painting frame by frame through dirty tiles always equals a full repaint.
#include "scene/layer_nodes.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/window.h"
#include "scene/scene_test_util.h"

namespace {

SurfaceSpriteNode* Solid(int w, int h, uint32_t colour) {
  auto* n = new SurfaceSpriteNode(w, h);
  n->Image()->FillRect(nullptr, colour);
  return n;
}

std::vector<int> Zs(Layer* parent) {
  std::vector<int> z;
  for (Layer* l : parent->children()) z.push_back(l->z());
  return z;
}

TEST(LayerNodes, ChildLayersAreNumberedByTheirNodeIndex) {
  LayerGroupNode group;
  auto* p = Solid(4, 4, 0xFF000001u);
  auto* n = new SpriteNode;  // owns no layer, but counts
  auto* s = Solid(4, 4, 0xFF000002u);
  group.AddChild(p);
  group.AddChild(n);
  group.AddChild(s);
  EXPECT_EQ(p->parent(), static_cast<Layer*>(&group));
  EXPECT_EQ(p->z(), 0);
  EXPECT_EQ(s->z(), 2);

  LayerGroupNode abc;
  auto* a = Solid(4, 4, 1);
  auto* b = Solid(4, 4, 2);
  auto* c = Solid(4, 4, 3);
  abc.AddChild(a);
  abc.AddChild(b);
  abc.AddChild(c);
  EXPECT_EQ(Zs(&abc), (std::vector<int>{0, 1, 2}));
  b->Destroy();
  abc.SortChildren(1);
  EXPECT_EQ(Zs(&abc), (std::vector<int>{0, 2}));  // gaps keep the order
  EXPECT_EQ(abc.children(), (std::vector<Layer*>{a, c}));
  abc.HandleMessage(NodeMessage::RestackLayers, 0, 0);
  EXPECT_EQ(Zs(&abc), (std::vector<int>{0, 1}));
  group.Detach();
  abc.Detach();
}

TEST(LayerNodes, PositionAndVisibilityReachTheLayer) {
  LayerGroupNode group;
  auto* leaf = Solid(4, 4, 1);
  group.AddChild(leaf);
  leaf->SetPosition(10.7f, -3.2f);
  EXPECT_EQ(leaf->x(), 10);
  EXPECT_EQ(leaf->y(), -3);
  EXPECT_EQ(leaf->position.x, 10.7f);
  POINT pt{5, 6};
  leaf->SetPositionInt(&pt);
  EXPECT_EQ(leaf->x(), 5);
  group.SetPosition(-0.5f, 99.9f);
  EXPECT_EQ(group.Layer::x(), 0);
  EXPECT_EQ(group.Layer::y(), 99);

  group.Hide();
  EXPECT_EQ(group.visible(), 0);
  EXPECT_TRUE(leaf->IsShown());  // the children keep their own bits
  EXPECT_EQ(leaf->visible(), 1);
  group.Show();
  EXPECT_EQ(group.visible(), 1);

  leaf->SetFlags(5, 0);  // not exactly the Shown bit: the layer stays visible
  EXPECT_FALSE(leaf->IsShown());
  EXPECT_EQ(leaf->visible(), 1);
  leaf->SetFlags(1, 1);
  leaf->Hide();
  EXPECT_EQ(leaf->visible(), 0);
  group.Detach();
}

TEST(LayerNodes, ASubtreeBuiltBeforeItsGroupIsAttachedJoinsWithIt) {
  LayerGroupNode top;
  auto* group = new LayerGroupNode;
  auto* leaf = Solid(4, 4, 1);
  group->AddChild(leaf);
  EXPECT_EQ(leaf->parent(), static_cast<Layer*>(group));
  top.AddChild(group);
  EXPECT_EQ(group->Layer::parent(), static_cast<Layer*>(&top));
  top.Detach();
}

TEST(LayerNodes, ANodeUnderAParentWithoutLayerIsNeverLinked) {
  SpriteGroup scene_root;
  auto* leaf = new SurfaceLayerNode(nullptr, nullptr);
  scene_root.AddChild(leaf);
  EXPECT_EQ(leaf->Layer::parent(), nullptr);
  scene_root.Detach();

  SurfaceSpriteNode bad(0, 5);  // the image cannot be made: empty bounds
  EXPECT_FALSE(RectNonEmpty(bad.bounds()));
}

TEST(LayerNodes, DetachedNodeSurvivesItsOldParentAndIsDestroyedOnce) {
  auto* old_parent = new LayerGroupNode;
  auto* keep = Solid(8, 8, 0xFF00FF00u);
  old_parent->AddChild(keep);
  keep->Detach();
  EXPECT_EQ(keep->visible(), 0);
  // Its layer left the old parent layer at once, so the old parent cannot delete it.
  EXPECT_EQ(keep->Layer::parent(), nullptr);
  EXPECT_TRUE(old_parent->children().empty());
  old_parent->Destroy();
  EXPECT_EQ(keep->Image()->Pixel32(0, 0), 0xFF00FF00u);  // still alive
  keep->Destroy();

  // Re-hung under a parent without a layer, then the old parent goes: still one owner.
  LayerGroupNode first;
  SpriteGroup other;
  auto* moved = Solid(8, 8, 1);
  first.AddChild(moved);
  moved->Detach();
  other.AddChild(moved);
  first.Detach();
  EXPECT_EQ(other.FirstChild(), static_cast<SceneNode*>(moved));
  other.Detach();  // destroys it, once
}

TEST(LayerNodes, DeletingThroughTheLayerDestroysTheWholeNode) {
  Layer* layer = Solid(8, 8, 1);
  delete layer;  // ASan sees the image and the node go with it
  auto* group = new LayerGroupNode;
  group->AddChild(Solid(4, 4, 1));
  static_cast<SceneNode*>(group)->Destroy();
}

// --- the window root ------------------------------------------------------------------------

class WindowRootNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::WindowDesc desc;
    desc.class_name = "VELORA03";
    window = platform::CreateWindow(desc);
    ASSERT_NE(window, nullptr);
    fake = static_cast<platform::FakeWindow*>(window);
    // As start-up does it.
    TheWindowRoot = new WindowRootNode;
    ASSERT_EQ(TheWindowRoot->Attach(window), 1);
    TheWindowRoot->SetBackground(0xFF000000u);
  }
  void TearDown() override {
    static_cast<SceneNode*>(TheWindowRoot)->Destroy();
    TheWindowRoot = nullptr;
    platform::DestroyWindow(window);
  }
  // One frame as the frame pump renders it.
  int Frame() { return TheWindowRoot->Render(nullptr, 0); }
  uint32_t Pixel(int x, int y) { return fake->target().PixelAt(x, y); }

  platform::ScopedFakeWindowSystem system;
  platform::Window* window = nullptr;
  platform::FakeWindow* fake = nullptr;
};

TEST_F(WindowRootNodeTest, TwoColouredSpritesShowAndFollowAMove) {
  auto* red = Solid(100, 50, 0xFFFF0000u);
  auto* blue = Solid(40, 40, 0xFF0000FFu);
  TheWindowRoot->AddChild(red);
  TheWindowRoot->AddChild(blue);
  red->SetPosition(10, 20);
  blue->SetPosition(80.9f, 30);
  ASSERT_EQ(Frame(), 1);
  EXPECT_EQ(fake->target().present_count(), 1);
  EXPECT_EQ(Pixel(10, 20), 0xFFFF0000u);
  EXPECT_EQ(Pixel(79, 30), 0xFFFF0000u);
  EXPECT_EQ(Pixel(80, 30), 0xFF0000FFu);  // blue is the later child: on top
  EXPECT_EQ(Pixel(119, 69), 0xFF0000FFu);
  EXPECT_EQ(Pixel(120, 30), 0xFF000000u);
  EXPECT_EQ(Pixel(9, 20), 0xFF000000u);

  blue->SetPosition(500, 400);
  const int copies = fake->target().copy_count();
  ASSERT_EQ(Frame(), 1);
  EXPECT_EQ(fake->target().present_count(), 2);
  EXPECT_LT(fake->target().copy_count() - copies, 40);  // only the dirty tiles were copied
  EXPECT_EQ(Pixel(100, 40), 0xFFFF0000u);               // uncovered red
  EXPECT_EQ(Pixel(115, 60), 0xFF000000u);
  EXPECT_EQ(Pixel(500, 400), 0xFF0000FFu);
  EXPECT_EQ(Pixel(539, 439), 0xFF0000FFu);

  // An idle frame presents nothing.
  Frame();
  EXPECT_EQ(fake->target().present_count(), 2);

  blue->Hide();
  Frame();
  EXPECT_EQ(Pixel(500, 400), 0xFF000000u);
  red->Destroy();
  Frame();
  EXPECT_EQ(Pixel(10, 20), 0xFF000000u);
}

// Seeded random sequences of add, destroy, move, hide, show, blend change, re-hang and
// invalidate: after every frame the window equals a full repaint of the tree.
class Model {
 public:
  explicit Model(uint32_t seed) : rng_(seed) {}

  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  int Range(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  void Collect(SceneGroup* g, std::vector<SceneNode*>* all, std::vector<SceneGroup*>* groups) {
    groups->push_back(g);
    for (SceneNode* c = g->FirstChild(); c; c = c->NextSibling()) {
      all->push_back(c);
      if (auto* sub = dynamic_cast<LayerGroupNode*>(c)) Collect(sub, all, groups);
    }
  }

  uint32_t Colour() {
    static const uint32_t kAlphas[] = {0xFF, 0x80, 0x00, 0x40};
    return (kAlphas[Pick(4)] << 24) | (static_cast<uint32_t>(Range(0, 0xFFFFFF)));
  }

  DibBlendParams Blend() {
    DibBlendParams p;
    static const uint32_t kFlags[] = {0, 0x10, 0x800, 0x810};
    p.flags = kFlags[Pick(4)];
    p.opacity = static_cast<uint32_t>(Range(0, 255));
    return p;
  }

  void Step() {
    std::vector<SceneNode*> all;
    std::vector<SceneGroup*> groups;
    Collect(TheWindowRoot, &all, &groups);
    const int op = Pick(all.empty() ? 2 : 9);
    if (op <= 1) {  // add a sprite or a group somewhere
      SceneGroup* parent = groups[Pick(static_cast<int>(groups.size()))];
      SpriteNode* n;
      if (op == 0 || groups.size() > 6) {
        auto* s = Solid(Range(1, 300), Range(1, 200), Colour());
        if (Pick(2)) s->SetBlend(nullptr, 0);
        n = s;
      } else {
        n = new LayerGroupNode;
      }
      n->SetPosition(static_cast<float>(Range(-100, 800)), static_cast<float>(Range(-100, 600)));
      parent->AddChild(n);
      return;
    }
    SceneNode* node = all[Pick(static_cast<int>(all.size()))];
    auto* sprite = dynamic_cast<SpriteNode*>(node);
    auto* surface = dynamic_cast<SurfaceSpriteNode*>(node);
    switch (op) {
      case 2:
        node->Destroy();
        break;
      case 3:
        sprite->SetPosition(static_cast<float>(Range(-150, 850)) + 0.5f,
                            static_cast<float>(Range(-150, 650)) - 0.25f);
        break;
      case 4:
        node->Hide();
        break;
      case 5:
        node->Show();
        break;
      case 6:
        if (surface) {
          DibBlendParams p = Blend();
          surface->SetBlend(&p, 1);
        }
        break;
      case 7:
        if (surface) {  // draw into the image, then mark what was drawn
          const int w = surface->Width(), h = surface->Height();
          const int x = Range(0, w - 1), y = Range(0, h - 1);
          const RECT r{x, y, std::min(w, x + Range(1, 64)), std::min(h, y + Range(1, 64))};
          surface->Image()->FillRect(&r, Colour());
          surface->Invalidate(&r);
        }
        break;
      case 8: {  // re-hang the node at the end of another group (detach, attach again)
        SceneGroup* target = groups[Pick(static_cast<int>(groups.size()))];
        bool inside = false;  // never under itself
        for (SceneGroup* g = target; g; g = g->Parent())
          inside |= static_cast<SceneNode*>(g) == node;
        if (inside) break;
        node->Detach();
        target->AddChild(node);
        node->Show();
        break;
      }
    }
  }

 private:
  std::mt19937 rng_;
};

TEST_F(WindowRootNodeTest, DirtyTilePaintingEqualsAFullRepaintAfterEveryFrame) {
  DibImage full(32);
  ASSERT_TRUE(full.Create(800, 600));
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    Model model(seed);
    for (int frame = 0; frame < 60; ++frame) {
      const int steps = model.Range(0, 4);
      for (int i = 0; i < steps; ++i) model.Step();
      ASSERT_NE(Frame(), 0);
      full.FillRect(nullptr, 0);
      TheWindowRoot->PaintInto(&full, 0, 0, nullptr);
      int bad = 0, first_x = -1, first_y = -1;
      for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
          if ((full.Pixel32(x, y) | 0xFF000000u) != Pixel(x, y) && bad++ == 0) {
            first_x = x;
            first_y = y;
          }
      ASSERT_EQ(bad, 0) << "seed " << seed << " frame " << frame << " first at " << first_x << ","
                        << first_y;
    }
    // Clear the tree for the next seed.
    while (SceneNode* c = TheWindowRoot->FirstChild()) c->Destroy();
    Frame();
  }
}

}  // namespace
