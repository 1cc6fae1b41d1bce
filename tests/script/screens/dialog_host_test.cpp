// The real dialog layer (Dear ImGui on an SDL window under the dummy video driver) driven by
// SDL events pushed into its loops, with the game's own dialogs: what a player does with the
// keys and the mouse reaches the dialog models, and nothing of one loop is left held in the
// next.
#include "platform/dialog_host.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/input.h"
#include "core/settings.h"
#include "platform/dialog.h"
#include "platform/imgui_host_test.h"
#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/signals.h"
#include "platform/text.h"
#include "platform/window.h"
#include "resources/resource_ids.h"
#include "resources/resources.h"
#include "save_fixture.h"
#include "script/screens/name_dialog.h"
#include "script/screens/save_dialog.h"
#include "script/screens/save_slot.h"
#include "script/screens/settings_dialog.h"
#include "script/screens/system_data.h"

namespace {

using platform::Dialog;
using platform::MenuItem;
using platform::Sjis;

// The player: one step per frame of whatever modal loop runs (an empty step lets a frame
// pass). A loop still open when the steps ran out for long is closed with Escape, and the
// test fails.
class Player {
 public:
  explicit Player(SDL_Window* window) : window_id_(SDL_GetWindowID(window)) {
    platform::SetModalFrameHookForTest([this](int) { Step(); });
  }
  ~Player() { platform::SetModalFrameHookForTest(nullptr); }
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  void Do(std::function<void()> step) { steps_.push_back({std::move(step), false}); }
  void Wait(int frames) {
    for (int i = 0; i < frames; ++i) steps_.push_back({[] {}, true});
  }
  void KeyDown(SDL_Keycode sym, SDL_Scancode sc, uint16_t mod = 0) {
    Do([=, this] { PushKey(SDL_KEYDOWN, sym, sc, mod); });
  }
  void KeyUp(SDL_Keycode sym, SDL_Scancode sc) {
    Do([=, this] { PushKey(SDL_KEYUP, sym, sc, 0); });
  }
  void Press(SDL_Keycode sym, SDL_Scancode sc, uint16_t mod = 0) {
    Do([=, this] {
      PushKey(SDL_KEYDOWN, sym, sc, mod);
      PushKey(SDL_KEYUP, sym, sc, mod);
    });
    Wait(1);
  }
  void Type(const char* utf8) {
    std::string text = utf8;
    Do([=, this] {
      SDL_Event e{};
      e.type = SDL_TEXTINPUT;
      e.text.windowID = window_id_;
      std::strncpy(e.text.text, text.c_str(), sizeof e.text.text - 1);
      SDL_PushEvent(&e);
    });
    Wait(1);
  }
  // A click held for a frame on the centre of an item the last frame drew (window pixels).
  void Click(const std::string& item) {
    auto at = std::make_shared<std::pair<int, int>>(-1, -1);
    Do([=, this] {
      float x, y, w, h;
      if (!platform::ItemRectForTest(item, &x, &y, &w, &h)) {
        ADD_FAILURE() << item << " was not drawn";
        return;
      }
      *at = {static_cast<int>(x + w / 2), static_cast<int>(y + h / 2)};
      PushMouse(SDL_MOUSEMOTION, at->first, at->second);
    });
    Do([=, this] { PushMouse(SDL_MOUSEBUTTONDOWN, at->first, at->second); });
    Do([=, this] { PushMouse(SDL_MOUSEBUTTONUP, at->first, at->second); });
    Wait(2);
  }
  // Whether every step but some frames of waiting was taken; those are dropped.
  bool done() {
    for (const StepItem& s : steps_)
      if (!s.wait) return false;
    steps_.clear();
    return true;
  }
  int hook_calls() const { return calls_; }

 private:
  void Step() {
    ++calls_;
    if (!steps_.empty()) {
      std::function<void()> s = std::move(steps_.front().run);
      steps_.pop_front();
      s();
      return;
    }
    if (++idle_ > 300) {
      idle_ = 0;
      ADD_FAILURE() << "a modal loop stayed open after the player's last step";
      PushKey(SDL_KEYDOWN, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0);
      PushKey(SDL_KEYUP, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0);
    }
  }
  void PushKey(uint32_t type, SDL_Keycode sym, SDL_Scancode sc, uint16_t mod) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = window_id_;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  }
  void PushMouse(uint32_t type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.windowID = window_id_;
      e.motion.x = x;
      e.motion.y = y;
    } else {
      e.button.windowID = window_id_;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.clicks = 1;
      e.button.x = x;
      e.button.y = y;
    }
    SDL_PushEvent(&e);
  }

  struct StepItem {
    std::function<void()> run;
    bool wait;
  };
  uint32_t window_id_;
  std::deque<StepItem> steps_;
  int idle_ = 0;
  int calls_ = 0;
};

