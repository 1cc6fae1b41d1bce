// HBM pictures (and whatever else a canvas loads by name): the fuzzer's bytes read straight into
// a 16-bit surface, then loaded as an archive entry "fz.hbm" into a 16-bit and a 32-bit surface
// (the loader tells BMP, PNG and HBM images apart by their first bytes).
#include <cstddef>
#include <cstdint>

#include "core/error.h"
#include "dxdraw/dib_surface.h"
#include "fuzz_util.h"
#include "resource/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > 1 << 20) return 0;
  {
    DibSurface surface(16);
    if (surface.LoadHbm(data, size) && surface.AbsHeight() > 0) {
      volatile uint8_t last =
          *(surface.PixelAddress(surface.GetWidth() - 1, surface.AbsHeight() - 1) + 1);
      (void)last;
    }
  }
  fuzz::WriteScratchFile("fz.hbm", data, size);
  Archive* a = OpenFolderArchive(fuzz::ScratchFolder().c_str());
  for (int depth : {16, 32}) {
    DibSurface surface(depth);
    try {
      surface.Load(a, "fz.hbm");
    } catch (const ExceptionHandle&) {
    }
  }
  CloseArchive(a);
  return 0;
}
