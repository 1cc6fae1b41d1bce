/*
 * Runs the update pass over a layer tree and shows what changed. The pass marks tiles in a byte
 * grid, the grid is merged into rectangles, and the window root paints each one into a strip
 * bitmap and copies it to the window. A render opens the strip and the window target with
 * BeginPresent, sends the rectangles through PresentRect and closes with EndPresent. The grid
 * depends on the root's bounds and tile size, and the strip on the tile size, so changes to those
 * rebuild them.
 */
#include "scene/layer_root.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"

// Working from n - 1 keeps exact powers as they are: 32 gives shift 5 and mask 31, while 33 gives
// shift 6 and mask 63. Values up to 1 leave early because __builtin_clz(0) is undefined.
void TileShiftMask(uint32_t n, int* shift, uint32_t* mask) {
  if (n <= 1) {
    *shift = 0;
    *mask = 0;
    return;
  }
  int s = 32 - __builtin_clz(n - 1);
  if (s > 30) s = 30;  // tiles never reach 2^31 pixels; keeps every shift defined
  *shift = s;
  *mask = (1u << s) - 1;
}

// --- DirtyTileMap ----------------------------------------------------------------------------

DirtyTileMap::DirtyTileMap(LayerRoot* owner, int width, int height, int tile_width, int tile_height)
    : owner_(owner) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  TileShiftMask(static_cast<uint32_t>(std::max(tile_width, 1)), &x_shift_, &x_mask_);
  TileShiftMask(static_cast<uint32_t>(std::max(tile_height, 1)), &y_shift_, &y_mask_);
  // Rounds up so that a partial tile at the edge gets its own column: width 100 with 32-pixel
  // tiles gives (100 + 31) >> 5 = 4. The sum is unsigned, so a very large width cannot overflow a
  // signed int.
  columns_ = static_cast<int>((static_cast<uint32_t>(width_) + x_mask_) >> x_shift_);
  rows_ = static_cast<int>((static_cast<uint32_t>(height_) + y_mask_) >> y_shift_);
  count_ = columns_ * rows_;
  tiles_ = new uint8_t[count_ > 0 ? count_ : 1];
  // A new map starts fully dirty, so its first Present covers the whole area.
  MarkAll();
}

DirtyTileMap::~DirtyTileMap() {
  delete[] tiles_;
}

void DirtyTileMap::MarkAll() {
  if (count_ > 0) std::memset(tiles_, 1, static_cast<size_t>(count_));
}

int DirtyTileMap::DirtyCount() const {
  int n = 0;
  for (int i = 0; i < count_; ++i) n += tiles_[i] != 0;
  return n;
}

void DirtyTileMap::MarkRect(const RECT& rect) {
  // The pass clips every rectangle to the root's bounds; anything outside the map is left out
  // all the same, so no rectangle can reach past the tile bytes.
  const int64_t left = std::max<int64_t>(rect.left, 0);
  // The edges are 64-bit so that adding the tile mask below cannot overflow.
  const int64_t top = std::max<int64_t>(rect.top, 0);
  const int64_t right = std::min<int64_t>(rect.right, width_);
  const int64_t bottom = std::min<int64_t>(rect.bottom, height_);
  if (right <= left || bottom <= top) return;
  // The start rounds down and the exclusive end rounds up. With 32-pixel tiles, left 30 and right
  // 33 give columns 0 to 2 exclusive, so both touched tiles are marked; right 32 would mark column
  // 0 alone.
  const int c0 = static_cast<int>(left >> x_shift_);
  const int c1 = std::min(columns_, static_cast<int>((right + x_mask_) >> x_shift_));
  const int r0 = static_cast<int>(top >> y_shift_);
  const int r1 = std::min(rows_, static_cast<int>((bottom + y_mask_) >> y_shift_));
  for (int r = r0; r < r1; ++r) std::memset(tiles_ + r * columns_ + c0, 1, c1 - c0);
}

