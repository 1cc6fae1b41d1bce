// Sprites: the matrix operations, the matrix stack, world conversions, bounds and hit tests.
#include "scene/sprite_node.h"

#include <gtest/gtest.h>

namespace {

class SpriteTest : public ::testing::Test {
 protected:
  // The matrix stack and CurrentMatrix are globals shared by the tests, so each test starts with
  // an empty stack of 128 slots and the identity.
  void SetUp() override {
    MatrixStack::Alloc(128);
    CurrentMatrix = Matrix4::Identity();
  }
  void TearDown() override { MatrixStack::Free(); }
};

// Holds 1 to 16 row by row, so no two entries are equal and a swapped row or column shows up; row
// 3, the translation, is 13 to 16.
Matrix4 Sample() {
  Matrix4 m;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m.m[i][j] = static_cast<float>(i * 4 + j + 1);
  return m;
}

void ExpectNear(const Matrix4& a, const Matrix4& b) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], 1e-4) << i << "," << j;
}

TEST_F(SpriteTest, RotateZByAQuarterTurnSwapsTheAxisRows) {
  const Matrix4 old = Sample();
  Matrix4 m = old;
  // A full turn is 65536 units, so 16384 is a quarter. Row 0 becomes the old row 1 (5, 6, 7, 8)
  // and row 1 the negated old row 0 (-1, -2, -3, -4).
  m.RotateZ(16384);
  for (int j = 0; j < 4; ++j) {
    EXPECT_NEAR(m.m[0][j], old.m[1][j], 1e-5);
    EXPECT_NEAR(m.m[1][j], -old.m[0][j], 1e-5);
    EXPECT_EQ(m.m[2][j], old.m[2][j]);
    EXPECT_EQ(m.m[3][j], old.m[3][j]);
  }
}

TEST_F(SpriteTest, AnglesWrapAtOneTurn) {
  // 65636 and -65436 both leave 100 in their low 16 bits. The comparison is exact, so the wrapping
  // may not bring in any rounding error.
  for (auto rotate : {&Matrix4::RotateX, &Matrix4::RotateY, &Matrix4::RotateZ}) {
    Matrix4 a = Sample(), b = Sample(), c = Sample();
    (a.*rotate)(65536 + 100);
    (b.*rotate)(100);
    (c.*rotate)(-65536 + 100);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(a.m[i][j], b.m[i][j]);
        EXPECT_EQ(c.m[i][j], b.m[i][j]);
      }
  }
}

TEST_F(SpriteTest, ProjectPointTruncatesTowardZeroAndKeepsSixteenBits) {
  struct Case {
    Float3 p;
    int16_t x, y;
  };
  // 65543 is 0x10007, whose low 16 bits are 7. The value 1e20 saturates to 0x7FFFFFFF, whose low
  // half 0xFFFF reads as -1; -1e20 saturates to 0x80000000, whose low half is 0.
  const Case cases[] = {
      {{-1.5f, 2.7f, 0}, -1, 2},
      {{0.99f, -0.99f, 0}, 0, 0},
      {{65536.0f + 7, -65536.0f - 3, 0}, 7, -3},  // kept to 16 bits
      {{1e20f, -1e20f, 0}, -1, 0},                // saturated into 32 bits first
  };
  const Matrix4 id = Matrix4::Identity();
  for (const Case& c : cases) {
    int16_t x, y;
    id.ProjectPoint(c.p, &x, &y);
    EXPECT_EQ(x, c.x) << c.p.x;
    EXPECT_EQ(y, c.y) << c.p.y;
  }
  Matrix4 moved = Matrix4::Identity();
  moved.Translate(10, 20, 0);
  int16_t x, y;
  moved.ProjectPoint(Float3{1, 2, 5}, &x, &y);
  EXPECT_EQ(x, 11);
  EXPECT_EQ(y, 22);
}

TEST_F(SpriteTest, ScaleLeavesTranslationAndTranslateUsesTheAxisRows) {
  Matrix4 m = Sample();
  m.Scale(2, 3, 4);
  for (int j = 0; j < 4; ++j) EXPECT_EQ(m.m[3][j], Sample().m[3][j]);
  EXPECT_EQ(m.m[0][0], 2.0f);
  EXPECT_EQ(m.m[1][1], 18.0f);
  EXPECT_EQ(m.m[2][2], 44.0f);
  EXPECT_EQ(m.m[0][3], 4.0f);  // column 3 stays

  Matrix4 t = Sample();
  t.Translate(1, 0, 0);
  // A move of one unit along x adds row 0 to row 3, column 3 included: 13 + 1, 14 + 2, 15 + 3, 16
  // + 4.
  for (int j = 0; j < 4; ++j) EXPECT_EQ(t.m[3][j], Sample().m[3][j] + Sample().m[0][j]);
}

