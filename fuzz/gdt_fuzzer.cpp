// GDT pictures: the blob checked, then loaded by name from a folder archive that holds it as
// "fz.gdt" (the way the picture statements find it) into a 32-bit image.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz_util.h"
#include "graphics/dib/dib_image.h"
#include "main/core/error.h"
#include "resource/archive.h"
#include "script/runner/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > 1 << 20) return 0;
  CheckGdtBlob(data, size);
  fuzz::WriteScratchFile("fz.gdt", data, size);
  Archive* a = OpenFolderArchive(fuzz::ScratchFolder().c_str());
  try {
    std::unique_ptr<DibImage> image(LoadPicture(a, "fz", 0));
  } catch (const ExceptionHandle&) {
  }
  CloseArchive(a);
  return 0;
}
