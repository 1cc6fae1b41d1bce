// The choices: the rows' layout and hit rectangles, the group of SEL statements, choosing a row
// with the mouse, the label error, the skip and auto rule; the route select's layouts, its
// caption and choosing a route into the branch table.
#include "script/runner/choice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/debug_output.h"
#include "script/lang/script.h"
#include "script/runner/choice_fixture.h"
#include "script/runner/executors.h"
#include "script/runner/message_window.h"
#include "script/runner/text_layer.h"

namespace {

using choice_test::GameScreenTest;
using choice_test::MenuState;

// In code page 932 a full-width character takes two bytes. The row and caption widths count 16
// pixels a byte, so such a character is 32 pixels wide.
std::string Sjis(const std::string& utf8) {
  return platform::Utf8ToCp932(utf8);
}

// RECT is a plain C struct without an equality operator, so the four edges are compared one by
// one.
bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A row is 16 pixels a byte wide and starts at (720 - width) / 2: 20 bytes give 320 and x 200.
// From 416 pixels on, the hit range is x + 40 to x + 40 + width; below that it is 192 to 608. Rows
// are 42 apart and 40 high, the first at 148.
TEST(ChoiceLayout, RowsAndHitRectangles) {
  struct Case {
    size_t bytes;
    int index;
    int width, x;
    RECT hit;
  } cases[] = {
      // 20 full-width characters: the text's own extent, 80 to 720.
      {40, 0, 640, 40, {80, 148, 720, 188}},
      // 10 full-width characters: the fixed range 192 to 608.
      {20, 0, 320, 200, {192, 148, 608, 188}},
      // The edge: 26 bytes are 416 pixels, which already takes the text's extent.
      {26, 1, 416, 152, {192, 190, 608, 230}},
      {25, 1, 400, 160, {192, 190, 608, 230}},
      {27, 2, 432, 144, {184, 232, 616, 272}},
      {0, 2, 0, 360, {192, 232, 608, 272}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::string text(c.bytes, 'a');
    const ChoiceRow row = LayoutChoiceRow(text.c_str(), c.index);
    EXPECT_EQ(row.width, c.width);
    EXPECT_EQ(row.x, c.x);
    EXPECT_TRUE(SameRect(row.hit, c.hit))
        << row.hit.left << "," << row.hit.top << "," << row.hit.right << "," << row.hit.bottom;
  }
  // A null text counts as an empty one.
  EXPECT_EQ(LayoutChoiceRow(nullptr, 0).width, 0);
}

// The first row adds 40 to the top of 240 and each further row 42, so three rows end at 240 + 40 +
// 84 = 364.
TEST(ChoiceLayout, PanelByCount) {
  EXPECT_TRUE(SameRect(ChoicePanelRect(1), RECT{72, 240, 656, 280}));
  EXPECT_TRUE(SameRect(ChoicePanelRect(2), RECT{72, 240, 656, 322}));
  EXPECT_TRUE(SameRect(ChoicePanelRect(3), RECT{72, 240, 656, 364}));
}

// A non-zero a or b, negative values included, joins the first two routes into key 5 at x 36. A
// non-zero c or d does the same for the last two, giving key 6 at 408. Unjoined routes keep their
// own keys and stand 186 pixels apart.
TEST(RouteSelect, Layouts) {
  struct Case {
    int32_t a, b, c, d;
    std::vector<int32_t> keys;
    std::vector<int32_t> xs;
  } cases[] = {
      {0, 0, 0, 0, {1, 2, 3, 4}, {36, 222, 408, 594}},
      {1, 0, 0, 0, {5, 3, 4}, {36, 408, 594}},
      {0, 7, 0, 0, {5, 3, 4}, {36, 408, 594}},
      {0, 0, 1, 0, {1, 2, 6}, {36, 222, 408}},
      {0, 0, 0, -1, {1, 2, 6}, {36, 222, 408}},
      {1, 0, 1, 0, {5, 6}, {36, 408}},
      {0, 1, 0, 1, {5, 6}, {36, 408}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << c.b << c.c << c.d);
    RouteChoice routes[kMaxRouteChoices];
    const int n = RouteLayout(c.a, c.b, c.c, c.d, routes);
    ASSERT_EQ(n, static_cast<int>(c.keys.size()));
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(routes[i].key, c.keys[i]);
      EXPECT_EQ(routes[i].x, c.xs[i]);
      EXPECT_EQ(routes[i].hit.left, c.xs[i]);
      EXPECT_EQ(routes[i].hit.top, 197);
      EXPECT_EQ(routes[i].hit.bottom, 497);
    }
  }
  RouteChoice routes[kMaxRouteChoices];
  // Both pairs are joined here, so only two entries are filled, each 356 wide: 36 to 392 and 408
  // to 764. The call with zeros below fills all four at 170 wide.
  RouteLayout(1, 1, 1, 1, routes);
  EXPECT_STREQ(routes[0].normal, "select/SEL_AB_0");
  EXPECT_STREQ(routes[0].hover, "select/SEL_AB_1");
  EXPECT_EQ(routes[0].hit.right, 392);
  EXPECT_EQ(routes[1].hit.right, 764);
  RouteLayout(0, 0, 0, 0, routes);
  EXPECT_STREQ(routes[3].normal, "select/SEL_D_0");
  EXPECT_EQ(routes[0].hit.right, 206);
  EXPECT_EQ(routes[3].hit.right, 764);
}

TEST(RouteSelect, TurnCaptionPadsTheNumber) {
  char text[32];
  // The number shown is the value plus one, padded with a space to two places, so 2 gives " 3" and
  // 11 gives "12". Both captions are therefore the same width.
  FormatTurnCaption(2, text, sizeof text);
  EXPECT_EQ(std::string(text), Sjis("ターン 3"));
  FormatTurnCaption(11, text, sizeof text);
  EXPECT_EQ(std::string(text), Sjis("ターン12"));
  FormatTurnCaption(0x7FFFFFFF, text, sizeof text);  // wraps instead of overflowing
  EXPECT_EQ(std::string(text), Sjis("ターン-2147483648"));
}

// --- SEL ---------------------------------------------------------------------------------------

class SelTest : public GameScreenTest {
 protected:
  void Compile(const std::string& utf8) { ASSERT_EQ(script_.Compile(Sjis(utf8), "test.txt"), 0); }
  // Walks the statement list from its head, so a test need not know at which position its
  // statement stands. Null when there is none of that type.
  GuiStatement* First(uint8_t type) {
    for (auto* s = static_cast<ScriptState*>(script_.head); s; s = s->Next())
      if (s->type == type) return static_cast<GuiStatement*>(s);
    return nullptr;
  }
  // The rows' text layer while SEL waits (the last child of the top game layer).
  static TextLayer* Rows() {
    SceneNode* last = GameLayers[23]->LastChild();
    // Null as well when the last node is of another kind, so a callback can use the result to tell
    // whether the rows are up.
    return last ? dynamic_cast<TextLayer*>(last) : nullptr;
  }
  // Whether any pixel of row i's text is in the colour (0xAARRGGBB, full coverage).
  static bool RowHasColour(TextLayer* rows, int i, uint32_t colour) {
    DibImage* s = rows->Surface();
    // Row i's glyphs fill 32 lines from 42 * i, so row 1 is read from 42 to 73. The alpha of the
    // colour asked for is ignored, but a fully transparent pixel never counts, whatever its RGB.
    for (int y = 42 * i; y < 42 * i + 32 && y < s->Height(); ++y)
      for (int x = 0; x < s->Width(); ++x)
        if ((s->Pixel32(x, y) & 0x00FFFFFFu) == (colour & 0x00FFFFFFu) && s->Pixel32(x, y) >> 24)
          return true;
    return false;
  }
  // Points the mouse at the row from frame `at` on and clicks at frame `at` + 2.
  void ClickRowAt(int row, int at, int x = 400) {
    // Captured by value because the callback is kept in on_frame and runs after this function has
    // returned.
    on_frame = [=, this](int f) {
      if (f == at) Mouse(x, 148 + 42 * row + 20);
      if (f == at + 2) Mouse(x, 148 + 42 * row + 20, true);
    };
  }

