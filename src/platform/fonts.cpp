/*
 * Turns CP932 text into pixels, text extents and grey glyph bitmaps, with font metrics to match,
 * in the manner of GDI fonts. A request goes through FamilyForFace to a family name, ChooseFace
 * picks and remembers a font file for it, and FreeTypeFont opens that file and works out its size
 * in Setup before it is handed out. GlyphFont holds the measuring and drawing common to the real
 * fonts and the fixed-advance fake; they differ in LoadGlyph and their metrics. FreeType, the
 * chosen faces and the file search share one process-wide lock, while each font guards its own
 * glyph caches. Fonts() answers with the installed service, or the real one when none is
 * installed.
 */
#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>

#include "platform/debug_output.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace platform {

// ---------------------------------------------------------------------------------------------
// Character codes

std::vector<uint32_t> Cp932Codes(std::string_view cp932) {
  // One code per character: a lead byte and the byte after it are joined with the lead byte on
  // top, so the bytes 82 A0 41 give 0x82A0 and 0x41. The byte count is an upper bound for the
  // reservation.
  std::vector<uint32_t> codes;
  codes.reserve(cp932.size());
  for (size_t i = 0; i < cp932.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(cp932[i]);
    // A lead byte at the very end of the text has no partner; it becomes a one-byte code, so
    // nothing is read past the end.
    if (IsLeadByte(c) && i + 1 < cp932.size()) {
      codes.push_back(static_cast<uint32_t>(c) << 8 | static_cast<unsigned char>(cp932[i + 1]));
      ++i;
    } else {
      codes.push_back(c);
    }
  }
  return codes;
}

// Converts one code by rebuilding its bytes, converting them to UTF-8 and decoding the sequence by
// its length. 0x82A0 becomes E3 81 82, and 3 << 12 | 1 << 6 | 2 is 0x3042. The answer 0 means
// there is no character, and it is cached like the others. Codes below 0x80 are their own answer
// and never touch the lock.
uint32_t Cp932CodeToUnicode(uint32_t code) {
  static std::mutex mutex;
  static std::unordered_map<uint32_t, uint32_t> cache;
  if (code < 0x80) return code;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = cache.find(code);
  if (it != cache.end()) return it->second;
  char bytes[2];
  size_t n = 0;
  if (code > 0xFF) bytes[n++] = static_cast<char>(code >> 8);
  bytes[n++] = static_cast<char>(code & 0xFF);
  std::string utf8 = Cp932ToUtf8(std::string_view(bytes, n));
  uint32_t cp = 0;
  const auto* u = reinterpret_cast<const unsigned char*>(utf8.data());
  // A real question mark is 0x3F and has returned above, so a lone "?" here is taken as a failed
  // conversion. Empty or longer results also leave 0.
  if (utf8 == "?") {
    cp = 0;
  } else if (utf8.size() == 1) {
    cp = u[0];
  } else if (utf8.size() == 2) {
    cp = (u[0] & 0x1Fu) << 6 | (u[1] & 0x3Fu);
  } else if (utf8.size() == 3) {
    cp = (u[0] & 0x0Fu) << 12 | (u[1] & 0x3Fu) << 6 | (u[2] & 0x3Fu);
  } else if (utf8.size() == 4) {
    cp = (u[0] & 0x07u) << 18 | (u[1] & 0x3Fu) << 12 | (u[2] & 0x3Fu) << 6 | (u[3] & 0x3Fu);
  }
  cache.emplace(code, cp);
  return cp;
}

// Maps the classic Windows face names, Japanese or English, to the IPA families that stand in for
// them. An empty name gets the gothic one; any other name passes through as UTF-8 for fontconfig
// to look up.
std::string FamilyForFace(std::string_view cp932_face) {
  static const struct {
    const char* face;  // UTF-8
    const char* family;
  } kAliases[] = {
      {"ＭＳ ゴシック", "IPAGothic"}, {"ＭＳ Ｐゴシック", "IPAPGothic"},
      {"ＭＳ 明朝", "IPAMincho"},     {"ＭＳ Ｐ明朝", "IPAPMincho"},
      {"MS Gothic", "IPAGothic"},     {"MS PGothic", "IPAPGothic"},
      {"MS Mincho", "IPAMincho"},     {"MS PMincho", "IPAPMincho"},
  };
  std::string utf8 = Cp932ToUtf8(cp932_face);
  if (utf8.empty()) return "IPAGothic";
  for (const auto& a : kAliases) {
    if (CompareNoCaseCp932(utf8, a.face) == 0) return a.family;
  }
  return utf8;
}

// ---------------------------------------------------------------------------------------------
// Drawing shared by the real fonts and the fake

