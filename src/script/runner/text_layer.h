// The text layer: Shift-JIS text typed glyph by glyph into a 32-bit surface in the layer tree.
//
// PutTextBoxChar draws one character of a TextBox (cursor, colours, style, cell size) into any
// image, wrapping at the right edge, breaking lines and scrolling the box up when the cursor
// passes the bottom, and reports the rectangle it changed. TextLayer owns such a surface, a
// TextBox and a font, and types a whole text: MessageText::ParseText turns it into TextCells
// ("#1" and "#2" become the protagonist's family and given names) and TextLayer::DrawCell
// draws them one by one with a per-character delay that runs the frame pump.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "graphics/dib/dib_types.h"
#include "graphics/dib/text_draw.h"
#include "scene/layer_nodes.h"

struct ACT;
class DibImage;
struct TextBox;

// Notified around each character: event 0 before it (1 = consumed, nothing drawn), 1 after it
// was drawn, 2 after an automatic wrap, 3 after a line feed, 4 before the box scrolls
// (non-zero = the callback moved the pixels itself).
using TextBoxCallback = int (*)(TextBox* box, DibImage* surface, int event, uint32_t character);

namespace text_style {
constexpr int32_t kBold = 1;
constexpr int32_t kShadow = 2;
constexpr int32_t kOutline = 4;
constexpr int32_t kHollow = 8;  // outline without the glyph
}  // namespace text_style

struct TextBox {
  RECT box;          // drawing area inside the surface
  int32_t cursor_x;  // pen position relative to the box's top-left corner
  int32_t cursor_y;
  uint32_t text_colour;  // 0xAARRGGBB
  uint32_t shadow_colour;
  uint32_t outline_colour;
  int32_t style;
  int32_t cell_width;  // advance of a two-byte character (a one-byte one advances half)
  int32_t line_height;
  int32_t reserved[2];
  TextBoxCallback callback;
};

// Box 0, cursor 0, white text, black shadow and outline, no style, 16 x 16 cells, no callback.
void ResetTextBox(TextBox* box);
// Draws one character (one byte, or lead << 8 | trail) and unites every area it changed into
// `dirty`, clipped to the surface. Returns 1.
int PutTextBoxChar(DibImage* surface, TextBox* box, uint16_t character, RECT* dirty);

// One typed-text cell.
struct TextCell {
  enum Kind : int32_t {
    kEnd = 0,
    kGlyph = 1,
    kDelay = 2,
    kColour = 4,
    kBold = 5,
    kWaiting = 6,
    kOwnedBlock = 7,
    kShadow = 8,
    kOutline = 9,
  };
  int32_t kind;
  int32_t value;

  static void Construct(TextCell* cell) { cell->kind = cell->value = 0; }
  // Frees the block of a kind-7 cell (its value is the handle OwnBlock gave).
  static void Destroy(TextCell* cell);
  // Makes a kind-7 cell own a heap block of `bytes` bytes; returns the block.
  static void* OwnBlock(TextCell* cell, size_t bytes);
  // Number of blocks owned by cells right now (for tests).
  static size_t OwnedBlockCount();
};
static_assert(sizeof(TextCell) == 8);

// The cells of one message: 1023 glyphs at most, then the end cell.
constexpr size_t kMessageCellCount = 1024;

struct TextPoint {
  int32_t x, y;
};

using CharCallback = void (*)(uintptr_t data);

class MessageText {
 public:
  virtual ~MessageText() = default;
  virtual void Clear(uint32_t colour) = 0;
  virtual void SetCursor(int32_t x, int32_t y) = 0;
  virtual void NewLine() = 0;
  virtual TextPoint GetCursor() = 0;
  virtual TextPoint GetCharSize() = 0;
  virtual uint32_t GetTextColour() = 0;
  virtual uint32_t GetOutlineColour() = 0;
  virtual uint32_t GetShadowColour() = 0;
  virtual void SetTextColour(uint32_t colour) = 0;
  virtual void SetOutlineColour(uint32_t colour) = 0;
  virtual void SetShadowColour(uint32_t colour) = 0;
  virtual void SetFont(int32_t size, int32_t spacing, const char* face) = 0;
  virtual int32_t GetReservedWord() = 0;
  virtual int32_t GetWidth() = 0;
  virtual int32_t GetHeight() = 0;
  virtual void Hide() = 0;
  virtual void Show() = 0;
  virtual void Begin(MessageText* target, uint32_t colour, int32_t delay, TextCell* cells,
                     CharCallback callback, uintptr_t data) = 0;
  // Parses the text into 1024 cells and types them (Begin); the cells are destroyed also
  // when typing ends by an exception. With `expand_names` 0 "#1" and "#2" stay as they are
  // (for text whose names were expanded already).
  virtual void Print(MessageText* target, uint32_t colour, int32_t delay, const char* text,
                     CharCallback callback, uintptr_t data, int expand_names = 1);
  virtual void TypeCells(MessageText* target, TextCell* cells) = 0;
  virtual void DrawCell(MessageText* target, const TextCell* cell) = 0;
  virtual uint32_t RunClickWait(int icon, int channel) = 0;
  virtual void SetStyle(int32_t bits) = 0;
  virtual int32_t GetStyle() = 0;

