/*
 * Turns a message string into cells and draws them one at a time, pausing between glyphs. Print
 * parses the text into a temporary cell array and hands it to Begin, which resets the per-message
 * state and runs TypeCells; DrawCell then either changes that state or passes a glyph to
 * PutTextBoxChar. The TextBox is the state they share: its cursor and style are not reset by
 * Begin, so a message continues where the last one stopped. PutTextBoxChar reports what it touched
 * through a dirty rectangle, and DrawCell invalidates the layer with it.
 */
#include "script/runner/text_layer.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "frame/waits.h"
#include "graphics/dib/dib_image.h"
#include "platform/text.h"
#include "scene/layer.h"
#include "script/screens/system_data.h"

// --- TextBox --------------------------------------------------------------------------------

void ResetTextBox(TextBox* box) {
  box->box = RECT{0, 0, 0, 0};
  box->cursor_x = box->cursor_y = 0;
  box->text_colour = 0xFFFFFFFFu;
  box->shadow_colour = 0xFF000000u;
  box->outline_colour = 0xFF000000u;
  box->style = 0;
  box->cell_width = 16;
  box->line_height = 16;
  box->reserved[0] = box->reserved[1] = 0;
  box->callback = nullptr;
}

namespace {

// Without a callback the answer is 0, which means "draw it" for event 0 and "scroll the pixels
// yourself" for event 4.
int Notify(TextBox* box, DibImage* surface, int event, uint32_t c) {
  return box->callback ? box->callback(box, surface, event, c) : 0;
}

// What ScrollDC does on the surface: the box's pixels move up by `dy` rows.
void ScrollBoxUp(DibImage* surface, const RECT& box, int dy) {
  // Clipping to the surface first keeps every PixelAt below inside the image, even when the box
  // reaches past an edge.
  RECT r = box;
  RectIntersect(&r, surface->GetBounds());
  if (!RectNonEmpty(r) || dy <= 0) return;
  const size_t bytes = static_cast<size_t>(r.right - r.left) * surface->BytesPerPixel();
  // Rows are copied from the top down, so each source row is read before it is overwritten. With a
  // box of rows 0 to 63 and dy 16, rows 0 to 47 receive rows 16 to 63; the last 16 rows keep their
  // old pixels until the caller clears them.
  for (int y = r.top; y + dy < r.bottom; ++y)
    std::memmove(surface->PixelAt(r.left, y), surface->PixelAt(r.left, y + dy), bytes);
}

}  // namespace

