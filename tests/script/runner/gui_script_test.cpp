// The game's script host: the game screen built around a run and removed after it, the scene
// restored from the records, the result mapping, the waiting statements' menu rule, the debug
// jump, the message window's tint and the system requests.
#include "script/runner/gui_script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "core/error.h"
#include "core/settings.h"
#include "frame/pump.h"
#include "graphics/dib/dib_image.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/fonts.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/window.h"
#include "resource/archive.h"
#include "scene/act.h"
#include "scene/layer_nodes.h"
#include "script/lang/variables.h"
#include "script/runner/game_run.h"
#include "script/runner/game_screen.h"
#include "script/runner/message_window.h"
#include "script/runner/picture.h"
#include "script/runner/scene_records.h"

// Runs the script host against a fake clock, window system, message boxes and fonts, with a
// temporary folder as the archive. The engine keeps its screen, records, settings and mode
// switches in globals, so the fixture sets known values before each test and clears up afterwards.
// Tests of a whole run compile a short script and look at the screen from a hook at its end, since
// the screen exists only during the run. Others call BuildGameScreen themselves and pair it with
// DestroyGameScreen before the window root goes away.
extern Archive* ScriptArchive;
extern void* SystemPicture;

namespace {

std::string Sjis(const std::string& utf8) {
  return platform::Utf8ToCp932(utf8);
}

// Holds the last state sent for each command id. Reading a missing id with [] inserts it as false,
// so a test that must tell "never sent" from "switched off" has to ask count first.
std::map<uint32_t, bool> g_menu;
void RecordMenu(uint32_t id, bool enabled) {
  g_menu[id] = enabled;
}

// A game script whose messages call a hook first (the other statements run as in the game),
// and which looks at the game screen when the story has ended, before the teardown.
class TestStatement : public GuiStatement {
 public:
  using GuiStatement::GuiStatement;
  ScriptState* Execute() override;
};

class TestScript : public GuiScript {
 public:
  // Makes each compiled statement a TestStatement bound to this script, which is what the cast in
  // TestStatement::Execute relies on. The line is copied from the script's current one and kept in
  // 16 bits.
  ScriptState* CreateStatement() override {
    auto* s = new (Alloc(sizeof(TestStatement))) TestStatement(this);
    s->line = static_cast<uint16_t>(line);
    return s;
  }
  void OnRunEnd() override {
    if (at_end) at_end();
  }
  // Replaces the message's whole execution; the statement it returns is where the run goes on.
  // When empty, messages run as in the game.
  std::function<ScriptState*(TestStatement*)> on_message;
  std::function<void()> at_end;
};

ScriptState* TestStatement::Execute() {
  auto* owner = static_cast<TestScript*>(script);
  if (type == kStatementMessage && owner->on_message) return owner->on_message(this);
  return GuiStatement::Execute();
}

class GuiScriptTest : public ::testing::Test {
 protected:
  // The order matters: the window must exist before the root can attach to it, and the root before
  // a screen can be built under it.
  void SetUp() override {
    previous_setter_ = SetMenuCommandSetter(RecordMenu);
    g_menu.clear();
    InitACTSystem();
    GetFrameHooks() = FrameHooks{};
    platform::WindowDesc desc;
    desc.class_name = "VELORA03";
    window_ = platform::CreateWindow(desc);
    ASSERT_NE(window_, nullptr);
    TheWindowRoot = new WindowRootNode;
    ASSERT_EQ(TheWindowRoot->Attach(window_), 1);
    ResetSettings();
    DebugLevel = 0;
    MenuRequest = 0;
    PendingLoadIndex = 0;
    SceneReplayActive = 0;
    ClearSceneRecords();
    ScriptVariables.Clear();
    ScriptArchive = OpenFolderArchive(dir_.path().c_str());
    // Both names refer to one archive, so a file written to dir_ is found as script and as
    // picture. Only one of them may be closed.
    PictureArchive = ScriptArchive;
  }
  void TearDown() override {
    // May still point at an image local to the test body, which is gone by now, so it is only
    // cleared and not freed.
    SystemPicture = nullptr;
    PictureArchive = nullptr;
    CloseArchive(ScriptArchive);
    ScriptArchive = nullptr;
    ClearSceneRecords();
    // The root is both a SceneNode and a Layer; the cast picks the node's Destroy. It has to run
    // before the window under it is destroyed.
    static_cast<SceneNode*>(TheWindowRoot)->Destroy();
    TheWindowRoot = nullptr;
    platform::DestroyWindow(window_);
    ExitACTSystem();
    SetMenuCommandSetter(previous_setter_);
    ScriptVariables.Clear();
    PageStartVariables.Clear();
    MenuRequest = 0;
    DebugLevel = 0;
  }
  void Compile(const std::string& utf8) {
    const std::string text = Sjis(utf8);
    script_.Compile(text, "test.txt");
  }