TEST_F(SpriteTest, RotateYXZAppliesYThenXThenZ) {
  Matrix4 a = Sample(), b = Sample();
  // The arguments come in x, y, z order although the rotations are applied in y, x, z order: 1000
  // is the x angle and 2000 the y angle.
  a.RotateYXZ(1000, 2000, 3000);
  b.RotateY(2000);
  b.RotateX(1000);
  b.RotateZ(3000);
  ExpectNear(a, b);
}

TEST_F(SpriteTest, MatrixStackRefusesAPushPastItsEndAndAPopWhenEmpty) {
  Matrix4 m = Matrix4::Identity();
  for (int i = 0; i < 128; ++i) {
    // Each pushed matrix carries its index, so the pops prove last in, first out: 127 comes back
    // first and 0 last.
    m.m[3][0] = static_cast<float>(i);
    ASSERT_TRUE(Matrix4::Push(m));
  }
  EXPECT_FALSE(Matrix4::Push(m));
  EXPECT_EQ(MatrixStack::Depth(), 128);
  Matrix4 out = Matrix4::Identity();
  ASSERT_TRUE(Matrix4::Pop(out));
  EXPECT_EQ(out.m[3][0], 127.0f);
  while (MatrixStack::Depth() > 0) Matrix4::Pop(out);
  EXPECT_EQ(out.m[3][0], 0.0f);
  // The marker 42 shows that a refused pop leaves its output alone.
  out.m[3][0] = 42;
  EXPECT_FALSE(Matrix4::Pop(out));
  EXPECT_EQ(out.m[3][0], 42.0f);

  MatrixStack::Free();
  EXPECT_FALSE(Matrix4::Push(m));  // never allocated: refused, nothing written
}

TEST_F(SpriteTest, PivotScaleAndPositionMapALocalPoint) {
  SpriteNode n;
  n.pivot = Float3{10, 10, 0};
  n.position = Float3{100, 50, 0};
  Matrix4 m = Matrix4::Identity();
  n.ApplyTransform(&m);
  int16_t x, y;
  m.ProjectPoint(Float3{10, 10, 0}, &x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 50);
  n.scale = Float3{2, 2, 1};
  m = Matrix4::Identity();
  n.ApplyTransform(&m);
  m.ProjectPoint(Float3{15, 10, 0}, &x, &y);
  // The scale works on the distance from the pivot, which itself lands on position: (15 - 10) * 2
  // + 100 = 110.
  EXPECT_EQ(x, 110);
  EXPECT_EQ(y, 50);
}

TEST_F(SpriteTest, WorldConversionsFollowTheParentChain) {
  SpriteGroup root;
  auto* mid = new SpriteGroup;
  auto* leaf = new SpriteNode;
  root.AddChild(mid);
  mid->AddChild(leaf);
  root.SetPosition(100, 10);
  mid->SetPosition(20, 5);
  leaf->SetPosition(3, 4);
  POINT p{1, 1};
  leaf->LocalToWorldPoints(&p, 1);
  // The leaf's own position counts as well as its parents': 1 + 3 + 20 + 100 = 124 and 1 + 4 + 5 +
  // 10 = 20.
  EXPECT_EQ(p.x, 124);
  EXPECT_EQ(p.y, 20);
  leaf->WorldToLocalPoints(&p, 1);
  EXPECT_EQ(p.x, 1);
  EXPECT_EQ(p.y, 1);
  RECT r{0, 0, 10, 10};
  leaf->LocalToWorldRect(&r);
  EXPECT_EQ(r.left, 123);
  EXPECT_EQ(r.bottom, 29);
  leaf->WorldToLocalRect(&r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.bottom, 10);

  mid->width = 800;
  mid->height = 600;
  RECT b{};
  mid->GetBounds(&b);
  EXPECT_EQ(b.left, 120);
  EXPECT_EQ(b.top, 15);
  EXPECT_EQ(b.right, 920);
  EXPECT_EQ(b.bottom, 615);
  root.scale = Float3{0.5f, 2, 1};
  mid->GetBounds(&b);
  // The left edge is 100 + 20 * 0.5 = 110 and the top 10 + 5 * 2 = 20; the size scales to 400 by
  // 1200.
  EXPECT_EQ(b.left, 110);  // the root's scale moves the child position too
  EXPECT_EQ(b.right, 110 + 400);
  EXPECT_EQ(b.bottom, 20 + 1200);

  RECT untouched{1, 2, 3, 4};
  leaf->GetBounds(&untouched);
  EXPECT_EQ(untouched.right, 3);
  root.Detach();
}