namespace {

// Both bitmaps are packed row by row without padding: the pixel in column x of row r is at r *
// width + x. Blank glyphs have no rows but still carry an advance.
struct MonoGlyph {
  int32_t left = 0;  // from the pen position to the left edge of the bitmap
  int32_t top = 0;   // from the baseline up to the top edge
  int32_t width = 0;
  int32_t rows = 0;
  int32_t advance = 0;        // unrotated integer advance
  std::vector<uint8_t> on;    // width * rows bytes, 1 where the glyph is drawn
  std::vector<uint8_t> grey;  // width * rows bytes, levels 0 to 64 (grey glyphs only)
};

// Clips to the target, so callers may pass positions outside it. An 8-bit target keeps the low
// byte of the value; otherwise four bytes are written, lowest first, whatever the byte order of
// the machine.
void PutPixel(const PixelTarget& t, int32_t x, int32_t y, uint32_t value) {
  if (x < 0 || y < 0 || x >= t.width || y >= t.height) return;
  uint8_t* row = t.top_row + static_cast<ptrdiff_t>(y) * t.stride;
  if (t.bytes_per_pixel == 1) {
    row[x] = static_cast<uint8_t>(value);
  } else {
    uint8_t* p = row + static_cast<ptrdiff_t>(x) * 4;
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
  }
}

// The right and bottom edges are exclusive. Clamping before the loops keeps a huge rectangle from
// costing more than the visible area, and an empty or inverted one draws nothing.
void FillRect(const PixelTarget& t, const IntRect& r, uint32_t value) {
  int32_t l = std::max(r.left, 0), tp = std::max(r.top, 0);
  int32_t rt = std::min(r.right, t.width), b = std::min(r.bottom, t.height);
  for (int32_t y = tp; y < b; ++y)
    for (int32_t x = l; x < rt; ++x) PutPixel(t, x, y, value);
}

// A font whose glyphs come from LoadGlyph; text extents, drawing and grey glyphs are common.
class GlyphFont : public Font {
 public:
  explicit GlyphFont(const LogFont& r) : record_(r) {
    double e = std::fmod(static_cast<double>(r.escapement), 3600.0);
    if (e < 0) e += 3600.0;
    angle_ = e * 0.0017453292519943296;
  }
  const LogFont& Record() const override { return record_; }
  TextMetrics Metrics() const override { return metrics_; }

  // Measures along the unrotated baseline, whatever the escapement. A glyph that cannot be loaded
  // adds no width, just as DrawMono does not move the pen for it. Empty text is 0 wide and still
  // one line high.
  bool TextExtent(std::string_view cp932, int32_t* cx, int32_t* cy) const override {
    int32_t w = 0;
    for (uint32_t code : Cp932Codes(cp932)) {
      const MonoGlyph* g = Cached(code, false);
      if (g) w += g->advance;
    }
    if (cx) *cx = w;
    if (cy) *cy = metrics_.height;
    return true;
  }

  bool DrawMono(const PixelTarget& t, int32_t x, int32_t y, const IntRect* opaque,
                std::string_view cp932, uint32_t fg, uint32_t bg) const override {
    if (!t.top_row || (t.bytes_per_pixel != 1 && t.bytes_per_pixel != 4)) return false;
    if (opaque) FillRect(t, *opaque, bg);
    double s = std::sin(angle_), c = std::cos(angle_);
    // x, y is the top-left corner of the text cell, while glyphs hang from the baseline, so the
    // pen first moves down by the ascent, turned with the text. Unrotated, at y 20 with an ascent
    // of 14, the baseline is 34 and a glyph with top 12 starts at row 22.
    double px = x + metrics_.ascent * s, py = y + metrics_.ascent * c;
    for (uint32_t code : Cp932Codes(cp932)) {
      const MonoGlyph* g = Cached(code, false);
      if (!g) continue;
      int32_t ox = static_cast<int32_t>(std::lround(px)) + g->left;
      int32_t oy = static_cast<int32_t>(std::lround(py)) - g->top;
      for (int32_t r = 0; r < g->rows; ++r)
        for (int32_t col = 0; col < g->width; ++col)
          if (g->on[static_cast<size_t>(r) * g->width + col]) PutPixel(t, ox + col, oy + r, fg);
      // The pen stays in floating point and is rounded per glyph, so rounding errors do not add up
      // along slanted text. y shrinks because screen rows grow downwards.
      px += g->advance * c;
      py -= g->advance * s;
    }
    return true;
  }

