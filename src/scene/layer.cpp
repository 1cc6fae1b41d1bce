/*
 * Keeps a tree of layers and limits repainting to the screen areas that changed. Setters only
 * record change bits or a local dirty rectangle. Update then walks down from the root:
 * CollectChanges gathers the areas layers used to cover, and Update reports those plus the newly
 * covered ones to the sink. PaintInto later draws a requested part through PaintTree, parents
 * before children and children in z order. A parent owns its children, and visible_rect_ links one
 * pass to the next by remembering where a layer was last shown.
 */
#include "scene/layer.h"

#include <algorithm>

#include "scene/layer_root.h"

namespace {

DibBlendParams ZeroBlend() {
  DibBlendParams p;
  p.flags = 0;
  p.channel_mask = 0;
  p.colour = 0;
  p.softness = 0;
  p.rule_x = 0;
  p.rule_y = 0;
  p.rule_image = nullptr;
  p.blur_radius = 0;
  p.opacity = 0;
  return p;
}

}  // namespace

// --- rectangles ------------------------------------------------------------------------------

bool RectNonEmpty(const RECT& r) {
  // A negative width or height sets the sign bit of the OR. Width 10 with height 0 gives 10 and
  // counts as non-empty, which the stricter test in RectIntersect would reject.
  return ((r.right - r.left) | (r.bottom - r.top)) > 0;
}

void RectEmpty(RECT* r) {
  *r = RECT{0, 0, 0, 0};
}

void RectUnite(RECT* a, const RECT& b) {
  if (!RectNonEmpty(b)) return;
  if (!RectNonEmpty(*a)) {
    *a = b;
    return;
  }
  a->left = std::min(a->left, b.left);
  a->top = std::min(a->top, b.top);
  a->right = std::max(a->right, b.right);
  a->bottom = std::max(a->bottom, b.bottom);
}

void RectIntersect(RECT* a, const RECT& b) {
  RECT r{std::max(a->left, b.left), std::max(a->top, b.top), std::min(a->right, b.right),
         std::min(a->bottom, b.bottom)};
  if (r.right <= r.left || r.bottom <= r.top) RectEmpty(&r);
  *a = r;
}

