/*
 * Redraws the changed parts of a node tree into an off-screen canvas and copies them to the
 * window. Changes are marked down the tree; at the next present a collect message goes down, and
 * AddDirtyRect messages travel up through the groups to the screen's dirty list. Each listed
 * rectangle is cleared, drawn with clipping and copied. MainScreen::Draw then commits the changes
 * and resets the list, which must come after the present that reads them.
 */
#include "scene/main_screen.h"

#include <algorithm>
#include <vector>

#include "dxdraw/canvas.h"
#include "platform/present.h"
#include "platform/window.h"

// The CanvasScreen constructor sets this to 0 when it is given a cursor canvas and to 1 otherwise.
int SystemCursorFlag = 1;

namespace {

// Rectangles that do not overlap give one with its edges reversed, so the result must be tested
// before it is used as an area.
RECT Intersect(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

// Copies a rectangle of the canvas (inside it) to the same place of the window, as 32-bit
// pixels.
void CopyToWindow(Canvas* canvas, const RECT& r, platform::PresentTarget* hdc) {
  if (!hdc || !canvas->Pixels()) return;
  const int w = r.right - r.left, h = r.bottom - r.top;
  std::vector<uint32_t> block(static_cast<size_t>(w) * static_cast<size_t>(h));
  const int depth = canvas->GetBpp();
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = canvas->PixelAddress(r.left, r.top + y);
    uint32_t* dst = block.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      uint32_t b, g, red;
      if (depth == 16) {
        const uint32_t v = static_cast<uint32_t>(src[2 * x] | (src[2 * x + 1] << 8));
        // Widens 5 bits to 8 by repeating the top bits at the bottom, so full range is reached: 31
        // becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
        auto five = [](uint32_t c) { return (c << 3) | (c >> 2); };
        b = five(v & 31);
        g = five((v >> 5) & 31);
        red = five((v >> 10) & 31);
      } else {
        b = src[4 * x];
        g = src[4 * x + 1];
        red = src[4 * x + 2];
      }
      dst[x] = 0xFF000000u | (red << 16) | (g << 8) | b;
    }
  }
  hdc->CopyPixels(r.left, r.top, w, h, reinterpret_cast<const uint8_t*>(block.data()),
                  static_cast<ptrdiff_t>(w) * 4);
}

}  // namespace

// --- ScreenGroup -----------------------------------------------------------------------------

void ScreenGroup::SetPosition(float x, float y) {
  SpriteNode::SetPosition(x, y);
  // The group passes this on to its children, because moving it moves everything under it.
  HandleMessage(NodeMessage::MarkChanged, ChangeBit::Moved, 0);
}

void ScreenGroup::SetFlags(uint16_t mask, int on) {
  SceneNode::SetFlags(mask, on);
  // Other masks, including combinations that contain bit 1, mark nothing.
  if (mask == 1) HandleMessage(NodeMessage::MarkChanged, ChangeBit::Redraw, 0);
}

int ScreenGroup::HandleScreenGroupMessage(uint32_t code, MessageArg a, MessageArg b) {
  switch (code) {
    case NodeMessage::CollectDirty: {
      // The world transform is rebuilt from a reset each time, so nothing accumulates from one
      // collection to the next.
      ResetWorldTransform();
      AccumulateTransform(&world);
      Matrix4* m = matrix;
      // A push past the end of the stack is refused; the subtree is then not collected, so the
      // matrix is never left changed without its saved copy.
      if (!Matrix4::Push(*m)) return 1;
      // The group's transform applies to the shared matrix while its children collect; the Pop
      // below restores it for the siblings that follow.
      ApplyTransform(m);
      for (SceneNode* c = FirstChild(); c; c = c->NextSibling()) c->HandleMessage(code, a, b);
      Matrix4::Pop(*m);
      return 1;
    }
    case NodeMessage::CommitDirty:
    case NodeMessage::MarkChanged:
      for (SceneNode* c = FirstChild(); c; c = c->NextSibling()) c->HandleMessage(code, a, b);
      return 1;
    case NodeMessage::AddDirtyRect:
      // Passes the rectangle up one level. Nested groups repeat this until a CanvasScreen stores
      // it; at a group with no parent it is dropped.
      if (Parent()) Parent()->HandleMessage(code, a, b);
      return 1;
    default:
      return HandleSpriteGroupMessage(code, a, b);
  }
}

int ScreenGroup::HandleMessage(uint32_t code, MessageArg a, MessageArg b) {
  return HandleScreenGroupMessage(code, a, b);
}

// --- CanvasScreen ----------------------------------------------------------------------------

CanvasScreen::CanvasScreen(Canvas* cursor, const SpriteSource* cursor_source)
    : cursor_canvas(cursor) {
  if (cursor_canvas) {
    cursor_sprite = new CanvasSpriteNode(cursor_canvas, cursor_source, 0);
    cursor_sprite->params.flags = 0x10000;
    SystemCursorFlag = 0;
  } else {
    SystemCursorFlag = 1;
  }
  pivot = Float3{0, 0, 0};
  SpriteNode::SetPosition(0.0f, 0.0f);
  HandleMessage(NodeMessage::MarkChanged, ChangeBit::Moved, 0);
  // An AddDirtyRect that arrives before this point is ignored, since the handler checks for a null
  // list.
  dirty_list = new DirtyRectList();
}

