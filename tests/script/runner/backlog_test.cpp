// The message log: the list capped at 60 entries, its lines and voice icons, and the screen:
// where it opens, scrolling by keys, wheel, arrows and the dragged thumb, replaying a voice,
// closing, and the clean-up after a menu request.
#include "script/runner/backlog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/text.h"
#include "script/runner/choice_fixture.h"
#include "script/runner/game_run.h"
#include "script/runner/sound_statements.h"
#include "script/runner/text_layer.h"

namespace {

using choice_test::GameScreenTest;

class BacklogListTest : public ::testing::Test {
 protected:
  void SetUp() override { Backlog.clear(); }
  void TearDown() override { Backlog.clear(); }
};

TEST_F(BacklogListTest, KeepsTheLast60) {
  EXPECT_EQ(NewestBacklogText(), nullptr);
  for (int i = 1; i <= 61; ++i) {
    const std::string text = "m" + std::to_string(i);
    AddBacklogEntry(text.c_str(), i % 2 ? "V1" : nullptr);
  }
  ASSERT_EQ(Backlog.size(), 60u);
  EXPECT_EQ(Backlog.front().text, "m2");
  EXPECT_EQ(Backlog.front().voice, "");
  EXPECT_EQ(Backlog.back().voice, "V1");
  EXPECT_STREQ(NewestBacklogText(), "m61");
}

TEST_F(BacklogListTest, LinesAndVoiceIcons) {
  AddBacklogEntry("one\ntwo\nthree", "V001");  // three lines and a voice take four lines
  AddBacklogEntry("four", nullptr);
  AddBacklogEntry("", "V003");
  const BacklogLines lines = BuildBacklogLines();
  const std::vector<std::string_view> expected = {"one", "two", "three", "", "four", "", "", ""};
  EXPECT_EQ(lines.lines, expected);
  ASSERT_EQ(lines.icons.size(), 2u);
  EXPECT_EQ(lines.icons[0].rect.left, 24);
  EXPECT_EQ(lines.icons[0].rect.top, 0);
  EXPECT_EQ(lines.icons[0].rect.right, 72);
  EXPECT_EQ(lines.icons[0].rect.bottom, 48);  // over its first two lines
  EXPECT_STREQ(lines.icons[0].voice, "V001");
  EXPECT_EQ(lines.icons[1].rect.top, 24 * 6);
  EXPECT_EQ(lines.Total(), 8);
  EXPECT_EQ(lines.MaxTop(), 0);
}

TEST_F(BacklogListTest, LongLinesAreListedWhereTheViewWrapsThem) {
  // 27 two-byte characters: 23 fit the 552-pixel text area, as the text box would wrap them.
  std::string wide;
  for (int i = 0; i < 27; ++i) wide += platform::Sjis("あ");
  const std::string narrow(47, 'x');  // 46 one-byte characters fit
  AddBacklogEntry((wide + "\n" + narrow).c_str(), "V1");
  AddBacklogEntry("next", "V2");
  const BacklogLines lines = BuildBacklogLines();
  ASSERT_EQ(lines.Total(), 7);
  EXPECT_EQ(lines.lines[0].size(), 46u);
  EXPECT_EQ(lines.lines[1].size(), 8u);
  EXPECT_EQ(lines.lines[2].size(), 46u);
  EXPECT_EQ(lines.lines[3], "x");
  EXPECT_EQ(lines.lines[4], "");
  EXPECT_EQ(lines.lines[5], "next");
  EXPECT_EQ(lines.lines[6], "");
  ASSERT_EQ(lines.icons.size(), 2u);
  EXPECT_EQ(lines.icons[1].rect.top, 24 * 5);  // beside its own text, below the wrapped lines
  // Every listed line is drawn on one line: the box's cursor never wraps inside it.
  for (std::string_view line : lines.lines) {
    TextBox box;
    ResetTextBox(&box);
    box.box = RECT{0, 0, kLogTextWidth, 600};
    box.cell_width = box.line_height = 24;
    int x = 0;
    for (size_t k = 0; k < line.size(); ++k) {
      const bool two = platform::IsLeadByte(static_cast<unsigned char>(line[k]));
      EXPECT_LE(x + (two ? 16 : 8), kLogTextWidth);
      x += two ? 24 : 12;
      if (two) ++k;
    }
  }
}

TEST(BacklogThumb, PositionsAndTopLines) {
  EXPECT_EQ(LogThumbY(0, 95), 36);
  EXPECT_EQ(LogThumbY(95, 95), 532);
  EXPECT_EQ(LogThumbY(94, 95), 94 * 496 / 95 + 36);
  EXPECT_EQ(LogTopForThumbY(36, 95), 0);
  EXPECT_EQ(LogTopForThumbY(532, 95), 95);
  EXPECT_EQ(LogTopForThumbY(292, 95), 256 * 95 / 496);
  EXPECT_EQ(LogTopForThumbY(0, 95), 0);      // clamped
  EXPECT_EQ(LogTopForThumbY(1000, 95), 95);  // clamped
  EXPECT_EQ(LogTopForThumbY(300, 0), 0);
}

class BacklogScreenTest : public GameScreenTest {
 protected:
  void SetUp() override {
    GameScreenTest::SetUp();
    Backlog.clear();
    std::memset(&SoundChannels[kVoiceChannel], 0, sizeof SoundChannels[kVoiceChannel]);
    Settings.EnableVoice = 1;
  }
  void TearDown() override {
    Backlog.clear();
    GameScreenTest::TearDown();
  }
  // n one-line messages, each with the voice "V<i>" when `voices`.
  static void Messages(int n, bool voices) {
    for (int i = 0; i < n; ++i) {
      const std::string text = "message " + std::to_string(i);
      const std::string voice = "V" + std::to_string(i);
      AddBacklogEntry(text.c_str(), voices ? voice.c_str() : nullptr);
    }
  }
  static const BacklogView& View() { return *CurrentBacklogView(); }
  // Runs the screen; `script` acts at each frame and returns true to close it with Esc.
  void RunScreen(const std::function<bool(int)>& script) {
    int closing = 0;
    frame = 0;
    on_frame = [&](int f) {
      ASSERT_NE(CurrentBacklogView(), nullptr);
      if (closing) {
        Key(choice_test::kKeyEscape, f == closing + 1);
        return;
      }
      if (script(f)) closing = f;
    };
    BacklogScreen();
    on_frame = nullptr;
    Key(choice_test::kKeyEscape, false);
  }
};

TEST_F(BacklogScreenTest, ShortLogHasNoThumbAndDoesNotScroll) {
  Messages(10, false);  // 20 lines
  int children = 0;
  RunScreen([&](int f) {
    children = TheWindowRoot->ChildCount();
    if (f == 2) Key(choice_test::kKeyUp, true);
    if (f == 3) Key(choice_test::kKeyUp, false);
    if (f == 4) Key(choice_test::kKeyDown, true);
    if (f == 5) Key(choice_test::kKeyDown, false);
    if (f == 6) Wheel(1);
    if (f == 7) Wheel(-1);
    if (f == 8) Mouse(700, 540, true);  // where the thumb would be
    if (f == 9) Mouse(700, 100, true);
    if (f == 10) Mouse(700, 570, true);  // the down arrow
    if (f == 12) Mouse(700, 20, true);   // the up arrow
    if (f == 14) {
      EXPECT_EQ(View().top, 0);
      EXPECT_EQ(View().total, 20);
      EXPECT_FALSE(View().has_thumb);
      EXPECT_FALSE(View().dragging);
      EXPECT_EQ(View().redraws, 1);
      Mouse(0, 0);
      return true;
    }
    return false;
  });
  EXPECT_EQ(children, 5);  // the game root, the overlay, the dimmer, the text, the scroll bar
  EXPECT_EQ(TheWindowRoot->ChildCount(), 2);
  EXPECT_EQ(CurrentBacklogView(), nullptr);
}

TEST_F(BacklogScreenTest, FullLogOpensOnTheLastPageAndScrollsByKeysAndWheel) {
  Messages(60, false);  // 120 lines, the last page starts at line 95
  std::vector<int> tops;
  int children = 0;
  RunScreen([&](int f) {
    tops.push_back(View().top);
    children = TheWindowRoot->ChildCount();
    if (f == 2) {
      EXPECT_EQ(View().top, 95);
      EXPECT_TRUE(View().has_thumb);
      EXPECT_EQ(View().thumb_y, 532);
      Key(choice_test::kKeyUp, true);
    }
    if (f == 3) Key(choice_test::kKeyUp, false);
    if (f == 5) {
      EXPECT_EQ(View().top, 94);  // one line
      EXPECT_EQ(View().thumb_y, 94 * 496 / 95 + 36);
      Wheel(1);
    }
    if (f == 7) {
      EXPECT_EQ(View().top, 93);
      Wheel(-1);
    }
    if (f == 9) {
      EXPECT_EQ(View().top, 94);
      Key(choice_test::kKeyDown, true);
    }
    if (f == 10) Key(choice_test::kKeyDown, false);
    if (f == 12) {
      EXPECT_EQ(View().top, 95);
      Wheel(-1);  // already at the bottom
    }
    if (f == 14) {
      EXPECT_EQ(View().top, 95);
      Key(choice_test::kKeyUp, true);  // held from here on
    }
    if (f == 60) {
      Key(choice_test::kKeyUp, false);
      return true;
    }
    return false;
  });
  EXPECT_EQ(children, 6);  // with the thumb
  // Holding Up: one line at once, then after 15 polls one line every fourth poll.
  const int moved = 95 - tops[60 - 1];
  EXPECT_GT(moved, 5);
  EXPECT_LT(moved, 20);
  EXPECT_EQ(TheWindowRoot->ChildCount(), 2);
}

TEST_F(BacklogScreenTest, ArrowsScrollWhileHeld) {
  Messages(60, false);
  int top_after_up = -1, top_after_down = -1;
  RunScreen([&](int f) {
    if (f == 2) Mouse(700, 20, true);  // the up arrow, held
    if (f == 40) {
      top_after_up = View().top;
      Mouse(700, 570);
    }
    if (f == 41) Mouse(700, 570, true);  // the down arrow
    if (f == 43) {
      top_after_down = View().top;
      Mouse(0, 0);
      return true;
    }
    return false;
  });
  EXPECT_LT(top_after_up, 94);
  EXPECT_GT(top_after_up, 80);
  EXPECT_EQ(top_after_down, top_after_up + 1);
}

TEST_F(BacklogScreenTest, DraggingTheThumb) {
  Messages(60, false);
  RunScreen([&](int f) {
    if (f == 2) Mouse(700, 540, true);  // grab 8 pixels below the thumb's top
    if (f == 3) {
      EXPECT_TRUE(View().dragging);
    }
    if (f == 4) Mouse(700, 44, true);
    if (f == 6) {
      EXPECT_EQ(View().top, 0);
      EXPECT_EQ(View().thumb_y, 36);
      Mouse(700, 300, true);
    }
    if (f == 8) {
      EXPECT_EQ(View().thumb_y, 292);
      EXPECT_EQ(View().top, 256 * 95 / 496);
      Mouse(700, 5, true);  // clamped at the top
    }
    if (f == 10) {
      EXPECT_EQ(View().thumb_y, 36);
      Mouse(700, 5);  // released
    }
    if (f == 12) {
      EXPECT_FALSE(View().dragging);
      Mouse(700, 400);
    }
    if (f == 14) {
      EXPECT_EQ(View().top, 0);
      EXPECT_EQ(View().thumb_y, 36);
      return true;
    }
    return false;
  });
}

TEST_F(BacklogScreenTest, GrabbingTheThumbWithoutMovingKeepsTheView) {
  Messages(60, false);
  RunScreen([&](int f) {
    if (f == 2) Key(choice_test::kKeyUp, true);
    if (f == 3) Key(choice_test::kKeyUp, false);
    if (f == 4) {
      // Line 94: the thumb at 94 x 496 / 95 + 36 = 526, whose line would be 93.
      EXPECT_EQ(View().top, 94);
      EXPECT_EQ(LogTopForThumbY(View().thumb_y, 95), 93);
      Mouse(700, View().thumb_y + 4, true);
    }
    if (f == 8) {
      EXPECT_TRUE(View().dragging);
      EXPECT_EQ(View().top, 94);
      EXPECT_EQ(View().redraws, 2);
      return true;
    }
    return false;
  });
}

TEST_F(BacklogScreenTest, ClickingAVoiceIconPlaysItAgain) {
  Messages(3, true);  // lines 0 to 5; the icons at y 0, 48 and 96
  struct Case {
    int x, y;
    uint8_t voice_on;
    bool shift;
    const char* played;
  } cases[] = {
      {30, 60, 1, false, "V1"}, {71, 96, 1, false, "V2"},
      {72, 60, 1, false, ""},                            // right of the icon
      {400, 60, 1, false, ""},  {30, 60, 0, false, ""},  // voices off
      {30, 60, 1, true, ""},                             // skipping
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    std::memset(&SoundChannels[kVoiceChannel], 0, sizeof SoundChannels[kVoiceChannel]);
    Settings.EnableVoice = c.voice_on;
    RunScreen([&](int f) {
      if (f == 2) {
        Mouse(c.x, c.y);
        Key(choice_test::kKeyLeftShift, c.shift);
      }
      if (f == 3) Mouse(c.x, c.y, true);
      if (f == 5) {
        Mouse(0, 0);
        Key(choice_test::kKeyLeftShift, false);
        return true;
      }
      return false;
    });
    EXPECT_STREQ(SoundChannels[kVoiceChannel].name, c.played);
  }
}

TEST_F(BacklogScreenTest, IconsMoveWithTheView) {
  Messages(30, true);  // 60 lines: opens at top 35
  RunScreen([&](int f) {
    if (f == 2) {
      EXPECT_EQ(View().top, 35);
      // Message 18 starts at line 36, one line below the top: its icon at y 24.
      Mouse(30, 30);
    }
    if (f == 3) Mouse(30, 30, true);
    if (f == 5) {
      Mouse(0, 0);
      return true;
    }
    return false;
  });
  EXPECT_STREQ(SoundChannels[kVoiceChannel].name, "V18");
}

TEST_F(BacklogScreenTest, DrawsTheTextAndTheIcons) {
  AddBacklogEntry("AB", "V0");
  AddBacklogEntry("CD", nullptr);
  bool text_drawn = false, icon_drawn = false, no_second_icon = false;
  RunScreen([&](int f) {
    if (f == 3) {
      // The text area is the fourth node under the window root, the dimmer the third.
      SceneNode* dimmer_node = TheWindowRoot->FirstChild()->NextSibling()->NextSibling();
      auto* dimmer = dynamic_cast<SurfaceSpriteNode*>(dimmer_node);
      auto* text = dynamic_cast<SurfaceSpriteNode*>(dimmer_node->NextSibling());
      EXPECT_EQ(dimmer->blend().opacity, 192u);
      for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 48; ++x)
          if (text->Image()->Pixel32(x, y) >> 24) text_drawn = true;
      icon_drawn = dimmer->Image()->Pixel32(30, 10) == 0xFF808080u;
      no_second_icon = dimmer->Image()->Pixel32(30, 24 * 2 + 10) == 0xFF000000u;
      return true;
    }
    return false;
  });
  EXPECT_TRUE(text_drawn);
  EXPECT_TRUE(icon_drawn);
  EXPECT_TRUE(no_second_icon);
}

