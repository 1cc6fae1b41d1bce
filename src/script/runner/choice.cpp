// The layouts of the choice rows and of the route select screen.
#include "script/runner/choice.h"

#include <cstring>

#include "platform/text.h"
#include "script/lang/script.h"
#include "script/runner/gui_script.h"

// Works out the geometry, keys and caption that ExecSel and ExecSsl draw and hit-test, without
// drawing or keeping state itself. For SEL the group is counted first, ExecSel caps the count, and
// the panel and each row follow from it. For SSL the clicked route's key selects the branch.
RECT ChoicePanelRect(int count) {
  switch (count) {
    case 1:
      return RECT{72, 240, 656, 280};
    case 2:
      return RECT{72, 240, 656, 322};
    default:
      return RECT{72, 240, 656, 364};
  }
}

ChoiceRow LayoutChoiceRow(const char* text, int index) {
  ChoiceRow row;
  const size_t length = text ? std::strlen(text) : 0;
  // Capped before multiplying so a huge text cannot overflow the width; null text gives width 0.
  row.width = static_cast<int32_t>(length > 1024 ? 1024 : length) * 16;
  row.x = (kChoiceLayerWidth - row.width) / 2;
  const int32_t top = 148 + kChoiceRowPitch * index;
  // The two ranges meet at the limit: 26 bytes give width 416 and x 152, so the hit runs from 192
  // to 608 either way.
  if (row.width >= 416)
    row.hit = RECT{row.x + kChoiceLayerX, top, row.x + kChoiceLayerX + row.width, top + 40};
  else
    row.hit = RECT{192, top, 608, top + 40};
  return row;
}

// Not capped at kMaxChoices; a null `first` gives 0.
int CountChoiceGroup(GuiStatement* first) {
  int n = 0;
  for (ScriptState* s = first; s && s->type == kStatementSel; s = s->Next()) ++n;
  return n;
}

namespace {

constexpr int32_t kRouteTop = kRoutePictureY;
constexpr int32_t kRouteBottom = 497;

constexpr RouteChoice kRouteA{
    "select/SEL_A_0", "select/SEL_A_1", 36, {36, kRouteTop, 206, kRouteBottom}, 1};
constexpr RouteChoice kRouteB{
    "select/SEL_B_0", "select/SEL_B_1", 222, {222, kRouteTop, 392, kRouteBottom}, 2};
constexpr RouteChoice kRouteC{
    "select/SEL_C_0", "select/SEL_C_1", 408, {408, kRouteTop, 578, kRouteBottom}, 3};
constexpr RouteChoice kRouteD{
    "select/SEL_D_0", "select/SEL_D_1", 594, {594, kRouteTop, 764, kRouteBottom}, 4};
constexpr RouteChoice kRouteAB{
    "select/SEL_AB_0", "select/SEL_AB_1", 36, {36, kRouteTop, 392, kRouteBottom}, 5};
constexpr RouteChoice kRouteCD{
    "select/SEL_CD_0", "select/SEL_CD_1", 408, {408, kRouteTop, 764, kRouteBottom}, 6};

}  // namespace

// Entries run left to right, and those past the returned count stay unwritten: a = 1 with the rest
// 0 gives AB, C, D and returns 3.
int RouteLayout(int32_t a, int32_t b, int32_t c, int32_t d, RouteChoice out[kMaxRouteChoices]) {
  int n = 0;
  if (a || b) {
    out[n++] = kRouteAB;
  } else {
    out[n++] = kRouteA;
    out[n++] = kRouteB;
  }
  if (c || d) {
    out[n++] = kRouteCD;
  } else {
    out[n++] = kRouteC;
    out[n++] = kRouteD;
  }
  return n;
}

void FormatTurnCaption(int32_t turn, char* out, size_t size) {
  // TURN + 1 wraps like the script's own arithmetic instead of overflowing.
  const int32_t shown = static_cast<int32_t>(static_cast<uint32_t>(turn) + 1u);
  platform::FormatCp932(out, size, platform::Sjis("ターン%2d"), shown);
}
