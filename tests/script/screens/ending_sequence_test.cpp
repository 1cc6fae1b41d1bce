// The ending sequence: the seven pictures with their fades and waits on the fake clock, a click
// that ends a wait, and the music faded out after the last picture in forty steps.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/settings.h"
#include "scene/layer_nodes.h"
#include "script/runner/sound_statements.h"
#include "script/screens/picture_screens.h"
#include "script/screens/title_fixture.h"
#include "sound/sound_manager.h"

namespace {

using namespace screen_test;

constexpr int kFade = 17;
constexpr int kPicture = kFade + 313 + kFade;    // a 5 s picture
constexpr int kLast = kFade + 1250 + kFade;      // the 20 s last picture
constexpr int kPictures = 6 * kPicture + kLast;  // all seven

struct Music {
  static inline bool playing = false;
  static inline std::vector<int32_t> volumes;
  static inline int stops = 0;
  static int32_t IsPlaying(int32_t channel) { return channel == kBgmChannel && playing; }
  static int32_t SetVolume(int32_t channel, int32_t hundredths) {
    EXPECT_EQ(channel, kBgmChannel);
    volumes.push_back(hundredths);
    return 1;
  }
  static void Stop(int32_t channel) {
    EXPECT_EQ(channel, kBgmChannel);
    ++stops;
  }
};

class EndingSequenceTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    Music::playing = false;
    Music::volumes.clear();
    Music::stops = 0;
    picture_screens::EndingSoundCalls() =
        picture_screens::EndingSound{Music::IsPlaying, Music::SetVolume, Music::Stop};
    on_frame = [this](int) {
      auto* sprite = dynamic_cast<SurfaceLayerNode*>(TheWindowRoot->FirstChild());
      opacities.push_back(sprite ? static_cast<int>(sprite->blend().opacity) : -1);
      colours.push_back(sprite && sprite->surface() ? sprite->surface()->Pixel32(0, 0) : 0);
      ticks.push_back(platform::TickCount());
    };
  }
  std::vector<int> opacities;
  std::vector<uint32_t> colours;
  std::vector<uint32_t> ticks;
};

TEST_F(EndingSequenceTest, SevenPicturesFadedInAndOut) {
  EndingSequence();
  EXPECT_EQ(frame, kPictures);  // no music playing: it ends with the last fade-out
  std::vector<std::string> names;
  for (int i = 2; i <= 8; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "ed%02d", i);
    names.push_back(name);
  }
  EXPECT_EQ(Loaded(), names);
  // The first picture: 0, 16, ... 240, 255; 313 frames at 255; 255, 239, ... 15, 0.
  for (int k = 0; k < 16; ++k) EXPECT_EQ(opacities[k], 16 * k) << k;
  EXPECT_EQ(opacities[16], 255);
  for (int f = kFade; f < kFade + 313; ++f) ASSERT_EQ(opacities[f], 255) << f;
  for (int k = 0; k < 16; ++k) EXPECT_EQ(opacities[kFade + 313 + k], 255 - 16 * k) << k;
  EXPECT_EQ(opacities[kPicture - 1], 0);
  // Each picture shows its own picture; the last one 20 seconds.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(colours[i * kPicture + 20], EndingColour(i + 2)) << i;
  EXPECT_EQ(colours[6 * kPicture + kFade + 1249], EndingColour(8));
  EXPECT_EQ(Music::stops, 0);
  EXPECT_TRUE(Music::volumes.empty());
}

TEST_F(EndingSequenceTest, AClickKeyEndsAWaitButNotAFade) {
  // A click during the first fade-in, Enter in the first wait, Space (cancel) in the last one.
  At(5, 0, 0, kInputLeftButton);
  At(kFade + 10, 0, 0, kInputEnter);
  const int first = kFade + 10 + kFade;
  At(first + 5 * kPicture + kFade + 20, 0, 0, kInputCancel);
  EndingSequence();
  EXPECT_EQ(opacities[5], 80);  // the fade went on
  EXPECT_EQ(frame, first + 5 * kPicture + kFade + 20 + kFade);
}

TEST_F(EndingSequenceTest, ThePlayingMusicFadesOutInFortySteps) {
  Music::playing = true;
  Settings.EnableBgm = 1;
  Settings.BgmVolume = 100;  // level 25, steps of 0.625
  EndingSequence();
  ASSERT_EQ(Music::volumes.size(), 40u);
  EXPECT_EQ(Music::stops, 1);
  for (int i = 0; i < 40; ++i) {
    const double level = 25 - 0.625 * (i + 1);
    EXPECT_EQ(Music::volumes[i], VolumeToDecibels(static_cast<int32_t>(level < 0 ? 0 : level)))
        << i;
  }
  EXPECT_EQ(Music::volumes.back(), -10000);
  // A step at least every 100 ms: seven frames of 16 ms each.
  EXPECT_EQ(frame, kPictures + 40 * 7);
}

TEST_F(EndingSequenceTest, MutedMusicStaysMutedWhileItFades) {
  Music::playing = true;
  Settings.EnableBgm = 0;
  Settings.BgmVolume = 100;
  EndingSequence();
  ASSERT_EQ(Music::volumes.size(), 40u);
  for (int32_t v : Music::volumes) EXPECT_EQ(v, -10000);
  EXPECT_EQ(Music::stops, 1);
}

TEST_F(EndingSequenceTest, AMenuRequestRemovesThePicture) {
  auto record = on_frame;
  on_frame = [&](int f) {
    record(f);
    if (f == kPicture + 3) throw ScriptException{0};
  };
  EXPECT_THROW(EndingSequence(), ScriptException);
  EXPECT_EQ(TheWindowRoot->ChildCount(), 0);
}

TEST_F(EndingSequenceTest, ATestReplacementRunsInsteadUntilRemoved) {
  static int replaced = 0;
  replaced = 0;
  const picture_screens::EndingReplacement count = [] { ++replaced; };
  const picture_screens::EndingReplacement previous =
      picture_screens::SetEndingReplacementForTest(count);
  EXPECT_EQ(previous, nullptr);  // the real sequence by default
  EndingSequence();
  EXPECT_EQ(replaced, 1);
  EXPECT_EQ(frame, 0);  // no picture shown
  EXPECT_EQ(picture_screens::SetEndingReplacementForTest(previous), count);
  EndingSequence();
  EXPECT_EQ(replaced, 1);
  EXPECT_EQ(frame, kPictures);
}

}  // namespace
