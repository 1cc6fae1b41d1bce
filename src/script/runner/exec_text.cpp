// The text statements: MESSAGE types one block of text into the message window, the page
// break waits for the player and turns the page, TOF closes the window.
#include <cstring>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/input.h"
#include "core/settings.h"
#include "frame/pump.h"
#include "frame/waits.h"
#include "graphics/dib/dib_image.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "scene/act.h"
#include "scene/hover_tracker.h"
#include "script/lang/script.h"
#include "script/lang/variables.h"
#include "script/runner/backlog.h"
#include "script/runner/executors.h"
#include "script/runner/game_screen.h"
#include "script/runner/gui_script.h"
#include "script/runner/message_speed.h"
#include "script/runner/message_window.h"
#include "script/runner/page_history.h"
#include "script/runner/picture.h"
#include "script/runner/runner_services.h"
#include "script/runner/text_layer.h"
#include "script/runner/text_statements.h"
#include "script/screens/save_slot.h"
#include "script/screens/system_data.h"
#include "script/screens/yes_no.h"
#include "sound/sound_manager.h"

extern void* SystemPicture;

int32_t (*PageVoicePlaying)(int32_t channel) = IsChannelPlaying;

namespace {

constexpr int kVoiceChannel = 3;
constexpr InputBits kSkipKeys = kInputLeftShift | kInputRightShift;

// Runs a statement with this statement's type set to 255 meanwhile (so that a voice does not
// see the message next to it).
void RunPairedVoice(GuiStatement* st, ScriptState* voice) {
  struct Restore {
    GuiStatement* st;
    uint8_t type;
    ~Restore() { st->type = type; }
  } restore{st, st->type};
  st->type = 255;
  voice->Execute();
}

bool IsVoice(const ScriptState* st) {
  return st && st->type == kStatementVoi;
}

// The voice name that goes with a message into the log: the previous VOI's, else the next
// one's; "00" is none.
const char* PairedVoiceName(GuiStatement* st) {
  auto name_of = [](const ScriptState* voice) -> const char* {
    const char* word = voice->Word(0);
    if (!word || std::strcmp(word, "00") == 0) return nullptr;
    return word;
  };
  if (IsVoice(st->Prev())) return name_of(st->Prev());
  if (IsVoice(st->Next())) return name_of(st->Next());
  return nullptr;
}

TextLayer* ActiveText() {
  return ActiveMessageWindow ? ActiveMessageWindow->text : nullptr;
}

int32_t CharacterDelay() {
  return ActiveMessageWindow->base_delay * MessageSpeedPercent / 100;
}

// Parses and types the text (already expanded) cell by cell. Returns the code of a
// ScriptException raised while typing, or -1.
int TypeMessage(TextLayer* layer, const char* text, uint32_t colour) {
  std::vector<TextCell> cells(kMessageCellCount);
  for (TextCell& c : cells) TextCell::Construct(&c);
  int code = -1;
  MessageText::ParseText(layer, cells.data(), text, 0, cells.size());
  try {
    layer->Begin(layer, colour, CharacterDelay(), cells.data(), AbortOnFontChange, 0);
  } catch (const ScriptException& e) {
    code = e.code;
  }
  for (TextCell& c : cells) TextCell::Destroy(&c);
  return code;
}

}  // namespace

size_t ExpandMessageNames(const char* text, char* out, size_t size) {
  if (!out || size == 0) return 0;
  size_t n = 0;
  auto put = [&](const char* bytes, size_t count) {
    if (n + count > size - 1) return false;
    std::memcpy(out + n, bytes, count);
    n += count;
    return true;
  };
  // A name goes in whole characters; what does not fit is cut at a character boundary.
  auto put_name = [&](const char* name) {
    for (const char* p = name; *p;) {
      const size_t len = platform::IsLeadByte(static_cast<uint8_t>(*p)) ? (p[1] ? 2 : 0) : 1;
      if (len == 0 || !put(p, len)) return;
      p += len;
    }
  };
  const char* p = text ? text : "";
  while (*p) {
    const uint8_t b = static_cast<uint8_t>(*p);
    if (platform::IsLeadByte(b)) {
      if (p[1] == 0) break;  // a stray lead byte at the end: nothing past the end is copied
      if (!put(p, 2)) break;
      p += 2;
    } else if (b == '#' && (p[1] == '1' || p[1] == '2')) {
      put_name(p[1] == '1' ? SystemData.family_name : SystemData.given_name);
      p += 2;
    } else {
      if (!put(p, 1)) break;
      ++p;
    }
  }
  out[n] = 0;
  return n;
}