  bool Glyph(uint32_t code, GreyGlyph* out) const override {
    const MonoGlyph* g = Cached(code, true);
    if (!g || !out) return false;
    out->black_box_x = g->width;
    out->black_box_y = g->rows;
    out->origin_x = g->left;
    out->origin_y = g->top;
    out->cell_inc_x = g->advance;
    out->cell_inc_y = 0;
    // The caller's rows are padded to a multiple of four bytes, as GetGlyphOutline lays them out:
    // a glyph 5 wide has rows of 8. The packed rows are therefore copied one at a time into a
    // zeroed buffer.
    int32_t stride = (g->width + 3) & ~3;
    out->bits.assign(static_cast<size_t>(stride) * g->rows, 0);
    for (int32_t r = 0; r < g->rows; ++r)
      std::memcpy(&out->bits[static_cast<size_t>(r) * stride],
                  &g->grey[static_cast<size_t>(r) * g->width], static_cast<size_t>(g->width));
    return true;
  }

 protected:
  // Loads one glyph: monochrome and rotated by the escapement when `grey` is false, grey and
  // unrotated when it is true.
  virtual bool LoadGlyph(uint32_t code, bool grey, MonoGlyph* out) const = 0;

  LogFont record_;
  TextMetrics metrics_;
  double angle_ = 0;

 private:
  // Mono and grey glyphs need separate caches, since the same code gives different bitmaps, one
  // rotated and the other not. LoadGlyph runs with this lock held and may take g_ft_mutex inside
  // it, so code that holds g_ft_mutex must not come in here.
  const MonoGlyph* Cached(uint32_t code, bool grey) const {
    std::lock_guard<std::mutex> lock(cache_mutex_);
    auto& cache = grey ? grey_cache_ : mono_cache_;
    auto it = cache.find(code);
    if (it != cache.end()) return &it->second;
    // Bounds the memory of a font that draws many characters. Inserting leaves earlier glyph
    // pointers valid, but this clear ends them, so the drawing loop finishes with one glyph before
    // it asks for the next.
    if (cache.size() >= 8192) cache.clear();
    MonoGlyph g;
    // A failed load is not remembered; the next request for the code tries again.
    if (!LoadGlyph(code, grey, &g)) return nullptr;
    return &cache.emplace(code, std::move(g)).first->second;
  }

  mutable std::mutex cache_mutex_;
  mutable std::unordered_map<uint32_t, MonoGlyph> mono_cache_;
  mutable std::unordered_map<uint32_t, MonoGlyph> grey_cache_;
};

// ---------------------------------------------------------------------------------------------
// The fake

class FixedAdvanceFont : public GlyphFont {
 public:
  // Metrics follow from the height alone, its sign ignored and 0 taken as 16, so results do not
  // depend on installed fonts. A height of 16 gives ascent 14, descent 2 and an average width of
  // 8.
  explicit FixedAdvanceFont(const LogFont& r) : GlyphFont(r) {
    int32_t h = r.height < 0 ? -r.height : r.height;
    if (h == 0) h = 16;
    cell_ = h;
    metrics_.height = h;
    metrics_.descent = h / 8;
    metrics_.ascent = h - h / 8;
    metrics_.ave_char_width = std::max(1, h / 2);
    metrics_.max_char_width = h;
    metrics_.weight = r.weight ? r.weight : 400;
    metrics_.italic = r.italic;
    metrics_.char_set = 128;
    metrics_.pitch_and_family = 0x31;  // fixed pitch, TrueType, modern
  }

 protected:
  bool LoadGlyph(uint32_t code, bool grey, MonoGlyph* g) const override {
    int32_t inset = cell_ / 8;
    // Two-byte codes take a full cell and one-byte codes half of one. With a cell of 16 the inset
    // is 2: a one-byte glyph advances 8 and draws a solid box 4 wide and 12 high, a two-byte glyph
    // advances 16 and draws one 12 wide.
    g->advance = code > 0xFF ? cell_ : std::max(1, cell_ / 2);
    // The ASCII space and the full-width space succeed with an empty bitmap, so their advance
    // still moves the pen and counts in the extent.
    if (code == ' ' || code == 0x8140) {  // blanks draw nothing
      g->width = g->rows = 0;
      return true;
    }
    g->left = inset;
    g->top = metrics_.ascent - inset;
    g->width = std::max(0, g->advance - 2 * inset);
    g->rows = std::max(0, cell_ - 2 * inset);
    g->on.assign(static_cast<size_t>(g->width) * g->rows, 1);
    if (grey) g->grey.assign(g->on.size(), 64);
    return true;
  }

 private:
  int32_t cell_ = 16;
};

}  // namespace

FontHandle FixedAdvanceFonts::Create(const LogFont& record) {
  ++created_;
  return std::make_shared<FixedAdvanceFont>(record);
}

// ---------------------------------------------------------------------------------------------
// FreeType and fontconfig