// Scans from the top left. Each run of dirty tiles is widened up to the column limit, then
// extended down while the rows below match it, and its tiles are cleared as they are claimed, so
// no tile is presented twice in one call. The limits round up to whole tiles and are at least one.
void DirtyTileMap::Present(int max_w, int max_h, PresentContext* context) {
  const int tw = 1 << x_shift_, th = 1 << y_shift_;
  const int max_cols = std::max(
      1, static_cast<int>((static_cast<uint32_t>(std::max(max_w, 0)) + x_mask_) >> x_shift_));
  const int max_rows = std::max(
      1, static_cast<int>((static_cast<uint32_t>(std::max(max_h, 0)) + y_mask_) >> y_shift_));
  for (int r = 0; r < rows_; ++r) {
    // Filling reads even columns and writes odd ones, so one fill cannot set off another. Flags 1
    // 0 1 0 1 become a single run of five, while the clean even column in 0 1 0 1 0 stays clean.
    uint8_t* row = tiles_ + r * columns_;
    // Gap filling: a clean odd column between two dirty tiles joins them.
    for (int j = 1; j <= columns_ - 2; j += 2)
      if (row[j - 1] && row[j + 1]) row[j] = 1;
    for (int c = 0; c < columns_;) {
      if (!row[c]) {
        ++c;
        continue;
      }
      const int cap = std::min(columns_ - c, max_cols);
      int n = 0;
      while (n < cap && row[c + n]) ++n;
      std::memset(row + c, 0, n);
      int k = 1;
      const int limit = std::min(rows_ - r, max_rows);
      while (k < limit) {
        uint8_t* below = tiles_ + (r + k) * columns_;
        // A dirty tile just left of the run means the run below starts further left; taking part
        // of it here would split it.
        if (c > 0 && below[c - 1]) break;
        int m = 0;
        while (m < cap && below[c + m]) ++m;
        // The row below must have the same run length, counted up to the cap. A run of 3 under a
        // cap of 20 stops at a row with 4; a run that already fills the cap accepts a longer row,
        // whose rest is presented separately.
        if (m != n) break;
        std::memset(below + c, 0, n);
        ++k;
      }
      // The last column and row may be partial: in a map 100 wide, four 32-pixel columns end at
      // 128 and are cut to 100.
      const RECT rect{c * tw, r * th, std::min((c + n) * tw, width_),
                      std::min((r + k) * th, height_)};
      if (owner_) owner_->PresentRect(rect, context);
      c += n;
    }
  }
}

// --- FrameRateCounter ------------------------------------------------------------------------

void FrameRateCounter::Start() {
  // The rate stays -1 until the first full second has been measured.
  frames = 0;
  start = platform::TickCount();
  rate = -1;
}

void FrameRateCounter::Tick() {
  ++frames;
  const uint32_t now = platform::TickCount();
  // Unsigned subtraction gives the right elapsed time even when the tick count wraps past zero.
  if (now - start < 1000u) return;
  // The product is 64-bit to avoid overflow. 60 frames in 1005 ms give 59701, which is 59.701
  // frames per second.
  rate = static_cast<int32_t>(static_cast<uint64_t>(frames) * 1000000u / (now - start));
  // Moving on by exactly 1000 carries the overrun, 5 ms in that example, into the next
  // measurement.
  start += 1000;
  frames = 0;
}

// --- LayerRoot -------------------------------------------------------------------------------

LayerRoot::LayerRoot() : Layer(nullptr) {
  frame_rate_.Start();
}

LayerRoot::~LayerRoot() {
  delete tile_map_;
  tile_map_ = nullptr;
}

int LayerRoot::SetRect(const RECT* rect) {
  // The layer's bounds must be set first, because RebuildTileMap takes its size from them.
  Layer::SetRect(rect);
  if (tile_map_enabled_) RebuildTileMap(0);
  return 1;
}

int LayerRoot::SetTileSize(int w, int h) {
  int sx, sy;
  uint32_t mx, my;
  TileShiftMask(static_cast<uint32_t>(std::max(w, 1)), &sx, &mx);
  TileShiftMask(static_cast<uint32_t>(std::max(h, 1)), &sy, &my);
  tile_width_ = 1 << sx;
  tile_height_ = 1 << sy;
  // Forces a new map: the pixel size is unchanged, so the reuse test in RebuildTileMap would
  // otherwise keep the old grid.
  if (tile_map_enabled_) RebuildTileMap(1);
  return 1;
}

void LayerRoot::EnableTileMap(int on) {
  const int value = on ? 1 : 0;
  if (value == tile_map_enabled_) return;
  tile_map_enabled_ = value;
  if (value) {
    RebuildTileMap(0);
  } else {
    delete tile_map_;
    tile_map_ = nullptr;
  }
}

// A map of the same pixel size is reused with everything marked dirty. Empty bounds leave no map,
// even when maps are enabled, so users of tile_map_ must accept null.
void LayerRoot::RebuildTileMap(int force_new) {
  const int w = bounds_.right - bounds_.left, h = bounds_.bottom - bounds_.top;
  if (!force_new && tile_map_ && tile_map_->width() == w && tile_map_->height() == h) {
    tile_map_->MarkAll();
    return;
  }
  delete tile_map_;
  tile_map_ = nullptr;
  if (w > 0 && h > 0) tile_map_ = new DirtyTileMap(this, w, h, tile_width_, tile_height_);
}