// The order is fixed: wrap, then scroll, then line feed or glyph. A line feed that moves the
// cursor past the bottom therefore does not scroll at once; the scroll happens when the next
// character arrives. A character consumed by event 0 leaves the cursor and `dirty` as they were.
int PutTextBoxChar(DibImage* surface, TextBox* box, uint16_t c, RECT* dirty) {
  if (Notify(box, surface, 0, c) == 1) return 1;
  const int32_t box_w = box->box.right - box->box.left;
  const int32_t box_h = box->box.bottom - box->box.top;
  const bool two_byte = c >= 256;

  // Wrap: the reserves are fixed and do not follow the cell width.
  if (c != 10 && box->cursor_x + (two_byte ? 16 : 8) > box_w) {
    // In a box 640 wide a two-byte character at cursor_x 624 still fits (624 + 16 = 640), while
    // one at 632 wraps. A line feed is exempt, or a full line would break twice.
    box->cursor_y += box->line_height;
    box->cursor_x = 0;
    Notify(box, surface, 2, c);
  }
  // Scroll when the cursor has passed the bottom.
  if (box->cursor_y >= box_h) {
    if (Notify(box, surface, 4, c) == 0) ScrollBoxUp(surface, box->box, box->line_height);
    // The cursor follows the pixels by one line: in a box 480 high with 16-pixel lines, 480
    // becomes 464, the top of the last line. One call scrolls one line at most.
    box->cursor_y -= box->line_height;
    RECT bottom{box->box.left, std::max(box->box.bottom - box->line_height, 0), box->box.right,
                box->box.bottom};
    // The freed line is filled with 0, fully transparent, whether the callback or ScrollBoxUp
    // moved the pixels.
    surface->FillRect(&bottom, 0);
    RectUnite(dirty, box->box);
  }
  if (c == 10) {
    box->cursor_x = 0;
    box->cursor_y += box->line_height;
    Notify(box, surface, 3, c);
    // A scroll above may have put the whole box into `dirty`, so this early way out has to clip it
    // as well.
    RectIntersect(dirty, RECT{0, 0, surface->Width(), surface->Height()});
    return 1;
  }

  const int32_t x = box->box.left + box->cursor_x;
  const int32_t y = box->box.top + box->cursor_y;
  char text[3] = {0, 0, 0};
  if (two_byte) {
    // The lead byte goes first: 0x82A0 becomes the bytes 0x82, 0xA0. The third byte of `text`
    // stays 0 and ends the string.
    text[0] = static_cast<char>(c >> 8);
    text[1] = static_cast<char>(c & 0xFF);
  } else {
    text[0] = static_cast<char>(c);
  }
  const int32_t style = box->style;
  const bool bold = (style & text_style::kBold) != 0;
  const bool shadow = (style & text_style::kShadow) != 0;
  const bool outline = (style & (text_style::kOutline | text_style::kHollow)) != 0;
  auto draw = [&](int32_t px, int32_t py, uint32_t colour) {
    surface->DrawTextColour(px, py, nullptr, text, colour);
  };
  // Shadow, outline and glyph are drawn in this order because each covers part of the one before.
  if (shadow) {
    const uint32_t sc = box->shadow_colour;
    draw(x + 1, y + 1, sc);
    if (outline) {
      // With an outline the shadow is the outlined shape moved by (1, 1): offsets 0 to 2 surround
      // the centre copy already drawn at (1, 1). Bold adds a fourth column at x + 3.
      for (int32_t dy = 0; dy < 3; ++dy)
        for (int32_t dx = 0; dx < 3; ++dx)
          if (!(dx == 1 && dy == 1)) draw(x + dx, y + dy, sc);
      if (bold)
        for (int32_t dy = 0; dy < 3; ++dy) draw(x + 3, y + dy, sc);
    } else if (bold) {
      draw(x + 2, y + 1, sc);
    }
  }
  if (outline) {
    const uint32_t oc = box->outline_colour;
    for (int32_t dy = -1; dy <= 1; ++dy)
      for (int32_t dx = -1; dx <= 1; ++dx)
        if (dx || dy) draw(x + dx, y + dy, oc);
    // The bold glyph also covers x + 1, so its outline needs one more column on the right.
    if (bold)
      for (int32_t dy = -1; dy <= 1; ++dy) draw(x + 2, y + dy, oc);
  }
  if (!(style & text_style::kHollow)) {
    draw(x, y, box->text_colour);
    if (bold) draw(x + 1, y, box->text_colour);
  }

  // The cursor moves before event 1 is sent, so the callback sees the position of the next
  // character. The half advance rounds down: a cell width of 17 gives 8.
  box->cursor_x += two_byte ? box->cell_width : box->cell_width / 2;

  const int32_t w = box->cell_width + (bold ? 1 : 0) + (shadow ? 1 : 0);
  const int32_t h = box->line_height + (shadow ? 1 : 0);
  // A one-byte character is also reported at full cell width. With 16 x 16 cells, bold and shadow
  // at (32, 0), the area is (32, 0) to (50, 17); an outline widens it by one pixel on each side.
  RECT area = outline ? RECT{x - 1, y - 1, x + 1 + w, y + 1 + h} : RECT{x, y, x + w, y + h};
  RectUnite(dirty, area);
  RectIntersect(dirty, RECT{0, 0, surface->Width(), surface->Height()});
  Notify(box, surface, 1, c);
  return 1;
}

// --- TextCell -------------------------------------------------------------------------------

namespace {

// Blocks owned by kind-7 cells: a cell's value is a handle into this table (a cell has room
// for 32 bits, not for a pointer).
struct OwnedBlocks {
  // Guards both the table and the handle counter; each function that touches them takes it first.
  std::mutex lock;
  std::unordered_map<int32_t, std::unique_ptr<uint8_t[]>> blocks;
  int32_t next = 1;
};
OwnedBlocks& Blocks() {
  static OwnedBlocks blocks;
  return blocks;
}

}  // namespace

// Resetting the cell makes a second Destroy do nothing. A copied cell carries the same handle, so
// destroying either copy frees the block for both.
void TextCell::Destroy(TextCell* cell) {
  if (cell->kind == kOwnedBlock) {
    OwnedBlocks& b = Blocks();
    std::lock_guard<std::mutex> hold(b.lock);
    b.blocks.erase(cell->value);
  }
  cell->kind = cell->value = 0;
}

