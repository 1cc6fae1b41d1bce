/*
 * Builds the message window and plays its opening and closing as ACT tasks. Open and Close only
 * make a task: its Create step reads the effect and either finishes at once or hangs an
 * EffectRecord on the task, each Run draws one stage, and Destroy frees the record. Run reads the
 * effect again, so it must stay unchanged while such a task lives. A finished close puts the
 * frame's opacity, rectangle and position back, because the next opening takes its targets from
 * them.
 */
#include "script/runner/message_window.h"

#include <algorithm>

#include "frame/waits.h"
#include "graphics/dib/dib_image.h"
#include "scene/act.h"
#include "script/runner/text_layer.h"

// The interface sheet "SYSTEM", loaded by the game start.
extern void* SystemPicture;

namespace {

DibBlendParams PanelBlend(uint32_t opacity) {
  DibBlendParams blend;
  blend.flags = dib_flags::kSourceAlpha | dib_flags::kOpacity;
  blend.opacity = opacity;
  return blend;
}

MessageWindow* WindowOf(ACT* task) {
  return static_cast<MessageWindow*>(static_cast<LayerGroupNode*>(task->user_object));
}

// The record of both effect tasks.
struct EffectRecord {
  // Fade: the opacity to draw next. Wipes: the pixels each edge still has to travel; zero marks
  // the last stage.
  int32_t counter = 0;
  int32_t saved = 0;  // opacity (fade) or position (wipes)
  RECT strip{0, 0, 0, 0};
  RECT saved_rect{0, 0, 0, 0};
  float x = 0, y = 0;
  float saved_x = 0, saved_y = 0;  // the frame's own place (wipes)
  int32_t width = 0, height = 0;
};

// The centre strip of a wipe along one axis: the near and far edge and the counter.
void CentreStrip(int32_t size, int32_t* near_edge, int32_t* far_edge, int32_t* counter) {
  // The counter is the distance from the near edge to 0, and the far edge has the same distance to
  // size. For 800 the strip is 399 to 401 with counter 399; for 5 it is 2 to 3 with counter 2.
  const int32_t half = size / 2;
  if (size % 2 == 0) {
    *near_edge = half - 1;
    *counter = half - 1;
  } else {
    *near_edge = half;
    *counter = half;
  }
  *far_edge = half + 1;
}

EffectRecord* RecordOf(ACT* task) {
  return static_cast<EffectRecord*>(task->user_word);
}

void SetFrameRect(MessageWindow* w, const RECT& r) {
  w->frame->SetRect(&r);
  w->frame->Invalidate(nullptr);
}

}  // namespace

// --- MessageWindow --------------------------------------------------------------------------

MessageWindow::MessageWindow(int width, int height, int left, int right, int top, int bottom) {
  frame = new SurfaceSpriteNode(width, height);
  frame->Image()->FillRect(nullptr, 0xFF000000u);
  DibBlendParams blend = PanelBlend(128);
  frame->SetBlend(&blend, 0);
  // The margins come off both sides: 800 x 200 with 24, 40, 44, 16 leaves a text layer of 736 x
  // 140.
  text = new TextLayer(width - left - right, height - top - bottom);
  text->SetPosition(static_cast<float>(left), static_cast<float>(top));
  text->SetCursor(0, 0);
  AddChild(frame);
  AddChild(static_cast<SurfaceSpriteNode*>(text));
}

uint32_t MessageWindow::FrameOpacity() const {
  return frame->blend().opacity;
}

void MessageWindow::SetFrameOpacity(uint32_t opacity) {
  DibBlendParams blend = frame->blend();
  blend.opacity = opacity;
  frame->SetBlend(&blend, 1);
}

ACT* MessageWindow::Open() {
  return MakeACT(WindowOpenTask, static_cast<LayerGroupNode*>(this));
}

ACT* MessageWindow::Close() {
  return MakeACT(WindowCloseTask, static_cast<LayerGroupNode*>(this));
}

void MessageWindow::CloseAndWait() {
  ScopedACT task(Close());
  StepACTUntilFinished(task.get());
}

