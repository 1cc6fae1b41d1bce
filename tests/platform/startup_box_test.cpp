// The box in a window of its own (no game window yet) on SDL's dummy video driver: the keys,
// the window's close button and a quit signal answer it, and the box says in ASCII what to
// install when no font draws Japanese.
#include "platform/startup_box.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>

#include "platform/paths.h"
#include "platform/signals.h"
#include "platform/text.h"

namespace {

// The quit signal and the frame hook outlive a single test, so both are cleared afterwards; a
// signal left pending would answer the next box. TearDown runs for a skipped test too.
class StartupBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!driver || std::string(driver) != "dummy") GTEST_SKIP() << "needs SDL_VIDEODRIVER=dummy";
    platform::ResetQuitSignalForTest();
  }
  void TearDown() override {
    platform::SetStartupBoxFrameHookForTest(nullptr);
    platform::ResetQuitSignalForTest();
  }
};

enum class Act { Enter, Escape, TabEnter, KeyN, Close, QuitSignal };

// Pushes the act into the box window at its second frame (the first shows it).
void ActAtFrameOne(Act act) {
  // The hook runs after this function has returned, so act is captured by value. Frames count from
  // 0.
  platform::SetStartupBoxFrameHookForTest([act](int frame, uint32_t id) {
    if (frame != 1) return;
    auto key = [id](SDL_Keycode sym) {
      SDL_Event e{};
      e.type = SDL_KEYDOWN;
      e.key.windowID = id;
      e.key.keysym.sym = sym;
      SDL_PushEvent(&e);
    };
    SDL_Event e{};
    switch (act) {
      case Act::Enter:
        key(SDLK_RETURN);
        break;
      case Act::Escape:
        key(SDLK_ESCAPE);
        break;
      case Act::TabEnter:
        key(SDLK_TAB);
        key(SDLK_RETURN);
        break;
      case Act::KeyN:
        key(SDLK_n);
        break;
      case Act::Close:
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = id;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        SDL_PushEvent(&e);
        break;
      case Act::QuitSignal:
        // Sets the request directly, without raising a signal, so the test process isn't at risk
        // of being ended.
        platform::SetQuitSignalForTest(SIGTERM);
        break;
    }
  });
}

TEST_F(StartupBoxTest, KeysTheCloseButtonAndAQuitSignalAnswerTheBox) {
  using platform::MessageAnswer;
  // An Ok box answers Ok however it is closed, while a Yes/No box takes Escape, closing and a quit
  // signal as No. default_button counts from 0: with 1, Enter gives No, and with 0, Tab first
  // moves on to No.
  struct Case {
    Act act;
    bool yes_no;
    int default_button;
    MessageAnswer answer;
  } cases[] = {
      {Act::Enter, false, 0, MessageAnswer::Ok}, {Act::QuitSignal, false, 0, MessageAnswer::Ok},
      {Act::Close, false, 0, MessageAnswer::Ok}, {Act::Enter, true, 0, MessageAnswer::Yes},
      {Act::Enter, true, 1, MessageAnswer::No},  {Act::TabEnter, true, 0, MessageAnswer::No},
      {Act::KeyN, true, 0, MessageAnswer::No},   {Act::Escape, true, 0, MessageAnswer::No},
      {Act::Close, true, 0, MessageAnswer::No},  {Act::QuitSignal, true, 0, MessageAnswer::No},
  };
  for (const Case& c : cases) {
    // Packs the case into one number: Close on a Yes/No box with default button 0 is 4 * 100 + 10
    // + 0 = 410.
    SCOPED_TRACE(static_cast<int>(c.act) * 100 + c.yes_no * 10 + c.default_button);
    // The request stays set once made, so without this the cases after a QuitSignal case would be
    // answered by it.
    platform::ResetQuitSignalForTest();
    ActAtFrameOne(c.act);
    platform::MessageBoxRequest r;
    r.caption = platform::Sjis("エラー");
    r.text = platform::Sjis("データがありません。");
    r.buttons = c.yes_no ? platform::MessageButtons::YesNo : platform::MessageButtons::Ok;
    r.default_button = c.default_button;
    // Starts from an answer this kind of box can't give, so a view that returns without writing
    // one fails the comparison.
    MessageAnswer answer = c.yes_no ? MessageAnswer::Ok : MessageAnswer::No;
    ASSERT_TRUE(platform::RunStartupBoxView(r, &answer));
    EXPECT_EQ(answer, c.answer);
  }
}

TEST_F(StartupBoxTest, TheBoxFitsItsTextAndSaysInAsciiWhatToInstallWithoutAJapaneseFont) {
  // The fonts installed here, then a font configuration without any font.
  platform::ScopedTempDir dir;
  ASSERT_TRUE(dir.WriteFile("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n"));
  const char* saved = std::getenv("FONTCONFIG_FILE");
  // Copied now, because the setenv below may invalidate the pointer that getenv gave.
  const std::string saved_value = saved ? saved : "";
  for (bool no_fonts : {false, true}) {
    SCOPED_TRACE(no_fonts);
    // The pass without fonts comes last, since the variable stays changed until the end of the
    // test.
    if (no_fonts) setenv("FONTCONFIG_FILE", dir.Join("fonts.conf").c_str(), 1);
    ActAtFrameOne(Act::Enter);
    platform::MessageBoxRequest r;
    r.caption = platform::Sjis("Velora。～tessera3 Exception Error");
    r.text = platform::Sjis("Type: 0\r\nSource: sys\r\nLine: 1\r\nMessage: データがありません。");
    platform::MessageAnswer answer;
    ASSERT_TRUE(platform::RunStartupBoxView(r, &answer));
    platform::StartupBoxSeenForTest seen;
    ASSERT_TRUE(platform::LastStartupBoxForTest(&seen));
    EXPECT_EQ(seen.caption, "Velora。～tessera3 Exception Error");
    // rfind with position 0 tests the beginning only, as the install line may follow the message.
    // The CR LF pairs of the request have become plain LF.
    EXPECT_EQ(seen.text.rfind("Type: 0\nSource: sys\nLine: 1\nMessage: データがありません。", 0),
              0u);
    // Asked again in each pass, under the same font configuration as the box.
    EXPECT_EQ(seen.japanese_font, !platform::JapaneseFontFile().empty());
    if (no_fonts) {
      EXPECT_FALSE(seen.japanese_font);
    }
    EXPECT_EQ(seen.text.find(platform::kNoJapaneseFontLine) != std::string::npos,
              !seen.japanese_font);
    EXPECT_GE(seen.width, 240);
    // The message has four lines, so the box must be taller than 4 * 16 = 64 pixels.
    EXPECT_GT(seen.height, 4 * 16);
    EXPECT_LT(seen.width, 800);
  }
  if (saved)
    setenv("FONTCONFIG_FILE", saved_value.c_str(), 1);
  else
    unsetenv("FONTCONFIG_FILE");
}

}  // namespace
