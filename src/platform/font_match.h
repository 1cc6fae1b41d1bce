// Whether two face names (CP932) name the same installed face: a classic name and the name of
// the face that stands in for it, or a family's Japanese and English names.
#pragma once

#include <string_view>

namespace platform {

// True when both names find an installed face of that family (through the alias table and
// fontconfig) and it is the same font file. False when either finds none.
bool SameFontFace(std::string_view cp932_a, std::string_view cp932_b);

}  // namespace platform
