// GDT pictures: the blob checked, then loaded by name from a folder archive that holds it as
// "fz.gdt" (the way the picture statements find it) into a 32-bit image. Bytes that begin as a
// TIFF or PNG file are also loaded as "tf.tif" or "pn.png", the other two kinds of picture the
// statements find by name.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/error.h"
#include "fuzz_util.h"
#include "graphics/dib/dib_image.h"
#include "resource/archive.h"
#include "script/runner/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > 1 << 20) return 0;
  CheckGdtBlob(data, size);
  fuzz::WriteScratchFile("fz.gdt", data, size);
  Archive* a = OpenFolderArchive(fuzz::ScratchFolder().c_str());
  auto load = [a](const char* base_name) {
    try {
      std::unique_ptr<DibImage> image(LoadPicture(a, base_name, 0));
    } catch (const ExceptionHandle&) {
    }
  };
  load("fz");
  if (size >= 4 && (std::memcmp(data, "II*", 4) == 0 || std::memcmp(data, "MM\0*", 4) == 0)) {
    fuzz::WriteScratchFile("tf.tif", data, size);
    load("tf");
  } else if (size >= 8 && std::memcmp(data, "\x89PNG", 4) == 0) {
    fuzz::WriteScratchFile("pn.png", data, size);
    load("pn");
  }
  CloseArchive(a);
  return 0;
}
