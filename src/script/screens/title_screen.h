// The title screen and its config menu.
//
// The title fades in the sheet "title/title" with six buttons (manual, new game, load, config
// menu, extras menu, quit) over the title music "BGM01" and returns what the player chose; the
// manual, the config menu and the extras menu open from it and return to it. The config menu
// (system settings, sound settings, name change, back) is a button menu over the title
// picture.
#pragma once

#include <functional>

#include "graphics/dib/dib_types.h"

class DibImage;

// 0 quit, 1 new game, list index + 2 to load that slot, -1 to show the title again. Sets
// SkipPrologue (1 when the player, after completing the game once, chose to skip the
// prologue). A menu request that reaches the screen ends it: a load request answers
// PendingLoadIndex + 2, the others -1. The title music stops when it returns.
int TitleScreen();

// The config menu over the title sheet: runs until its back button or a right click.
void ConfigMenu(DibImage* sheet);

// Tests: when set, TitleScreen calls it in place of the screen (it may run frames); a
// ScriptException from it is answered as the screen answers one.
extern std::function<int()> TitleScreenStandInHook;
// A body for the hook: one frame, then "new game".
int TitleScreenNewGameForTest();

// The title sheet's rectangles.
namespace title_sheet {
constexpr int kButtonCount = 6;
enum TitleButton : int {
  kManual = 0,
  kNewGame = 1,
  kLoad = 2,
  kConfig = 3,
  kExtras = 4,
  kQuit = 5,
};
// Title button i: normal image (0, 608 + 48i, 248, 648 + 48i), hover image 288 lower; shown
// and hit at (448, 304 + 48i), 248 x 40.
RECT TitleButtonImage(int i, bool hovered);
RECT TitleButtonHit(int i);
// The four places of the config and extras menus: (448, 304), (448, 352), (448, 400),
// (448, 544), 248 x 40.
RECT MenuButtonHit(int i);
// Button i of a menu whose images are in column `column_x` of the sheet (256 config, 512
// extras): rows 608, 656, 704 and (back) 848; hover images 288 lower.
RECT MenuButtonImage(int column_x, int i, bool hovered);
}  // namespace title_sheet