  GuiScript script_;
};

// Each choice has a label of its own, so the returned statement tells which row was taken. The
// .PST line ends the group of three.
constexpr const char* kThreeChoices =
    "あ\n\n"
    ".SEL L1 一番目\n"
    ".SEL L2 二番目の選択肢\n"
    ".SEL L3 三番目\n"
    ".PST X = 1\n"
    "い\n\n"
    ".LAB L1\nう\n\n"
    ".LAB L2\nえ\n\n"
    ".LAB L3\nお\n\n";

TEST_F(SelTest, ThreeInARowMakeOneGroupOfThree) {
  Compile(kThreeChoices);
  GuiStatement* sel = First(kStatementSel);
  EXPECT_EQ(CountChoiceGroup(sel), 3);
  // The count runs forward from the statement it is given, so from the third SEL only that one is
  // left.
  EXPECT_EQ(CountChoiceGroup(static_cast<GuiStatement*>(sel->Next()->Next())), 1);
}

TEST_F(SelTest, ClickOnARowGoesToItsLabel) {
  Compile(kThreeChoices);
  GuiStatement* sel = First(kStatementSel);
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    // The callback's steps are absolute frame numbers and nothing in the wait resets the counter,
    // so each round starts it again.
    frame = 0;
    MenuState().clear();
    const int layer_nodes = Layer23Children();
    bool red_seen = false, others_white = true, panel_seen = false, menu_enabled = false;
    on_frame = [&](int f) {
      if (TextLayer* rows = Rows()) {
        // While SEL waits, the layer has two more nodes, the panel and the rows. This flag and the
        // next are set anew in each frame with rows, so the checks below see the last such frame.
        panel_seen = Layer23Children() == layer_nodes + 2;
        // A command that was never set reads as false here, because the map's operator[] adds a
        // missing entry with that value.
        menu_enabled = MenuState()[kMenuVariables] && MenuState()[kMenuSave];
        // The cursor has been on the row since frame 3, so by now its text must be in the hover
        // colour and the other two in the normal one.
        if (f == 5) {
          red_seen = RowHasColour(rows, row, kChoiceHoverColour);
          for (int other = 0; other < 3; ++other)
            if (other != row && !RowHasColour(rows, other, kChoiceColour)) others_white = false;
        }
      }
      if (f == 3) Mouse(400, 148 + 42 * row + 20);
      if (f == 6) Mouse(400, 148 + 42 * row + 20, true);
    };
    ScriptState* next = ExecSel(sel);
    EXPECT_EQ(next, script_.FindLabel(("L" + std::to_string(row + 1)).c_str()));
    EXPECT_TRUE(red_seen);
    EXPECT_TRUE(others_white);
    EXPECT_TRUE(panel_seen);
    EXPECT_TRUE(menu_enabled);
    EXPECT_FALSE(MenuState()[kMenuVariables]);  // greyed after the wait
    EXPECT_FALSE(MenuState()[kMenuSave]);
    EXPECT_EQ(Layer23Children(), layer_nodes);  // panel and rows gone
    EXPECT_TRUE(MessageWindowNode(ActiveMessageWindow)->IsShown());
    // Releases the button and lets one frame poll it. Without this the next round would start with
    // the button held, and its click would not be a new press.
    Mouse(0, 0);
    on_frame = nullptr;
    RunWaitFrame();
  }
}