namespace {

// Recursive because one thread can take it twice: when Setup fails in Create, the font's
// destructor locks it again. It also guards g_library, g_chosen, the table of font files and the
// search places.
std::recursive_mutex g_ft_mutex;  // FreeType's library and faces are used under this lock
FT_Library g_library = nullptr;

// Starts FreeType on first use; call it with g_ft_mutex held. A failed start leaves null, so the
// next call tries again.
FT_Library Library() {
  if (!g_library && FT_Init_FreeType(&g_library) != 0) g_library = nullptr;
  return g_library;
}

// Font files are read once and shared by every face made from them.
std::shared_ptr<std::vector<FT_Byte>> FileBytes(const std::string& path) {
  // Weak references let the bytes go with the last font that uses them; a later request finds the
  // entry expired and reads the file again. A missing, empty or unreadable file gives null and is
  // not remembered.
  static std::map<std::string, std::weak_ptr<std::vector<FT_Byte>>> files;
  auto it = files.find(path);
  if (it != files.end())
    if (auto sp = it->second.lock()) return sp;
  std::unique_ptr<File> in = File::OpenHost(path, File::Mode::kRead);
  if (!in) return nullptr;
  auto bytes = std::make_shared<std::vector<FT_Byte>>(static_cast<size_t>(in->Size()));
  if (bytes->empty() || !in->ReadExact(bytes->data(), bytes->size())) return nullptr;
  files[path] = bytes;
  return bytes;
}

// Fontconfig, started once and never finished: other libraries of the process (cairo and
// pango under the window decorations of a Wayland desktop) keep references to it and its
// caches past our exit, and an FcFini then aborts the process. What it keeps for the life of
// the process is known to the leak checker.
bool StartFontconfig() {
  // A failed start is remembered too and not tried again.
  static const bool started = FcInit() != 0;
  return started;
}

bool HasJapanese(FcPattern* font) {
  // A font that covers Japanese for another territory still counts; only a different language is a
  // no.
  FcLangSet* langs = nullptr;
  return FcPatternGetLangSet(font, FC_LANG, 0, &langs) == FcResultMatch && langs &&
         FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) != FcLangDifferentLang;
}

// Where a face comes from.
struct FaceSource {
  std::string file;
  int index = 0;
  std::string family;  // the family of the face used
  bool japanese = false;
  bool named = false;  // one of the face's family names is the one asked for
};

bool SameFamily(const char* a, const std::string& b) {
  return a && strcasecmp(a, b.c_str()) == 0;
}

// The strings belong to the pattern, so they are copied here before the caller destroys it.
// Without a file the font is useless and the answer is false; a missing index becomes 0 and a
// missing family the file's path.
bool SourceOf(FcPattern* font, const std::string& family, FaceSource* out) {
  FcChar8* f = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &f) != FcResultMatch || !f) return false;
  out->file = reinterpret_cast<const char*>(f);
  if (FcPatternGetInteger(font, FC_INDEX, 0, &out->index) != FcResultMatch) out->index = 0;
  FcChar8* fam = nullptr;
  out->family = FcPatternGetString(font, FC_FAMILY, 0, &fam) == FcResultMatch && fam
                    ? reinterpret_cast<const char*>(fam)
                    : out->file;
  out->japanese = HasJapanese(font);
  out->named = false;
  // A font can list its family in several languages, so each name is compared, not just the first.
  for (int k = 0; FcPatternGetString(font, FC_FAMILY, k, &fam) == FcResultMatch; ++k)
    out->named = out->named || SameFamily(reinterpret_cast<const char*>(fam), family);
  return true;
}

// The best fontconfig match for the family (asking for Japanese).
bool MatchFamily(const std::string& family, FaceSource* out) {
  FcPattern* pat = FcPatternCreate();
  if (!pat) return false;
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  // Fontconfig expects both substitutions before a match: the first applies the configured
  // aliases, the second fills in defaults. The match can be a different family from the one asked
  // for, which is why callers look at `named` and `japanese`.
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pat, &result);
  FcPatternDestroy(pat);
  if (!match) return false;
  bool ok = SourceOf(match, family, out);
  FcPatternDestroy(match);
  return ok;
}

// Any face fontconfig has for Japanese.
bool AnyJapaneseFace(const std::string& family, FaceSource* out) {
  FcPattern* pat = FcPatternCreate();
  if (!pat) return false;
  FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  // The listed fonts carry just the properties named here, so the set must hold everything
  // SourceOf and HasJapanese read. The family is not part of the search; it serves to fill in
  // `named`.
  FcObjectSet* os = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_LANG, nullptr);
  FcFontSet* set = FcFontList(nullptr, pat, os);
  bool found = false;
  if (set) {
    for (int i = 0; i < set->nfont && !found; ++i)
      found = SourceOf(set->fonts[i], family, out) && out->japanese;
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  return found;
}

