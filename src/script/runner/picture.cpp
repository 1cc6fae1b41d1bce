#include "script/runner/picture.h"

Archive* PictureArchive = nullptr;
std::vector<std::string> SeenCgPrefixes;

// Stand-ins until the loaders and fades are written.
int AddSeenCgPrefix(const char*) {
  return 0;
}
bool IsCgPrefixSeen(const char*) {
  return false;
}
int CheckGdtBlob(const uint8_t*, size_t) {
  return 0;
}
std::vector<uint8_t> MakeGdtBlob(const char*, const uint8_t*, size_t) {
  return {};
}
DibImage* LoadSurfaceArchive_Kt(Archive*, const char*, int) {
  return nullptr;
}
DibImage* LoadPicture(Archive*, const char*, int) {
  return nullptr;
}
void ComposeCg(const char*) {}
void ComposeCharacterScene(const char*, int) {}
int CharacterX(char, int) {
  return 0;
}
void PresentPendingPicture() {}
void FadeToBlack() {}
void FadeToWhite() {}