// The cell is written only after the allocation succeeded, so an exception leaves it unchanged. A
// block the cell already owns is not freed here; call Destroy first. The block is zero-filled, and
// a request for 0 bytes still gets one byte.
void* TextCell::OwnBlock(TextCell* cell, size_t bytes) {
  OwnedBlocks& b = Blocks();
  std::lock_guard<std::mutex> hold(b.lock);
  int32_t handle = b.next++;
  if (b.next <= 0) b.next = 1;
  auto block = std::make_unique<uint8_t[]>(bytes ? bytes : 1);
  void* p = block.get();
  b.blocks[handle] = std::move(block);
  cell->kind = kOwnedBlock;
  cell->value = handle;
  return p;
}

size_t TextCell::OwnedBlockCount() {
  OwnedBlocks& b = Blocks();
  std::lock_guard<std::mutex> hold(b.lock);
  return b.blocks.size();
}

// --- MessageText ----------------------------------------------------------------------------

namespace {

// Glyphs beyond `limit` are dropped silently, which keeps the last slot free for the end cell.
struct CellWriter {
  TextCell* cells;
  size_t limit;  // glyphs that fit before the end cell
  size_t count = 0;
  void Glyph(uint32_t code) {
    if (count < limit) cells[count++] = TextCell{TextCell::kGlyph, static_cast<int32_t>(code)};
  }
};

// Names are parsed by one recursive call with expansion off, so the depth never exceeds two. A
// stray lead byte inside a name ends only that name; the outer text goes on after "#1" or "#2".
void ParseInto(CellWriter* out, const char* text, bool expand_names) {
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  while (*p) {
    const uint8_t b = *p;
    if (platform::IsLeadByte(b)) {
      // Taking the pair here would step over the terminating NUL and read on behind the text.
      if (p[1] == 0) break;  // a stray lead byte ends the text
      out->Glyph(static_cast<uint32_t>(b) << 8 | p[1]);
      p += 2;
      continue;
    }
    if (b == '#' && expand_names && (p[1] == '1' || p[1] == '2')) {
      // The name as it stands: never expanded again.
      ParseInto(out, p[1] == '1' ? SystemData.family_name : SystemData.given_name, false);
      p += 2;
      continue;
    }
    out->Glyph(b);
    ++p;
  }
}

}  // namespace

TextCell* MessageText::ParseText(MessageText*, TextCell* cells, const char* text, int expand_names,
                                 size_t cell_count) {
  // With no room even for the end cell nothing is written, so such an array must not be passed to
  // TypeCells.
  if (cell_count == 0) return cells;
  CellWriter out{cells, cell_count - 1};
  if (text) ParseInto(&out, text, expand_names != 0);
  cells[out.count] = TextCell{TextCell::kEnd, 0};
  // "A#1" with a family name of two double-byte characters gives three glyphs and the end cell, so
  // the result is cells + 4.
  return cells + out.count + 1;
}

void MessageText::Print(MessageText* target, uint32_t colour, int32_t delay, const char* text,
                        CharCallback callback, uintptr_t data, int expand_names) {
  // The array lives in a local object so that its destructor runs when the character callback or a
  // frame throws out of Begin.
  struct Cells {
    std::vector<TextCell> v = std::vector<TextCell>(kMessageCellCount);
    Cells() {
      for (TextCell& c : v) TextCell::Construct(&c);
    }
    ~Cells() {
      for (TextCell& c : v) TextCell::Destroy(&c);
    }
  } cells;
  ParseText(target, cells.v.data(), text, expand_names, cells.v.size());
  Begin(target, colour, delay, cells.v.data(), callback, data);
}

// --- TextLayer ------------------------------------------------------------------------------

TextLayer::TextLayer(int width, int height)
    : SurfaceSpriteNode(width, height), font_(std::make_unique<GdiFont>(DefaultFontFace(), -16)) {
  SetPosition(0.0f, 0.0f);
  ResetTextBox(&box);
  box.box = RECT{0, 0, width, height};
  box.style = text_style::kBold | text_style::kShadow;
  box.text_colour = 0xFFFFFFFFu;
  DibBlendParams blend;
  blend.flags = dib_flags::kSourceAlpha;
  SetBlend(&blend, 0);
  DibImage::FillRect(nullptr, 0);
  // The surface keeps using this font object, so it must stay alive until the destructor detaches
  // it. The call is qualified because TextLayer::SetFont hides the base version.
  DibImage::SetFont(font_.get());
  SetAntialias(1);
}