// Font files read directly when fontconfig has nothing for Japanese: the usual Japanese font
// packages first, then everything below /usr/share/fonts.
std::vector<std::string> g_search_places_for_test;

// Order matters: without a file of the right name, the first one with Japanese wins. The last
// place contains the earlier ones, and CollectFontFiles drops the paths it meets again.
std::vector<std::string> DefaultSearchPlaces() {
  return {"/usr/share/fonts/opentype/ipafont-gothic",
          "/usr/share/fonts/opentype/ipafont-mincho",
          "/usr/share/fonts/opentype/ipaexfont-gothic",
          "/usr/share/fonts/opentype/ipaexfont-mincho",
          "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf",
          "/usr/share/fonts/truetype/fonts-japanese-mincho.ttf",
          "/usr/share/fonts"};
}

// Extensions match in any ASCII case, so "A.TTF" counts. Only the name's letters are folded; the
// extensions passed in must be lower case.
bool IsFontFileName(const std::string& name) {
  auto ends = [&](const char* ext) {
    size_t n = std::strlen(ext);
    if (name.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
      char c = name[name.size() - n + i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != ext[i]) return false;
    }
    return true;
  };
  return ends(".ttf") || ends(".otf") || ends(".ttc");
}

// Gathers font files in sorted order, since readdir promises none and the choice should be
// repeatable. The cap of 400 covers all places together, because they share one list. stat follows
// symbolic links, so a linked font counts as a file, and the depth limit ends a loop of linked
// directories.
void CollectFontFiles(const std::string& place, int depth, std::vector<std::string>* files) {
  constexpr size_t kMaxFiles = 400;
  if (files->size() >= kMaxFiles) return;
  struct stat st;
  if (::stat(place.c_str(), &st) != 0) return;
  if (S_ISREG(st.st_mode)) {
    if (IsFontFileName(place) && std::find(files->begin(), files->end(), place) == files->end())
      files->push_back(place);
    return;
  }
  // Files are accepted before the depth is looked at. Starting from depth 2, two levels of
  // subdirectories are opened, and the files of the deeper one still count although they arrive
  // with depth -1.
  if (!S_ISDIR(st.st_mode) || depth < 0) return;
  DIR* d = ::opendir(place.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (struct dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) CollectFontFiles(place + "/" + n, depth - 1, files);
}

// A font file read with FreeType: its family and whether it has "あ".
bool ProbeFile(const std::string& file, const std::string& family, FaceSource* out) {
  // Looks at the first face of the file only, also in a collection. The family name belongs to the
  // face, so it is copied before the face is closed.
  FT_Library lib = Library();
  FT_Face face = nullptr;
  if (!lib || FT_New_Face(lib, file.c_str(), 0, &face) != 0) return false;
  out->file = file;
  out->index = 0;
  out->family = face->family_name ? face->family_name : file;
  out->japanese = FT_Get_Char_Index(face, 0x3042) != 0;
  out->named = SameFamily(face->family_name, family);
  FT_Done_Face(face);
  return true;
}

// The file for the family among the font files, or the first one that has Japanese, or the
// first one at all.
bool SearchFontFiles(const std::string& family, FaceSource* out) {
  std::vector<std::string> files;
  for (const std::string& place :
       g_search_places_for_test.empty() ? DefaultSearchPlaces() : g_search_places_for_test)
    CollectFontFiles(place, 2, &files);
  // A file that has the name and Japanese ends the search at once. A file with the right name but
  // no Japanese gets no preference; it can be used only as the first readable one.
  std::optional<FaceSource> japanese, any;
  for (const std::string& file : files) {
    FaceSource probe;
    if (!ProbeFile(file, family, &probe)) continue;
    if (probe.japanese && probe.named) {
      *out = probe;
      return true;
    }
    if (probe.japanese && !japanese) japanese = probe;
    if (!any) any = probe;
  }
  if (japanese) {
    *out = *japanese;
    return true;
  }
  if (any) {
    *out = *any;
    return true;
  }
  return false;
}

std::map<std::string, std::optional<FaceSource>> g_chosen;  // by family asked for

// The face for a family (cached); nothing when there is no font at all.
const std::optional<FaceSource>& ChooseFace(const std::string& cp932_face,
                                            const std::string& family) {
  auto it = g_chosen.find(family);
  if (it != g_chosen.end()) return it->second;
  std::optional<FaceSource> chosen;
  FaceSource match;
  // A match with Japanese is taken even under another name. Otherwise any Japanese face fontconfig
  // lists is tried, then the font files on disk.
  bool matched = StartFontconfig() && MatchFamily(family, &match);
  if (matched && match.japanese) {
    chosen = match;
  } else {
    FaceSource other;
    if ((StartFontconfig() && AnyJapaneseFace(family, &other)) || SearchFontFiles(family, &other)) {
      // A file without Japanese is taken only when fontconfig matched nothing; otherwise its own
      // match, closer to the name asked for, is used below.
      if (other.japanese || !matched) chosen = other;
    }
    if (!chosen && matched) chosen = match;
  }
  std::string asked = cp932_face + " (" + Utf8ToCp932(family) + ")";
  if (!chosen) {
    // Reports a substitute, or a face without Japanese, but stays silent when the family asked for
    // was found. The cache makes this one message per family, not one per font.
    DebugWrite("Font: " + asked + " asked for: no font was found\n");
  } else if (!(matched && match.japanese) || !chosen->named) {
    DebugWrite("Font: " + asked + " asked for, " + Utf8ToCp932(chosen->family) + " (" +
               Utf8ToCp932(chosen->file) + ") used" +
               (chosen->japanese ? "" : ": no font has Japanese, the Japanese text stays blank") +
               "\n");
  }
  return g_chosen.emplace(family, std::move(chosen)).first->second;
}

// Rounds to the nearest, halves away from zero: 7 / 2 gives 4 and -7 / 2 gives -4. A zero divisor
// gives 0. The divisor must not be negative.
int32_t RoundDiv(int64_t num, int64_t den) {
  return static_cast<int32_t>(den ? (num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den))
                                  : 0);
}

