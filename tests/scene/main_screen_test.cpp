#include "scene/main_screen.h"

#include <gtest/gtest.h>

#include <vector>

#include "dxdraw/canvas.h"
#include "platform/present.h"
#include "platform/window.h"
#include "scene/scene_test_util.h"

namespace {

TEST(DirtyRectListTest, MergingAndKeepingRectanglesApart) {
  struct Case {
    const char* what;
    int merge_mode;
    std::vector<RECT> added;
    std::vector<RECT> items;
  };
  const Case cases[] = {
      {"merged into one", 0, {{0, 0, 10, 10}, {20, 20, 30, 30}}, {{0, 0, 30, 30}}},
      {"an empty operand is ignored",
       0,
       {{0, 0, 0, 0}, {5, 5, 8, 9}, {3, 3, 3, 7}},
       {{5, 5, 8, 9}}},
      {"a covering one empties the one it covers",
       1,
       {{10, 10, 20, 20}, {0, 0, 100, 100}},
       {{0, 0, 0, 0}, {0, 0, 100, 100}}},
      {"a covered one is ignored", 1, {{0, 0, 100, 100}, {10, 10, 20, 20}}, {{0, 0, 100, 100}}},
      {"apart ones are kept", 1, {{0, 0, 5, 5}, {10, 0, 15, 5}}, {{0, 0, 5, 5}, {10, 0, 15, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DirtyRectList list;
    list.Reset(c.merge_mode);
    for (const RECT& r : c.added) list.Add(r);
    ASSERT_EQ(list.count, static_cast<int>(c.items.size()));
    for (int i = 0; i < list.count; ++i) EXPECT_EQ(list.items[i], c.items[i]) << i;
  }

  DirtyRectList full;
  full.Reset(1);
  for (int i = 0; i < 500; ++i) EXPECT_EQ(full.Add(RECT{i, 0, i + 1, 1}), i + 1);
  EXPECT_EQ(full.Add(RECT{0, 5, 1000, 6}), 500);  // the 501st is ignored
  EXPECT_EQ(full.items[499], (RECT{499, 0, 500, 1}));
}

// A main screen with one 16 x 8 sprite of a red 16-bit canvas.
class MainScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MatrixStack::Alloc(128);
    screen_ = new MainScreen(nullptr, nullptr);
    ASSERT_EQ(screen_->SetSize(64, 48), 0);
    canvas_ = CreateCanvas(16);
    ASSERT_EQ(canvas_->Create(16, 8), 1);
    canvas_->FillRect(nullptr, 0x7C00, 255);  // red
    canvas_->dirty = RECT{0, 0, 0, 0};
    sprite_ = new CanvasSpriteNode(canvas_, nullptr, 0);
    sprite_->owns_canvas = 1;
    screen_->AddChild(sprite_);
    sprite_->SetPosition(10, 20);
  }
  void TearDown() override {
    screen_->Destroy();
    MatrixStack::Free();
  }
  // One collect pass into a fresh list (merge mode 1), then the commit.
  std::vector<RECT> Collect() {
    DirtyRectList list;
    list.Reset(1);
    screen_->HandleMessage(NodeMessage::CollectDirty, reinterpret_cast<MessageArg>(screen_),
                           reinterpret_cast<MessageArg>(&list));
    screen_->HandleMessage(NodeMessage::CommitDirty, 0, 0);
    std::vector<RECT> out;
    for (int i = 0; i < list.count; ++i)
      if (!IsRectEmpty(list.items[i])) out.push_back(list.items[i]);
    return out;
  }

  MainScreen* screen_ = nullptr;
  Canvas* canvas_ = nullptr;
  CanvasSpriteNode* sprite_ = nullptr;
};

TEST_F(MainScreenTest, TheMainScreenOwnsA16BitCanvasAndKeepsTheSystemCursor) {
  ASSERT_NE(screen_->render_canvas, nullptr);
  EXPECT_EQ(screen_->render_canvas->GetBpp(), 16);
  EXPECT_EQ(screen_->render_canvas->GetWidth(), 64);
  EXPECT_EQ(screen_->render_canvas->AbsHeight(), 48);
  EXPECT_EQ(screen_->render_canvas->DCCount(), 1);  // held for the canvas's life
  EXPECT_EQ(screen_->screen_rect, (RECT{0, 0, 64, 48}));
  EXPECT_EQ(SystemCursorFlag, 1);
  EXPECT_EQ(screen_->cursor_sprite, nullptr);
  // A new size makes a new canvas (the old one is released).
  ASSERT_EQ(screen_->SetSize(32, 16), 0);
  EXPECT_EQ(screen_->render_canvas->GetWidth(), 32);
  Canvas* copy = screen_->CopyCanvas();
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, screen_->render_canvas);
  EXPECT_EQ(copy->GetWidth(), 32);
  copy->Release();

  // With a cursor canvas: a cursor sprite of its own, not a child.
  MainScreen* with_cursor = new MainScreen(canvas_, nullptr);
  EXPECT_EQ(SystemCursorFlag, 0);
  ASSERT_NE(with_cursor->cursor_sprite, nullptr);
  EXPECT_EQ(with_cursor->cursor_sprite->params.flags, 0x10000u);
  EXPECT_EQ(with_cursor->ChildCount(), 0);
  with_cursor->Destroy();
  SystemCursorFlag = 1;
}

TEST_F(MainScreenTest, NodesAddTheirOldAndNewRectanglesWhenTheyChange) {
  // Attached and placed: the new rectangle.
  EXPECT_EQ(Collect(), (std::vector<RECT>{{10, 20, 26, 28}}));
  // Nothing changed: nothing.
  EXPECT_TRUE(Collect().empty());
  // Moved: where it was and where it is.
  sprite_->SetPosition(30, 5);
  EXPECT_EQ(Collect(), (std::vector<RECT>{{10, 20, 26, 28}, {30, 5, 46, 13}}));
  // Only the canvas's pixels changed: only that part, where it shows.
  const RECT changed{2, 1, 4, 3};
  canvas_->FillRect(&changed, 0x001F, 255);
  EXPECT_EQ(Collect(), (std::vector<RECT>{{32, 6, 34, 8}}));
  EXPECT_TRUE(IsRectEmpty(canvas_->dirty));  // the commit emptied it
  // Hidden: its old rectangle only.
  sprite_->Hide();
  EXPECT_EQ(Collect(), (std::vector<RECT>{{30, 5, 46, 13}}));
  EXPECT_TRUE(Collect().empty());
  sprite_->Show();
  EXPECT_EQ(Collect(), (std::vector<RECT>{{30, 5, 46, 13}}));
  // A hot spot moves the rectangle; a screen that moves marks its nodes moved.
  SpriteSource source{16, 8, 4, 2, {0, 0, 16, 8}, 0};
  sprite_->SetSource(&source);
  EXPECT_EQ(Collect(), (std::vector<RECT>{{30, 5, 46, 13}, {26, 3, 42, 11}}));
  screen_->SetPosition(1, 1);
  EXPECT_EQ(Collect(), (std::vector<RECT>{{26, 3, 42, 11}, {27, 4, 43, 12}}));
}

TEST_F(MainScreenTest, ADetachedNodeGivesItsOldRectangleToTheScreen) {
  Collect();
  DirtyRectNode* plain = new DirtyRectNode();
  screen_->AddChild(plain);
  Collect();  // a plain node has no rectangle
  screen_->dirty_list->Reset(1);
  plain->Destroy();  // its old rectangle is empty: nothing is sent
  EXPECT_EQ(screen_->dirty_list->count, 0);
  sprite_->Destroy();
  sprite_ = nullptr;
  ASSERT_EQ(screen_->dirty_list->count, 1);
  EXPECT_EQ(screen_->dirty_list->items[0], (RECT{10, 20, 26, 28}));
}

TEST_F(MainScreenTest, TheFrameSkippedDrawPresentsTheDirtyPartIntoTheWindow) {
  platform::PresentTarget target(64, 48);
  DrawContext context;
  context.hdc = &target;
  screen_->SetFrameSkip(3);
  int presents = 0;
  for (int frame = 0; frame < 8; ++frame) {
    sprite_->SetPosition(static_cast<float>(10 + frame), 20);
    const int before = target.copy_count();
    screen_->Draw(&context);
    if (target.copy_count() != before) ++presents;
  }
  EXPECT_EQ(presents, 2);  // one call out of four
  // The sprite is where the last presented frame put it, on black.
  screen_->SetFrameSkip(0);
  sprite_->SetPosition(10, 20);
  screen_->Draw(&context);
  EXPECT_EQ(target.PixelAt(10, 20), 0xFFFF0000u);
  EXPECT_EQ(target.PixelAt(25, 27), 0xFFFF0000u);
  EXPECT_EQ(target.PixelAt(30, 20), 0xFF000000u);   // where frame 7 had it, repainted black
  EXPECT_EQ(screen_->dirty_list->count, 0);         // the list is reset after the draw
  EXPECT_EQ(screen_->render_canvas->DCCount(), 1);  // every device context hold given back
}

TEST_F(MainScreenTest, PaintingTheWindowRedrawsTheRectangleAsked) {
  platform::ScopedFakeWindowSystem windows;
  platform::WindowDesc desc;
  desc.class_name = "SCREENTEST";
  auto* window = static_cast<platform::FakeWindow*>(platform::CreateWindow(desc));
  ASSERT_NE(window, nullptr);
  Collect();  // nothing dirty any more
  window->target().Fill(0, 0, 800, 600, 0xFF00FF00u);
  RECT asked{0, 0, 12, 22};
  screen_->HandleMessage(NodeMessage::PaintWindow, reinterpret_cast<MessageArg>(&asked),
                         reinterpret_cast<MessageArg>(window));
  EXPECT_EQ(window->target().PixelAt(11, 21), 0xFFFF0000u);
  EXPECT_EQ(window->target().PixelAt(5, 5), 0xFF000000u);
  EXPECT_EQ(window->target().PixelAt(14, 21), 0xFF00FF00u);  // outside the rectangle: not drawn
  platform::DestroyWindow(window);

  // A screen without a canvas presents nothing.
  MainScreen* bare = new MainScreen(nullptr, nullptr);
  platform::PresentTarget target(64, 48);
  bare->Present(&target, 1, nullptr);
  EXPECT_EQ(target.copy_count(), 0);
  bare->Destroy();
}

TEST_F(MainScreenTest, TheSpriteIsHitInsideItsScreenRectangle) {
  SpriteSource source{16, 8, 4, 2, {0, 0, 16, 8}, 0};
  sprite_->SetSource(&source);  // on screen at {6, 18, 22, 26}
  struct Case {
    POINT point;
    bool hit;
  };
  const Case cases[] = {
      {{6, 18}, true}, {{21, 25}, true}, {{5, 18}, false}, {{22, 20}, false}, {{10, 26}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
    POINT p = c.point;
    SceneNode* found = nullptr;
    screen_->HandleMessage(NodeMessage::HitTest, reinterpret_cast<MessageArg>(&p),
                           reinterpret_cast<MessageArg>(&found));
    EXPECT_EQ(found, c.hit ? sprite_ : nullptr);
    if (!c.hit) {
      EXPECT_EQ(p.x, c.point.x);  // a miss gives the point back unchanged
    }
  }
}

}  // namespace
