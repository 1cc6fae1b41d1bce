// The surface table: for up to 64 display surfaces, where each surface's pixels came from (a
// picture file, a picture entry of an archive, a DIB in memory, or nothing), so that a surface
// the display lost can be rebuilt. Start-up clears it; the main window restores every lost
// surface in it when the application becomes active again after the display was lost.
#pragma once

#include <cstdint>

#include "dxdraw/ddutl.h"
#include "graphics/dib/dib_types.h"
#include "platform/display.h"

class Archive;

struct SurfaceSlot {
  // 0 free, 1 picture file on disk, 2 picture entry of an archive, 3 DIB in memory, 4 no
  // source (the owner keeps the content).
  int32_t kind = 0;
  platform::DisplaySurface* surface = nullptr;  // one reference, null until made
  Archive* archive = nullptr;                   // kind 2
  const BITMAPINFOHEADER* header = nullptr;     // kind 3: the packed bitmap's header
  const char* name = nullptr;                   // kinds 1 and 2: the file or entry name
  const uint8_t* bits = nullptr;                // kind 3: the pixel bits (null: the header's)
  platform::DisplayDevice* device = nullptr;    // makes the surface
  PALETTEENTRY* palette = nullptr;              // 256 entries, or null
  uint16_t first_palette_entry = 0;
  uint16_t palette_entry_count = 0;
  // 0x1000: the surface is a texture; otherwise an off-screen plain surface with these caps.
  int32_t caps = 0;
};

constexpr int kSurfaceSlotCount = 64;
extern SurfaceSlot SurfaceTable[kSurfaceSlotCount];

// Every slot free (kind 0, no surface; a surface still held is released).
void ClearSurfaceTable();
// For each slot with a kind and a surface that reports itself lost: surface_restore.
void RestoreLostSurfaces();
// Re-creates or refills the slot's surface from its source and returns it. A surface that has
// to be made and cannot be throws (source "surface") "surface_restore: Don't created surface
// (%s)". A file that cannot be read or decoded leaves an existing surface as it was.
platform::DisplaySurface* surface_restore(SurfaceSlot* slot);