class DialogHostTest : public save_test::SaveDataTest {
 protected:
  void SetUp() override {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!driver || std::string(driver) != "dummy") GTEST_SKIP() << "needs SDL_VIDEODRIVER=dummy";
    SaveDataTest::SetUp();
    platform::WindowDesc d;
    d.class_name = "DIALOGHOSTTEST";
    d.title = "dialogs";
    d.procedure = platform::DefWindowProc;
    window_ = platform::CreateWindow(d);
    ASSERT_NE(window_, nullptr);
    sdl_ = static_cast<SDL_Window*>(window_->NativeHandle());
    ASSERT_NE(sdl_, nullptr);
    menu_ = std::make_unique<platform::Menu>(std::vector<MenuItem>{
        MenuItem::Popup(Sjis("システム"), {MenuItem::Command(1, Sjis("終了(&X)")),
                                           MenuItem::Popup("sub", {MenuItem::Command(2, "two")})}),
        MenuItem::Popup(Sjis("シナリオ"), {MenuItem::Command(3, Sjis("セーブする(&S)"))})});
    platform::SetWindowMenu(window_, menu_.get());
    platform::PresentTarget* dc = window_->GetDC();
    dc->Fill(0, 0, 800, 600, 0xFF204060u);
    window_->ReleaseDC(dc);
    player_ = std::make_unique<Player>(sdl_);
  }
  void TearDown() override {
    player_.reset();
    if (window_) {
      Drain();
      platform::SetWindowMenu(window_, nullptr);
      platform::DestroyWindow(window_);
    }
    SaveDataTest::TearDown();
  }
  // The game's own loop between two dialogs: takes every waiting event and message.
  std::vector<platform::Message> Drain() {
    std::vector<platform::Message> seen;
    platform::Message m;
    while (platform::PeekMessage(&m)) {
      seen.push_back(m);
      platform::DispatchMessage(m);
    }
    return seen;
  }
  // The game's loop receives a key's release (the press closed the loop before).
  void ReleaseInGame(SDL_Keycode sym, SDL_Scancode sc) {
    SDL_Event e{};
    e.type = SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(sdl_);
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = sc;
    SDL_PushEvent(&e);
    Drain();
  }
  static intptr_t RunSettings(SettingsBlock* copy) {
    return platform::DialogBox(*FindDialogTemplate(kDialogSystemSettings), SystemSettingsDialogProc,
                               reinterpret_cast<intptr_t>(copy));
  }

  platform::Window* window_ = nullptr;
  SDL_Window* sdl_ = nullptr;
  std::unique_ptr<platform::Menu> menu_;
  std::unique_ptr<Player> player_;
};

TEST_F(DialogHostTest, ADialogClosedWithEscapeLeavesTheNextOneTakingTypedText) {
  SettingsBlock copy = Settings;
  player_->Wait(2);
  player_->KeyDown(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);  // ends the loop; the release comes later
  EXPECT_EQ(RunSettings(&copy), -1);
  EXPECT_FALSE(platform::ImGuiKeyHeldForTest(SDL_SCANCODE_ESCAPE));

  // The name dialog opens with its first edit box focused and its text selected: typing
  // replaces it, Tab goes to the next box, Enter accepts.
  std::strcpy(SystemData.family_name, "Old");
  std::strcpy(SystemData.given_name, "Name");
  player_->Wait(2);
  player_->KeyUp(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);  // the late release of the first dialog's key
  player_->Type("Abc");
  player_->Press(SDLK_TAB, SDL_SCANCODE_TAB);
  player_->Wait(2);
  player_->Type("Def");
  player_->Wait(2);
  player_->Press(SDLK_RETURN, SDL_SCANCODE_RETURN);
  EXPECT_EQ(NameChangeDialog(), 1);
  EXPECT_STREQ(SystemData.family_name, "Abc");
  EXPECT_STREQ(SystemData.given_name, "Def");
  EXPECT_TRUE(player_->done());
}

