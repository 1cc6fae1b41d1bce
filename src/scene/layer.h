// The layer tree: everything the player sees is a Layer in one tree whose root is bound to
// the window. Each frame an update pass turns what changed since the last frame into dirty
// rectangles in screen space, handed to a sink (the root's tile map), and a paint pass redraws
// only those rectangles.
//
// Rectangles are left and top inclusive, right and bottom exclusive. A rectangle counts as
// non-empty when neither its width nor its height is negative and they are not both zero.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/dib/dib_image.h"
#include "graphics/dib/dib_types.h"
#include "scene/sprite_node.h"  // POINT

class DirtyTileMap;

struct LayerChangeBit {
  static constexpr uint32_t Changed = 1;       // repaint the whole layer
  static constexpr uint32_t Moved = 2;         // the layer and its subtree moved
  static constexpr uint32_t ShownChanged = 4;  // visibility changed
};

// Rectangle helpers of the layer tree.
bool RectNonEmpty(const RECT& r);
void RectEmpty(RECT* r);
// Unites b into a; an empty operand is ignored.
void RectUnite(RECT* a, const RECT& b);
// Intersects a with b; an empty result is {0, 0, 0, 0}.
void RectIntersect(RECT* a, const RECT& b);
bool RectEqual(const RECT& a, const RECT& b);

// The shared clipping step: src (a local rectangle) drawn with its top-left at screen point d,
// clipped to clip. Non-zero when something is left; d and src are adjusted.
int ClipRectPair(POINT* d, RECT* src, const RECT& clip);

class Layer {
 public:
  explicit Layer(Layer* parent = nullptr);
  // Destroys the children (last first, through their virtual destructors), then leaves the
  // parent, whose next pass repaints the area this layer occupied.
  virtual ~Layer();
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  virtual int SetVisible(int value);      // previous value
  virtual int SetPosition(int x, int y);  // 1
  virtual int SetZ(int z);                // previous z; a layer without parent keeps its z
  virtual int SetOrigin(int x, int y);    // 1
  virtual int SetRect(const RECT* rect);  // 1
  // Moves this layer under p (never itself). Returns the previous parent. A null p takes the
  // layer out of its parent.
  virtual Layer* SetParent(Layer* p);
  virtual void OnUpdatePass() {}
  virtual void OnDirtyFlushed() {}
  // Draws the visible part (local coordinates) of the layer; non-zero lets the children paint.
  virtual int Paint(DibImage* target, const RECT& part);
  virtual void PaintAfter(DibImage* target, const RECT& part) {
    (void)target;
    (void)part;
  }

  void AddChild(Layer* child);
  int RemoveChild(Layer* child);
  void SetSize(int w, int h);
  void Invalidate(const RECT* rect);
  int SetClipChildren(int value);
  void MarkAllDirty();
  void SortChildren(int one_level);
  int CollectChanges(int forced_shown, int forced_moved);
  // The update pass over this subtree; non-zero when it found something to repaint.
  int Update(DirtyTileMap* sink, int bx, int by, RECT clip, int hook);
  int UpdateRoot(DirtyTileMap* sink, int hook);
  // Paints the part rect (screen coordinates; null = bounds) of this subtree into the image
  // with the rect's top-left at (x, y).
  void PaintInto(DibImage* image, int x, int y, const RECT* rect);
  void PaintTree(DibImage* image, POINT s, POINT base, const RECT& clip);

  Layer* parent() const { return parent_; }
  const RECT& bounds() const { return bounds_; }
  int x() const { return x_; }
  int y() const { return y_; }
  int visible() const { return visible_; }
  int z() const { return z_; }
  int clip_children() const { return clip_children_; }
  const RECT& dirty_rect() const { return dirty_; }
  const RECT& visible_rect() const { return visible_rect_; }
  const RECT& accumulated_rect() const { return accumulated_; }
  uint32_t change_bits() const { return change_bits_; }
  int invalidated() const { return invalidated_; }
  bool sort_pending() const { return sort_; }
  const std::vector<Layer*>& children() const { return children_; }

 protected:
  Layer* parent_ = nullptr;
  RECT bounds_{0, 0, 0, 0};
  int x_ = 0, y_ = 0;
  int visible_ = 1;
  RECT dirty_{0, 0, 0, 0};
  int origin_x_ = 0, origin_y_ = 0;
  int z_ = 0;
  int clip_children_ = 1;
  int invalidated_ = 0;
  RECT accumulated_{0, 0, 0, 0};
  RECT visible_rect_{0, 0, 0, 0};
  bool sort_ = false;
  uint32_t change_bits_ = 0;
  std::vector<Layer*> children_;
};

// A layer that shows a DibImage (not owned) with a blend parameter block.
class SurfaceLayer : public Layer {
 public:
  SurfaceLayer(Layer* parent, DibImage* image, const RECT* rect);

  // Null with an image: the whole image.
  int SetRect(const RECT* rect) override;
  int Paint(DibImage* target, const RECT& part) override;
  // Stores the image, then SetRect with the rect. Returns the previous image.
  virtual DibImage* SetSurface(DibImage* image, const RECT* rect);
  // Copies the block (null = all zero); invalidate non-zero repaints the whole layer. The
  // copy alone marks nothing.
  void SetBlend(const DibBlendParams* params, int invalidate);

  DibImage* surface() const { return image_; }
  const DibBlendParams& blend() const { return blend_; }

 protected:
  DibImage* image_ = nullptr;
  DibBlendParams blend_;
};

// A 32-bit (or 8-bit) image that carries a layer showing itself.
class SurfaceSprite : public DibImage, public SurfaceLayer {
 public:
  SurfaceSprite(Layer* parent, int bits_per_pixel);

  // DibImage::Create, then the layer shows the new image (bounds {0, 0, w, |h|}). 0 when the
  // image cannot be made; the layer keeps its old bounds.
  int Create(int width, int height) override;
  // Always shows its own image.
  DibImage* SetSurface(DibImage* ignored, const RECT* rect) override;
};