int LayerRoot::Render(int max_w, int max_h, PresentContext* context, int forced) {
  if (forced && tile_map_) tile_map_->MarkAll();
  const int changed = UpdateRoot(tile_map_, forced ? 0 : 1);
  if (changed || forced) {
    // A failed begin returns before any tile is cleared, and the frame is not counted.
    if (!BeginPresent(context)) return 0;
    if (tile_map_) {
      tile_map_->Present(max_w, max_h, context);
    } else {
      // Blocks are whole tiles, rounded up: with 32-pixel tiles, 100 becomes 128 and 640 stays
      // 640. A limit of 1 or less means one tile.
      const int bw =
          max_w <= 1 ? tile_width_ : (max_w + tile_width_ - 1) / tile_width_ * tile_width_;
      const int bh =
          max_h <= 1 ? tile_height_ : (max_h + tile_height_ - 1) / tile_height_ * tile_height_;
      const int width = bounds_.right - bounds_.left, height = bounds_.bottom - bounds_.top;
      for (int y = 0; y < height; y += bh)
        for (int x = 0; x < width; x += bw)
          PresentRect(RECT{x, y, std::min(x + bw, width), std::min(y + bh, height)}, context);
    }
    EndPresent(context);
  }
  // Also runs when nothing changed, so the rate counts completed render calls and not presented
  // frames.
  frame_rate_.Tick();
  return 1;
}

// --- WindowLayerRoot -------------------------------------------------------------------------

namespace {
// The system window colour (COLOR_WINDOW: white) with alpha 255.
constexpr uint32_t kSystemWindowColour = 0xFFFFFFFFu;
}  // namespace

WindowLayerRoot::WindowLayerRoot() : background_(kSystemWindowColour) {
  EnableTileMap(1);
}

WindowLayerRoot::~WindowLayerRoot() {
  // The window must stop calling into this object before it goes. The map pointer is cleared below
  // because the base destructor deletes it too.
  Detach();
  delete tile_map_;
  tile_map_ = nullptr;
}

Layer* WindowLayerRoot::SetParent(Layer*) {
  return nullptr;
}

// The property is set before the procedure is replaced, since SubclassProc finds the root through
// it. If setting it fails, nothing has been changed yet.
int WindowLayerRoot::Attach(platform::Window* window) {
  if (window_ || !window) return 0;
  if (!window->SetProp(kPropName, static_cast<void*>(this))) return 0;
  RebuildStrip();
  window_ = window;
  previous_proc_ = window->SetProcedure(&WindowLayerRoot::SubclassProc);
  SetSize(window->ClientWidth(), window->ClientHeight());
  return 1;
}

// Returns null when nothing is attached, so the destructor may call it after WM_NCDESTROY has
// already detached the root.
platform::Window* WindowLayerRoot::Detach() {
  platform::Window* w = window_;
  if (!w) return nullptr;
  w->SetProcedure(previous_proc_);
  previous_proc_ = nullptr;
  w->RemoveProp(kPropName);
  delete strip_;
  strip_ = nullptr;
  window_ = nullptr;
  return w;
}

intptr_t WindowLayerRoot::SubclassProc(platform::Window* window, uint32_t message, uintptr_t wparam,
                                       intptr_t lparam) {
  auto* self = static_cast<WindowLayerRoot*>(window->GetProp(kPropName));
  if (!self) return platform::DefWindowProc(window, message, wparam, lparam);
  // Read the previous procedure first: WM_NCDESTROY detaches the root, which clears it.
  const platform::WindowProc previous = self->previous_proc_;
  // The root sees the message first, and the previous procedure then gets it as well. After this
  // call only the saved procedure is used, because the root may have detached.
  self->OnMessage(message, wparam, lparam);
  return platform::CallWindowProc(previous, window, message, wparam, lparam);
}

void WindowLayerRoot::OnMessage(uint32_t message, uintptr_t, intptr_t lparam) {
  if (message == platform::WM_SIZE) {
    SetSize(platform::LoWord(static_cast<uintptr_t>(lparam)),
            platform::HiWord(static_cast<uintptr_t>(lparam)));
  } else if (message == platform::WM_NCDESTROY) {
    Detach();
  }
}

int WindowLayerRoot::SetCursorPos(int x, int y) {
  if (!window_) return 0;
  window_->SetCursorClientPosition(x, y);
  return 1;
}

