/*
 * Shows full-window pictures in sequence: a manual that is paged by buttons, and an ending and a
 * logo that run by themselves. Each screen owns its sprites and pictures through a local
 * ScreenParts. The ending and the logo are built from Fade, which draws one opacity per frame, and
 * WaitInput between the fades. The music fade makes its sound calls through a table that can be
 * swapped, and the whole ending can be replaced by a function.
 */
#include "script/screens/picture_screens.h"

#include <cstdio>

#include "core/input.h"
#include "core/utility.h"
#include "frame/waits.h"
#include "graphics/dib/dib_image.h"
#include "scene/layer_nodes.h"
#include "script/runner/sound_statements.h"
#include "script/screens/screen_parts.h"
#include "sound/sound_manager.h"

namespace picture_screens {

// The button picks the row and hovering the column: next, hovered, is (56, 0, 106, 50). The modulo
// keeps a larger index inside the table.
RECT ManualButtonImage(int i, bool hovered) {
  static const int kTops[kManualButtonCount] = {56, 0, 112};  // previous, next, close
  const int left = hovered ? 56 : 0;
  const int top = kTops[i % kManualButtonCount];
  return RECT{left, top, left + 50, top + 50};
}

// Places are 74 apart: close, button 2, starts at 561 + 148 = 709. The hit area is 48 wide, two
// less than the image.
RECT ManualButtonHit(int i) {
  const int left = 561 + 74 * (i % kManualButtonCount);
  return RECT{left, 533, left + 48, 581};
}

namespace {
EndingSound g_sound{IsChannelPlaying, SetChannelVolume, StopChannel};
}

EndingSound& EndingSoundCalls() {
  return g_sound;
}

void ResetEndingSoundCalls() {
  g_sound = EndingSound{IsChannelPlaying, SetChannelVolume, StopChannel};
}

namespace {
EndingReplacement g_ending_replacement = nullptr;
}  // namespace

// The earlier replacement is returned so that a caller can put it back afterwards.
EndingReplacement SetEndingReplacementForTest(EndingReplacement replacement) {
  const EndingReplacement previous = g_ending_replacement;
  g_ending_replacement = replacement;
  return previous;
}

}  // namespace picture_screens

namespace {

using namespace picture_screens;

enum ManualButton : int { kPrevious = 0, kNext = 1, kClose = 2 };
constexpr int kManualPages = 4;

void SetOpacity(SurfaceLayerNode* sprite, uint32_t opacity) {
  const DibBlendParams blend = OpacityBlend(opacity);
  sprite->SetBlend(&blend, 1);
}

// Opacities first, first + step, ... below `last`, then `last` (or the reverse for a fade
// out); one frame each. With `click_ends`, a new left-button press sets `last` at once and
// ends the fade: true then.
bool Fade(SurfaceLayerNode* sprite, int first, int step, int last, bool click_ends) {
  // From 0 by 16 to 255 the values are 0, 16, ... 240, then 256 is cut to 255: 17 frames.
  // Downwards they are 255, 239, ... 15, then -1 becomes 0, which is why v is signed. A step of 0
  // upwards would not end.
  for (int v = first;; v += step) {
    const bool end = step > 0 ? v >= last : v <= last;
    SetOpacity(sprite, static_cast<uint32_t>(end ? last : v));
    RunWaitFrame();
    if (click_ends && (InputPressed & kInputLeftButton)) {
      SetOpacity(sprite, static_cast<uint32_t>(last));
      return true;
    }
    if (end) return false;
  }
}

// The BGM faded out in forty steps 100 ms apart, then stopped.
void FadeOutMusic() {
  EndingSound& sound = EndingSoundCalls();
  if (!sound.is_playing(kBgmChannel)) return;
  // The channel's own level (its switch included: a muted BGM stays muted while it fades).
  double level = BgmLevel();
  // One fortieth of the starting level: from 80 each step takes 2, giving 78, 76 and so on down to
  // 0. The check against 0 catches rounding left over from the subtractions.
  const double step = level * 0.025;
  Stopwatch watch;
  watch.Start();
  for (int i = 0; i < 40; ++i) {
    while (!watch.HasElapsed(100)) RunWaitFrame();
    // Restarted after each wait, so a late frame delays the steps that follow instead of making
    // them catch up.
    watch.Start();
    level -= step;
    if (level < 0) level = 0;
    sound.set_volume(kBgmChannel, VolumeToDecibels(static_cast<int32_t>(level)));
  }
  sound.stop(kBgmChannel);
}

}  // namespace