TEST_F(DialogHostTest, AfterADialogClosedWithEnterAClickIntoTheCommentBoxSavesNothing) {
  std::strcpy(SystemData.family_name, "A");
  std::strcpy(SystemData.given_name, "B");
  player_->Wait(2);
  player_->KeyDown(SDLK_RETURN, SDL_SCANCODE_RETURN);
  EXPECT_EQ(NameChangeDialog(), 1);
  ReleaseInGame(SDLK_RETURN, SDL_SCANCODE_RETURN);  // the game's loop takes the release

  // Save mode on the empty slot 10: a click into the comment box and a long wait save nothing.
  SystemData.last_saved = 9;
  player_->Wait(2);
  player_->Click("control:" + std::to_string(kIdComment));
  player_->Wait(60);
  player_->Press(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(SaveLoadDialog(kSaveLoadModeSave), -1);
  EXPECT_FALSE(Exists("save/save10.dat"));
  EXPECT_TRUE(boxes_.fake().requests().empty());
  EXPECT_TRUE(player_->done());
}

TEST_F(DialogHostTest, TheSaveListFollowsTheArrowsAndEnterSavesThere) {
  // The dialog opens with the list focused on the last saved slot (10); Down goes to 11 and
  // Enter presses the default button, セーブ, which saves there (an empty slot asks nothing).
  SystemData.last_saved = 9;
  player_->Wait(2);
  player_->Press(SDLK_DOWN, SDL_SCANCODE_DOWN);
  player_->Press(SDLK_DOWN, SDL_SCANCODE_DOWN);
  player_->Press(SDLK_UP, SDL_SCANCODE_UP);
  player_->Do([] { EXPECT_EQ(platform::OpenDialogs().back()->GetCurSel(kIdSlotList), 10); });
  player_->Press(SDLK_RETURN, SDL_SCANCODE_RETURN);
  EXPECT_EQ(SaveLoadDialog(kSaveLoadModeSave), 10);
  EXPECT_TRUE(Exists("save/save11.dat"));
  EXPECT_FALSE(Exists("save/save10.dat"));
  EXPECT_TRUE(boxes_.fake().requests().empty());
  EXPECT_TRUE(player_->done());
}

TEST_F(DialogHostTest, TheOverwriteQuestionIsAskedInTheWindowOverTheSaveDialog) {
  platform::MessageBoxService* fake = platform::SetMessageBoxService(nullptr);
  ASSERT_EQ(SaveToSlot(7, "abc"), 1);
  SystemData.last_saved = 6;  // slot 7, saved
  player_->Wait(2);
  player_->KeyDown(SDLK_RETURN, SDL_SCANCODE_RETURN);  // セーブ on a saved slot asks first
  player_->Wait(2);
  player_->Do([] {
    platform::BoxSeenForTest seen;
    ASSERT_TRUE(platform::LastBoxForTest(&seen));
    EXPECT_EQ(seen.caption, "上書き");
    EXPECT_EQ(seen.text, "7番のデータに上書きしてもよろしいですか？");
    EXPECT_EQ(seen.icon, platform::MessageIcon::Question);
    EXPECT_EQ(seen.focus, 1);  // いいえ
  });
  player_->KeyUp(SDLK_RETURN, SDL_SCANCODE_RETURN);  // the release is the box's, not a press
  player_->Wait(5);
  player_->KeyDown(SDLK_n, SDL_SCANCODE_N);
  // Back in the dialog: Tab twice reaches the comment box (its text selected), typing
  // replaces it, Enter saves after a Yes.
  player_->Wait(2);
  player_->Press(SDLK_TAB, SDL_SCANCODE_TAB);
  player_->Press(SDLK_TAB, SDL_SCANCODE_TAB);
  player_->Wait(2);
  player_->Type("xyz");
  player_->Press(SDLK_RETURN, SDL_SCANCODE_RETURN);
  player_->Wait(2);
  player_->KeyDown(SDLK_y, SDL_SCANCODE_Y);
  EXPECT_EQ(SaveLoadDialog(kSaveLoadModeSave), 6);
  std::string slot = Read("save/save07.dat");
  EXPECT_NE(slot.find("xyz"), std::string::npos);
  EXPECT_EQ(slot.find("abc"), std::string::npos);
  EXPECT_TRUE(player_->done());
  platform::SetMessageBoxService(fake);
}

TEST_F(DialogHostTest, TheFontDropDownStaysOpenListsTheFacesAndSelectsOne) {
  std::vector<std::string> faces = {"IPAGothic", "IPAMincho", "VL Gothic"};
  SetSettingsFontList(&faces);
  SettingsBlock copy = Settings;
  std::memset(copy.FontName, 0, sizeof copy.FontName);
  std::strcpy(copy.FontName, Sjis("ＭＳ 明朝"));  // stands for IPAMincho
  const std::string combo = "control:" + std::to_string(kIdFont);
  player_->Wait(2);
  player_->Do([] {
    ASSERT_FALSE(platform::OpenDialogs().empty());
    EXPECT_EQ(platform::OpenDialogs().back()->GetCurSel(kIdFont), 1);
  });
  player_->Click(combo);
  player_->Wait(1);
  for (int i = 0; i < 10; ++i) {
    player_->Do([] {
      float x, y, w, h;
      EXPECT_TRUE(
          platform::ItemRectForTest("item:" + std::to_string(kIdFont) + ":2", &x, &y, &w, &h));
    });
  }
  // Esc closes the open list and leaves the dialog open; the list opens again.
  player_->Press(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  player_->Wait(2);
  player_->Do([] {
    float x, y, w, h;
    EXPECT_FALSE(
        platform::ItemRectForTest("item:" + std::to_string(kIdFont) + ":2", &x, &y, &w, &h));
    ASSERT_FALSE(platform::OpenDialogs().empty());
  });
  player_->Click(combo);
  player_->Wait(2);
  player_->Click("item:" + std::to_string(kIdFont) + ":2");
  player_->Wait(2);
  player_->Click("control:" + std::to_string(platform::IDOK));
  EXPECT_EQ(RunSettings(&copy), 1);
  EXPECT_STREQ(copy.FontName, "VL Gothic");
  SetSettingsFontList(nullptr);
  EXPECT_TRUE(player_->done());
}

// The check boxes and radio buttons of the system settings stand at their template's size:
// box and label inside the control's rectangle (so inside their group's frame), in the window
// and in full screen.
TEST_F(DialogHostTest, CheckBoxesAndRadioButtonsStayInsideTheirTemplatesSize) {
  const platform::DialogTemplate& t = *FindDialogTemplate(kDialogSystemSettings);
  for (bool full_screen : {false, true}) {
    SCOPED_TRACE(full_screen ? "full screen" : "window");
    window_->SetFullScreen(full_screen);
    Drain();
    SettingsBlock copy = Settings;
    player_->Wait(2);
    player_->Do([&t, this] {
      int sw = 0, sh = 0;
      SDL_GetWindowSize(sdl_, &sw, &sh);
      const float scale = window_->IsFullScreen() ? std::min(sw / 800.0f, sh / 600.0f) : 1.0f;
      int checked = 0;
      for (const platform::ControlTemplate& c : t.controls) {
        if (c.kind != platform::ControlKind::CheckBox &&
            c.kind != platform::ControlKind::RadioButton)
          continue;
        float x, y, w, h;
        ASSERT_TRUE(platform::ItemRectForTest("control:" + std::to_string(c.id), &x, &y, &w, &h))
            << c.id;
        EXPECT_LE(w, (std::floor(c.width * 1.5f) + 1) * scale) << c.id;
        EXPECT_LE(h, (std::floor(c.height * 1.625f) + 1) * scale) << c.id;
        ++checked;
      }
      EXPECT_GE(checked, 6);
    });
    player_->Press(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    RunSettings(&copy);
    EXPECT_TRUE(player_->done());
  }
  window_->SetFullScreen(false);
  Drain();
}

TEST_F(DialogHostTest, TabMovesThroughTheSystemSettingsInTheTemplatesOrder) {
  SettingsBlock copy = Settings;
  copy.FullScreen = 0;
  copy.DisplaySpeed = 1;
  copy.TextSkip1 = 0;
  auto seen = std::make_shared<std::vector<int>>();
  auto note = [seen] { seen->push_back(platform::OpenDialogs().back()->Focus()); };
  player_->Wait(2);
  player_->Do(note);
  for (int i = 0; i < 11; ++i) {
    player_->Press(SDLK_TAB, SDL_SCANCODE_TAB);
    player_->Do(note);
  }
  player_->Press(SDLK_TAB, SDL_SCANCODE_TAB, KMOD_LSHIFT);
  player_->Do(note);
  // Space toggles the check box, Up moves in the radio group (and checks), Enter accepts.
  player_->Press(SDLK_TAB, SDL_SCANCODE_TAB, KMOD_LSHIFT);
  player_->Press(SDLK_TAB, SDL_SCANCODE_TAB, KMOD_LSHIFT);
  player_->Do(note);
  player_->Press(SDLK_SPACE, SDL_SCANCODE_SPACE);
  for (int i = 0; i < 4; ++i) player_->Press(SDLK_TAB, SDL_SCANCODE_TAB);
  player_->Do(note);
  player_->Press(SDLK_UP, SDL_SCANCODE_UP);
  player_->Press(SDLK_RETURN, SDL_SCANCODE_RETURN);
  EXPECT_EQ(RunSettings(&copy), 1);
  const std::vector<int> order = {kIdWindowMode,  kIdSpeedFast, kIdRed,           kIdGreen,
                                  kIdBlue,        kIdAlpha,     kIdDefaultColour, kIdFont,
                                  kIdTextSkip1,   kIdTextSkip2, platform::IDOK,   kIdWindowMode,
                                  platform::IDOK, kIdTextSkip1, kIdSpeedFast};
  EXPECT_EQ(*seen, order);
  EXPECT_EQ(copy.TextSkip1, 1);     // Space checked it
  EXPECT_EQ(copy.DisplaySpeed, 0);  // Up moved to 通常
  EXPECT_TRUE(player_->done());
}

struct BoxCase {
  const char* name;
  bool full_screen;
  std::function<void(Player&)> answer;
  platform::MessageAnswer expected;
};

TEST_F(DialogHostTest, AYesNoBoxIsAnsweredInTheWindowByMouseAndKeys) {
  const std::vector<BoxCase> cases = {
      {"click on はい", false, [](Player& p) { p.Click("box:yes"); }, platform::MessageAnswer::Yes},
      {"click on はい in full screen", true, [](Player& p) { p.Click("box:yes"); },
       platform::MessageAnswer::Yes},
      {"click on いいえ", false, [](Player& p) { p.Click("box:no"); }, platform::MessageAnswer::No},
      {"Enter takes the default", false,
       [](Player& p) { p.KeyDown(SDLK_RETURN, SDL_SCANCODE_RETURN); }, platform::MessageAnswer::No},
      {"Esc", false, [](Player& p) { p.KeyDown(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE); },
       platform::MessageAnswer::No},
      {"Y", false, [](Player& p) { p.KeyDown(SDLK_y, SDL_SCANCODE_Y); },
       platform::MessageAnswer::Yes},
      {"N", false, [](Player& p) { p.KeyDown(SDLK_n, SDL_SCANCODE_N); },
       platform::MessageAnswer::No},
      {"Tab then Enter", false,
       [](Player& p) {
         p.Press(SDLK_TAB, SDL_SCANCODE_TAB);
         p.Do([] {
           platform::BoxSeenForTest seen;
           ASSERT_TRUE(platform::LastBoxForTest(&seen));
           EXPECT_EQ(seen.focus, 0);  // はい
         });
         p.KeyDown(SDLK_RETURN, SDL_SCANCODE_RETURN);
       },
       platform::MessageAnswer::Yes},
  };
  platform::MessageBoxService* fake = platform::SetMessageBoxService(nullptr);  // the real one
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    window_->SetFullScreen(c.full_screen);
    Drain();
    player_->Wait(2);
    player_->Do([] {
      platform::BoxSeenForTest seen;
      ASSERT_TRUE(platform::LastBoxForTest(&seen));
      EXPECT_EQ(seen.caption, "終了");
      EXPECT_EQ(seen.text, "終了してもよろしいですか？");
      EXPECT_EQ(seen.icon, platform::MessageIcon::Question);
      EXPECT_EQ(seen.focus, 1);  // いいえ, the default
    });
    c.answer(*player_);
    platform::MessageBoxRequest r;
    r.text = Sjis("終了してもよろしいですか？");
    r.caption = Sjis("終了");
    r.buttons = platform::MessageButtons::YesNo;
    r.default_button = 1;
    r.owned = true;
    r.icon = platform::MessageIcon::Question;
    EXPECT_EQ(platform::ShowMessageBox(r), c.expected);
    EXPECT_TRUE(player_->done());
    for (SDL_Scancode sc :
         {SDL_SCANCODE_RETURN, SDL_SCANCODE_ESCAPE, SDL_SCANCODE_Y, SDL_SCANCODE_N})
      EXPECT_FALSE(platform::ImGuiKeyHeldForTest(sc));
    ReleaseInGame(SDLK_RETURN, SDL_SCANCODE_RETURN);
  }
  window_->SetFullScreen(false);
  platform::SetMessageBoxService(fake);
}

// The key and the click that end a box or a dialog are the loop's: the game's next polls see
// no press of them, neither while they are held on nor after they are let go.
TEST_F(DialogHostTest, TheKeyOrClickThatEndsAModalLoopIsNoPressOfTheGames) {
  InputSetup setup;
  setup.window = sdl_;
  ASSERT_EQ(InitInput(setup), 1);
  ResetInputState();
  platform::MessageBoxService* fake = platform::SetMessageBoxService(nullptr);
  struct Case {
    const char* name;
    InputBits bit;
    std::function<void(Player&)> answer;
  };
  const std::vector<Case> cases = {
      {"Enter", kInputEnter, [](Player& p) { p.KeyDown(SDLK_RETURN, SDL_SCANCODE_RETURN); }},
      {"a click on OK", kInputLeftButton, [](Player& p) { p.Click("box:ok"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    player_->Wait(2);
    c.answer(*player_);
    platform::MessageBoxRequest r;
    r.text = Sjis("セーブしました。");
    r.caption = Sjis("確認");
    r.owned = true;
    EXPECT_EQ(platform::ShowMessageBox(r), platform::MessageAnswer::Ok);
    EXPECT_TRUE(player_->done());
    Drain();
    for (int i = 0; i < 3; ++i) {
      PollInput();
      EXPECT_FALSE(InputPressed & c.bit) << i;
      EXPECT_FALSE(InputHeld & c.bit) << i;
    }
    ReleaseInGame(SDLK_RETURN, SDL_SCANCODE_RETURN);
    PollInput();
    EXPECT_FALSE(InputPressed & c.bit);
  }
  platform::SetMessageBoxService(fake);
  ResetInputState();
}

// A trackbar's grab dragged with the left button held moves the value with the pointer: a
// drag of N pixels moves it by about N / the track's width of its range, in the window and in
// full screen.
TEST_F(DialogHostTest, ATrackbarFollowsTheDragOfItsGrab) {
  static int position = -1;
  auto proc = [](Dialog* dlg, uint32_t message, uintptr_t wparam, intptr_t) -> intptr_t {
    if (message == platform::WM_INITDIALOG) {
      dlg->SetRange(kIdMainVolume, 0, 100);
      dlg->SetPosition(kIdMainVolume, 20);
      return 1;
    }
    if (message == platform::WM_COMMAND && platform::LoWord(wparam) == platform::IDCANCEL) {
      position = dlg->GetPosition(kIdMainVolume);
      dlg->End(-1);
    }
    return 0;
  };
  const std::string track = "control:" + std::to_string(kIdMainVolume);
  for (bool full_screen : {false, true}) {
    SCOPED_TRACE(full_screen ? "full screen" : "window");
    window_->SetFullScreen(full_screen);
    Drain();
    position = -1;
    auto geometry = std::make_shared<std::array<float, 4>>();
    player_->Wait(2);
    player_->Do([=] {
      auto& g = *geometry;
      ASSERT_TRUE(platform::ItemRectForTest(track, &g[0], &g[1], &g[2], &g[3]));
    });
    // Down on the grab (at 20 of 0..100), then moved right in steps, then let go.
    auto at = [geometry](double value) {
      const auto& g = *geometry;
      return std::make_pair(static_cast<int>(g[0] + g[2] * value / 100.0),
                            static_cast<int>(g[1] + g[3] / 2));
    };
    auto mouse = [this](uint32_t type, std::pair<int, int> p) {
      SDL_Event e{};
      e.type = type;
      if (type == SDL_MOUSEMOTION) {
        e.motion.windowID = SDL_GetWindowID(sdl_);
        e.motion.x = p.first;
        e.motion.y = p.second;
        e.motion.state = SDL_BUTTON_LMASK;
      } else {
        e.button.windowID = SDL_GetWindowID(sdl_);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = p.first;
        e.button.y = p.second;
      }
      SDL_PushEvent(&e);
    };
    auto drag_px = std::make_shared<int>(0);
    player_->Do([=] { mouse(SDL_MOUSEMOTION, at(20)); });
    player_->Do([=] { mouse(SDL_MOUSEBUTTONDOWN, at(20)); });
    player_->Wait(1);
    for (int step = 1; step <= 8; ++step) {
      player_->Do([=] {
        auto p = at(20);
        *drag_px = static_cast<int>(geometry->at(2) * 0.4 * step / 8);
        p.first += *drag_px;
        mouse(SDL_MOUSEMOTION, p);
      });
    }
    player_->Wait(1);
    player_->Do([=] {
      auto p = at(20);
      p.first += *drag_px;
      mouse(SDL_MOUSEBUTTONUP, p);
    });
    player_->Wait(2);
    player_->Press(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(platform::DialogBox(*FindDialogTemplate(kDialogSoundSettings), proc, 0), -1);
    EXPECT_TRUE(player_->done());
    // 40 of the range to the right of 20, give or take the grab's width.
    EXPECT_NEAR(position, 60, 6) << "dragged " << *drag_px << " px on a track of "
                                 << geometry->at(2) << " px";
  }
  window_->SetFullScreen(false);
  Drain();
}

// In full screen the picture is scaled to the screen, and the dialog layer with it: a box's
// buttons are as much wider as the picture is, and a click on them still lands.
TEST_F(DialogHostTest, InFullScreenTheBoxesAreScaledWithThePicture) {
  platform::MessageBoxService* fake = platform::SetMessageBoxService(nullptr);
  float width[2] = {0, 0};
  for (bool full_screen : {false, true}) {
    SCOPED_TRACE(full_screen ? "full screen" : "window");
    window_->SetFullScreen(full_screen);
    Drain();
    player_->Wait(2);
    player_->Do([&width, full_screen] {
      float x, y, w, h;
      ASSERT_TRUE(platform::ItemRectForTest("box:yes", &x, &y, &w, &h));
      width[full_screen] = w;
    });
    player_->Click("box:yes");
    platform::MessageBoxRequest r;
    r.text = Sjis("シナリオを少し戻ります。よろしいですか？");
    r.caption = Sjis("確認");
    r.buttons = platform::MessageButtons::YesNo;
    r.owned = true;
    EXPECT_EQ(platform::ShowMessageBox(r), platform::MessageAnswer::Yes);
    EXPECT_TRUE(player_->done());
  }
  int sw = 0, sh = 0;
  SDL_GetWindowSize(sdl_, &sw, &sh);
  const float scale = std::min(sw / 800.0f, sh / 600.0f);
  ASSERT_GT(width[0], 0);
  EXPECT_NEAR(width[1] / width[0], scale, 0.05) << sw << " x " << sh;
  window_->SetFullScreen(false);
  Drain();
  platform::SetMessageBoxService(fake);
}

// In full screen the bar is hidden until asked for: Alt alone shows it and opens its first
// entry for the keyboard, and once the menu is closed it hides again (the pointer is not at
// the top).
TEST_F(DialogHostTest, InFullScreenAltAloneShowsTheBarAndItHidesAgainAfterwards) {
  window_->SetFullScreen(true);
  window_->SetMenuBarShown(false);
  Drain();
  auto push = [this](uint32_t type, SDL_Keycode sym, SDL_Scancode sc) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = SDL_GetWindowID(sdl_);
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = sc;
    SDL_PushEvent(&e);
  };
  bool shown_in_loop = false;
  player_->Wait(2);
  player_->Do([&] { shown_in_loop = window_->MenuBarShown(); });
  player_->Press(SDLK_RETURN, SDL_SCANCODE_RETURN);  // 終了 of the first entry
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.windowID = SDL_GetWindowID(sdl_);
  motion.motion.x = 400;
  motion.motion.y = 400;
  SDL_PushEvent(&motion);
  push(SDL_KEYDOWN, SDLK_LALT, SDL_SCANCODE_LALT);
  push(SDL_KEYUP, SDLK_LALT, SDL_SCANCODE_LALT);
  std::vector<uint32_t> ids;
  for (const platform::Message& m : Drain())
    if (m.message == platform::WM_COMMAND) ids.push_back(platform::LoWord(m.wparam));
  EXPECT_TRUE(shown_in_loop);
  EXPECT_EQ(ids, std::vector<uint32_t>{1});
  EXPECT_FALSE(window_->MenuBarShown());
  EXPECT_TRUE(player_->done());
  window_->SetFullScreen(false);
  window_->SetMenuBarShown(true);
  Drain();
}

// A quit signal (a desktop logging out, Ctrl+C in the terminal) that arrives while a box or a
// dialog stands open ends it as if cancelled: a question is answered No whatever its default,
// so the game's own loop takes the quit.
TEST_F(DialogHostTest, AQuitSignalEndsAnOpenBoxWithNoAndCancelsAnOpenDialog) {
  platform::MessageBoxService* fake = platform::SetMessageBoxService(nullptr);
  player_->Wait(2);
  player_->Do([] { platform::SetQuitSignalForTest(SIGTERM); });
  platform::MessageBoxRequest r;
  r.text = Sjis("セーブデータを削除してもよろしいですか？");
  r.caption = Sjis("確認");
  r.buttons = platform::MessageButtons::YesNo;
  r.default_button = 0;  // はい
  r.owned = true;
  EXPECT_EQ(platform::ShowMessageBox(r), platform::MessageAnswer::No);
  EXPECT_TRUE(player_->done());
  platform::ResetQuitSignalForTest();

  SettingsBlock copy = Settings;
  player_->Wait(2);
  player_->Do([] { platform::SetQuitSignalForTest(SIGINT); });
  EXPECT_EQ(RunSettings(&copy), -1);  // what the settings dialog ends with when cancelled
  EXPECT_TRUE(player_->done());
  platform::ResetQuitSignalForTest();
  platform::SetMessageBoxService(fake);
}

TEST_F(DialogHostTest, ANoticeIsShownInTheWindowWithItsIconAndKeptOnStderr) {
  platform::MessageBoxService* fake = platform::SetMessageBoxService(nullptr);
  player_->Wait(2);
  player_->Do([] {
    platform::BoxSeenForTest seen;
    ASSERT_TRUE(platform::LastBoxForTest(&seen));
    EXPECT_EQ(seen.caption, "エラー");
    EXPECT_EQ(seen.text, "Type: 0\nMessage: 失敗");  // the CR of CR LF is dropped
    EXPECT_EQ(seen.icon, platform::MessageIcon::Error);
  });
  player_->Click("box:ok");
  platform::MessageBoxRequest r;
  r.text = Sjis("Type: 0\r\nMessage: 失敗");
  r.caption = Sjis("エラー");
  r.icon = platform::MessageIcon::Error;
  testing::internal::CaptureStderr();
  EXPECT_EQ(platform::ShowMessageBox(r), platform::MessageAnswer::Ok);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("エラー"), std::string::npos) << err;
  EXPECT_NE(err.find("Message: 失敗"), std::string::npos) << err;
  EXPECT_TRUE(player_->done());
  platform::SetMessageBoxService(fake);
}

TEST_F(DialogHostTest, AltAloneOpensTheMenuForTheKeyboardAndF10DoesNot) {
  auto push = [this](uint32_t type, SDL_Keycode sym, SDL_Scancode sc) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = SDL_GetWindowID(sdl_);
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = sc;
    SDL_PushEvent(&e);
  };
  auto alt = [&] {
    push(SDL_KEYDOWN, SDLK_LALT, SDL_SCANCODE_LALT);
    push(SDL_KEYUP, SDLK_LALT, SDL_SCANCODE_LALT);
  };
  auto commands = [this] {
    std::vector<uint32_t> ids;
    for (const platform::Message& m : Drain())
      if (m.message == platform::WM_COMMAND) ids.push_back(platform::LoWord(m.wparam));
    return ids;
  };
  // F10 opens nothing.
  push(SDL_KEYDOWN, SDLK_F10, SDL_SCANCODE_F10);
  push(SDL_KEYUP, SDLK_F10, SDL_SCANCODE_F10);
  EXPECT_TRUE(commands().empty());
  EXPECT_EQ(player_->hook_calls(), 0);
  // Alt with another key between is no menu key (Alt+Enter, Alt+F4).
  push(SDL_KEYDOWN, SDLK_LALT, SDL_SCANCODE_LALT);
  push(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN);
  push(SDL_KEYUP, SDLK_RETURN, SDL_SCANCODE_RETURN);
  push(SDL_KEYUP, SDLK_LALT, SDL_SCANCODE_LALT);
  EXPECT_TRUE(commands().empty());
  EXPECT_EQ(player_->hook_calls(), 0);

  struct MenuCase {
    const char* name;
    std::vector<SDL_Keycode> keys;
    std::vector<uint32_t> expected;
  };
  const std::vector<MenuCase> cases = {
      {"the mnemonic X", {SDLK_x}, {1}},
      {"Enter on the first item", {SDLK_RETURN}, {1}},
      {"into the sub-menu", {SDLK_DOWN, SDLK_RIGHT, SDLK_RETURN}, {2}},
      {"to the next entry", {SDLK_RIGHT, SDLK_RETURN}, {3}},
      {"the next entry's mnemonic S", {SDLK_LEFT, SDLK_s}, {3}},
      {"Esc closes", {SDLK_ESCAPE}, {}},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.name);
    player_->Wait(2);
    for (SDL_Keycode k : c.keys) player_->Press(k, SDL_GetScancodeFromKey(k));
    alt();
    EXPECT_EQ(commands(), c.expected);
    EXPECT_TRUE(player_->done());
  }
}

}  // namespace
