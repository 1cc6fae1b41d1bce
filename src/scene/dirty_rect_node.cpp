/*
 * Works out which screen rectangles a changed node leaves stale and gathers them in a list.
 * Changes set bits in change_bits; the CollectDirty message turns a non-zero value into two
 * rectangles, the one of the last commit and the one computed now, and CommitDirty clears the
 * bits. Drawing belongs between the two messages, because CanvasSpriteNode::Draw reads the
 * new_rect that the collect wrote. When only the pixels of its canvas changed, the canvas sprite
 * narrows both rectangles to the changed part.
 */
#include "scene/dirty_rect_node.h"

#include <algorithm>

#include "dxdraw/canvas.h"

namespace {

bool Contains(const RECT& outer, const RECT& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

// Disjoint inputs give a rectangle with right below left or bottom below top, so callers test the
// result with IsRectEmpty before using it.
RECT Intersect(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

int32_t TruncToInt(float f) {
  // Only NaN differs from itself. It is caught first because converting it to an integer is
  // undefined.
  if (!(f == f)) return 0;
  // As a float this constant rounds up to 2147483648, the first value too large for the cast
  // below.
  if (f >= 2147483647.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(f);
}

// Keeps the low 16 bits, so 40000 becomes -25536.
int16_t Low16(int32_t v) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v)));
}

}  // namespace

// --- DirtyRectList ---------------------------------------------------------------------------

DirtyRectList::DirtyRectList() {
  Reset(0);
}

void DirtyRectList::Reset(int mode) {
  merge_mode = mode;
  count = 0;
  items[0] = RECT{0, 0, 0, 0};
}

int DirtyRectList::Add(const RECT& r) {
  // Outside merge mode 0, emptied items still count toward the capacity.
  if (count >= capacity) return count;
  if (merge_mode == 0) {
    RECT& u = items[0];
    // An empty first item is replaced, not united, so its coordinates cannot stretch the union.
    // {0,0,10,10} followed by {20,5,30,8} gives {0,0,30,10}.
    if (count == 0 || IsRectEmpty(u)) {
      u = r;
    } else if (!IsRectEmpty(r)) {
      u = RECT{std::min(u.left, r.left), std::min(u.top, r.top), std::max(u.right, r.right),
               std::max(u.bottom, r.bottom)};
    }
    count = 1;
    return count;
  }
  // Emptied items are skipped because Contains compares edges only and would let an empty item
  // swallow another empty one.
  for (int i = 0; i < count; ++i)
    if (!IsRectEmpty(items[i]) && Contains(items[i], r)) return count;
  for (int i = 0; i < count; ++i)
    if (Contains(r, items[i])) items[i] = RECT{0, 0, 0, 0};
  items[count++] = r;
  return count;
}

// --- DirtyRectNode ---------------------------------------------------------------------------

DirtyRectNode::DirtyRectNode() : SpriteNode(0) {}

void DirtyRectNode::GetRect(RECT* out) {
  if (!out) return;
  const int32_t x = TruncToInt(position.x), y = TruncToInt(position.y);
  *out = RECT{x, y, x, y};
}

void DirtyRectNode::ComputeScreenRect(CanvasScreen*, RECT*) {}

void DirtyRectNode::SetPosition(float x, float y) {
  SpriteNode::SetPosition(x, y);
  MarkChanged(ChangeBit::Moved);
}

void DirtyRectNode::SetFlags(uint16_t mask, int on) {
  SceneNode::SetFlags(mask, on);
  // An equality test, not a bit test: a mask of 3 reaches the base class but marks nothing.
  if (mask == 1) MarkChanged(ChangeBit::Redraw);
}

void DirtyRectNode::AddCollected(DirtyRectList* list, const RECT& r) {
  if (list) list->Add(r);
}

int DirtyRectNode::HandleDirtyMessage(uint32_t code, MessageArg a, MessageArg b) {
  switch (code) {
    case NodeMessage::Attached:
      MarkChanged(ChangeBit::Redraw);
      return 1;
    case NodeMessage::Detached:
      // Hands the parent the area last committed for this node. The message carries a pointer to
      // the field itself, so it is valid only while this node exists.
      if (!IsRectEmpty(old_rect) && Parent())
        Parent()->HandleMessage(NodeMessage::AddDirtyRect, reinterpret_cast<MessageArg>(&old_rect),
                                0);
      return 1;
    case NodeMessage::CollectDirty: {
      auto* screen = reinterpret_cast<CanvasScreen*>(a);
      auto* list = reinterpret_cast<DirtyRectList*>(b);
      // The old area is added before new_rect is recomputed. A node moved 5 to the right from
      // {0,0,10,10} reports that and {5,0,15,10}.
      if (!IsRectEmpty(old_rect) && change_bits != 0) AddCollected(list, old_rect);
      ResetWorldTransform();
      // ComputeScreenRect may write nothing, as for a hidden sprite; clearing first keeps the
      // previous rectangle from being taken for the current one.
      new_rect = RECT{0, 0, 0, 0};
      ComputeScreenRect(screen, &new_rect);
      if (!IsRectEmpty(new_rect) && change_bits != 0) AddCollected(list, new_rect);
      return 1;
    }
    case NodeMessage::CommitDirty:
      old_rect = new_rect;
      // Clears every pending bit, including any set since the collect.
      change_bits = 0;
      return 1;
    case NodeMessage::MarkChanged:
      MarkChanged(static_cast<uint32_t>(a));
      return 1;
    default:
      return HandleSpriteMessage(code, a, b);
  }
}

