// The choices of the story: SEL offers up to three text choices over the picture, each leading
// to a label; SSL is the route select between chapters (the turn caption, then the routes A, B,
// C and D as pictures, where A and B or C and D become one choice when the route variables say
// so), whose result is the key of the branch table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/dib/dib_types.h"

class GuiStatement;

// --- SEL ---------------------------------------------------------------------------------------
// A group has at most three choices: the panel of the interface sheet has a row for one to
// three, and the rows' text layer is three rows high. The SEL statements after the third of a
// group are not offered.
constexpr int kMaxChoices = 3;

// The panel: a rectangle of the interface sheet by the number of choices, shown at (108, 148)
// with source alpha at opacity 128.
RECT ChoicePanelRect(int count);
constexpr int kChoicePanelX = 108;
constexpr int kChoicePanelY = 148;

// The rows' text layer: 720 x 126 at (40, 152); row i starts 42 i pixels down.
constexpr int kChoiceLayerX = 40;
constexpr int kChoiceLayerY = 152;
constexpr int kChoiceLayerWidth = 720;
constexpr int kChoiceLayerHeight = 126;
constexpr int kChoiceRowPitch = 42;
constexpr int kChoiceFontSize = 32;
constexpr uint32_t kChoiceColour = 0xFFFFFFFFu;
constexpr uint32_t kChoiceHoverColour = 0xFFFF0000u;

// One row: its width (16 pixels a byte), its x in the layer ((720 - w) / 2) and its hit
// rectangle on screen: the text's own extent when it is 416 pixels wide or more, else the fixed
// range 192 to 608; 40 pixels high from 148 + 42 i.
struct ChoiceRow {
  int32_t width;
  int32_t x;
  RECT hit;
};
ChoiceRow LayoutChoiceRow(const char* text, int index);

// The number of choices of the group that starts at `first`: the SEL statements from it up to
// the first statement of another type.
int CountChoiceGroup(GuiStatement* first);

// --- SSL ---------------------------------------------------------------------------------------
// One route of the select screen: the picture pair (normal, under the cursor), its x, its hit
// rectangle (y 197 to 497) and the key it gives the branch table.
struct RouteChoice {
  const char* normal;
  const char* hover;
  int32_t x;
  RECT hit;
  int32_t key;
};
constexpr int kRoutePictureY = 197;
constexpr int kMaxRouteChoices = 4;

// The routes offered for the values of "A010", "B010", "C010" and "D010": A and B become one
// choice AB (key 5) when either of them is non-zero, C and D one choice CD (key 6) when either
// of those is. Fills `out` and returns the number of choices (2 to 4).
int RouteLayout(int32_t a, int32_t b, int32_t c, int32_t d, RouteChoice out[kMaxRouteChoices]);

// The turn caption for the value of "TURN": "ターン%2d" with TURN + 1.
void FormatTurnCaption(int32_t turn, char* out, size_t size);
