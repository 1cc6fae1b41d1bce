// The four streamed channels. A channel plays a SoundStream through a streaming buffer of
// eight segments that plays in a loop; as the play cursor leaves a segment, the service pass
// decodes the next piece of the stream into the segment just played. Channel 0 is the BGM,
// 1 and 2 the effects, 3 the voice. Everything here runs under the sound lock.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/audio.h"

class Archive;
class SoundStream;

constexpr int32_t kStreamChannelCount = 4;

// Channel flags.
constexpr uint32_t kChannelPlaying = 0x1;
constexpr uint32_t kChannelDataEnded = 0x2;
constexpr uint32_t kChannelLooping = 0x4;
constexpr uint32_t kChannelStopRequested = 0x8;
constexpr uint32_t kChannelFading = 0x10;

// Rate ratio that plays a stream at its own rate.
constexpr int32_t kRateRatioUnity = 4096;

struct StreamChannel {
  int32_t index = 0;
  uint32_t total = 0;           // PCM bytes of the whole stream
  uint32_t saved_position = 0;  // source position where the next decode resumes
  uint32_t remaining = 0;       // bytes not yet decoded in this pass through the stream
  uint32_t write_position = 0;  // buffer offset of the next segment to fill
  uint32_t trigger = 0;         // last byte of the segment now playing
  uint32_t played = 0;          // bytes played, in whole segments
  uint32_t segment = 0;
  uint32_t buffer_bytes = 0;
  uint32_t flags = 0;
  platform::WaveFormat format;
  std::unique_ptr<platform::SoundBuffer> buffer;  // null: the channel is free
  int32_t (*callback)(StreamChannel* channel, int32_t event) = nullptr;
  SoundStream* stream = nullptr;  // one reference owned
  int32_t fade_level = 0;         // 0..255
  int32_t fade_step = 0;          // level lost per 100 ms
  uint32_t last_fade_time = 0;
};

// Plays the Ogg Vorbis file `name` from `reader` (a stored entry) or, with a null reader,
// from the path `name`, on `channel` (-1: the lowest free one). Returns the channel or -1.
// Takes the sound lock for the whole start.
int32_t PlayOgg(Archive* reader, const char* name, int32_t channel, int32_t loop,
                int32_t rate_ratio, int32_t volume, int32_t pan);
int32_t PlayOggUnlocked(Archive* reader, const char* name, int32_t channel, int32_t loop,
                        int32_t rate_ratio, int32_t volume, int32_t pan);
// Starts `stream` on `channel` (-1: the lowest free one). On success the channel keeps the
// caller's reference; on failure the caller still holds it. Returns the channel or -1.
int32_t PlayStreamOnChannel(int32_t channel, SoundStream* stream, int32_t rate_ratio,
                            int32_t volume, int32_t pan, int32_t loop);
int32_t StreamChannelCallback(StreamChannel* channel, int32_t event);

void ResetChannels();
int32_t FindFreeChannel();
// The n-th record, or null when n is not 0..3.
StreamChannel* GetChannel(int32_t n);
// Releases the buffer and the stream and clears the flags.
void ReleaseChannel(StreamChannel* channel);
// Zeroes the first four segments, then ReleaseChannel.
void ClearAndReleaseChannel(StreamChannel* channel);
// Stops and releases every channel (end of the game, shutdown).
void ReleaseAllChannels();
std::unique_ptr<platform::SoundBuffer> CreateStreamBuffer(const platform::WaveFormat& format,
                                                          uint32_t bytes, int32_t* error);
// One service pass over the four channels (sound thread and StopChannel).
void ServiceStreamChannels();

// Fades a playing channel out from `level` (0..255), losing `step` levels every 100 ms; the
// channel stops when the level has reached 0. 1 done, 0 no buffer or bad arguments.
int32_t FadeChannel(int32_t channel, int32_t level, int32_t step);

// A sound name from a script or a save that may become part of a file name: not empty, at
// most `max_bytes` bytes, no '/' or '\' (a 0x5C trail byte is no separator), not "." or
// "..", no control characters.
bool IsValidSoundName(const char* name, size_t max_bytes = 19);