int DirtyRectNode::HandleMessage(uint32_t code, MessageArg a, MessageArg b) {
  return HandleDirtyMessage(code, a, b);
}

// --- CanvasSpriteNode ------------------------------------------------------------------------

CanvasSpriteNode::CanvasSpriteNode(Canvas* canvas, const SpriteSource* src, uint32_t blit_flags)
    : source_canvas(canvas) {
  if (src) {
    // A given source wins over the canvas's own size; with neither, the default source stays.
    source = *src;
  } else if (canvas) {
    source.width = Low16(canvas->GetWidth());
    source.height = Low16(canvas->AbsHeight());
    source.rect = RECT{0, 0, canvas->GetWidth(), canvas->AbsHeight()};
  }
  params.flags = blit_flags;
  params.level = 32;
  // Also sets the Moved bit, so the first collect has a change to report.
  SetPosition(0.0f, 0.0f);
}

CanvasSpriteNode::~CanvasSpriteNode() {
  if (owns_canvas && source_canvas) source_canvas->Release();
}

void CanvasSpriteNode::SetSource(const SpriteSource* src) {
  if (src) {
    source = *src;
  } else if (source_canvas) {
    // Starts from a default source so that no hot spot is left over from the previous one.
    source = SpriteSource{};
    source.width = Low16(source_canvas->GetWidth());
    source.height = Low16(source_canvas->AbsHeight());
    source.rect = RECT{0, 0, source_canvas->GetWidth(), source_canvas->AbsHeight()};
  }
  HandleMessage(NodeMessage::MarkChanged, ChangeBit::Redraw, 0);
}

void CanvasSpriteNode::ComputeScreenRect(CanvasScreen*, RECT* out) {
  // Leaves out untouched when hidden; the collect handler has already emptied it.
  if (!out || !IsShown()) return;
  int16_t px = 0, py = 0;
  matrix->ProjectPoint(position, &px, &py);
  const int16_t left = static_cast<int16_t>(px - source.hot_x);
  const int16_t top = static_cast<int16_t>(py - source.hot_y);
  *out = RECT{left, top, static_cast<int16_t>(left + source.width),
              static_cast<int16_t>(top + source.height)};
}

void CanvasSpriteNode::AddCollected(DirtyRectList* list, const RECT& r) {
  if (!list) return;
  // Compared as a whole value: if any other bit is set too, the full rectangle is needed.
  if (change_bits != ChangeBit::Content || !source_canvas) {
    list->Add(r);
    return;
  }
  // Only the pixels changed: the part of the rectangle that shows them.
  const RECT c = Intersect(source.rect, source_canvas->dirty);
  if (IsRectEmpty(c)) return;
  // Shifts from canvas to screen coordinates. With source.rect at (10,10), r at (100,200) and c
  // {10,10,20,30}, the result is {100,200,110,220}.
  list->Add(RECT{r.left + c.left - source.rect.left, r.top + c.top - source.rect.top,
                 r.left + c.right - source.rect.left, r.top + c.bottom - source.rect.top});
}

int CanvasSpriteNode::HandleMessage(uint32_t code, MessageArg a, MessageArg b) {
  switch (code) {
    case NodeMessage::CollectDirty:
      // Must come before the shared handler, which adds nothing while change_bits is 0.
      if (source_canvas && !IsRectEmpty(source_canvas->dirty)) change_bits |= ChangeBit::Content;
      return HandleDirtyMessage(code, a, b);
    case NodeMessage::CommitDirty:
      HandleDirtyMessage(code, a, b);
      // Sprites sharing a canvas must all collect before the first of them commits, since this
      // empties the area they read.
      if (source_canvas) source_canvas->dirty = RECT{0, 0, 0, 0};
      return 1;
    case NodeMessage::HitTest: {
      if (!IsShown() || !source_canvas) return 0;
      auto* pt = reinterpret_cast<POINT*>(a);
      auto* out = reinterpret_cast<SceneNode**>(b);
      // The point relative to the screen rectangle's corner (the position less the hot spot).
      const int32_t dx = TruncToInt(position.x - static_cast<float>(source.hot_x));
      const int32_t dy = TruncToInt(position.y - static_cast<float>(source.hot_y));
      // On a hit the caller's point stays relative to the sprite's corner; on a miss the shift is
      // undone, so the same point can be tested against another node.
      pt->x -= dx;
      pt->y -= dy;
      if (pt->x >= 0 && pt->x <= source.width - 1 && pt->y >= 0 && pt->y <= source.height - 1) {
        if (out) *out = this;
        return 1;
      }
      pt->x += dx;
      pt->y += dy;
      return 0;
    }
    default:
      return HandleDirtyMessage(code, a, b);
  }
}

void CanvasSpriteNode::Draw(DrawContext* context) {
  if (!context || !context->target || !IsShown() || !source_canvas) return;
  const RECT clipped = Intersect(new_rect, context->clip);
  if (IsRectEmpty(clipped)) return;
  // The corner and source rectangle are passed unclipped, with the limit given separately, so
  // clipping does not shift the picture.
  context->target->Blit(new_rect.left, new_rect.top, source_canvas, &source.rect, &clipped,
                        &params);
}