  // The fakes are members, so they are in place before SetUp creates the window and last until
  // TearDown has destroyed it. script_ comes last and is therefore destroyed first.
  platform::ScopedFakeClock clock_{0};
  platform::ScopedFakeWindowSystem windows_;
  platform::ScopedMessageBoxFake boxes_;
  platform::ScopedFontFake fonts_;
  platform::ScopedDebugCapture debug_;
  platform::ScopedTempDir dir_;
  platform::Window* window_ = nullptr;
  MenuCommandSetter previous_setter_ = nullptr;
  TestScript script_;
};

// Finds a layer by pointer among the parent's children. The -1 for a stranger can never equal an
// expected index, so a layer hung elsewhere fails the comparison.
int LayerIndexOf(const Layer* child, const Layer* parent) {
  const auto& c = parent->children();
  for (size_t i = 0; i < c.size(); ++i)
    if (c[i] == child) return static_cast<int>(i);
  return -1;
}

TEST_F(GuiScriptTest, RunBuildsTheGameScreenAndRemovesItAfterwards) {
  Compile(".PST A = 1\n");
  // Shows that the hook really ran; without it, a run that never reached its end would skip the
  // checks inside unnoticed.
  bool looked = false;
  script_.at_end = [&] {
    looked = true;
    ASSERT_NE(GameRootLayer, nullptr);
    EXPECT_EQ(GameRootLayer->Parent(), TheWindowRoot);
    EXPECT_EQ(OverlayGroup->Parent(), TheWindowRoot);
    EXPECT_EQ(TheWindowRoot->FirstChild(), static_cast<SceneNode*>(GameRootLayer));
    EXPECT_EQ(TheWindowRoot->LastChild(), static_cast<SceneNode*>(OverlayGroup));
    EXPECT_EQ(GameRootLayer->ChildCount(), kGameLayerCount);
    for (int i = 0; i < kGameLayerCount; ++i) {
      ASSERT_NE(GameLayers[i], nullptr);
      // Number i in GameLayers must also be child i of the root's layer, so array order and child
      // order stay the same.
      EXPECT_EQ(LayerIndexOf(GameLayers[i]->OwnLayer(), GameRootLayer->OwnLayer()), i);
    }
    // The picture in layer 0, black; the back surface black; the overlays hidden.
    EXPECT_EQ(PictureSprite->Parent(), GameLayers[0]);
    EXPECT_EQ(PictureSprite->surface(), PictureImage);
    ASSERT_NE(PictureImage, nullptr);
    EXPECT_EQ(PictureImage->Width(), 800);
    EXPECT_EQ(PictureImage->Height(), 600);
    // The last pixel of the 800 by 600 picture, so a fill that stopped short of the corner would
    // show.
    EXPECT_EQ(PictureImage->Pixel32(799, 599), 0xFF000000u);
    EXPECT_EQ(BackSurface->Pixel32(0, 0), 0xFF000000u);
    EXPECT_EQ(BlackSurface->Pixel32(400, 300), 0xFF000000u);
    EXPECT_EQ(WhiteSurface->Pixel32(400, 300), 0xFFFFFFFFu);
    EXPECT_EQ(BlackSurface->visible(), 0);
    EXPECT_EQ(WhiteSurface->visible(), 0);
    EXPECT_EQ(BlackSurface->parent(), OverlayGroup->OwnLayer());
    EXPECT_EQ(ScreenFlags, 1u);
    // The message window: hidden at (0, 400) in layer 23.
    ASSERT_NE(ActiveMessageWindow, nullptr);
    SpriteNode* window = MessageWindowNode(ActiveMessageWindow);
    EXPECT_EQ(window->Parent(), GameLayers[23]);
    EXPECT_FALSE(window->IsShown());
    EXPECT_EQ(window->position.x, 0);
    EXPECT_EQ(window->position.y, 400);
  };
  EXPECT_EQ(script_.Run(-1), 0);
  EXPECT_TRUE(looked);
  EXPECT_EQ(GameRootLayer, nullptr);
  EXPECT_EQ(OverlayGroup, nullptr);
  EXPECT_EQ(PictureSprite, nullptr);
  EXPECT_EQ(PictureImage, nullptr);
  EXPECT_EQ(BackSurface, nullptr);
  EXPECT_EQ(BlackSurface, nullptr);
  EXPECT_EQ(WhiteSurface, nullptr);
  EXPECT_EQ(ActiveMessageWindow, nullptr);
  for (LayerGroupNode* layer : GameLayers) EXPECT_EQ(layer, nullptr);
  // Nodes and layers form two trees, and both must be empty: a removed node could still leave its
  // layer behind.
  EXPECT_EQ(TheWindowRoot->ChildCount(), 0);
  EXPECT_TRUE(TheWindowRoot->Layer::children().empty());
}

TEST_F(GuiScriptTest, RunMapsTheBaseResult) {
  Compile("あ\n\n.PST A = 1\n");
  struct Case {
    // The request is not passed through as it is: 1 comes back as 1, but 2 comes back as 9, and 0
    // is a run that ended by itself.
    int request;  // menu request made by the message
    int expected;
  } cases[] = {{0, 0}, {1, 1}, {2, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    PendingLoadIndex = 7;
    script_.on_message = [&](TestStatement* st) -> ScriptState* {
      MenuRequest = c.request;
      PumpFrame();
      return st->Next();
    };
    EXPECT_EQ(script_.Run(-1), c.expected);
    // The run must use up the request, or it would still be pending when the next case starts.
    EXPECT_EQ(MenuRequest, 0);
    EXPECT_EQ(TheWindowRoot->ChildCount(), 0);
  }
}

TEST_F(GuiScriptTest, RunClearsTheModesAndTheJumpRequest) {
  Compile(".PST A = 1\n");
  // All four start at 1, so the zeros seen at the end can only come from the run itself.
  SkipMode = 1;
  AutoMode = 1;
  MessageShown = 1;
  script_.jump_request = 1;
  script_.at_end = [&] {
    EXPECT_EQ(SkipMode, 0);
    EXPECT_EQ(AutoMode, 0);
    EXPECT_EQ(MessageShown, 0);
    EXPECT_EQ(script_.jump_request, 0);
  };
  script_.Run(-1);
}

TEST_F(GuiScriptTest, TheSceneIsRestoredFromTheRecords) {
  Compile(".PST A = 1\n");
  // Kind 0 restores a black scene and kind 1 a white one. The picture and the back surface must
  // agree, so both are read.
  struct Case {
    uint8_t background;
    uint32_t pixel;
    uint32_t flags;
  } cases[] = {{0, 0xFF000000u, 1}, {1, 0xFFFFFFFFu, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.background);
    ASSERT_EQ(SetSceneRecord(&BackgroundRecord, c.background, ""), 1);
    script_.at_end = [&] {
      EXPECT_EQ(PictureImage->Pixel32(10, 10), c.pixel);
      EXPECT_EQ(BackSurface->Pixel32(10, 10), c.pixel);
      EXPECT_EQ(ScreenFlags, c.flags);
    };
    EXPECT_EQ(script_.Run(-1), 0);
  }
}

TEST_F(GuiScriptTest, AMissingPictureOfTheRecordsIsFatalAndLeavesNoScreenBehind) {
  Compile(".PST A = 1\n");
  // Kind 2 loads a picture by name, and the temporary folder holds none. The exception leaves Run
  // halfway through the restore, yet the screen must be torn down just as after a normal end.
  ASSERT_EQ(SetSceneRecord(&BackgroundRecord, 2, "ZZZ0000"), 1);
  EXPECT_THROW(script_.Run(-1), ExceptionHandle);
  EXPECT_EQ(GameRootLayer, nullptr);
  EXPECT_EQ(PictureImage, nullptr);
  EXPECT_EQ(TheWindowRoot->ChildCount(), 0);
}

// --- waiting statements ----------------------------------------------------------------------

TEST_F(GuiScriptTest, WaitingStatementsEnableTheVariableViewAndSaveOutsideTheReplay) {
  struct Case {
    int32_t replay;
    bool save;
  } cases[] = {{0, true}, {1, false}};
  for (const Case& c : cases) {
    // Without this, the save entry from the first case would still be there to be read in the
    // replay case.
    g_menu.clear();
    SceneReplayActive = c.replay;
    EnableWaitMenuCommands();
    EXPECT_TRUE(g_menu[kMenuVariables]);
    EXPECT_EQ(g_menu.count(kMenuSave) && g_menu[kMenuSave], c.save);
    // Greying sends both commands whether or not a replay is active.
    GreyWaitMenuCommands();
    EXPECT_FALSE(g_menu[kMenuVariables]);
    EXPECT_FALSE(g_menu[kMenuSave]);
  }
  SceneReplayActive = 0;
}

TEST_F(GuiScriptTest, TheDebugJumpGoesToItsLabelOrReportsAMissingOne) {
  // Compiles to message, page break, label TARGET, message and so on, so the statement just before
  // TARGET is a page break.
  Compile("あ\n\n.LAB TARGET\nい\n\n.LAB LAST\n");
  ScriptState* first = script_.First();
  ScriptState* next = first->Next();
  struct Case {
    int32_t debug;
    const char* label;
    bool jumps;
    bool reported;
  } cases[] = {
      {0, "TARGET", false, false},  // without a debug switch the request waits
      {1, "target", true, false},
      {2, "NOWHERE", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DebugLevel = c.debug;
    debug_.sink().Clear();
    // strncpy fills the rest of the buffer with zeros, so nothing of the previous case's longer
    // label remains.
    std::strncpy(script_.jump_label, c.label, sizeof script_.jump_label - 1);
    script_.jump_request = 1;
    BuildGameScreen();
    // A colour and flags that the jump would not leave: black and bit 0 afterwards prove that it
    // reset the picture, and the unchanged colour that it did not.
    PictureImage->FillRect(nullptr, 0xFF123456u);
    ScreenFlags = 0;
    ScriptState* got = TakeDebugJump(static_cast<GuiStatement*>(first), next);
    if (c.jumps) {
      ASSERT_NE(got, nullptr);
      // The jump lands on the statement before the label, not on the label. Case is ignored:
      // "target" finds TARGET.
      EXPECT_EQ(got->type, kStatementPageBreak);
      EXPECT_EQ(got->Next()->type, kStatementLab);
      EXPECT_EQ(PictureImage->Pixel32(5, 5), 0xFF000000u);
      EXPECT_EQ(ScreenFlags & 1u, 1u);
    } else {
      EXPECT_EQ(got, next);
      EXPECT_EQ(PictureImage->Pixel32(5, 5), 0xFF123456u);
    }
    // With a debug level the request is used up even if the label is missing, so the error is
    // reported once and the story goes on at next.
    EXPECT_EQ(script_.jump_request, c.debug ? 0 : 1);
    EXPECT_EQ(debug_.sink().All().find("NOWHERE") != std::string::npos, c.reported);
    DestroyGameScreen();
  }
}

// --- the message window's tint --------------------------------------------------------------

TEST_F(GuiScriptTest, TextBackgroundTintsTheFrameFromTheSettings) {
  ApplyTextBackground(Settings);  // outside a run: nothing to do
  DibImage sheet(32);
  ASSERT_EQ(sheet.Create(800, 600), 1);
  sheet.FillRect(nullptr, 0x00FFFFFFu);
  // Rows 40 to 239 are the only ones with alpha, 800 by 200 pixels in all. The frame's corner
  // (799, 199) is therefore the sheet's (799, 239).
  const RECT panel{0, 40, 800, 240};
  sheet.FillRect(&panel, 0xC0FFFFFFu);
  SystemPicture = &sheet;
  BuildGameScreen();
  Settings.BaseColor[0] = 0x12;
  Settings.BaseColor[1] = 0x34;
  Settings.BaseColor[2] = 0x56;
  Settings.BaseColor[3] = 0x9A;
  ApplyTextBackground(Settings);
  SurfaceSpriteNode* frame = MessageWindowFrame(ActiveMessageWindow);
  ASSERT_NE(frame, nullptr);
  // The three colour bytes become the base colour while the sheet's alpha stays: 0xC0FFFFFF turns
  // into 0xC0123456. The fourth setting, 0x9A, goes to the blend opacity instead of the pixels.
  EXPECT_EQ(frame->Image()->Pixel32(0, 0), 0xC0123456u);
  EXPECT_EQ(frame->Image()->Pixel32(799, 199), 0xC0123456u);
  EXPECT_EQ(frame->blend().flags, 0x810u);
  EXPECT_EQ(frame->blend().opacity, 0x9Au);
  DestroyGameScreen();
}

// --- system requests --------------------------------------------------------------------------

TEST_F(GuiScriptTest, SystemRequests) {
  ASSERT_TRUE(dir_.WriteFile("sub.txt", "abc"));
  ScriptTextRequest request;
  // Written as sub.txt but asked for in capitals: the lookup ignores case.
  request.name = "SUB.TXT";
  EXPECT_EQ(script_.SystemRequest(0x5001, &request), 1);
  ASSERT_NE(request.text, nullptr);
  EXPECT_EQ(std::string(request.text), "abc");
  EXPECT_EQ(request.size, 3u);
  // The text belongs to the caller once the request succeeds. Its size of 3 leaves out the
  // terminator.
  FreeScriptText(request.text);
  request.name = "none.txt";
  try {
    script_.SystemRequest(0x5001, &request);
    ADD_FAILURE();
  } catch (const ExceptionHandle& e) {
    EXPECT_STREQ(e.message, "Script: file not found 'none.txt'");
  }
  // A load without a request structure is refused with 0, the same answer an unknown code gets.
  EXPECT_EQ(script_.SystemRequest(0x5001, nullptr), 0);
  EXPECT_EQ(script_.SystemRequest(0x1234, nullptr), 0);
  // Closing at once: outside a run only the channels.
  EXPECT_EQ(script_.SystemRequest(0x5000, nullptr), 1);
  // With a screen present, the same close request must also hide the message window.
  BuildGameScreen();
  MessageWindowNode(ActiveMessageWindow)->Show();
  EXPECT_EQ(script_.SystemRequest(0x5000, nullptr), 1);
  EXPECT_FALSE(MessageWindowNode(ActiveMessageWindow)->IsShown());
  DestroyGameScreen();
}

TEST_F(GuiScriptTest, CreateStatementRecordsTheScriptAndLine) {
  // A plain GuiScript and not the test's subclass, so the game's own CreateStatement is the one
  // checked.
  GuiScript script;
  script.line = 42;
  ScriptState* st = script.CreateStatement();
  EXPECT_EQ(st->script, &script);
  EXPECT_EQ(st->line, 42);
  EXPECT_NE(dynamic_cast<GuiStatement*>(st), nullptr);
  delete st;
}

}  // namespace
