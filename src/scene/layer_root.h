// The root of a layer tree and its presentation. LayerRoot owns a DirtyTileMap (one byte per
// tile, marked by the update pass) and presents the dirty tiles merged into rectangles.
// WindowLayerRoot binds a root to the game window: it subclasses the window, sizes itself to
// the client area, paints each rectangle into a small 32-bit strip and copies the strip into
// the window through its present target (the BitBlt of the window), one present per rendered
// frame.
#pragma once

#include <cstdint>

#include "graphics/dib/dib_image.h"
#include "platform/present.h"
#include "platform/window.h"
#include "scene/layer.h"

class LayerRoot;

// For n = 1 (or less): shift 0, mask 0; otherwise the shift of the next power of two at or
// above n and that power less one.
void TileShiftMask(uint32_t n, int* shift, uint32_t* mask);

// What a render hands through: the window's present target (given by the caller or taken by
// BeginPresent), the strip's device context, and whether the target must be given back.
struct PresentContext {
  platform::PresentTarget* window_dc = nullptr;
  HDC strip_dc = nullptr;
  int owns_window_dc = 0;
};

// A grid of one byte per tile, row after row (1 dirty, 0 clean).
class DirtyTileMap {
 public:
  DirtyTileMap(LayerRoot* owner, int width, int height, int tile_width, int tile_height);
  virtual ~DirtyTileMap();
  DirtyTileMap(const DirtyTileMap&) = delete;
  DirtyTileMap& operator=(const DirtyTileMap&) = delete;

  // Marks every tile the rectangle touches. Parts outside the map are left out.
  virtual void MarkRect(const RECT& rect);
  // Merges the dirty tiles of each row into rectangles of at most max_w x max_h and hands each
  // to the owner's PresentRect; the presented tiles become clean.
  void Present(int max_w, int max_h, PresentContext* context);
  void MarkAll();

  int columns() const { return columns_; }
  int rows() const { return rows_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int tile_width() const { return 1 << x_shift_; }
  int tile_height() const { return 1 << y_shift_; }
  uint8_t* tiles() const { return tiles_; }
  uint8_t& Tile(int row, int column) const { return tiles_[row * columns_ + column]; }
  int DirtyCount() const;

 private:
  int columns_ = 0, rows_ = 0, width_ = 0, height_ = 0, count_ = 0;
  int x_shift_ = 0, y_shift_ = 0;
  uint32_t x_mask_ = 0, y_mask_ = 0;
  uint8_t* tiles_ = nullptr;
  LayerRoot* owner_;
};

// Frames per second x 1000, measured over whole seconds of the tick count.
struct FrameRateCounter {
  uint32_t frames = 0;
  uint32_t start = 0;
  int32_t rate = -1;
  void Start();
  void Tick();
};

class LayerRoot : public Layer {
 public:
  LayerRoot();
  ~LayerRoot() override;

  // As a layer (a root marks its whole tree dirty), then the tile map follows the new size.
  int SetRect(const RECT* rect) override;
  // Each value rounded up to a power of two; a new tile map when it is enabled.
  virtual int SetTileSize(int w, int h);
  virtual void PresentRect(const RECT& rect, PresentContext* context) = 0;
  virtual int BeginPresent(PresentContext* context) = 0;
  virtual void EndPresent(PresentContext* context) = 0;

  void EnableTileMap(int on);
  void RebuildTileMap(int force_new);
  // The update pass, then the dirty tiles (or, without a tile map, the whole bounds in blocks)
  // presented. 1 done, 0 when the presentation could not begin.
  int Render(int max_w, int max_h, PresentContext* context, int forced);

  DirtyTileMap* tile_map() const { return tile_map_; }
  int tile_width() const { return tile_width_; }
  int tile_height() const { return tile_height_; }
  const FrameRateCounter& frame_rate() const { return frame_rate_; }

 protected:
  int tile_map_enabled_ = 0;
  int tile_width_ = 32, tile_height_ = 8;
  DirtyTileMap* tile_map_ = nullptr;
  FrameRateCounter frame_rate_;
};

class WindowLayerRoot : public LayerRoot {
 public:
  // The property that names the root on its window.
  static constexpr const char* kPropName = "WINDOWROOT_THIS";

  WindowLayerRoot();
  // Detaches from the window, deletes the tile map, then the layer tree below it.
  ~WindowLayerRoot() override;

  // A window root never has a parent: refused, returns null.
  Layer* SetParent(Layer* p) override;
  // The background fill (its Paint) and the overlay (its PaintAfter).
  int Paint(DibImage* target, const RECT& part) override { return PaintBackground(target, part); }
  void PaintAfter(DibImage* target, const RECT& part) override { PaintOverlay(target, part); }
  virtual int PaintBackground(DibImage* image, const RECT& part);
  virtual void PaintOverlay(DibImage* image, const RECT& part);
  int SetTileSize(int w, int h) override;
  void PresentRect(const RECT& rect, PresentContext* context) override;
  int BeginPresent(PresentContext* context) override;
  void EndPresent(PresentContext* context) override;

  // Binds the root to the window: the strip, the window procedure (subclassed) and the client
  // size. 0 when already attached or when the window property cannot be set.
  virtual int Attach(platform::Window* window);
  // Gives the window back (old procedure, property removed, strip deleted). Returns it.
  virtual platform::Window* Detach();
  virtual int SetCursorPos(int x, int y);
  // WM_SIZE resizes the root; WM_NCDESTROY detaches it.
  virtual void OnMessage(uint32_t message, uintptr_t wparam, intptr_t lparam);

  static intptr_t SubclassProc(platform::Window* window, uint32_t message, uintptr_t wparam,
                               intptr_t lparam);

  // 1, or 0 with the strip null when it cannot be made.
  int RebuildStrip();
  // Stores the colour (0xAARRGGBB), repaints everything and returns the previous one.
  uint32_t SetBackground(uint32_t colour);
  // Renders into the given target (a paint target) or, with none, into the window's own.
  // 0 with neither a target nor a window, and when there is no strip to paint into.
  int Render(platform::PresentTarget* dc, int forced);
  // What the window's WM_PAINT does: the whole tree invalidated, a forced render into the
  // paint target between BeginPaint and EndPaint.
  int PaintWindow();

  platform::Window* window() const { return window_; }
  DibImage* strip() const { return strip_; }
  uint32_t background() const { return background_; }
  uint32_t overlay_colour = 0xFFFFFFFFu;
  uint32_t alternate_colour = 0xFF000000u;
  int overlay_level = 255;

 private:
  uint32_t background_;
  platform::WindowProc previous_proc_ = nullptr;
  DibImage* strip_ = nullptr;
  platform::Window* window_ = nullptr;
};