bool RectEqual(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Cuts top and bottom, then left and right, moving d and src together so pixels stay aligned. With
// d (-5,0), src {0,0,20,20} and clip {0,0,10,10}, d becomes (0,0) and src {5,0,15,10}. On a zero
// return both may be half adjusted and must not be used.
int ClipRectPair(POINT* d, RECT* src, const RECT& clip) {
  if (clip.top > d->y) {
    src->top += clip.top - d->y;
    d->y = clip.top;
  }
  if (d->y + (src->bottom - src->top) > clip.bottom) src->bottom = src->top + clip.bottom - d->y;
  if (src->top >= src->bottom) return 0;
  if (clip.left > d->x) {
    src->left += clip.left - d->x;
    d->x = clip.left;
  }
  if (d->x + (src->right - src->left) > clip.right) src->right = src->left + clip.right - d->x;
  return src->left < src->right;
}

// --- Layer -----------------------------------------------------------------------------------

Layer::Layer(Layer* parent) {
  if (parent) {
    parent->AddChild(this);
    parent_ = parent;
  }
}

Layer::~Layer() {
  // The loop ends because each deleted child takes itself out of children_ through RemoveChild.
  while (!children_.empty()) {
    Layer* child = children_.back();
    if (child->parent_ != this) {  // never loop on a child that does not name this parent
      children_.pop_back();
      child->parent_ = nullptr;
    }
    delete child;  // its destructor removes it from this layer
  }
  if (parent_) parent_->RemoveChild(this);
}

int Layer::SetVisible(int value) {
  const int previous = visible_;
  if (value != visible_) {
    visible_ = value;
    // ShownChanged lets CollectChanges enter a layer that has just been hidden, whose old area
    // still has to be repainted.
    change_bits_ |= LayerChangeBit::Changed | LayerChangeBit::ShownChanged;
  }
  return previous;
}

int Layer::SetPosition(int x, int y) {
  if (x != x_ || y != y_) {
    x_ = x;
    y_ = y;
    change_bits_ |= LayerChangeBit::Changed | LayerChangeBit::Moved;
  }
  return 1;
}

int Layer::SetZ(int z) {
  const int previous = z_;
  if (!parent_) return previous;
  if (z != z_) {
    z_ = z;
    // Sorting is put off until the parent's next Update, just before it visits its children.
    parent_->sort_ = true;
    change_bits_ |= LayerChangeBit::Changed;
  }
  return previous;
}

int Layer::SetOrigin(int x, int y) {
  if (x != origin_x_ || y != origin_y_) {
    origin_x_ = x;
    origin_y_ = y;
    change_bits_ |= LayerChangeBit::Changed;
  }
  return 1;
}

int Layer::SetRect(const RECT* rect) {
  if (rect && rect->right - rect->left >= 0 && rect->bottom - rect->top >= 0)
    bounds_ = *rect;
  else
    RectEmpty(&bounds_);
  change_bits_ |= LayerChangeBit::Changed;
  // For a root this replaces the change bit with a dirty rectangle covering the new bounds, so
  // bounds_ must be stored first.
  if (!parent_) MarkAllDirty();
  return 1;
}

Layer* Layer::SetParent(Layer* p) {
  if (p == parent_) return p;
  if (p == this) return nullptr;
  Layer* old = parent_;
  // Leaving the old parent hands it the vacated area and also marks this layer wholly dirty, so it
  // is drawn in its new place.
  if (old) old->RemoveChild(this);
  if (p) p->AddChild(this);
  parent_ = p;
  return old;
}

int Layer::Paint(DibImage*, const RECT&) {
  return 1;
}

// Does not set child->parent_; the constructor and SetParent do that right after the call.
void Layer::AddChild(Layer* child) {
  children_.push_back(child);
  change_bits_ |= LayerChangeBit::Changed;
  sort_ = true;
}

int Layer::RemoveChild(Layer* child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return 0;
  // Gather the child's old area first, so the next pass repaints it.
  if (child->CollectChanges(1, 1)) {
    RectUnite(&accumulated_, child->accumulated_);
    RectEmpty(&child->accumulated_);
  }
  children_.erase(it);
  return 1;
}

void Layer::SetSize(int w, int h) {
  RECT r{bounds_.left, bounds_.top, bounds_.left + w, bounds_.top + h};
  SetRect(&r);
}

void Layer::Invalidate(const RECT* rect) {
  if (rect) {
    RectUnite(&dirty_, *rect);
    // The dirty area is one local rectangle. In bounds {0,0,100,100}, {10,10,20,20} plus
    // {90,90,120,120} becomes {10,10,100,100}.
    RectIntersect(&dirty_, bounds_);
  } else {
    dirty_ = bounds_;
  }
  invalidated_ = 1;
}

int Layer::SetClipChildren(int value) {
  const int previous = clip_children_;
  clip_children_ = value;
  change_bits_ |= LayerChangeBit::Changed;
  return previous;
}

void Layer::MarkAllDirty() {
  dirty_ = bounds_;
  change_bits_ = 0;
  // The old screen areas are dropped, not reported, so this suits only a repaint of the whole
  // tree.
  RectEmpty(&visible_rect_);
  RectEmpty(&accumulated_);
  for (Layer* c : children_) c->MarkAllDirty();
}

void Layer::SortChildren(int one_level) {
  if (sort_) {
    sort_ = false;
    // A stable sort keeps layers of equal z in the order they were added, with later ones painted
    // on top.
    std::stable_sort(children_.begin(), children_.end(),
                     [](const Layer* a, const Layer* b) { return a->z_ < b->z_; });
  }
  if (!one_level)
    for (Layer* c : children_) c->SortChildren(0);
}

int Layer::CollectChanges(int forced_shown, int forced_moved) {
  const uint32_t old = change_bits_;
  change_bits_ = 0;
  if (!visible_ && !forced_shown && !(old & LayerChangeBit::ShownChanged)) return 0;
  // Children clipped to a layer that did not move lie within its own area, so the walk can stop
  // here. Moved or unclipped children may have left areas elsewhere.
  if (forced_moved || (old & LayerChangeBit::Moved) || !clip_children_) {
    const int fs = forced_shown | static_cast<int>(old & LayerChangeBit::ShownChanged);
    const int fm = forced_moved | static_cast<int>(old & LayerChangeBit::Moved);
    for (Layer* c : children_) {
      if (c->CollectChanges(fs, fm)) {
        RectUnite(&accumulated_, c->accumulated_);
        // The area now belongs to the parent; emptying it keeps the child from reporting it again.
        RectEmpty(&c->accumulated_);
      }
    }
  }
  // The whole layer is to be redrawn at its new place, while visible_rect_ still holds the old one
  // and joins the areas to repaint.
  dirty_ = bounds_;
  RectUnite(&accumulated_, visible_rect_);
  return 1;
}

int Layer::Update(DirtyTileMap* sink, int bx, int by, RECT clip, int hook) {
  // Runs before the change bits are read, so changes the hook makes to this layer count in this
  // pass.
  if (hook) OnUpdatePass();
  if (change_bits_) CollectChanges(0, 0);
  int result = 0;
  // Reported before the visibility test below, so that a hidden layer still clears the area it
  // covered.
  if (RectNonEmpty(accumulated_)) {
    if (sink) sink->MarkRect(accumulated_);
    RectEmpty(&accumulated_);
    result = 1;
  }
  if (parent_) {
    if (!visible_) return result;
    bx += x_ + origin_x_;
    by += y_ + origin_y_;
  }
  if (RectNonEmpty(dirty_)) {
    // The corner of bounds_ lands on the layer's position: with bx 100, bounds_.left 20 and
    // dirty_.left 25, d.x is 105.
    POINT d{bx + dirty_.left - bounds_.left, by + dirty_.top - bounds_.top};
    RECT src = dirty_;
    const bool whole = RectEqual(dirty_, bounds_);
    if (ClipRectPair(&d, &src, clip)) {
      const RECT shown{d.x, d.y, d.x + (src.right - src.left), d.y + (src.bottom - src.top)};
      // Only a full redraw may set visible_rect_; a partial one would shrink it to the dirty part.
      if (whole) visible_rect_ = shown;
      if (sink) sink->MarkRect(shown);
      if (invalidated_) {
        invalidated_ = 0;
        OnDirtyFlushed();
      }
      result = 1;
    } else if (whole) {
      RectEmpty(&visible_rect_);
    }
    RectEmpty(&dirty_);
  }
  if (clip_children_ && !RectNonEmpty(visible_rect_)) return result;
  // A root's own position shifts only its children, never its own rectangle.
  if (!parent_) {
    bx += x_ + origin_x_;
    by += y_ + origin_y_;
  } else if (clip_children_) {
    // clip was passed by value, so the narrowing reaches this layer's children but not its
    // siblings.
    clip = visible_rect_;
  }
  SortChildren(1);
  for (size_t i = 0; i < children_.size(); ++i)
    result |= children_[i]->Update(sink, bx, by, clip, hook);
  return result;
}

int Layer::UpdateRoot(DirtyTileMap* sink, int hook) {
  return Update(sink, 0, 0, bounds_, hook);
}

void Layer::PaintInto(DibImage* image, int x, int y, const RECT* rect) {
  const RECT r = rect ? *rect : bounds_;
  const int ox = image->origin_x, oy = image->origin_y;
  const RECT saved_clip = image->Clip();
  // dx and dy turn screen coordinates into image coordinates. For r {100,50,200,150} drawn at
  // (0,0) with image origin 0 and clip {0,0,60,60}, they are -100 and -50, s is (0,0) and part is
  // {100,50,160,110}.
  const int dx = ox + x - r.left, dy = oy + y - r.top;
  const POINT s{std::max(r.left + dx, saved_clip.left), std::max(r.top + dy, saved_clip.top)};
  const RECT part{s.x - dx, s.y - dy, std::min(r.right + dx, saved_clip.right) - dx,
                  std::min(r.bottom + dy, saved_clip.bottom) - dy};
  PaintTree(image, s, POINT{0, 0}, part);
  image->origin_x = ox;
  image->origin_y = oy;
  image->SetClip(&saved_clip);
}

// s is the image point where the top-left of clip lands, and base is the parent's screen position;
// the two must always be adjusted in step with clip.
void Layer::PaintTree(DibImage* image, POINT s, POINT base, const RECT& clip) {
  if (parent_ && !visible_) return;
  const POINT S = parent_ ? POINT{base.x + x_ + origin_x_, base.y + y_ + origin_y_} : base;
  RECT src = bounds_;
  POINT d = S;
  if (!ClipRectPair(&d, &src, clip)) {
    POINT child_base;
    if (!parent_) {
      if (!visible_) return;
      child_base = POINT{S.x + x_ + origin_x_, S.y + y_ + origin_y_};
    } else {
      // A layer outside the clip can still have children inside it, unless it clips them to
      // itself.
      if (clip_children_) return;
      child_base = S;
    }
    for (size_t i = 0; i < children_.size(); ++i)
      children_[i]->PaintTree(image, s, child_base, clip);
    return;
  }
  const int saved_ox = image->origin_x, saved_oy = image->origin_y;
  const RECT saved_clip = image->Clip();
  // Makes local coordinates land correctly in the image: with s.x 0, clip.left 100, S.x 120 and
  // bounds_.left 0, the origin is 20.
  image->origin_x = s.x - clip.left + S.x - bounds_.left;
  image->origin_y = s.y - clip.top + S.y - bounds_.top;
  const RECT image_clip{src.left + image->origin_x, src.top + image->origin_y,
                        src.right + image->origin_x, src.bottom + image->origin_y};
  image->SetClip(&image_clip);
  const int paint_children = Paint(image, src);
  // A hidden root still paints itself but skips its children and PaintAfter; other hidden layers
  // returned at the top.
  if (!parent_ && !visible_) {
    image->origin_x = saved_ox;
    image->origin_y = saved_oy;
    image->SetClip(&saved_clip);
    return;
  }
  POINT child_base, child_s = s;
  RECT child_clip = clip;
  if (!parent_) {
    child_base = POINT{S.x + x_ + origin_x_, S.y + y_ + origin_y_};
  } else {
    child_base = S;
    if (clip_children_) {
      child_clip = RECT{d.x, d.y, d.x + (src.right - src.left), d.y + (src.bottom - src.top)};
      // Moves by as much as the clip's corner did: with clip.left 100, d.x 120 and s.x 0,
      // child_s.x is 20.
      child_s = POINT{s.x - clip.left + d.x, s.y - clip.top + d.y};
    }
  }
  if (paint_children) {
    for (size_t i = 0; i < children_.size(); ++i)
      children_[i]->PaintTree(image, child_s, child_base, child_clip);
    // Each child restores what it found; this layer's origin and clip are in place again.
    image->origin_x = s.x - clip.left + S.x - bounds_.left;
    image->origin_y = s.y - clip.top + S.y - bounds_.top;
    image->SetClip(&image_clip);
  }
  // Comes after the children, so what it draws lies over them.
  PaintAfter(image, src);
  image->origin_x = saved_ox;
  image->origin_y = saved_oy;
  image->SetClip(&saved_clip);
}

// --- SurfaceLayer ----------------------------------------------------------------------------

SurfaceLayer::SurfaceLayer(Layer* parent, DibImage* image, const RECT* rect)
    : Layer(parent), blend_(ZeroBlend()) {
  SurfaceLayer::SetSurface(image, rect);
}

int SurfaceLayer::SetRect(const RECT* rect) {
  if (!rect && image_) {
    const RECT whole{0, 0, image_->Width(), image_->Height()};
    return Layer::SetRect(&whole);
  }
  return Layer::SetRect(rect);
}

DibImage* SurfaceLayer::SetSurface(DibImage* image, const RECT* rect) {
  DibImage* previous = image_;
  image_ = image;
  // image_ must be stored first, because a null rect takes its size from it. The previous image is
  // returned, not deleted.
  SetRect(rect);
  return previous;
}

int SurfaceLayer::Paint(DibImage* target, const RECT&) {
  // bounds_ serves as both source and target rectangle; the origin and clip set by PaintTree place
  // and limit the drawing.
  target->Blit(&bounds_, image_, &bounds_, &blend_);
  return 1;
}

void SurfaceLayer::SetBlend(const DibBlendParams* params, int invalidate) {
  blend_ = params ? *params : ZeroBlend();
  if (invalidate) Invalidate(nullptr);
}

// --- SurfaceSprite ---------------------------------------------------------------------------

SurfaceSprite::SurfaceSprite(Layer* parent, int bits_per_pixel)
    : DibImage(bits_per_pixel), SurfaceLayer(parent, nullptr, nullptr) {}

int SurfaceSprite::Create(int width, int height) {
  if (!DibImage::Create(width, height)) return 0;
  // Passes the sprite's own image part; the null rect then takes the bounds from the size just
  // created.
  SurfaceLayer::SetSurface(this, nullptr);
  return 1;
}

DibImage* SurfaceSprite::SetSurface(DibImage*, const RECT* rect) {
  return SurfaceLayer::SetSurface(this, rect);
}