TEST_F(BacklogScreenTest, RightButtonSpaceAndEscClose) {
  Messages(5, true);
  const int keys[] = {0, choice_test::kKeySpace, choice_test::kKeyEscape};
  for (int key : keys) {
    SCOPED_TRACE(key);
    frame = 0;
    on_frame = [&](int f) {
      if (f == 3) {
        if (key)
          Key(static_cast<uint8_t>(key), true);
        else
          Mouse(400, 300, false, true);
      }
    };
    BacklogScreen();
    EXPECT_EQ(frame, 4);  // the press is seen after frame 3, then one last frame
    Key(static_cast<uint8_t>(key ? key : 1), false);
    Mouse(0, 0);
    on_frame = nullptr;
    RunWaitFrame();
    EXPECT_EQ(TheWindowRoot->ChildCount(), 2);
  }
}

TEST_F(BacklogScreenTest, MenuRequestClosesTheScreenAndIsThrownOn) {
  Messages(60, true);
  on_frame = [&](int f) {
    if (f == 5) throw ScriptException{2};
  };
  try {
    BacklogScreen();
    FAIL() << "no exception";
  } catch (const ScriptException& e) {
    EXPECT_EQ(e.code, 2);
  }
  EXPECT_EQ(TheWindowRoot->ChildCount(), 2);
  EXPECT_EQ(CurrentBacklogView(), nullptr);
}

}  // namespace
