// The sound statements: WAV (BGM), VOI and "@" (voice), and S1A, S1B, S1M, S2A, S2B, S2M
// (the two effect channels). Each records what plays in the scene records so that a load can
// restart it, ignores whether the file could be played, and returns the next statement.
#include <cstring>

#include "core/error.h"
#include "script/lang/script.h"
#include "script/runner/executors.h"
#include "script/runner/gui_script.h"
#include "script/runner/scene_records.h"
#include "script/runner/sound_statements.h"
#include "sound/sound_manager.h"

namespace {

bool IsStopName(const char* name) {
  return std::strcmp(name, "00") == 0;
}

bool IsMessage(const ScriptState* st) {
  return st && st->type == kStatementMessage;
}

// Effect once (state 1) or looping (state 2) on `channel`, remembered in `record`.
ScriptState* StartSe(GuiStatement* st, int32_t channel, SceneRecord* record, uint8_t state) {
  const char* name = st->Word(0);
  if (!IsPlayableSoundName(name, channel)) {
    DebugLog("sound name refused: '%s'\n", name ? name : "");
    return st->Next();
  }
  SetSoundSceneRecord(record, state, name);
  PlaySe(channel, name, state == 2 ? 1 : 0);
  return st->Next();
}

ScriptState* StopSe(GuiStatement* st, int32_t channel, SceneRecord* record) {
  StopChannel(channel);
  record->state = 0;
  return st->Next();
}

}  // namespace

ScriptState* ExecWav(GuiStatement* st) {
  const char* name = st->Word(0);
  if (name && IsStopName(name)) {
    StopChannel(kBgmChannel);
    BgmRecord.state = 0;
  } else if (!IsPlayableSoundName(name, kBgmChannel)) {
    DebugLog("sound name refused: '%s'\n", name ? name : "");
  } else {
    PlayBgmOrVoice(kBgmChannel, name, 0);
    SetSoundSceneRecord(&BgmRecord, 1, name);
  }
  return st->Next();
}

ScriptState* ExecVoi(GuiStatement* st) {
  // Beside a message the message itself plays the voice when its text starts.
  if (IsMessage(st->Next()) || IsMessage(st->Prev())) return st->Next();
  const char* name = st->Word(0);
  if (name && IsStopName(name))
    StopChannel(kVoiceChannel);
  else
    PlayBgmOrVoice(kVoiceChannel, name, 0);
  return st->Next();
}

ScriptState* ExecS1a(GuiStatement* st) {
  return StartSe(st, kSe1Channel, &Se1Record, 1);
}
ScriptState* ExecS1b(GuiStatement* st) {
  return StartSe(st, kSe1Channel, &Se1Record, 2);
}
ScriptState* ExecS1m(GuiStatement* st) {
  return StopSe(st, kSe1Channel, &Se1Record);
}
ScriptState* ExecS2a(GuiStatement* st) {
  return StartSe(st, kSe2Channel, &Se2Record, 1);
}
ScriptState* ExecS2b(GuiStatement* st) {
  return StartSe(st, kSe2Channel, &Se2Record, 2);
}
ScriptState* ExecS2m(GuiStatement* st) {
  return StopSe(st, kSe2Channel, &Se2Record);
}
