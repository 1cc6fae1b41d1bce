// The text layer's own click-wait icon: a 16 x 16 icon with its top-left corner on the
// bottom-right corner of the text area, animated in four frames cut from the interface sheet,
// that waits for a click. It is an ACT task made by TextLayer::MakeClickWaitIcon and run to
// its end by TextLayer::RunClickWait. The wait ends on a new press of a click key (left
// button, Enter, Esc or Space), when an awaited voice stops playing, or after the skip delay
// while a skip key (right button, either Shift) is held.
//
// The game's page break shows a blinking icon of its own; this one completes the text layer.
#pragma once

#include <cstdint>

#include "core/input.h"
#include "graphics/dib/dib_types.h"
#include "scene/act.h"

class SurfaceLayerNode;

// One frame of an icon as the sheet holds it (28 bytes).
struct ClickWaitFrame {
  uint16_t width;   // 16
  uint16_t height;  // 16
  int32_t reserved0;
  RECT source;  // on the interface sheet
  int32_t reserved1;
};
static_assert(sizeof(ClickWaitFrame) == 28);

constexpr int kClickWaitIconCount = 2;
constexpr int kClickWaitFrameCount = 4;
// Icon 0: (0, 16)-(64, 32), icon 1: (64, 16)-(128, 32), four frames of 16 x 16 each.
extern const ClickWaitFrame kClickWaitFrames[kClickWaitIconCount][kClickWaitFrameCount];

// The bits that end the wait as new presses, and the skip keys tested as held.
constexpr InputBits kClickWaitClickBits = 0x4030;
constexpr InputBits kClickWaitSkipBits = 0x38000;
// The animation moves on when more than this many milliseconds have passed.
constexpr uint32_t kClickWaitFrameTime = 99;

// The task's states.
enum ClickWaitState : int32_t {
  kClickWaitWaiting = 0,
  kClickWaitSkipDelay = 1,  // a skip key was held: the skip delay runs, the animation pauses
  kClickWaitEnding = 2,
};

// The task's record (its user word), zeroed when the maker attaches it.
struct ClickWaitIcon {
  int32_t frame;                 // next frame to show, 0 to 3
  SurfaceLayerNode* sprite;      // the icon on screen (null without an interface sheet)
  const ClickWaitFrame* frames;  // the icon's four frames
  int32_t voice_flag;            // 1: the awaited channel was playing when the icon was made
  int32_t channel;               // the awaited sound channel, or -1
  uint32_t time;                 // tick of the last frame change, then of the skip delay's start
  int32_t skip_delay;            // the text layer's skip delay in ms; 0: the skip keys do nothing
  uint32_t result;               // the input bits that ended the wait (0: the voice ended)
};

// The ACT procedure. Create clears the record and the state; Destroy destroys the sprite and
// frees the record; Result with a null a writes the result to *(uint32_t*)b; Run steps the
// states above (the last step stops an awaited voice and hides the sprite, then finishes).
int ClickWaitTask(ACT* task, ACTMessage message, intptr_t a, intptr_t b);