void ManualScreen() {
  ScreenParts parts;
  DibImage* sheet = parts.Load("title/rm_parts");
  SurfaceLayerNode* page_sprite = parts.Sprite(nullptr, nullptr, 0, 0);
  SurfaceLayerNode* buttons[kManualButtonCount];
  RECT hits[kManualButtonCount];
  const DibBlendParams alpha = SourceAlphaBlend();
  for (int i = 0; i < kManualButtonCount; ++i) {
    hits[i] = ManualButtonHit(i);
    const RECT image = ManualButtonImage(i, false);
    buttons[i] = parts.Sprite(sheet, &image, hits[i].left, hits[i].top, &alpha);
  }
  auto images = [&buttons](int i, bool hovered) {
    const RECT image = ManualButtonImage(i, hovered);
    buttons[i]->SetRect(&image);
  };
  DibImage* page = nullptr;
  int p = 0;
  for (;;) {
    char name[32];
    std::snprintf(name, sizeof name, "title/rm_base%d", p + 1);
    DibImage* next_page = parts.Load(name);
    // The sprite has to move to the new page before the old one is freed. On the first round there
    // is no old page.
    page_sprite->SetSurface(next_page, nullptr);
    parts.Free(page);
    page = next_page;
    for (int i = 0; i < kManualButtonCount; ++i) images(i, false);
    const int choice = RunButtonLoop(hits, kManualButtonCount, images, {}, kClose);
    if (choice == kClose) break;
    // Adding 3 instead of subtracting 1 keeps the value from going negative: page 0 goes back to
    // 3, and page 3 goes on to 0.
    p = choice == kPrevious ? (p + kManualPages - 1) % kManualPages : (p + 1) % kManualPages;
  }
}

void EndingSequence() {
  if (picture_screens::g_ending_replacement) {
    picture_screens::g_ending_replacement();
    return;
  }
  ScreenParts parts;
  // The sprite starts fully transparent, so the first picture cannot flash up before its fade.
  // Later pictures are swapped in while the last fade-out has left the opacity at 0.
  const DibBlendParams clear = OpacityBlend(0);
  SurfaceLayerNode* sprite = parts.Sprite(nullptr, nullptr, 0, 0, &clear);
  DibImage* picture = nullptr;
  for (int i = 2; i <= 8; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "ed%02d", i);
    DibImage* next = parts.Load(name);
    sprite->SetSurface(next, nullptr);
    parts.Free(picture);
    picture = next;
    Fade(sprite, 0, 16, 255, false);
    WaitInput(i == 8 ? 20000 : 5000, 1);
    Fade(sprite, 255, -16, 0, false);
  }
  FadeOutMusic();
}

void BrandLogo() {
  ScreenParts parts;
  DibImage* picture = parts.Load("brand");
  const DibBlendParams clear = OpacityBlend(0);
  SurfaceLayerNode* sprite = parts.Sprite(picture, nullptr, 0, 0, &clear);
  // A click that ends the fade-in shows the whole logo for a frame; the wait then needs a new
  // click to end early.
  if (Fade(sprite, 0, 4, 255, true)) RunWaitFrame();
  WaitInput(5000, 1);
  // Returns at once to opacity 0 on a click; the result is not needed, as nothing follows.
  Fade(sprite, 255, -4, 0, true);
}
