// The extras menu of the title and its three screens: the CG gallery (the event pictures whose
// prefix has been seen in the story), the scene replay (the scenes whose replay label has been
// reached) and the music mode (the four BGM tracks).
//
// Progress comes from the lists kept with the system data: SeenCgPrefixes unlocks gallery
// tiles, the running script's scene-label list unlocks replay tiles.
#pragma once

#include <cstddef>

#include "graphics/dib/dib_types.h"

class DibImage;
class SurfaceLayerNode;

// The extras menu over the title sheet and the title's background sprite: runs until its back
// button or a right click.
void ExtrasMenu(DibImage* title_sheet, SurfaceLayerNode* title_background);

// The three screens run until their back button or a right click; a ScriptException is thrown
// on after the screen has been removed. Missing pictures are fatal.
void CgGalleryScreen();
void SceneReplayScreen();
void MusicModeScreen();

// One CG shown full screen, composed from its picture code (a three-character prefix and four
// layer characters: the base "<prefix>0000", then each layer character c that is not '0' as
// "<prefix>c000", "<prefix>0c00", "<prefix>00c0" or "<prefix>000c"). 1 when left-clicked, 0
// when right-clicked. A code shorter than seven characters is refused as a missing picture.
int ShowGalleryPicture(const char* code);

namespace extras {

// The gallery's tiles: 16 places of 140 x 105, each with a prefix and its picture codes.
constexpr int kGalleryTileCount = 16;
struct GalleryTile {
  int x, y;
  const char* prefix;  // empty: a tile without a prefix
  const char* codes;   // the picture codes shown in turn, separated by blanks
};
extern const GalleryTile kGalleryTiles[kGalleryTileCount];

// The scene replay's tiles.
constexpr int kReplayTileCount = 10;
struct ReplayTile {
  int x, y;
  const char* label;  // empty: a tile without a label
};
extern const ReplayTile kReplayTiles[kReplayTileCount];

// The back button of the gallery and the scene replay, cut from their page picture.
constexpr RECT kBackImage{696, 608, 744, 656};
constexpr RECT kBackHoverImage{744, 608, 792, 656};
constexpr RECT kBackHit{721, 536, 769, 584};

// A tile's images in a thumbnail sheet: tile k unlocked (0, 112k, 140, 112k + 105), hovered
// 144 to the right; the locked image and the image of a tile without a name at row `row`
// (1792 for the gallery, 1232 for the replay).
RECT TileImage(int k, bool hovered);
RECT LockedTileImage(int row);
RECT UnnamedTileImage(int row);

// The music mode's five items (four tracks and back): their images in "title/bgm_mode" and
// their places, which are also their hit rectangles.
constexpr int kMusicItemCount = 5;
RECT MusicItemImage(int i);
RECT MusicItemPlace(int i);

// The label "ラベルが見つかりません。[%s]" as the replay reports it.
constexpr const char* kMissingLabelUtf8 = "ラベルが見つかりません。[%s]";

}  // namespace extras