// Tries in turn the inputs that must not choose, then makes one proper click. The wait has to
// ignore all of them and end exactly at frame 14.
TEST_F(SelTest, OnlyANewLeftPressOverARowChooses) {
  Compile(kThreeChoices);
  GuiStatement* sel = First(kStatementSel);
  on_frame = [&](int f) {
    // Keys, the right button and a click beside the rows choose nothing.
    if (f == 2) Key(choice_test::kKeyEnter, true);
    if (f == 3) Key(choice_test::kKeyEnter, false);
    if (f == 4) Mouse(400, 170, false, true);
    if (f == 5) Mouse(150, 170);  // a short row's fixed range starts at 192
    if (f == 6) Mouse(150, 170, true);
    if (f == 7) Mouse(150, 170);
    if (f == 8) Mouse(400, 120, true);  // above the first row
    // The left button already held when the cursor arrives is not a new press.
    if (f == 9) Mouse(400, 232, true);
    // Only after this release can the press at frame 14 count as new. y 232 is the top edge of the
    // third row (148 + 84), which belongs to the row.
    if (f == 12) Mouse(400, 232);
    if (f == 14) Mouse(400, 232, true);
  };
  ScriptState* next = ExecSel(sel);
  EXPECT_EQ(next, script_.FindLabel("L3"));
  EXPECT_EQ(frame, 14);
}

