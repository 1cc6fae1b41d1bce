// demogen: draws the demo game's pictures with the engine's own images and synthesises its
// sounds, into three staging folders that the build packs.
//
//   demogen SYSTEM_DIR SCRIPT_DIR SOUND_DIR
#include <cstdio>

#include "demogen.h"
#include "draw.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: demogen SYSTEM_DIR SCRIPT_DIR SOUND_DIR\n");
    return 1;
  }
  bool ok = demogen::WritePictures(argv[1], argv[2]);
  ok = demogen::WriteSounds(argv[1], argv[3]) && ok;
  demogen::ReleaseDrawing();
  return ok ? 0 : 1;
}
