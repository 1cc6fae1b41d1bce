/*
 * Rebuilds display surfaces from the sources recorded in their slots. RestoreLostSurfaces walks
 * the table and hands lost surfaces to surface_restore, which loads the pixels according to the
 * slot's kind. PNG pictures and memory bitmaps go through FromDib, other pictures through FromBmp;
 * both refill a surface that exists, create one where there is none, and then refresh the slot's
 * palette.
 */
#include "dxdraw/surface_table.h"

#include <cstdlib>
#include <cstring>

#include "core/error.h"
#include "core/utility.h"
#include "platform/text.h"
#include "resource/archive.h"
#include "resource/bmp_image.h"
#include "resource/png_decoder.h"

SurfaceSlot SurfaceTable[kSurfaceSlotCount];

namespace {

bool IsPngName(const char* name) {
  // Only the text from the last dot on counts, without regard to case: "bg.v2.png" gives ".png"
  // and matches. A null name or one without a dot takes the BMP path.
  const char* dot = name ? std::strrchr(name, '.') : nullptr;
  return dot && platform::CompareNoCaseCp932(dot, ".PNG") == 0;
}

[[noreturn]] void CannotCreate(const SurfaceSlot* slot) {
  ThrowError("surface", __LINE__, 0, "surface_restore: Don't created surface (%s)",
             slot->name ? slot->name : "");
}

// Refills the slot's surface from a packed bitmap, or makes it; then the palette.
void FromDib(SurfaceSlot* slot, const BITMAPINFOHEADER* header, const uint8_t* bits) {
  // No header means that nothing could be loaded. An existing surface keeps its pixels, and the
  // early return leaves the palette alone too.
  if (!header) {
    if (!slot->surface) CannotCreate(slot);
    return;
  }
  // Decoded PNGs arrive without a bits pointer, so their pixels are located from the packed
  // bitmap's header.
  if (!bits) bits = GetDibBits(reinterpret_cast<const uint8_t*>(header), PackedBitmapSize(header));
  if (slot->surface) {
    ReloadSurfaceFromDib(slot->surface, header, bits);
  } else {
    slot->surface = CreateSurfaceFromDib(slot->device, header, bits, slot->caps);
    if (!slot->surface) CannotCreate(slot);
  }
  if (slot->palette)
    CopyDibPalette(header, slot->palette, slot->first_palette_entry, slot->palette_entry_count);
}

// The same from a BMP file image.
void FromBmp(SurfaceSlot* slot, uint8_t* image, size_t size) {
  if (slot->surface) {
    if (image) ReloadSurfaceFromBmp(slot->surface, image, size);
  } else {
    slot->surface = image ? CreateSurfaceFromBmp(slot->device, image, size, slot->caps) : nullptr;
    if (!slot->surface) CannotCreate(slot);
  }
  if (slot->palette && image)
    CopyBmpPalette(image, size, slot->palette, slot->first_palette_entry,
                   slot->palette_entry_count);
}

// CannotCreate throws out of FromDib and FromBmp, so the loaded buffers need owners that free them
// during unwinding.
struct FreeFile {
  void operator()(void* p) const { std::free(p); }
};
struct FreeArchive {
  void operator()(uint8_t* p) const { FreeArchiveBuffer(p); }
};

}  // namespace

void ClearSurfaceTable() {
  for (SurfaceSlot& slot : SurfaceTable) {
    // The slot's reference must be given back before the assignment below overwrites the pointer.
    if (slot.surface) slot.surface->Release();
    slot = SurfaceSlot{};
  }
}

void RestoreLostSurfaces() {
  for (SurfaceSlot& slot : SurfaceTable) {
    if (slot.kind == 0 || !slot.surface) continue;
    if (slot.surface->IsLost() == platform::DDERR_SURFACELOST) surface_restore(&slot);
  }
}

platform::DisplaySurface* surface_restore(SurfaceSlot* slot) {
  if (!slot) return nullptr;
  // A lost surface is made usable again before it is refilled.
  if (slot->surface) slot->surface->Restore();
  switch (slot->kind) {
    case 1: {
      size_t size = 0;
      std::unique_ptr<void, FreeFile> file(slot->name ? ReadWholeFile(slot->name, nullptr, 0, &size)
                                                      : nullptr);
      auto* bytes = static_cast<uint8_t*>(file.get());
      if (IsPngName(slot->name)) {
        PackedBitmapPtr dib(bytes ? DecodePngToDib(bytes, size) : nullptr);
        // The decoded bitmap no longer needs the file's bytes, so they are freed before the
        // surface is built.
        file.reset();
        FromDib(slot, dib.get(), nullptr);
      } else {
        FromBmp(slot, bytes, size);
      }
      break;
    }
    case 2: {
      // With nothing to load from, a surface that exists is merely restored and keeps its slot.
      if (!slot->archive || !slot->name) {
        if (!slot->surface) CannotCreate(slot);
        break;
      }
      if (IsPngName(slot->name)) {
        PackedBitmapPtr dib(LoadPngFromArchive(slot->archive, slot->name));
        FromDib(slot, dib.get(), nullptr);
      } else {
        uint32_t size = 0;
        std::unique_ptr<uint8_t, FreeArchive> image(
            LoadArchiveFile(slot->archive, slot->name, &size));
        FromBmp(slot, image.get(), size);
      }
      break;
    }
    case 3:
      FromDib(slot, slot->header, slot->bits);
      break;
    // Kind 4 ends here: its surface has been restored above, but its pixels are left to the owner.
    // The result can be null.
    default:
      break;
  }
  return slot->surface;
}