// The second row is clicked, and its label NOPE does not exist. The error names that label but
// carries the line of the first SEL, the statement being executed.
TEST_F(SelTest, MissingLabelIsAnErrorOnTheFirstSelsLine) {
  Compile("あ\n\n.SEL L1 一\n.SEL NOPE 二\n.PST X = 1\n.LAB L1\nう\n\n");
  GuiStatement* sel = First(kStatementSel);
  ClickRowAt(1, 2);
  try {
    sel->Execute();
    FAIL() << "no error";
  } catch (const TextScript::ScriptError2& e) {
    EXPECT_EQ(e.line, sel->line);
    EXPECT_EQ(std::string(e.text), Sjis("ラベルが見つかりません。[NOPE]"));
  }
}

// With the option on, one choice ends only one mode: skip if it is on, otherwise auto. With the
// option off, both stay on.
TEST_F(SelTest, ChoiceEndsSkipOrAutoWhenTheOptionIsOn) {
  Compile(kThreeChoices);
  GuiStatement* sel = First(kStatementSel);
  struct Case {
    int option, skip, autom;
    int skip_after, auto_after;
    uint32_t skip_button, auto_button;  // both lit before
  } cases[] = {
      {1, 1, 1, 0, 1, 128, 255},  // skip mode ends first; auto mode stays
      {1, 0, 1, 0, 0, 255, 128},
      {0, 1, 1, 1, 1, 255, 255},
  };
  for (const Case& c : cases) {
    Settings.TextSkip2 = static_cast<uint8_t>(c.option);
    SkipMode = c.skip;
    AutoMode = c.autom;
    // The modes are set as bare globals, so the buttons are lit by hand. 128 is the dimmed state
    // of a mode the choice ended. In the second case the skip button stays at 255, since skip was
    // already off.
    ActiveMessageWindow->SetButtonOpacity(kSideButtonSkip, 255);
    ActiveMessageWindow->SetButtonOpacity(kSideButtonAuto, 255);
    frame = 0;
    ClickRowAt(0, 2);
    ExecSel(sel);
    EXPECT_EQ(SkipMode, c.skip_after);
    EXPECT_EQ(AutoMode, c.auto_after);
    EXPECT_EQ(ActiveMessageWindow->ButtonOpacity(kSideButtonSkip), c.skip_button);
    EXPECT_EQ(ActiveMessageWindow->ButtonOpacity(kSideButtonAuto), c.auto_button);
    Mouse(0, 0);
    on_frame = nullptr;
    RunWaitFrame();
  }
}

TEST_F(SelTest, MoreThanThreeChoicesOfferTheFirstThree) {
  Compile(
      "あ\n\n.SEL L1 一\n.SEL L2 二\n.SEL L3 三\n.SEL L4 四\n.PST X = 1\n"
      ".LAB L1\nう\n\n.LAB L2\nう\n\n.LAB L3\nう\n\n.LAB L4\nう\n\n");
  GuiStatement* sel = First(kStatementSel);
  // The count itself is not capped; ExecSel applies the limit of three and reports it in the debug
  // output, which the capture has to be in place to catch.
  EXPECT_EQ(CountChoiceGroup(sel), 4);
  platform::ScopedDebugCapture debug;
  on_frame = [&](int f) {
    // The fourth row would be centred at y 148 + 126 + 20 = 294. The press there at frame 4 must
    // do nothing, so the choice falls at frame 8 on the third row, at y 252.
    if (f == 2) Mouse(400, 148 + 42 * 3 + 20);  // where a fourth row would be
    if (f == 4) Mouse(400, 148 + 42 * 3 + 20, true);
    if (f == 6) Mouse(400, 148 + 42 * 2 + 20);
    if (f == 8) Mouse(400, 148 + 42 * 2 + 20, true);
  };
  EXPECT_EQ(ExecSel(sel), script_.FindLabel("L3"));
  EXPECT_EQ(frame, 8);
  EXPECT_NE(debug.sink().All().find("only the first 3"), std::string::npos);
}