// An existing strip is kept when it is one tile high and a whole number of tiles wide. The width
// is the largest multiple of the tile width within 640: 32 gives 640, 256 gives 512, and 1024
// gives 0, which leaves no strip.
int WindowLayerRoot::RebuildStrip() {
  if (strip_ && strip_->Height() == tile_height_ && strip_->Width() % tile_width_ == 0) return 1;
  delete strip_;
  strip_ = nullptr;
  auto* strip = new DibImage(32);
  const int w = 640 - 640 % tile_width_;
  if (w <= 0 || !strip->Create(w, tile_height_)) {
    delete strip;
    return 0;
  }
  strip_ = strip;
  return 1;
}

int WindowLayerRoot::SetTileSize(int w, int h) {
  // The base call comes first because RebuildStrip reads the rounded tile size it stores.
  LayerRoot::SetTileSize(w, h);
  RebuildStrip();
  return 1;
}

uint32_t WindowLayerRoot::SetBackground(uint32_t colour) {
  const uint32_t previous = background_;
  background_ = colour;
  Invalidate(nullptr);
  return previous;
}

int WindowLayerRoot::Render(platform::PresentTarget* dc, int forced) {
  if (!dc && !window_) return 0;
  // Without a strip there is nothing to paint into: nothing is rendered and the change state
  // stays for a later render.
  if (!strip_) return 0;
  PresentContext context;
  context.window_dc = dc;
  // The strip's size is the limit for one rectangle. Since it is one tile high, Present gets a row
  // limit of 1 and does not merge downwards here.
  return LayerRoot::Render(strip_->Width(), strip_->Height(), &context, forced);
}

int WindowLayerRoot::PaintWindow() {
  if (!window_) return 0;
  platform::PresentTarget* dc = window_->BeginPaint();
  Invalidate(nullptr);
  const int result = dc ? Render(dc, 1) : 0;
  window_->EndPaint(dc);
  return result;
}

// Takes the strip's context, then a window target unless the caller gave one. If no target can be
// had, the strip's context is given back, so a failed begin needs no EndPresent.
int WindowLayerRoot::BeginPresent(PresentContext* context) {
  if (!strip_) return 0;
  context->strip_dc = strip_->GetDC();
  if (!context->strip_dc) return 0;
  if (context->window_dc) {
    context->owns_window_dc = 0;
    return 1;
  }
  context->window_dc = window_ ? window_->GetDC() : nullptr;
  if (context->window_dc) {
    context->owns_window_dc = 1;
    return 1;
  }
  strip_->ReleaseDC();
  context->strip_dc = nullptr;
  return 0;
}

void WindowLayerRoot::EndPresent(PresentContext* context) {
  // Giving the window's target back shows the frame: one present per rendered frame.
  if (context->owns_window_dc && window_) window_->ReleaseDC(context->window_dc);
  context->owns_window_dc = 0;
  if (context->strip_dc && strip_) strip_->ReleaseDC();
  context->strip_dc = nullptr;
}

void WindowLayerRoot::PresentRect(const RECT& rect, PresentContext* context) {
  // The rectangle is painted at the strip's top left corner and then copied back to its own place
  // in the window.
  PaintInto(strip_, 0, 0, &rect);
  if (context->window_dc) {
    context->window_dc->CopyPixels(rect.left, rect.top, rect.right - rect.left,
                                   rect.bottom - rect.top, strip_->TopRow(), strip_->Stride());
  }
}

int WindowLayerRoot::PaintBackground(DibImage* image, const RECT& part) {
  if (visible_) {
    // A visible root whose background has alpha 0 skips the fill.
    if ((background_ >> 24) != 0) image->FillRect(&part, background_);
  } else {
    image->FillRect(&part, alternate_colour);
  }
  return 1;
}

void WindowLayerRoot::PaintOverlay(DibImage* image, const RECT& part) {
  // 255 is the neutral level. Below it the alternate colour is blended in with alpha 255 - level,
  // so 155 gives alpha 100. Above it the overlay colour is used with the level's low byte as
  // alpha: 300 gives 44, 511 gives 255, and 512 wraps to 0.
  if (overlay_level == 255) return;
  uint32_t colour;
  if (overlay_level < 255)
    colour = (alternate_colour & 0x00FFFFFFu) | (static_cast<uint32_t>(255 - overlay_level) << 24);
  else
    colour = (overlay_colour & 0x00FFFFFFu) | ((static_cast<uint32_t>(overlay_level) & 0xFF) << 24);
  DibBlendParams params;
  params.flags = 0xC0;
  params.colour = colour;
  image->Blit(&part, nullptr, nullptr, &params);
}