TEST_F(SpriteTest, DrawPushesAndPopsAroundChildren) {
  struct Probe : SpriteNode {
    int16_t seen_x = 0, seen_y = 0;
    int depth = -1;
    void Draw(DrawContext*) override {
      // CurrentMatrix holds the parents' transforms here but not the probe's own, so projecting
      // position gives 100 + 10 + 1 = 111 and 0 + 20 + 1 = 21.
      CurrentMatrix.ProjectPoint(position, &seen_x, &seen_y);
      depth = MatrixStack::Depth();
    }
  };
  SpriteGroup root;
  auto* group = new SpriteGroup;
  auto* probe = new Probe;
  root.AddChild(group);
  group->AddChild(probe);
  root.SetPosition(100, 0);
  group->SetPosition(10, 20);
  probe->SetPosition(1, 1);
  root.Draw(nullptr);
  EXPECT_EQ(probe->seen_x, 111);
  EXPECT_EQ(probe->seen_y, 21);
  EXPECT_EQ(probe->depth, 2);
  EXPECT_EQ(MatrixStack::Depth(), 0);
  ExpectNear(CurrentMatrix, Matrix4::Identity());
  EXPECT_EQ(group->world.position.x, 110.0f);

  // Hidden groups draw nothing; a stack too shallow for the tree draws only what fits.
  probe->depth = -1;
  group->Hide();
  root.Draw(nullptr);
  EXPECT_EQ(probe->depth, -1);
  group->Show();
  // The root's push takes the only slot and the group's push is refused, so the group skips its
  // children. depth keeps the -1 set above, which means the probe was not drawn.
  MatrixStack::Alloc(1);
  root.Draw(nullptr);
  EXPECT_EQ(probe->depth, -1);
  EXPECT_EQ(MatrixStack::Depth(), 0);
  ExpectNear(CurrentMatrix, Matrix4::Identity());
  root.Detach();
}

TEST_F(SpriteTest, HitTestAsksTopmostChildFirstAndRestoresThePointOnAMiss) {
  struct Target : SpriteNode {
    RECT box;
    explicit Target(RECT r) : box(r) {}
    int HandleMessage(uint32_t code, MessageArg a, MessageArg b) override {
      if (code != NodeMessage::HitTest) return SpriteNode::HandleMessage(code, a, b);
      auto* p = reinterpret_cast<POINT*>(a);
      if (p->x >= box.left && p->x < box.right && p->y >= box.top && p->y < box.bottom) {
        *reinterpret_cast<SceneNode**>(b) = this;
        return 1;
      }
      return 0;
    }
  };
  SpriteGroup g;
  auto* low = new Target(RECT{0, 0, 50, 50});
  auto* high = new Target(RECT{20, 20, 60, 60});
  g.AddChild(low);
  g.AddChild(high);
  g.SetPosition(100, 100);

  // The group's position turns (130, 130) into (30, 30). Both boxes contain that point; high was
  // added later, so it lies on top and is asked first.
  POINT p{130, 130};
  SceneNode* hit = nullptr;
  EXPECT_EQ(g.HandleMessage(NodeMessage::HitTest, reinterpret_cast<MessageArg>(&p),
                            reinterpret_cast<MessageArg>(&hit)),
            1);
  EXPECT_EQ(hit, high);
  EXPECT_EQ(p.x, 30);  // left in the child's coordinates

  p = POINT{105, 105};
  g.HandleMessage(NodeMessage::HitTest, reinterpret_cast<MessageArg>(&p),
                  reinterpret_cast<MessageArg>(&hit));
  EXPECT_EQ(hit, low);

  p = POINT{300, 300};
  EXPECT_EQ(g.HandleMessage(NodeMessage::HitTest, reinterpret_cast<MessageArg>(&p),
                            reinterpret_cast<MessageArg>(&hit)),
            0);
  // hit still pointed to low before this call, so a miss must also write null there.
  EXPECT_EQ(hit, nullptr);
  EXPECT_EQ(p.x, 300);

  g.Hide();
  p = POINT{130, 130};
  hit = nullptr;
  EXPECT_EQ(g.HandleMessage(NodeMessage::HitTest, reinterpret_cast<MessageArg>(&p),
                            reinterpret_cast<MessageArg>(&hit)),
            0);
  EXPECT_EQ(p.x, 130);
  g.Detach();
}

TEST_F(SpriteTest, CallbacksRunOnUpdateAndOnTheCallbackMessage) {
  // The lambda captures nothing, so it reaches the counter through a static, which has to be
  // zeroed by hand.
  static int calls;
  calls = 0;
  SpriteGroup g;
  auto* leaf = new SpriteNode(77);
  g.AddChild(leaf);
  auto cb = [](SpriteNode* n) {
    calls += static_cast<int>(n->user_word);
    return 0;
  };
  g.user_word = 1;
  g.callback = cb;
  leaf->callback = cb;
  g.Update();
  // The group adds 1 and the leaf 77; the message below adds the leaf's 77 again, which makes 155.
  EXPECT_EQ(calls, 78);
  EXPECT_EQ(leaf->HandleMessage(NodeMessage::Callback, 0, 0), 0);
  EXPECT_EQ(calls, 155);
  g.Detach();
}

}  // namespace
