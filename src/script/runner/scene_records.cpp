/*
 * Holds the five scene records and the ways to fill and reset them; the setters zero the whole
 * name field first, so no bytes of an earlier name remain in a saved record.
 */
#include "script/runner/scene_records.h"

#include <cstring>

#include "platform/text.h"

SceneRecord BackgroundRecord{};
SceneRecord LeftCharacterRecord{};
SceneRecord BgmRecord{};
SceneRecord Se1Record{};
SceneRecord Se2Record{};

SceneRecord* const SceneRecords[5] = {&BackgroundRecord, &LeftCharacterRecord, &BgmRecord,
                                      &Se1Record, &Se2Record};

int SetSceneRecord(SceneRecord* record, uint8_t state, const char* name) {
  size_t n = name ? std::strlen(name) : 0;
  // Refusing at 31 bytes leaves room for the NUL, which the zero fill supplies.
  if (n >= sizeof record->name) return 0;
  record->state = state;
  std::memset(record->name, 0, sizeof record->name);
  if (n) std::memcpy(record->name, name, n);
  return 1;
}

void SetSoundSceneRecord(SceneRecord* record, uint8_t state, const char* name) {
  record->state = state;
  std::memset(record->name, 0, sizeof record->name);
  platform::CopyCp932(record->name, sizeof record->name, name ? name : "");
}

void ClearSceneRecords() {
  // The names stay; only the state tells that a record is empty.
  for (SceneRecord* r : SceneRecords) r->state = 0;
}