class FreeTypeFont : public GlyphFont {
 public:
  // Takes over the face, which the destructor closes under the FreeType lock. The font is not
  // usable until Setup has succeeded.
  FreeTypeFont(const LogFont& r, std::shared_ptr<std::vector<FT_Byte>> bytes, FT_Face face)
      : GlyphFont(r), bytes_(std::move(bytes)), face_(face) {}
  ~FreeTypeFont() override {
    std::lock_guard<std::recursive_mutex> lock(g_ft_mutex);
    FT_Done_Face(face_);
  }

  bool Setup() {
    const LogFont& r = record_;
    int64_t upem = face_->units_per_EM ? face_->units_per_EM : 1000;
    // Starts from the face's own line metrics, with the descent turned positive, and prefers the
    // OS/2 table's Windows values when present, since GDI sizes its character cell by those.
    int64_t win_asc = face_->ascender, win_desc = -face_->descender, avg = upem / 2;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2))) {
      if (os2->usWinAscent + os2->usWinDescent > 0) {
        win_asc = os2->usWinAscent;
        win_desc = os2->usWinDescent;
      }
      if (os2->xAvgCharWidth > 0) avg = os2->xAvgCharWidth;
    }
    if (win_asc + win_desc <= 0) return false;
    // As in GDI, a negative height is the em size and a positive one the whole cell. With 1000
    // units per em, ascent 880 and descent 240, a height of 28 gives 28 * 1000 / 1120 = 25 pixels
    // per em, hence ascent 22, descent 6 and internal leading 3. A height of 0 sizes for a
    // 16-pixel cell.
    int32_t ppem;
    if (r.height < 0)
      ppem = -r.height;
    else if (r.height > 0)
      ppem = RoundDiv(static_cast<int64_t>(r.height) * upem, win_asc + win_desc);
    else
      ppem = RoundDiv(16 * upem, win_asc + win_desc);
    ppem = std::clamp(ppem, 1, 4096);
    // A positive width asks for that average character width and stretches the glyphs sideways: 10
    // with an average of 500 units out of 1000 gives 20 pixels per em. Otherwise the proportions
    // stay as designed.
    int32_t x_ppem = r.width > 0
                         ? std::clamp(RoundDiv(static_cast<int64_t>(r.width) * upem, avg), 1, 4096)
                         : ppem;
    if (FT_Set_Pixel_Sizes(face_, static_cast<FT_UInt>(x_ppem), static_cast<FT_UInt>(ppem)) != 0)
      return false;
    metrics_.ascent = RoundDiv(win_asc * ppem, upem);
    metrics_.descent = RoundDiv(win_desc * ppem, upem);
    // Ascent and descent are rounded separately and may miss the cell height by a pixel; the
    // descent takes up the difference so that the height is exactly the one asked for.
    if (r.height > 0) metrics_.descent = r.height - metrics_.ascent;
    metrics_.height = metrics_.ascent + metrics_.descent;
    metrics_.internal_leading = std::max(0, metrics_.height - ppem);
    metrics_.ave_char_width = RoundDiv(avg * x_ppem, upem);
    metrics_.max_char_width =
        RoundDiv(static_cast<int64_t>(face_->max_advance_width) * x_ppem, upem);
    // Bold and italic are imitated only when the face lacks the style itself, or it would be
    // applied twice.
    synth_bold_ = r.weight >= 600 && !(face_->style_flags & FT_STYLE_FLAG_BOLD);
    synth_italic_ = r.italic && !(face_->style_flags & FT_STYLE_FLAG_ITALIC);
    metrics_.weight = r.weight ? r.weight : 400;
    metrics_.italic = r.italic ? 1 : 0;
    metrics_.underlined = r.underline;
    metrics_.struck_out = r.strike_out;
    metrics_.overhang = synth_bold_ ? 1 : 0;
    metrics_.char_set = 128;
    bool fixed = FT_IS_FIXED_WIDTH(face_);
    // Pitch bits as GDI reports them: the bit is set for variable pitch.
    metrics_.pitch_and_family = static_cast<uint8_t>((fixed ? 0 : 1) | 0x04 /* TrueType */ | 0x30);
    return true;
  }

 protected:
  bool LoadGlyph(uint32_t code, bool grey, MonoGlyph* g) const override {
    std::lock_guard<std::recursive_mutex> lock(g_ft_mutex);
    uint32_t ucs = Cp932CodeToUnicode(code);
    // A code without a character falls to glyph 0, the font's own missing-character glyph, and so
    // still has an advance.
    FT_UInt gi = ucs ? FT_Get_Char_Index(face_, ucs) : 0;
    FT_Int32 flags = grey ? FT_LOAD_DEFAULT : (FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME);
    // Embedded bitmaps are refused because the slant, the emboldening and the rotation below work
    // on outlines.
    flags |= FT_LOAD_NO_BITMAP;
    if (FT_Load_Glyph(face_, gi, flags) != 0) return false;
    FT_GlyphSlot slot = face_->glyph;
    // FreeType counts in 1/64 pixel; adding 32 before the shift rounds to the nearest, so 545
    // becomes 9. The advance is read before any transform and stays unrotated. The extra pixel
    // matches the 64 units that emboldening adds.
    g->advance = static_cast<int32_t>((slot->advance.x + 32) >> 6) + (synth_bold_ ? 1 : 0);
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    if (synth_italic_) {
      // Shifts points right by about 0.21 of their height above the baseline, a slant of roughly
      // 12 degrees. Slant and emboldening come before the rotation so that they follow the
      // direction of the text, not of the screen.
      FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};
      FT_Outline_Transform(&slot->outline, &shear);
    }
    if (synth_bold_) FT_Outline_EmboldenXY(&slot->outline, 64, 0);
    // FreeType's y axis points up, so this matrix turns the glyph the same way DrawMono moves its
    // pen. Changing one sign without the other would tilt letters against their baseline.
    if (!grey && angle_ != 0) {
      FT_Fixed c = static_cast<FT_Fixed>(std::lround(std::cos(angle_) * 65536.0));
      FT_Fixed s = static_cast<FT_Fixed>(std::lround(std::sin(angle_) * 65536.0));
      FT_Matrix rot{c, -s, s, c};
      FT_Outline_Transform(&slot->outline, &rot);
    }
    if (FT_Render_Glyph(slot, grey ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0)
      return false;
    const FT_Bitmap& bm = slot->bitmap;
    g->left = slot->bitmap_left;
    g->top = slot->bitmap_top;
    g->width = static_cast<int32_t>(bm.width);
    g->rows = static_cast<int32_t>(bm.rows);
    size_t n = static_cast<size_t>(g->width) * g->rows;
    g->on.assign(n, 0);
    if (grey) g->grey.assign(n, 0);
    for (int32_t r = 0; r < g->rows; ++r) {
      // FreeType's rows can be longer than the glyph is wide, so each starts by the pitch.
      const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
      for (int32_t x = 0; x < g->width; ++x) {
        size_t i = static_cast<size_t>(r) * g->width + x;
        if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
          // Mono rows hold eight pixels a byte, leftmost in the top bit: pixel 10 is bit 5 of byte
          // 1.
          g->on[i] = (src[x >> 3] >> (7 - (x & 7))) & 1;
          if (grey) g->grey[i] = g->on[i] ? 64 : 0;
        } else {
          unsigned v = src[x];
          g->on[i] = v >= 128;
          // Scales 0 to 255 onto the 65 levels of GDI's finest grey format: 255 gives 64 and 128
          // gives 32.
          if (grey) g->grey[i] = static_cast<uint8_t>((v * 64 + 127) / 255);
        }
      }
    }
    return true;
  }

 private:
  // FreeType reads glyphs straight from this buffer and does not copy it, so it must live as long
  // as the face. The destructor's body closes the face before the members go.
  std::shared_ptr<std::vector<FT_Byte>> bytes_;
  FT_Face face_;
  bool synth_bold_ = false;
  bool synth_italic_ = false;
};

