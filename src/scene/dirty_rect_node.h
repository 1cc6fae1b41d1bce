// The dirty-rectangle path of the scene graph: nodes that know the screen rectangle they
// occupied at the last commit and the one they occupy now, the list their screen collects the
// rectangles to repaint in, and the canvas sprite that draws part of a canvas.
//
// Each pass: CollectDirty (screen, list) lets every node add its old rectangle (when it changed)
// and its new one; the screen redraws those rectangles; CommitDirty makes the new rectangles
// the old ones.
#pragma once

#include <cstdint>

#include "dxdraw/sprite_source.h"
#include "graphics/dib/dib_types.h"
#include "graphics/rop/raster_op.h"
#include "scene/sprite_node.h"

class Canvas;
class CanvasScreen;
namespace platform {
class PresentTarget;
}

// The argument of SceneNode::Draw on this path.
struct DrawContext {
  Canvas* target = nullptr;                // the canvas drawn into
  platform::PresentTarget* hdc = nullptr;  // the window's device context
  RECT clip{0, 0, 0, 0};                   // what may be drawn now
};

// The change bits of a DirtyRectNode.
struct ChangeBit {
  static constexpr uint32_t Moved = 1;
  static constexpr uint32_t Content = 8;  // only the pixels of the source canvas changed
  static constexpr uint32_t Redraw = 16;  // attached, shown or hidden, new source
};

// Empty here when the width or the height is not positive.
inline bool IsRectEmpty(const RECT& r) {
  return r.right - r.left <= 0 || r.bottom - r.top <= 0;
}

class DirtyRectList {
 public:
  static constexpr int kCapacity = 500;
  DirtyRectList();
  // A full list ignores the rectangle. Merge mode 0: the first item becomes the union of
  // itself and the rectangle (an empty operand is ignored), count 1. Otherwise a rectangle that
  // an item contains is ignored; every item it contains becomes empty (and stays counted); it is
  // appended. Returns the count.
  int Add(const RECT& r);
  // Count 0, the first item empty, the given merge mode.
  void Reset(int merge_mode);

  int capacity = kCapacity;
  int count = 0;
  RECT items[kCapacity];
  int merge_mode = 0;
};

class DirtyRectNode : public SpriteNode {
 public:
  DirtyRectNode();

  // An empty rectangle at the position truncated toward zero: {x, y, x, y}.
  virtual void GetRect(RECT* out);
  // The node's screen rectangle now (nothing for a plain node).
  virtual void ComputeScreenRect(CanvasScreen* screen, RECT* out);
  virtual void MarkChanged(uint32_t bits) { change_bits |= bits; }

  // Stores the position, then marks it moved.
  void SetPosition(float x, float y) override;
  // SceneNode::SetFlags; a change of the shown bit alone marks a redraw.
  void SetFlags(uint16_t mask, int on) override;
  int HandleMessage(uint32_t code, MessageArg a, MessageArg b) override;

  uint32_t change_bits = 0;
  RECT old_rect{0, 0, 0, 0};
  RECT new_rect{0, 0, 0, 0};

 protected:
  int HandleDirtyMessage(uint32_t code, MessageArg a, MessageArg b);
  // Adds a rectangle of the collect pass to the list (the canvas sprite adds only the changed
  // part of its canvas when only the pixels changed).
  virtual void AddCollected(DirtyRectList* list, const RECT& r);
};

class CanvasSpriteNode : public DirtyRectNode {
 public:
  // The source is copied, or taken from the canvas (its size, hot spot 0, all of it).
  CanvasSpriteNode(Canvas* source_canvas, const SpriteSource* source, uint32_t blit_flags);
  ~CanvasSpriteNode() override;

  // Copies the source (or derives it from the canvas; nothing without one), then a redraw.
  void SetSource(const SpriteSource* source);
  // Only when shown: the position projected with the node's matrix, less the hot spot, at the
  // source's size (16-bit arithmetic).
  void ComputeScreenRect(CanvasScreen* screen, RECT* out) override;
  int HandleMessage(uint32_t code, MessageArg a, MessageArg b) override;
  // Only when shown and with a source canvas: the source rectangle at the new rectangle's
  // corner, clipped to the context's clip rectangle.
  void Draw(DrawContext* context) override;

  Canvas* source_canvas = nullptr;
  SpriteSource source;
  int owns_canvas = 0;  // set: the destructor releases the canvas
  BlitParams params;

 protected:
  void AddCollected(DirtyRectList* list, const RECT& r) override;
};