TEST_F(SelTest, MenuRequestRemovesTheRowsAndIsThrownOn) {
  Compile(kThreeChoices);
  GuiStatement* sel = First(kStatementSel);
  const int layer_nodes = Layer23Children();
  on_frame = [&](int f) {
    // The callback runs inside ExecSel's wait, so this exception leaves through it. The panel and
    // the rows must be removed on that way out, and the code must arrive unchanged.
    if (f == 4) throw ScriptException{1};
  };
  try {
    ExecSel(sel);
    FAIL() << "no exception";
  } catch (const ScriptException& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(Layer23Children(), layer_nodes);
}

TEST_F(SelTest, ShowsThePendingPictureAndTheWindow) {
  Compile(kThreeChoices);
  GuiStatement* sel = First(kStatementSel);
  // The new picture is only in the back surface so far. ExecSel must bring it into PictureImage
  // before it offers the rows, which the pixel check at the end shows.
  BackSurface->FillRect(nullptr, 0xFF102030u);
  ScreenFlags = 2;
  Settings.DisplaySpeed = 1;  // a single copy
  ClickRowAt(0, 2);
  ExecSel(sel);
  EXPECT_EQ(PictureImage->Pixel32(10, 10), 0xFF102030u);
  EXPECT_TRUE(MessageWindowNode(ActiveMessageWindow)->IsShown());
}

// The click takes the first row, label L1, yet the pending jump wins and leads to L3. The request
// must be cleared, so that it works only once.
TEST_F(SelTest, DebugJumpAfterTheChoice) {
  Compile(kThreeChoices);
  GuiStatement* sel = First(kStatementSel);
  DebugLevel = 1;
  std::snprintf(script_.jump_label, sizeof script_.jump_label, "%s", "L3");
  script_.jump_request = 1;
  ClickRowAt(0, 2);
  EXPECT_EQ(ExecSel(sel), script_.FindLabel("L3"));
  EXPECT_EQ(script_.jump_request, 0);
  DebugLevel = 0;
}

// --- SSL ---------------------------------------------------------------------------------------

class SslTest : public SelTest {
 protected:
  // Builds all that ExecSsl loads: two backgrounds, a normal and a hover picture for each route, a
  // branch table and the labels it leads to. The base SetUp must come first, as it makes the game
  // screen.
  void SetUp() override {
    SelTest::SetUp();
    pictures.Solid("select/selbg", 800, 600, 0xFF203040u);
    pictures.Solid("turnbg", 800, 600, 0xFF405060u);
    const char* names[] = {"A", "B", "C", "D", "AB", "CD"};
    // Each route has its own colour, 0x10 apart, and its hover picture adds 0x100. AB is the
    // fifth, so it has 0x50 and, when hovered, 0x150.
    uint32_t colour = 0xFF000010u;
    for (const char* n : names) {
      const std::string base = std::string("select/SEL_") + n;
      // The widths match the hit rectangles of RouteLayout: 356 for a joined pair and 170 for a
      // single route.
      const int width = std::strlen(n) == 2 ? 356 : 170;
      pictures.Solid(base + "_0", width, 300, colour);
      pictures.Solid(base + "_1", width, 300, colour + 0x100);
      colour += 0x10;
    }
    std::string iv;
    // Entry n of the table names label Rn. Only R1 to R6 exist in the script, one for each route
    // key.
    for (int i = 0; i < 20; ++i) iv += "R" + std::to_string(i) + "\n";
    ASSERT_EQ(script_.CompileBranchTable(iv, "iv.txt"), 0);
    std::string text = "あ\n\n.SSL 1\n.PST X = 1\nい\n\n";
    for (int i = 1; i <= 6; ++i) text += ".LAB R" + std::to_string(i) + "\nう\n\n";
    Compile(text);
  }
  // Clicks x at y 300 once the route pictures are up.
  void ClickRouteWhenShown(int x) {
    // Set back to zero so that the callback records the first frame with routes of this run. Tests
    // read the value after ExecSsl to see how long the caption took.
    routes_up_ = 0;
    on_frame = [=, this](int f) {
      if (!routes_up_ && RouteNodesShown()) routes_up_ = f;
      if (!routes_up_) return;
      if (f == routes_up_ + 1) Mouse(x, 300);
      if (f == routes_up_ + 3) Mouse(x, 300, true);
    };
  }
  // The route screen is up: the window root holds the game root, the overlay, the select
  // background and at least two route pictures.
  static bool RouteNodesShown() { return TheWindowRoot->ChildCount() >= 5; }
  int routes_up_ = 0;
};

// Many of the clicks sit on edges: 391 is the last column of the joined AB (36 to 392), 763 the
// last of D, and 222, 36 and 408 are left edges that belong to their route.
TEST_F(SslTest, ChoosesARouteIntoTheBranchTable) {
  struct Case {
    int32_t a, b, c, d;
    int x;
    int key;
  } cases[] = {
      {0, 0, 0, 0, 40, 1},  {0, 0, 0, 0, 300, 2}, {0, 0, 0, 0, 500, 3}, {0, 0, 0, 0, 763, 4},
      {1, 0, 0, 0, 391, 5}, {0, 1, 0, 0, 409, 3}, {0, 0, 1, 0, 222, 2}, {0, 0, 0, 1, 700, 6},
      {1, 0, 1, 0, 36, 5},  {1, 0, 1, 0, 408, 6},
  };
  GuiStatement* ssl = First(kStatementSsl);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << c.b << c.c << c.d << " x " << c.x);
    // All four are written in each case, zeros too, because the values of the case before would
    // otherwise remain.
    ScriptVariables.SetNumber("A010", c.a);
    ScriptVariables.SetNumber("B010", c.b);
    ScriptVariables.SetNumber("C010", c.c);
    ScriptVariables.SetNumber("D010", c.d);
    frame = 0;
    ClickRouteWhenShown(c.x);
    ScriptState* next = nullptr;
    // Each kind of exception is turned into a failure with its own text or code, so a failing case
    // says what went wrong and not only that something was thrown.
    try {
      next = ExecSsl(ssl);
    } catch (const TextScript::ScriptError2& e) {
      FAIL() << e.text;
    } catch (const ExceptionHandle& e) {
      FAIL() << e.message;
    } catch (const ScriptException& e) {
      FAIL() << "script exception " << e.code << " frame " << frame;
    }
    // Looked up by key and by label name, which also proves that the table's entries are in order:
    // key 5 must lead to R5.
    EXPECT_EQ(next, script_.FindBranch(c.key));
    EXPECT_EQ(next, script_.FindLabel(("R" + std::to_string(c.key)).c_str()));
    EXPECT_EQ(TheWindowRoot->ChildCount(), 2);  // only the game root and the overlay remain
    Mouse(0, 0);
    on_frame = nullptr;
    RunWaitFrame();
  }
}