class RealFonts : public FontService {
 public:
  FontHandle Create(const LogFont& record) override {
    // Works on a copy so that the face name can be forced to end within its array, even when the
    // caller filled it completely.
    LogFont r = record;
    r.face_name[sizeof r.face_name - 1] = '\0';
    std::string family = FamilyForFace(r.face_name);
    std::lock_guard<std::recursive_mutex> lock(g_ft_mutex);
    const std::optional<FaceSource>& source = ChooseFace(r.face_name, family);
    if (!source) return nullptr;
    FT_Library lib = Library();
    if (!lib) return nullptr;
    auto bytes = FileBytes(source->file);
    if (!bytes) return nullptr;
    FT_Face face = nullptr;
    // Each font opens a face of its own, because Setup sets the pixel size on the face; the file's
    // bytes are shared.
    if (FT_New_Memory_Face(lib, bytes->data(), static_cast<FT_Long>(bytes->size()), source->index,
                           &face) != 0)
      return nullptr;
    auto font = std::make_shared<FreeTypeFont>(r, bytes, face);
    if (!font->Setup()) return nullptr;  // the destructor takes the lock: release it first
    return font;
  }

  bool CoversJapanese(std::string_view cp932_face) override {
    // Cut to the length Create would keep, so both look up the same family and agree on the face.
    std::string face(cp932_face.substr(0, sizeof(LogFont::face_name) - 1));
    std::lock_guard<std::recursive_mutex> lock(g_ft_mutex);
    const std::optional<FaceSource>& source = ChooseFace(face, FamilyForFace(face));
    return source && source->japanese;
  }