  // Fills cells from a NUL-terminated CP932 text and returns the position after the end cell.
  // At most cell_count - 1 glyphs are written before the end cell (further characters are
  // dropped). A lead byte directly before the end ends the text. With `expand_names`, "#1"
  // and "#2" become the cells of the family and given names, taken as they stand (a name
  // that itself holds "#1" is not expanded again); "#" before anything else is a "#".
  static TextCell* ParseText(MessageText* target, TextCell* cells, const char* text,
                             int expand_names = 1, size_t cell_count = kMessageCellCount);
};

class TextLayer : public MessageText, public SurfaceSpriteNode {
 public:
  // The surface is width x height, transparent, shown with source alpha at (0, 0); the box is
  // the whole surface with style 3 (bold and shadow) and white text; the font is the default
  // face at a 16-pixel character height, antialiased.
  TextLayer(int width, int height);
  ~TextLayer() override;

  void Clear(uint32_t colour) override;
  void SetCursor(int32_t x, int32_t y) override;
  void NewLine() override;
  TextPoint GetCursor() override;
  TextPoint GetCharSize() override;
  uint32_t GetTextColour() override { return box.text_colour; }
  uint32_t GetOutlineColour() override { return box.outline_colour; }
  uint32_t GetShadowColour() override { return box.shadow_colour; }
  void SetTextColour(uint32_t colour) override { box.text_colour = colour; }
  void SetOutlineColour(uint32_t colour) override { box.outline_colour = colour; }
  void SetShadowColour(uint32_t colour) override { box.shadow_colour = colour; }
  // The face (null: the default) at a character height of `size`; cells `size` wide, lines
  // size + spacing apart. Used from the next Begin.
  void SetFont(int32_t size, int32_t spacing, const char* face) override;
  int32_t GetReservedWord() override { return box.reserved[1]; }
  int32_t GetWidth() override;
  int32_t GetHeight() override;
  void Hide() override;
  void Show() override;
  void Begin(MessageText* target, uint32_t colour, int32_t delay, TextCell* cells,
             CharCallback callback, uintptr_t data) override;
  void TypeCells(MessageText* target, TextCell* cells) override;
  void DrawCell(MessageText* target, const TextCell* cell) override;
  // Makes the click-wait icon task (MakeClickWaitIcon) and runs it, one frame per step, until
  // it has finished; the input bits that ended the wait (0: the awaited voice ended). The
  // task and its icon are freed on every way out, also when a frame throws.
  uint32_t RunClickWait(int icon, int channel) override;
  void SetStyle(int32_t bits) override { box.style = bits; }
  int32_t GetStyle() override { return box.style; }

  // A new ACT task (ClickWaitTask) showing click-wait icon `icon` (0 or 1) at the bottom-right
  // corner of the text area, in the layer's parent; it waits for a click, for the end of the
  // voice on `channel` when that plays now (-1: none), or for the skip delay while a skip
  // key is held. The caller steps it until it has finished and frees it.
  virtual ACT* MakeClickWaitIcon(int icon, int channel);

  // The surface the glyphs are drawn into.
  DibImage* Surface() { return Image(); }
  GdiFont* TextFont() { return font_.get(); }
  // Puts the layer's font into its surface (what Begin does first).
  void SelectFont();

  CharCallback char_callback = nullptr;
  uintptr_t callback_data = 0;
  int32_t delay = 0;
  int32_t waiting = 0;
  int32_t skip_delay = 0;  // page-skip delay: the click-wait icon's wait while a skip key is held
  TextBox box;

 private:
  std::unique_ptr<GdiFont> font_;
};