TextLayer::~TextLayer() {
  DibImage::SetFont(nullptr);
  font_.reset();
}

// Only the pixels change; the cursor stays where it is until SetCursor moves it.
void TextLayer::Clear(uint32_t colour) {
  DibImage::FillRect(nullptr, colour);
  Invalidate(nullptr);
}

void TextLayer::SetCursor(int32_t x, int32_t y) {
  box.cursor_x = x;
  box.cursor_y = y;
}

// Moves the cursor without drawing, scrolling or notifying the callback; a needed scroll is left
// to the next PutTextBoxChar.
void TextLayer::NewLine() {
  box.cursor_x = 0;
  box.cursor_y += box.line_height;
}

TextPoint TextLayer::GetCursor() {
  return TextPoint{box.cursor_x, box.cursor_y};
}

TextPoint TextLayer::GetCharSize() {
  return TextPoint{box.cell_width, box.line_height};
}

void TextLayer::SetFont(int32_t size, int32_t spacing, const char* face) {
  // The font object stays the same (the surface refers to it); its record is replaced.
  GdiFont fresh(face ? face : DefaultFontFace(), -size);
  font_->record = fresh.record;
  font_->dirty = 1;
  box.cell_width = size;
  box.line_height = size + spacing;
}

int32_t TextLayer::GetWidth() {
  return bounds().right - bounds().left;
}

int32_t TextLayer::GetHeight() {
  return bounds().bottom - bounds().top;
}

void TextLayer::Hide() {
  SurfaceSpriteNode::Hide();
}

void TextLayer::Show() {
  SurfaceSpriteNode::Show();
}

void TextLayer::SelectFont() {
  DibImage::SetFont(font_.get());
}

// Delay, colour and waiting are set before typing starts because cells may change them on the way.
// A box callback installed earlier is dropped here.
void TextLayer::Begin(MessageText* target, uint32_t colour, int32_t char_delay, TextCell* cells,
                      CharCallback callback, uintptr_t data) {
  box.reserved[0] = box.reserved[1] = 0;
  box.callback = nullptr;
  delay = char_delay;
  box.text_colour = colour;
  char_callback = callback;
  callback_data = data;
  waiting = 1;
  SelectFont();
  TypeCells(target, cells);
}

// The end cell is the only stop condition, so the array must contain one.
void TextLayer::TypeCells(MessageText* target, TextCell* cells) {
  for (TextCell* cell = cells; cell->kind != TextCell::kEnd; ++cell) DrawCell(target, cell);
}

void TextLayer::DrawCell(MessageText*, const TextCell* cell) {
  switch (cell->kind) {
    case TextCell::kEnd:
      return;
    case TextCell::kDelay:
      delay = cell->value;
      break;
    case TextCell::kColour:
      box.text_colour = static_cast<uint32_t>(cell->value);
      break;
    case TextCell::kBold:
    case TextCell::kShadow:
    case TextCell::kOutline: {
      const int32_t bit = cell->kind == TextCell::kBold     ? text_style::kBold
                          : cell->kind == TextCell::kShadow ? text_style::kShadow
                                                            : text_style::kOutline;
      // Only the one bit changes: style 3 with a kBold cell of value 0 becomes 2, shadow alone.
      box.style = cell->value ? (box.style | bit) : (box.style & ~bit);
      break;
    }
    case TextCell::kWaiting:
      waiting = cell->value;
      break;
    case TextCell::kGlyph: {
      RECT dirty{0, 0, 0, 0};
      PutTextBoxChar(Surface(), &box, static_cast<uint16_t>(cell->value), &dirty);
      // The glyph is invalidated before the wait, so the frames run by WaitInput can show it.
      Invalidate(&dirty);
      // A glyph waits its delay: the callback first, then the frames until the delay is
      // over, a click comes or a skip key is held.
      if (delay != 0 && waiting) {
        if (char_callback) char_callback(callback_data);
        WaitInput(static_cast<uint32_t>(delay), 3);
      }
      break;
    }
    default:  // kinds 3 and 7 draw nothing
      break;
  }
}