CanvasScreen::~CanvasScreen() {
  ReleaseRenderCanvas();
  if (cursor_sprite) cursor_sprite->Destroy();
  delete dirty_list;
}

void CanvasScreen::ReleaseRenderCanvas() {
  if (!render_canvas) return;
  // The device context held since SetSize goes back before the canvas that it belongs to is
  // released.
  if (dc_held_) render_canvas->ReleaseDC();
  dc_held_ = false;
  render_canvas->Release();
  render_canvas = nullptr;
}

int CanvasScreen::SetSize(int width, int height) {
  if (render_canvas) {
    render_canvas->Create(width, height);
    // The flag keeps one context held across repeated resizes, to be matched by one release in
    // ReleaseRenderCanvas.
    if (!dc_held_ && render_canvas->GetDC()) dc_held_ = true;
  }
  screen_rect = RECT{0, 0, width, height};
  return 0;
}

void CanvasScreen::Update() {
  SpriteGroup::Update();
}

// Without a context from the caller, a local one aimed at the render canvas is used. A forced
// present replaces the list with the whole screen before collecting. The list is not reset at the
// end; that is left to the caller.
void CanvasScreen::Present(platform::PresentTarget* hdc, int forced, DrawContext* context) {
  if (!render_canvas || !dirty_list) return;
  DrawContext local;
  if (!context) {
    local.target = render_canvas;
    local.hdc = hdc;
    context = &local;
  }
  if (forced) {
    dirty_list->Reset(merge_mode);
    dirty_list->Add(RECT{0, 0, screen_rect.right, screen_rect.bottom});
  }
  HandleMessage(NodeMessage::CollectDirty, reinterpret_cast<MessageArg>(this),
                reinterpret_cast<MessageArg>(dirty_list));
  render_canvas->GetDC();
  for (int i = 0; i < dirty_list->count; ++i) {
    RECT& item = dirty_list->items[i];
    // Clipping to the screen keeps the copy inside the canvas, which CopyToWindow requires.
    item = Intersect(item, screen_rect);
    if (IsRectEmpty(item)) continue;
    context->clip = item;
    render_canvas->FillRect(&item, 0, 255);
    // The whole tree is drawn once per rectangle, with the clip limiting the output, so
    // overlapping nodes keep their order.
    SpriteGroup::Draw(context);
    CopyToWindow(render_canvas, item, hdc);
  }
  render_canvas->ReleaseDC();
}

int CanvasScreen::HandleMessage(uint32_t code, MessageArg a, MessageArg b) {
  switch (code) {
    case NodeMessage::AddDirtyRect:
      if (dirty_list && a) dirty_list->Add(*reinterpret_cast<const RECT*>(a));
      return 1;
    // Here a is an optional extra rectangle and b is the window. The changes are not committed and
    // the list is kept, so the next drawn frame covers them again.
    case NodeMessage::PaintWindow: {
      auto* window = reinterpret_cast<platform::Window*>(b);
      if (!dirty_list || !window || !platform::IsWindow(window)) return 1;
      platform::PresentTarget* dc = window->GetDC();
      if (a) dirty_list->Add(*reinterpret_cast<const RECT*>(a));
      Present(dc, 0, nullptr);
      window->ReleaseDC(dc);
      return 1;
    }
    default:
      return HandleScreenGroupMessage(code, a, b);
  }
}

// --- MainScreen ------------------------------------------------------------------------------

MainScreen::MainScreen(Canvas* cursor, const SpriteSource* cursor_source)
    : CanvasScreen(cursor, cursor_source) {}

int MainScreen::SetSize(int width, int height) {
  // A canvas of an earlier size goes first.
  ReleaseRenderCanvas();
  render_canvas = CreateCanvas(16);
  // On failure screen_rect keeps its earlier value and there is no canvas, so Present returns at
  // once.
  if (!render_canvas) return -1;
  return CanvasScreen::SetSize(width, height);
}

Canvas* MainScreen::CopyCanvas() {
  return render_canvas ? render_canvas->Clone(2, nullptr) : nullptr;
}

// Works on a copy so that the caller's context keeps its own target. With a reload value of 2, one
// call draws and the next two only count down, so every third call draws; changes made in between
// stay marked until then.
void MainScreen::Draw(DrawContext* context) {
  DrawContext copy;
  if (context) copy = *context;
  copy.target = render_canvas;
  if (frame_skip_counter <= 0) {
    Present(copy.hdc, 0, &copy);
    HandleMessage(NodeMessage::CommitDirty, 0, 0);
    if (dirty_list) dirty_list->Reset(merge_mode);
    frame_skip_counter = frame_skip_reload;
  } else {
    --frame_skip_counter;
  }
}