TEST_F(SslTest, CaptionFadesAndTheScreenEndsBlack) {
  GuiStatement* ssl = First(kStatementSsl);
  ScriptVariables.SetNumber("TURN", 2);
  // The message window starts out shown, so that the checks at the end prove that the route select
  // hid it.
  MessageShown = 1;
  MessageWindowNode(ActiveMessageWindow)->Show();
  std::vector<int> caption_opacity;
  int hovered_colour_ok = 0;
  bool sprite_hidden_during = false;
  ClickRouteWhenShown(100);
  // Keeps the click callback, which the next assignment replaces; the new one calls it as its last
  // step. The checks before it thus see the screen as the earlier frames left it.
  auto click = on_frame;
  on_frame = [&](int f) {
    // The caption is the last node under the window root while it shows (4 nodes).
    if (TheWindowRoot->ChildCount() == 4) {
      auto* caption = dynamic_cast<SurfaceSpriteNode*>(TheWindowRoot->LastChild());
      if (caption) {
        caption_opacity.push_back(static_cast<int>(caption->blend().opacity));
        // The caption is 8 bytes in code page 932, so its image is 128 pixels wide.
        EXPECT_EQ(caption->Image()->Width(), 16 * static_cast<int>(Sjis("ターン 3").size()));
      }
    }
    if (PictureSprite && !PictureSprite->IsShown()) sprite_hidden_during = true;
    // True in a single frame, two after the cursor reached the route, so the counter ends at 1
    // only if exactly one node shows the AB hover picture.
    if (routes_up_ && f == routes_up_ + 3) {
      // The route under the cursor shows its second picture (AB: colour + 0x100).
      for (SceneNode* n = TheWindowRoot->FirstChild(); n; n = n->NextSibling()) {
        auto* route = dynamic_cast<SurfaceLayerNode*>(n);
        if (route && route->surface() && route->surface()->Width() == 356 &&
            route->surface()->Pixel32(5, 5) == 0xFF000150u)
          ++hovered_colour_ok;
      }
    }
    click(f);
  };
  // Joins A and B, so x 100 falls on the pair and the choice is key 5, label R5.
  ScriptVariables.SetNumber("A010", 1);
  ScriptState* next = ExecSsl(ssl);
  EXPECT_EQ(next, script_.FindLabel("R5"));
  // 18 steps in, 18 out.
  std::vector<int> expected;
  // Steps of 15 from 0 to 255 make 18 values, and the way back makes 18 more.
  for (int o = 0; o <= 255; o += 15) expected.push_back(o);
  for (int o = 255; o >= 0; o -= 15) expected.push_back(o);
  ASSERT_GE(caption_opacity.size(), expected.size());
  // Only the fade in is compared value by value. The hold at 255 puts many extra frames before the
  // fade out, so for that part the test checks just that the last opacity is 0.
  EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + 18, caption_opacity.begin()));
  EXPECT_EQ(caption_opacity.back(), 0);
  EXPECT_EQ(hovered_colour_ok, 1);
  EXPECT_TRUE(sprite_hidden_during);
  EXPECT_EQ(MessageShown, 0);
  EXPECT_FALSE(MessageWindowNode(ActiveMessageWindow)->IsShown());
  EXPECT_TRUE(PictureSprite->IsShown());
  EXPECT_EQ(PictureImage->Pixel32(400, 300), 0xFF000000u);
  EXPECT_FALSE(MenuState()[kMenuVariables]);
}

