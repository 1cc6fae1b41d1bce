#include "script/runner/scene_records.h"

#include <cstring>

SceneRecord BackgroundRecord{};
SceneRecord LeftCharacterRecord{};
SceneRecord BgmRecord{};
SceneRecord Se1Record{};
SceneRecord Se2Record{};

SceneRecord* const SceneRecords[5] = {&BackgroundRecord, &LeftCharacterRecord, &BgmRecord,
                                      &Se1Record, &Se2Record};

int SetSceneRecord(SceneRecord* record, uint8_t state, const char* name) {
  size_t n = name ? std::strlen(name) : 0;
  if (n >= sizeof record->name) return 0;
  record->state = state;
  std::memset(record->name, 0, sizeof record->name);
  if (n) std::memcpy(record->name, name, n);
  return 1;
}

void ClearSceneRecords() {
  for (SceneRecord* r : SceneRecords) r->state = 0;
}