int WindowOpenTask(ACT* task, ACTMessage message, intptr_t, intptr_t) {
  switch (message) {
    case ACTMessage::Create: {
      MessageWindow* w = WindowOf(task);
      if (w->IsShown()) {
        task->state = kACTFinished;
        return 0;
      }
      if (w->effect == kWindowEffectNone || w->effect > kWindowEffectVerticalWipe) {
        w->Show();
        w->text->Show();
        task->state = kACTFinished;
        return 0;
      }
      auto* r = new EffectRecord;
      task->user_word = r;
      w->text->Hide();
      if (w->effect == kWindowEffectFade) {
        r->saved = static_cast<int32_t>(w->FrameOpacity());  // the target opacity
        r->counter = 0;
        return 0;
      }
      const RECT full = w->frame->bounds();
      r->width = full.right - full.left;
      r->height = full.bottom - full.top;
      r->x = w->frame->position.x;
      r->y = w->frame->position.y;
      if (w->effect == kWindowEffectHorizontalWipe) {
        r->strip = RECT{0, 0, 0, r->height};
        CentreStrip(r->width, &r->strip.left, &r->strip.right, &r->counter);
        // The frame moves along with the strip's left edge, so that the strip sits at its own
        // place in the panel: x + 399 for a width of 800.
        r->x += static_cast<float>(r->strip.left);
      } else {
        r->strip = RECT{0, 0, r->width, 0};
        CentreStrip(r->height, &r->strip.top, &r->strip.bottom, &r->counter);
        r->y += static_cast<float>(r->strip.top);
      }
      return 0;
    }
    case ACTMessage::Run: {
      MessageWindow* w = WindowOf(task);
      EffectRecord* r = RecordOf(task);
      if (!r) return 0;
      if (w->effect == kWindowEffectFade) {
        w->Show();
        // The clamp makes the equality test below reachable for odd targets: with 5 the counter
        // goes 0, 2, 4, then 6 is cut to 5. The text appears only with the frame at its target.
        r->counter = std::min(r->counter, r->saved);
        w->SetFrameOpacity(static_cast<uint32_t>(r->counter));
        if (r->counter == r->saved) {
          w->text->Show();
          task->state = kACTFinished;
        } else {
          r->counter += 2;
        }
        return 0;
      }
      const bool horizontal = w->effect == kWindowEffectHorizontalWipe;
      w->frame->SetPosition(horizontal ? r->x : w->frame->position.x,
                            horizontal ? w->frame->position.y : r->y);
      SetFrameRect(w, r->strip);
      w->Show();
      // Tested after drawing, so the full panel has been set before the task ends; the text waits
      // for that.
      if (r->counter == 0) {
        w->text->Show();
        task->state = kACTFinished;
        return 0;
      }
      // Eight pixels per side each Run, and the rest at the end: 399 takes 49 steps of 8 and one
      // of 7, landing exactly on 0.
      const int32_t step = std::min(r->counter, 8);
      r->counter -= step;
      if (horizontal) {
        r->strip.left -= step;
        r->strip.right += step;
        r->x -= static_cast<float>(step);
      } else {
        r->strip.top -= step;
        r->strip.bottom += step;
        r->y -= static_cast<float>(step);
      }
      return 0;
    }
    case ACTMessage::Destroy:
      delete RecordOf(task);
      task->user_word = nullptr;
      return 0;
    default:
      return 0;
  }
}

// Undoes the opening in reverse. The caller has to step it until it finishes: Destroy frees the
// record but restores nothing, so a fade cut short would leave its lowered opacity as the next
// opening's target.
int WindowCloseTask(ACT* task, ACTMessage message, intptr_t, intptr_t) {
  switch (message) {
    case ACTMessage::Create: {
      MessageWindow* w = WindowOf(task);
      if (!w->IsShown()) {
        task->state = kACTFinished;
        return 0;
      }
      if (w->effect == kWindowEffectNone || w->effect > kWindowEffectVerticalWipe) {
        w->Hide();
        task->state = kACTFinished;
        return 0;
      }
      auto* r = new EffectRecord;
      task->user_word = r;
      w->text->Hide();
      if (w->effect == kWindowEffectFade) {
        r->counter = r->saved = static_cast<int32_t>(w->FrameOpacity());
        return 0;
      }
      r->strip = r->saved_rect = w->frame->bounds();
      r->width = r->strip.right - r->strip.left;
      r->height = r->strip.bottom - r->strip.top;
      r->x = r->saved_x = w->frame->position.x;
      r->y = r->saved_y = w->frame->position.y;
      r->saved = static_cast<int32_t>(w->effect == kWindowEffectHorizontalWipe ? r->x : r->y);
      // Only the counter is wanted here; the strip starts as the whole panel and shrinks to the
      // centre strip, 399 to 401 for a width of 800.
      int32_t near_edge = 0, far_edge = 0;
      CentreStrip(w->effect == kWindowEffectHorizontalWipe ? r->width : r->height, &near_edge,
                  &far_edge, &r->counter);
      return 0;
    }
    case ACTMessage::Run: {
      MessageWindow* w = WindowOf(task);
      EffectRecord* r = RecordOf(task);
      if (!r) return 0;
      if (w->effect == kWindowEffectFade) {
        // Odd opacities step past zero: 5, 3, 1, then -1, which must not reach the unsigned cast.
        r->counter = std::max(r->counter, 0);
        w->SetFrameOpacity(static_cast<uint32_t>(r->counter));
        if (r->counter != 0) {
          r->counter -= 2;
        } else {
          // Hidden first, so the restored opacity does not show; without restoring it the next
          // fade would read 0 as its target and stay invisible.
          w->Hide();
          w->SetFrameOpacity(static_cast<uint32_t>(r->saved));
          w->text->Show();  // visible at the next opening
          task->state = kACTFinished;
        }
        return 0;
      }
      const bool horizontal = w->effect == kWindowEffectHorizontalWipe;
      w->frame->SetPosition(r->x, r->y);
      SetFrameRect(w, r->strip);
      w->Show();
      if (r->counter != 0) {
        const int32_t step = std::min(r->counter, 8);
        r->counter -= step;
        if (horizontal) {
          r->strip.left += step;
          r->strip.right -= step;
          r->x += static_cast<float>(step);
        } else {
          r->strip.top += step;
          r->strip.bottom -= step;
          r->y += static_cast<float>(step);
        }
        return 0;
      }
      w->text->Show();
      w->Hide();
      // The full rectangle and position come back only after hiding; the next wipe measures the
      // panel from them.
      SetFrameRect(w, r->saved_rect);
      w->frame->SetPosition(r->saved_x, r->saved_y);
      task->state = kACTFinished;
      return 0;
    }
    case ACTMessage::Destroy:
      delete RecordOf(task);
      task->user_word = nullptr;
      return 0;
    default:
      return 0;
  }
}

