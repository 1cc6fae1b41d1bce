#include "script/runner/click_wait_icon.h"

#include <memory>

#include "frame/waits.h"
#include "graphics/dib/dib_image.h"
#include "platform/clock.h"
#include "scene/layer_nodes.h"
#include "script/runner/text_layer.h"
#include "sound/sound_manager.h"

extern void* SystemPicture;

namespace {

constexpr ClickWaitFrame Frame(int32_t left) {
  return ClickWaitFrame{16, 16, 0, RECT{left, 16, left + 16, 32}, 0};
}

ClickWaitIcon* RecordOf(ACT* task) {
  return static_cast<ClickWaitIcon*>(task->user_word);
}

void ShowFrame(ClickWaitIcon* icon) {
  if (icon->sprite) {
    icon->sprite->SetRect(&icon->frames[icon->frame].source);
    icon->sprite->Invalidate(nullptr);
  }
  icon->frame = (icon->frame + 1) % kClickWaitFrameCount;
}

void RunWaiting(ACT* task, ClickWaitIcon* icon) {
  const uint32_t now = platform::TickCount();
  // Unsigned difference: the tick may wrap while the icon waits.
  if (now - icon->time > kClickWaitFrameTime) {
    icon->time = now;
    ShowFrame(icon);
  }
  icon->result = InputPressed;
  if (icon->skip_delay == 0) icon->result &= ~kClickWaitSkipBits;
  if (icon->voice_flag && !IsChannelPlaying(icon->channel)) {
    icon->result = 0;
    task->state = kClickWaitEnding;
  } else if (icon->result & kClickWaitClickBits) {
    task->state = kClickWaitEnding;
  } else if (icon->skip_delay != 0 && (InputHeld & kClickWaitSkipBits)) {
    icon->time = now;
    task->state = kClickWaitSkipDelay;
  }
}

void RunSkipDelay(ACT* task, ClickWaitIcon* icon) {
  // Compared as a wide signed value so that a negative delay ends at once instead of
  // waiting for the tick to come round.
  const int64_t elapsed = static_cast<uint32_t>(platform::TickCount() - icon->time);
  if (elapsed >= icon->skip_delay) task->state = kClickWaitEnding;
}

void RunEnding(ACT* task, ClickWaitIcon* icon) {
  // A click cuts the awaited voice.
  if (icon->voice_flag) StopChannel(icon->channel);
  if (icon->sprite) static_cast<SceneNode*>(icon->sprite)->Hide();
  task->state = kACTFinished;
}

}  // namespace

const ClickWaitFrame kClickWaitFrames[kClickWaitIconCount][kClickWaitFrameCount] = {
    {Frame(0), Frame(16), Frame(32), Frame(48)},
    {Frame(64), Frame(80), Frame(96), Frame(112)},
};

int ClickWaitTask(ACT* task, ACTMessage message, intptr_t a, intptr_t b) {
  switch (message) {
    case ACTMessage::Create:
      task->user_word = nullptr;
      task->state = kClickWaitWaiting;
      return 0;
    case ACTMessage::Destroy: {
      std::unique_ptr<ClickWaitIcon> icon(RecordOf(task));
      task->user_word = nullptr;
      if (icon && icon->sprite) static_cast<SceneNode*>(icon->sprite)->Destroy();
      return 0;
    }
    case ACTMessage::Result:
      if (a == 0 && b != 0 && RecordOf(task))
        *reinterpret_cast<uint32_t*>(b) = RecordOf(task)->result;
      return 0;
    case ACTMessage::Run: {
      ClickWaitIcon* icon = RecordOf(task);
      if (!icon) return 0;
      switch (task->state) {
        case kClickWaitWaiting:
          RunWaiting(task, icon);
          break;
        case kClickWaitSkipDelay:
          RunSkipDelay(task, icon);
          break;
        case kClickWaitEnding:
          RunEnding(task, icon);
          break;
        default:
          break;
      }
      return 0;
    }
    default:
      return 0;
  }
}

// --- The text layer's side -------------------------------------------------------------------

ACT* TextLayer::MakeClickWaitIcon(int icon, int channel) {
  ScopedACT task(MakeACT(ClickWaitTask, this));
  // The record belongs to the task from here on: an error below frees both.
  auto* record = new ClickWaitIcon{};
  task->user_word = record;
  // Only the two icons of the table exist; any other number shows the first.
  record->frames = kClickWaitFrames[icon == 1 ? 1 : 0];
  record->channel = channel;
  record->skip_delay = skip_delay;
  record->voice_flag = (channel != -1 && IsChannelPlaying(channel)) ? 1 : 0;

  if (auto* sheet = static_cast<DibImage*>(SystemPicture)) {
    record->sprite = new SurfaceLayerNode(sheet, &record->frames[0].source);
    DibBlendParams blend;
    blend.flags = dib_flags::kSourceAlpha;
    record->sprite->SetBlend(&blend, 0);
    // Top-left corner on the bottom-right corner of the text area, in the parent's space.
    record->sprite->SetPosition(position.x + static_cast<float>(GetWidth()),
                                position.y + static_cast<float>(GetHeight()));
    // A text layer outside any window leaves the icon unattached (it is still removed with
    // the task).
    if (SceneGroup* parent = static_cast<SceneNode*>(this)->Parent())
      parent->AddChild(record->sprite);
  }
  record->time = platform::TickCount();
  return task.release();
}

uint32_t TextLayer::RunClickWait(int icon, int channel) {
  // The task, and with it the icon, goes on every way out, also when a frame throws.
  ScopedACT task(MakeClickWaitIcon(icon, channel));
  StepACTUntilFinished(task.get());
  uint32_t result = 0;
  SendACT(task.get(), ACTMessage::Result, 0, reinterpret_cast<intptr_t>(&result));
  return result;
}