void AbortOnFontChange(uintptr_t) {
  if (SettingsChangedBits & 0x10) throw ScriptException{3};
}

void ApplyMessageFont() {
  TextLayer* layer = ActiveText();
  if (!layer) return;
  const TextPoint cell = layer->GetCharSize();
  layer->SetFont(cell.x, cell.y - cell.x, Settings.FontName);
  SettingsChangedBits &= ~0x10u;
}

ScriptState* ExecMessage(GuiStatement* st) {
  PresentPendingPicture();
  GameMessageWindow* window = ActiveMessageWindow;
  if (!window) return st->Next();
  if (!window->IsShown()) {
    ScopedACT open(window->Open());
    StepACTUntilFinished(open.get());
  }
  if (IsVoice(st->Prev())) RunPairedVoice(st, st->Prev());
  if (IsVoice(st->Next())) RunPairedVoice(st, st->Next());

  TextLayer* layer = window->text;
  layer->Clear(0);
  RunWaitFrame();
  layer->SetCursor(0, 0);
  layer->skip_delay = SkipPageDelay;
  const uint32_t colour = layer->GetTextColour();

  std::vector<char> expanded(kExpandedTextSize);
  ExpandMessageNames(st->Word(0), expanded.data(), expanded.size());
  AddBacklogEntry(expanded.data(), PairedVoiceName(st));

  if (SettingsChangedBits & 0x10) ApplyMessageFont();

  int kept = -1;
  if (SkipMode) {
    layer->Print(layer, colour, 0, expanded.data(), nullptr, 0, 0);
  } else {
    for (;;) {
      kept = TypeMessage(layer, expanded.data(), colour);
      if (kept != 3) break;
      // The font changed while typing: start again from the first character.
      kept = -1;
      layer->Clear(0);
      layer->SetCursor(0, 0);
      ApplyMessageFont();
    }
  }
  MessageShown = 1;
  if (kept >= 0) throw ScriptException{kept};
  return st->Next();
}

