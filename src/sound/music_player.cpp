#include "sound/music_player.h"

int32_t MusicPlayer::Init(platform::AudioDevice* device, void* /*window*/) {
  device_ = device;
  // No music synthesiser exists in this build: the performance cannot be created.
  return 0;
}

int32_t MusicPlayer::StopAll() {
  if (!performance_) return 1;
  for (SegmentRecord& r : segments_)
    if (r.used) ++stops_;
  return 1;
}

int32_t MusicPlayer::ReleaseAll() {
  for (SegmentRecord& r : segments_) {
    if (r.segment) ++releases_;
    if (r.state) ++releases_;
    r = SegmentRecord{};
  }
  if (performance_) ++releases_;
  if (loader_) ++releases_;
  performance_ = nullptr;
  loader_ = nullptr;
  return 1;
}