  std::vector<std::string> FixedPitchJapaneseFaces() override {
    // The set sorts the names and drops repeats, as each style of a family is listed separately.
    std::set<std::string> names;
    if (!StartFontconfig()) return {};
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_SPACING, nullptr);
    FcFontSet* set = FcFontList(nullptr, pat, os);
    if (set) {
      for (int i = 0; i < set->nfont; ++i) {
        FcPattern* f = set->fonts[i];
        int spacing = FC_PROPORTIONAL;
        // A font that states no spacing is passed over. Dual spacing counts as fixed pitch, since
        // Japanese fixed-pitch fonts have half-width and full-width characters.
        if (FcPatternGetInteger(f, FC_SPACING, 0, &spacing) != FcResultMatch) continue;
        if (spacing != FC_MONO && spacing != FC_DUAL) continue;
        // Prefer the Japanese name of the family.
        FcChar8* chosen = nullptr;
        FcChar8* fam = nullptr;
        for (int k = 0; FcPatternGetString(f, FC_FAMILY, k, &fam) == FcResultMatch; ++k) {
          FcChar8* lang = nullptr;
          // The first name stands in when none is marked as Japanese.
          if (!chosen) chosen = fam;
          if (FcPatternGetString(f, FC_FAMILYLANG, k, &lang) == FcResultMatch &&
              std::strcmp(reinterpret_cast<const char*>(lang), "ja") == 0) {
            chosen = fam;
            break;
          }
        }
        // GDI uses a leading "@" for the vertical-writing variant of a face, so such names are not
        // offered.
        if (!chosen || chosen[0] == '@') continue;
        std::string name = Utf8ToCp932(reinterpret_cast<const char*>(chosen));
        // The length is measured after the conversion, in CP932 bytes, and at most 31 are
        // accepted. A longer name is left out, not shortened, since a shortened one would no
        // longer name the family.
        if (name.size() < 32) names.insert(name);
      }
      FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    return {names.begin(), names.end()};
  }
};

RealFonts g_real_fonts;
std::atomic<FontService*> g_font_service{nullptr};

}  // namespace

// Forgetting the choices makes the next request search the new places; fonts already created keep
// their faces. An empty list brings the default places back.
void SetFontFileSearchForTest(std::vector<std::string> places) {
  std::lock_guard<std::recursive_mutex> lock(g_ft_mutex);
  g_search_places_for_test = std::move(places);
  g_chosen.clear();
}

// Swaps atomically and returns the previous service, null when the real one was in use. Passing
// that result back restores the earlier state. The service is not owned here, so it must outlive
// its installation.
FontService* SetFontService(FontService* service) {
  return g_font_service.exchange(service);
}

FontService& Fonts() {
  FontService* s = g_font_service.load();
  return s ? *s : g_real_fonts;
}

}  // namespace platform
