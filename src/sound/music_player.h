// The music holder: a table of 30 playing music segments that can be stopped and released
// together. This build has no music synthesiser, so Init always reports that music is
// unavailable and the table stays empty; all music is streamed Ogg Vorbis.
#pragma once

#include <cstdint>

namespace platform {
class AudioDevice;
}

class MusicPlayer {
 public:
  static constexpr int kSegmentCount = 30;

  struct SegmentRecord {
    int32_t used = 0;
    void* segment = nullptr;
    void* state = nullptr;
  };

  MusicPlayer() = default;
  // Keeps the device; 0: no music backend is available (the performance is not created).
  int32_t Init(platform::AudioDevice* device, void* window);
  // Stops every segment in use; nothing without a performance. 1.
  int32_t StopAll();
  // Releases every record, then the performance and the loader. 1.
  int32_t ReleaseAll();

  bool has_performance() const { return performance_ != nullptr; }
  // Record i of the table (0..29). Nothing in the game loads a segment; tests fill records to
  // see them stopped and released.
  SegmentRecord& segment_record(int i) { return segments_[i]; }
  int32_t releases() const { return releases_; }
  int32_t stops() const { return stops_; }

 private:
  void* loader_ = nullptr;
  void* performance_ = nullptr;
  SegmentRecord segments_[kSegmentCount];
  platform::AudioDevice* device_ = nullptr;
  int32_t releases_ = 0;  // things released so far
  int32_t stops_ = 0;     // segments stopped so far
};
