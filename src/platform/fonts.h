// Fonts in the manner of GDI: a logical font record, text metrics and extents with integer
// advances, monochrome text drawn into a pixel buffer, and grey-level glyph bitmaps.
//
// The real service finds faces by their CP932 names through fontconfig (with an alias table
// that maps the classic Japanese face names onto the IPA fonts, always asking for lang=ja) and
// renders with FreeType. Tests install a fixed-advance glyph source instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The logical font record (the fields of LOGFONTA, in its order). `height` < 0 asks for a
// character (em) height, > 0 for a cell height, 0 for the default size. `escapement` is in
// tenths of a degree, counter-clockwise. `face_name` is CP932, NUL-terminated.
struct LogFont {
  int32_t height = 0;
  int32_t width = 0;
  int32_t escapement = 0;
  int32_t orientation = 0;
  int32_t weight = 0;
  uint8_t italic = 0;
  uint8_t underline = 0;
  uint8_t strike_out = 0;
  uint8_t char_set = 1;
  uint8_t out_precision = 0;
  uint8_t clip_precision = 0;
  uint8_t quality = 0;
  uint8_t pitch_and_family = 0;
  char face_name[32] = {};
};

struct TextMetrics {
  int32_t height = 0;  // ascent + descent
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t internal_leading = 0;
  int32_t external_leading = 0;
  int32_t ave_char_width = 0;
  int32_t max_char_width = 0;
  int32_t weight = 0;
  int32_t overhang = 0;
  uint8_t italic = 0;
  uint8_t underlined = 0;
  uint8_t struck_out = 0;
  uint8_t pitch_and_family = 0;
  uint8_t char_set = 0;
};

// A grey-level glyph of 65 levels (0 to 64), rows padded to 4 bytes, top row first, with the
// black box and the origin in the manner of GetGlyphOutline.
struct GreyGlyph {
  int32_t black_box_x = 0;
  int32_t black_box_y = 0;
  int32_t origin_x = 0;  // left edge of the box, relative to the pen position
  int32_t origin_y = 0;  // top edge of the box above the baseline
  int32_t cell_inc_x = 0;
  int32_t cell_inc_y = 0;
  std::vector<uint8_t> bits;  // stride = (black_box_x + 3) & ~3
};

// A pixel buffer to draw into: `top_row` points at the first pixel of the top row and `stride`
// is the signed distance in bytes to the next row down (negative for bottom-up images).
// `bytes_per_pixel` is 1 or 4.
struct PixelTarget {
  uint8_t* top_row = nullptr;
  ptrdiff_t stride = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bytes_per_pixel = 1;
};

struct IntRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class Font {
 public:
  virtual ~Font() = default;
  virtual const LogFont& Record() const = 0;
  virtual TextMetrics Metrics() const = 0;
  // Unrotated extent of CP932 text: the sum of the integer advances, and the cell height.
  virtual bool TextExtent(std::string_view cp932, int32_t* cx, int32_t* cy) const = 0;
  // Draws monochrome text with the top-left of its (rotated) cell at (x, y). With `opaque`
  // set, that rectangle is first filled with `background` (clipped to the target). Pixels of
  // the text get `foreground`. Values are pixel values: a byte for 1-byte targets, a
  // B, G, R, A word (0xAARRGGBB) for 4-byte targets.
  virtual bool DrawMono(const PixelTarget& target, int32_t x, int32_t y, const IntRect* opaque,
                        std::string_view cp932, uint32_t foreground, uint32_t background) const = 0;
  // The grey glyph of one character (`code` is the CP932 code: one byte, or lead << 8 | trail).
  virtual bool Glyph(uint32_t code, GreyGlyph* out) const = 0;
};

using FontHandle = std::shared_ptr<const Font>;

class FontService {
 public:
  virtual ~FontService() = default;
  virtual FontHandle Create(const LogFont& record) = 0;
  // The fixed-pitch Japanese faces (CP932 names) offered by the settings dialog.
  virtual std::vector<std::string> FixedPitchJapaneseFaces() = 0;
  // False when no face at all can draw Japanese for the face (CP932 name): the text the
  // player reads would be blank.
  virtual bool CoversJapanese(std::string_view cp932_face) {
    (void)cp932_face;
    return true;
  }
};

// Installs a service (null restores the real one). Returns the previous one.
FontService* SetFontService(FontService* service);
FontService& Fonts();

inline FontHandle CreateFont(const LogFont& record) {
  return Fonts().Create(record);
}

// The real service finds a face that can draw the text even when fontconfig has none: the
// family asked for (with lang=ja), else any face fontconfig has for Japanese, else a font file
// of the usual Japanese font packages read directly (the IPA fonts below /usr/share/fonts),
// else any face at all (the Japanese text then stays blank). A face other than the one asked
// for is named in the debug output with the one that was asked for.
//
// Tests: the places searched for font files directly (files, or folders searched two levels
// deep) instead of the usual ones; an empty list restores them. The faces chosen so far are
// forgotten.
void SetFontFileSearchForTest(std::vector<std::string> places);

// The fontconfig family that stands in for a classic face name (CP932 in, ASCII out); names
// without an alias are returned as UTF-8.
std::string FamilyForFace(std::string_view cp932_face);

// The UCS code point of one CP932 character (`code` as in Font::Glyph); 0 when it has none.
uint32_t Cp932CodeToUnicode(uint32_t code);

// Splits CP932 text into character codes (a stray lead byte at the end is one character).
std::vector<uint32_t> Cp932Codes(std::string_view cp932);

// Fixed-advance glyph source for tests. For a record of height h (|h|, 16 when 0) every cell
// is h pixels high with descent h / 8; a one-byte character advances h / 2 pixels (at least 1),
// a two-byte character h. Glyphs are solid boxes inset by h / 8 on each side. Escapement turns
// the pen direction as GDI does. Grey glyphs have level 64 inside the box.
class FixedAdvanceFonts : public FontService {
 public:
  FontHandle Create(const LogFont& record) override;
  std::vector<std::string> FixedPitchJapaneseFaces() override { return faces_; }
  void SetFaces(std::vector<std::string> faces) { faces_ = std::move(faces); }
  // What CoversJapanese answers for every face (true unless set).
  bool CoversJapanese(std::string_view) override { return covers_japanese_; }
  void SetCoversJapanese(bool covers) { covers_japanese_ = covers; }
  int created() const { return created_; }

 private:
  std::vector<std::string> faces_;
  int created_ = 0;
  bool covers_japanese_ = true;
};

class ScopedFontFake {
 public:
  ScopedFontFake() : previous_(SetFontService(&fake_)) {}
  ~ScopedFontFake() { SetFontService(previous_); }
  FixedAdvanceFonts& fake() { return fake_; }

 private:
  FixedAdvanceFonts fake_;
  FontService* previous_;
};

}  // namespace platform
