// The five scene records: what is on screen and playing, saved in slot files so that a load or
// a scene replay can rebuild it.
#pragma once

#include <cstdint>

struct SceneRecord {
  uint8_t state;  // state or type, per record
  char name[31];  // NUL-terminated, at most 30 bytes
};
static_assert(sizeof(SceneRecord) == 32);

// Background: type 0 black, 1 white, 2 CG code, 3 character code.
extern SceneRecord BackgroundRecord;
// Left character: 0 none, 1 present.
extern SceneRecord LeftCharacterRecord;
// BGM: 0 none, 1 playing.
extern SceneRecord BgmRecord;
// Effect channels 1 and 2: 0 none, 1 once, 2 looping.
extern SceneRecord Se1Record;
extern SceneRecord Se2Record;

// The five in slot-file order.
extern SceneRecord* const SceneRecords[5];

// Sets a record's state and name. A name that does not fit (more than 30 bytes) is refused:
// the record is left unchanged and 0 is returned; 1 on success.
int SetSceneRecord(SceneRecord* record, uint8_t state, const char* name);
// Sets a sound's record (BGM, effects): a name longer than 30 bytes is kept cut at a character
// boundary, the sound itself plays under its whole name.
void SetSoundSceneRecord(SceneRecord* record, uint8_t state, const char* name);
// Clears the first byte (state or type) of all five.
void ClearSceneRecords();