// --- GameMessageWindow ----------------------------------------------------------------------

GameMessageWindow::GameMessageWindow(int width, int height, int left, int right, int top,
                                     int bottom, DibImage* interface_sheet)
    : MessageWindow(width, height, left, right, top, bottom), sheet(interface_sheet) {
  // Sheet, window and screen positions run in step, 24 pixels a button: button 2 is cut from rows
  // 336 to 360, sits at y 88 in the window and is hit at 488 to 512 on screen. The hit rectangles
  // therefore fit a window placed at screen y 400, and they are set even without a sheet.
  for (int k = 0; k < kSideButtonCount; ++k) {
    hit_rects[k] = RECT{752, 440 + 24 * k, 800, 464 + 24 * k};
    if (!sheet) continue;
    const RECT source{752, 288 + 24 * k, 800, 312 + 24 * k};
    auto* button = new SurfaceLayerNode(sheet, &source);
    DibBlendParams blend = PanelBlend(128);
    button->SetBlend(&blend, 0);
    button->SetPosition(752.0f, static_cast<float>(40 + 24 * k));
    AddChild(button);
    buttons[k] = button;
  }
}

void GameMessageWindow::SetButtonOpacity(int index, uint32_t opacity) {
  if (index < 0 || index >= kSideButtonCount || !buttons[index]) return;
  DibBlendParams blend = buttons[index]->blend();
  blend.opacity = opacity;
  buttons[index]->SetBlend(&blend, 1);
}

uint32_t GameMessageWindow::ButtonOpacity(int index) const {
  if (index < 0 || index >= kSideButtonCount || !buttons[index]) return 0;
  return buttons[index]->blend().opacity;
}

void GameMessageWindow::ShowButton(int index, bool shown) {
  if (index < 0 || index >= kSideButtonCount || !buttons[index]) return;
  if (shown)
    buttons[index]->Show();
  else
    buttons[index]->Hide();
}

bool GameMessageWindow::ButtonShown(int index) const {
  if (index < 0 || index >= kSideButtonCount || !buttons[index]) return false;
  return buttons[index]->IsShown();
}

// --- The game screen's calls ---------------------------------------------------------------

GameMessageWindow* CreateGameMessageWindow() {
  // SystemPicture is read at this moment, so the sheet has to be loaded before; while it is null
  // the window comes without buttons.
  return new GameMessageWindow(800, 200, 24, 40, 44, 16, static_cast<DibImage*>(SystemPicture));
}

void DestroyGameMessageWindow(GameMessageWindow* window) {
  if (window) static_cast<SceneNode*>(static_cast<LayerGroupNode*>(window))->Destroy();
}

SpriteNode* MessageWindowNode(GameMessageWindow* window) {
  return window;
}

void SetMessageWindowFont(GameMessageWindow* window, int size, int spacing, const char* face) {
  if (window) window->text->SetFont(size, spacing, face);
}

void SetMessageWindowBaseDelay(GameMessageWindow* window, int32_t ms) {
  if (window) window->base_delay = ms;
}

SurfaceSpriteNode* MessageWindowFrame(GameMessageWindow* window) {
  return window ? window->frame : nullptr;
}

void CloseMessageWindowAtOnce(GameMessageWindow* window) {
  if (!window) return;
  // With effect none the task's Create step hides the window at once and leaves opacity, rectangle
  // and text alone. The effect goes back only after the wait, since the task reads it.
  const int32_t effect = window->effect;
  window->effect = kWindowEffectNone;
  window->CloseAndWait();
  window->effect = effect;
}