namespace {

// The skip button is shown while the page that follows has been read, or when skipping does
// not stop at unread pages.
void SetSkipButtonVisibility(GameMessageWindow* window, bool next_read) {
  window->ShowButton(kSideButtonSkip, next_read || !Settings.TextSkip1);
}

// Whether the page waits for the player (skip and auto mode may say no).
bool PageWaits(GuiStatement* st, GameMessageWindow* window) {
  if (SkipMode) {
    if (Settings.TextSkip1 && !TestPageReadFlag(st->page)) {
      SkipMode = 0;
      return true;
    }
    if (SkipMode == 1) {
      if (WaitInput(100, 3)) {
        SkipMode = 0;
        return true;
      }
      return false;
    }
    if (SkipMode == 2) {
      RunWaitFrame();
      if (!(InputHeld & kSkipKeys)) {
        SkipMode = 0;
        return true;
      }
      WaitInput(100, 0);
      return false;
    }
    return true;
  }
  if (AutoMode) {
    bool clicked = false;
    while (PageVoicePlaying(kVoiceChannel)) {
      RunWaitFrame();
      if (InputPressed & kInputLeftButton) {
        AutoMode = 0;
        clicked = true;
        break;
      }
    }
    // The click that ended the voice wait is not taken again by the auto delay.
    if (clicked) RunWaitFrame();
    const int32_t skip_delay = window->text->skip_delay;
    const uint32_t d = skip_delay ? 2u * static_cast<uint32_t>(skip_delay) : 100u;
    if (WaitInput(d, 3) & kInputLeftButton) {
      AutoMode = 0;
      return true;
    }
    return false;
  }
  return true;
}

// Ends the wait (true) or goes on; a click on a side button.
bool PressSideButton(GameMessageWindow* window, int button) {
  switch (button) {
    case kSideButtonLog:
      window->Hide();
      BacklogScreen();
      window->Show();
      return false;
    case kSideButtonSkip:
      if (!window->ButtonShown(kSideButtonSkip)) return false;
      SkipMode = 1;
      return true;
    case kSideButtonAuto:
      AutoMode = 1;
      return true;
    case kSideButtonQuickSave:
      if (SceneReplayActive) return false;
      if (QuickSave()) {
        ShowTimedMessage(platform::Sjis("セーブしました"), 2000);
      } else {
        // Nothing was saved (the ring is as it was): the player is told, as by the save dialog.
        ShowMessage(true, platform::Sjis("エラー"), "%s", SaveFailedText().c_str());
      }
      return false;
    case kSideButtonQuickLoad:
      if (AskYesNo(platform::Sjis("ロードしてもよろしいですか？")) == 1) {
        // A damaged quick save is passed over; the game goes on when none can be loaded.
        const int index = ChooseQuickLoad();
        if (index >= 0) {
          PendingLoadIndex = index;
          MenuRequest = 2;
        }
      }
      return false;
    default:
      return false;
  }
}

// The player's wait with the blinking icon and the side buttons.
void WaitForPlayer(GuiStatement* st, GameMessageWindow* window) {
  SurfaceLayerNode* icon = nullptr;
  if (auto* sheet = static_cast<DibImage*>(SystemPicture)) {
    const RECT source{752, 408, 776, 432};
    icon = new SurfaceLayerNode(sheet, &source);
    DibBlendParams blend;
    blend.flags = dib_flags::kSourceAlpha;
    icon->SetBlend(&blend, 0);
    icon->SetPosition(752.0f, 160.0f);
    window->AddChild(icon);
  }
  const bool next_read = TestPageReadFlag(st->page);
  SetSkipButtonVisibility(window, next_read);
  window->ShowButton(kSideButtonQuickSave, !SceneReplayActive);

  int kept = -1;
  try {
    HoverTracker hover;
    hover.Reset();
    int last = -1;
    uint32_t timer = platform::TickCount();
    bool icon_hidden = false;
    for (;;) {
      RunWaitFrame();
      const uint32_t now = platform::TickCount();
      if (now - timer >= 200) {
        timer = now;
        icon_hidden = !icon_hidden;
        if (icon) {
          if (icon_hidden)
            icon->Hide();
          else
            icon->Show();
        }
      }
      if (SettingsChangedBits & 0x4) {
        SetSkipButtonVisibility(window, TestPageReadFlag(st->page));
        SettingsChangedBits &= ~0x4u;
      }
      const int under = hover.Update(window->hit_rects, kSideButtonCount, MouseX, MouseY, nullptr);
      if (under != last) {
        if (last >= 0) window->SetButtonOpacity(last, 128);
        if (under >= 0) window->SetButtonOpacity(under, 255);
        last = under;
      }
      if (under >= 0 && (InputPressed & kInputLeftButton)) {
        if (PressSideButton(window, under)) break;
        continue;
      }
      if (InputPressed & (kInputRightButton | kInputCancel)) {
        window->Hide();
        RunWaitFrame();
        WaitClick();
        window->Show();
        continue;
      }
      if (InputHeld & kSkipKeys) {
        SkipMode = 2;
        break;
      }
      if (InputPressed & (kInputLeftButton | kInputEnter)) break;
      if (SettingsChangedBits & 0x10) {
        ApplyMessageFont();
        TextLayer* layer = window->text;
        layer->Clear(0);
        layer->SetCursor(0, 0);
        if (const char* newest = NewestBacklogText())
          layer->Print(layer, layer->GetTextColour(), 0, newest, nullptr, 0, 0);
      }
    }
  } catch (const ScriptException& e) {
    kept = e.code;
  } catch (...) {
    if (icon) static_cast<SceneNode*>(icon)->Destroy();
    throw;
  }
  StopChannel(kVoiceChannel);
  try {
    RunWaitFrame();
  } catch (...) {
    if (icon) static_cast<SceneNode*>(icon)->Destroy();
    throw;
  }
  if (icon) static_cast<SceneNode*>(icon)->Destroy();
  if (kept >= 0) throw ScriptException{kept};
}

}  // namespace

ScriptState* RunPageBreak(GuiStatement* st, int scene_end) {
  if (!scene_end) SetPageReadFlag(CurrentPage);
  EnableWaitMenuCommands();
  GameMessageWindow* window = ActiveMessageWindow;
  if (MessageShown && window) {
    const bool waits = PageWaits(st, window);
    window->SetButtonOpacity(kSideButtonSkip, SkipMode ? 255 : 128);
    window->SetButtonOpacity(kSideButtonAuto, AutoMode ? 255 : 128);
    if (waits) WaitForPlayer(st, window);
    window->text->Clear(0);
    RunWaitFrame();
    MessageShown = 0;
  }
  GreyWaitMenuCommands();
  RememberPageStart();
  SnapshotVariables();
  MarkBacklogPageStart();
  if (scene_end) return nullptr;
  CurrentPage = st->page;
  return TakeDebugJump(st, st->Next());
}

ScriptState* ExecPageBreak(GuiStatement* st) {
  return RunPageBreak(st, 0);
}

ScriptState* ExecTof(GuiStatement* st) {
  if (ActiveMessageWindow && ActiveMessageWindow->IsShown()) ActiveMessageWindow->CloseAndWait();
  MessageShown = 0;
  return st->Next();
}