TEST_F(SslTest, AClickShortensTheCaption) {
  GuiStatement* ssl = First(kStatementSsl);
  ClickRouteWhenShown(100);
  ExecSsl(ssl);
  // The first run is left alone and gives the frame at which the routes appear after a full
  // caption, the measure for the second run.
  const int full = routes_up_;
  frame = 0;
  Mouse(0, 0);
  // Polls the released button, so the second run does not start with it held.
  RunWaitFrame();
  frame = 0;
  ClickRouteWhenShown(100);
  auto click = on_frame;
  int pressed = 0;
  on_frame = [&](int f) {
    // Enter once the caption stands at full opacity: the 2 s hold ends at once.
    if (!pressed && TheWindowRoot->ChildCount() == 4) {
      auto* caption = dynamic_cast<SurfaceSpriteNode*>(TheWindowRoot->LastChild());
      if (caption && caption->blend().opacity == 255) {
        Key(choice_test::kKeyEnter, true);
        pressed = f;
      }
    }
    if (pressed && f == pressed + 1) Key(choice_test::kKeyEnter, false);
    click(f);
  };
  ExecSsl(ssl);
  // At 16 ms a frame the 2 s hold lasts about 125 frames, so ending it early must bring the routes
  // forward by more than 100.
  EXPECT_LT(routes_up_ + 100, full);  // most of the 2 s hold was left out
}

// The request comes in the first frame that shows the routes. The screen must be left as after a
// normal choice: the route nodes gone, the picture sprite shown again and its image black.
TEST_F(SslTest, MenuRequestOnTheRoutesRemovesTheScreen) {
  GuiStatement* ssl = First(kStatementSsl);
  on_frame = [&](int) {
    if (RouteNodesShown()) throw ScriptException{0};
  };
  try {
    ExecSsl(ssl);
    FAIL() << "no exception";
  } catch (const ScriptException& e) {
    EXPECT_EQ(e.code, 0);
  }
  EXPECT_EQ(TheWindowRoot->ChildCount(), 2);
  EXPECT_TRUE(PictureSprite->IsShown());
  EXPECT_EQ(PictureImage->Pixel32(400, 300), 0xFF000000u);
}

TEST_F(SslTest, MenuRequestDuringTheCaptionRemovesIt) {
  GuiStatement* ssl = First(kStatementSsl);
  on_frame = [&](int) {
    // Four nodes mean the caption is up and the routes are not, so this covers the way out of the
    // earlier part of ExecSsl.
    if (TheWindowRoot->ChildCount() == 4) throw ScriptException{2};
  };
  EXPECT_THROW(ExecSsl(ssl), ScriptException);
  EXPECT_EQ(TheWindowRoot->ChildCount(), 2);
}

TEST_F(SslTest, MissingRoutePictureIsFatal) {
  GuiStatement* ssl = First(kStatementSsl);
  // With A and C set, both pairs are joined, so the pictures asked for are those of AB and CD,
  // which the folder below does not have.
  ScriptVariables.SetNumber("A010", 1);
  ScriptVariables.SetNumber("C010", 1);
  // A folder with the two backgrounds and no route picture.
  picture_test::PictureFolder bare;
  bare.Solid("select/selbg", 800, 600, 0xFF000000u);
  bare.Solid("turnbg", 800, 600, 0xFF000000u);
  EXPECT_THROW(ExecSsl(ssl), ExceptionHandle);
  // Whatever was added to the window root before the load failed must be gone too.
  EXPECT_EQ(TheWindowRoot->ChildCount(), 2);
}

}  // namespace
