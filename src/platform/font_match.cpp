/*
 * Each name goes through the alias table and fontconfig's matcher to a file path, and the two
 * paths are compared, so a substitute from another family counts as no face at all.
 */
#include "platform/font_match.h"

#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <mutex>
#include <string>

#include "platform/fonts.h"

namespace platform {
namespace {

std::mutex g_mutex;

// The file of the installed face of that family; empty when fontconfig only offers another
// family in its place.
std::string FaceFile(std::string_view cp932) {
  std::string family = FamilyForFace(cp932);
  if (family.empty()) return {};
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!FcInit()) return {};
  FcPattern* pat = FcPatternCreate();
  if (!pat) return {};
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pat, &result);
  FcPatternDestroy(pat);
  std::string file;
  if (match) {
    bool same_family = false;
    FcChar8* name = nullptr;
    // A match is normally some font even when the family is not installed, so one of its names has
    // to equal the one asked for.
    for (int k = 0; FcPatternGetString(match, FC_FAMILY, k, &name) == FcResultMatch; ++k)
      if (strcasecmp(reinterpret_cast<const char*>(name), family.c_str()) == 0) same_family = true;
    FcChar8* path = nullptr;
    if (same_family && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
      file = reinterpret_cast<const char*>(path);
    // The strings read above belong to this pattern, so the path is copied before it goes.
    FcPatternDestroy(match);
  }
  return file;
}

}  // namespace

bool SameFontFace(std::string_view cp932_a, std::string_view cp932_b) {
  std::string a = FaceFile(cp932_a);
  return !a.empty() && a == FaceFile(cp932_b);
}

}  // namespace platform
