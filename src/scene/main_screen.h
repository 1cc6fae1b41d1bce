// Screen nodes: a group that owns a software canvas, collects the dirty rectangles of its
// nodes, redraws the tree into the canvas inside those rectangles and copies them to the
// window, with a frame skip of its own.
//
// The game shows everything through the window root's layer tree; the main screen (an 800 x 600
// 16-bit canvas under the scene root, without a cursor) is updated every frame and keeps its
// canvas and dirty list for the life of the program, and mirrors the frame-skip setting.
#pragma once

#include <cstdint>

#include "scene/dirty_rect_node.h"

class Canvas;
namespace platform {
class PresentTarget;
}

// 1 while the main window keeps the system cursor (a screen without a cursor canvas).
extern int SystemCursorFlag;

class ScreenGroup : public SpriteGroup {
 public:
  // Stores the position, then MarkChanged(1) to itself.
  void SetPosition(float x, float y) override;
  // SceneNode::SetFlags; a change of the shown bit alone sends MarkChanged(16) to itself.
  void SetFlags(uint16_t mask, int on) override;
  int HandleMessage(uint32_t code, MessageArg a, MessageArg b) override;

 protected:
  int HandleScreenGroupMessage(uint32_t code, MessageArg a, MessageArg b);
};

class CanvasScreen : public ScreenGroup {
 public:
  // With a cursor canvas a cursor sprite (blit flags 0x10000) is made and the system cursor is
  // given up; without, SystemCursorFlag = 1.
  CanvasScreen(Canvas* cursor_canvas, const SpriteSource* cursor_source);
  ~CanvasScreen() override;

  // Re-creates the render canvas at w x h, takes one hold of its device context for the
  // canvas's life and sets the screen rectangle. 0.
  virtual int SetSize(int width, int height);
  // A copy of the render canvas.
  virtual Canvas* CopyCanvas() = 0;

  // Collects the dirty rectangles (all of the screen when forced) and, for each, clears it on
  // the render canvas, draws the subtree into it and copies it to `hdc` (null: nowhere). The
  // list is not reset here. Nothing without a render canvas.
  void Present(platform::PresentTarget* hdc, int forced, DrawContext* context);
  // The user callback, then the children.
  void Update() override;
  int HandleMessage(uint32_t code, MessageArg a, MessageArg b) override;

  // The frame skip: presented when the counter is 0, which then reloads.
  void SetFrameSkip(int32_t value) { frame_skip_reload = frame_skip_counter = value; }

  Canvas* cursor_canvas = nullptr;            // not owned
  CanvasSpriteNode* cursor_sprite = nullptr;  // owned, never attached
  DirtyRectList* dirty_list = nullptr;        // owned
  int merge_mode = 0;
  int32_t frame_skip_reload = 0;
  int32_t frame_skip_counter = 0;
  Canvas* render_canvas = nullptr;  // one reference
  RECT screen_rect{0, 0, 0, 0};

 protected:
  // Releases the render canvas (and its device context hold).
  void ReleaseRenderCanvas();
  bool dc_held_ = false;
};

class MainScreen : public CanvasScreen {
 public:
  MainScreen(Canvas* cursor_canvas, const SpriteSource* cursor_source);
  // A new 16-bit render canvas of w x h, then as CanvasScreen::SetSize. 0, or -1 when the
  // canvas cannot be made.
  int SetSize(int width, int height) override;
  // A clone of the render canvas holding a copy of it (null without one).
  Canvas* CopyCanvas() override;
  // The frame-skipped draw: presents into the context's device context and commits when the
  // counter is 0 (then reloads it), else counts down.
  void Draw(DrawContext* context) override;
};
