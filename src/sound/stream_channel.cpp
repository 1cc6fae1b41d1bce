/*
 * Keeps a fixed table of streamed sound channels: a start claims a record that has no buffer, the
 * service pass watches the play cursor and asks the stream for more data, and a release makes the
 * record free again. Having a buffer is what marks a channel as busy, so the functions test
 * `buffer` and not a flag. The sound lock is taken in nested calls (PlayOgg and then
 * PlayStreamOnChannel, the service pass and then the callback), so one thread must be able to take
 * it repeatedly.
 */
#include "sound/stream_channel.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "sound/data_source.h"
#include "sound/sound_device.h"
#include "sound/sound_stream.h"

namespace {

StreamChannel g_channels[kStreamChannelCount];

void ZeroFirstSegments(StreamChannel* c) {
  if (!c->buffer) return;
  // The cap keeps the lock inside the buffer. A segment size of 0, as ResetChannels leaves it,
  // ends here.
  uint32_t bytes = std::min(4 * c->segment, c->buffer->size());
  if (bytes == 0) return;
  uint8_t *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  if (c->buffer->Lock(0, bytes, &p1, &n1, &p2, &n2) != platform::kAudioOk) return;
  // Unsigned 8-bit PCM is silent at 0x80, wider signed samples at 0.
  std::memset(p1, c->format.bits_per_sample == 8 ? 0x80 : 0, n1);
  if (p2) std::memset(p2, c->format.bits_per_sample == 8 ? 0x80 : 0, n2);
  c->buffer->Unlock(p1, n1, p2, n2);
}

}  // namespace

void ResetChannels() {
  for (int i = 0; i < kStreamChannelCount; ++i) {
    StreamChannel& c = g_channels[i];
    c.index = i;
    c.segment = 0;
    c.flags = 0;
    c.buffer.reset();
    c.stream = nullptr;
  }
}

int32_t FindFreeChannel() {
  for (int i = 0; i < kStreamChannelCount; ++i)
    if (!g_channels[i].buffer) return i;
  return -1;
}

StreamChannel* GetChannel(int32_t n) {
  if (n < 0 || n >= kStreamChannelCount) return nullptr;
  return &g_channels[n];
}

void ReleaseChannel(StreamChannel* c) {
  if (!c) return;
  if (c->buffer) {
    c->buffer->Stop();
    c->buffer.reset();
  }
  if (c->stream) {
    SoundStream* s = c->stream;
    // The pointer is cleared before Release, so code reached from Release no longer finds the
    // stream on this channel.
    c->stream = nullptr;
    s->Release();
  }
  c->flags = 0;
}

void ClearAndReleaseChannel(StreamChannel* c) {
  if (!c) return;
  ZeroFirstSegments(c);
  ReleaseChannel(c);
}

void ReleaseAllChannels() {
  SoundLockGuard lock;
  for (StreamChannel& c : g_channels) ReleaseChannel(&c);
}

std::unique_ptr<platform::SoundBuffer> CreateStreamBuffer(const platform::WaveFormat& format,
                                                          uint32_t bytes, int32_t* error) {
  std::unique_ptr<platform::SoundBuffer> buffer;
  // Without a device this stays the reported error and the returned buffer is null.
  int32_t hr = platform::kAudioErrNoDriver;
  if (platform::AudioDevice* d = GetSoundDevice())
    hr = d->CreateBuffer(format, bytes, platform::BufferKind::Streaming, &buffer);
  if (error) *error = hr;
  return buffer;
}

int32_t StreamChannelCallback(StreamChannel* c, int32_t event) {
  if (!c || !c->stream) return 0;
  SoundLockGuard lock;
  return c->stream->Update(c, event);
}

int32_t PlayStreamOnChannel(int32_t channel, SoundStream* stream, int32_t rate_ratio,
                            int32_t volume, int32_t pan, int32_t loop) {
  if (!stream) return -1;
  SoundLockGuard lock;
  // When no channel is free the search gives -1, GetChannel turns that into null and the start
  // fails. A channel that still has a buffer is refused too, so a caller must release it before
  // reusing it.
  if (channel == -1) channel = FindFreeChannel();
  StreamChannel* c = GetChannel(channel);
  if (!c || c->buffer) return -1;
  c->callback = StreamChannelCallback;
  c->stream = stream;
  if (stream->Start(c, rate_ratio, volume, pan, loop)) return channel;
  stream->Stop(c);
  return -1;
}

int32_t PlayOggUnlocked(Archive* reader, const char* name, int32_t channel, int32_t loop,
                        int32_t rate_ratio, int32_t volume, int32_t pan) {
  if (!IsSoundEnabled()) return -1;
  if (!name || !*name) return -1;
  if (channel != -1 && !GetChannel(channel)) return -1;
  DataSource* source = reader ? NewArchiveSource(reader) : NewFileSource();
  SoundStream* stream = NewOggStream(source);  // the stream now holds the source
  if (!stream->Open(name)) {
    stream->Release();
    return -1;
  }
  // `loop` moves from before the rate to the last place. The arguments are plain integers, so the
  // compiler would not notice a wrong order.
  int32_t result = PlayStreamOnChannel(channel, stream, rate_ratio, volume, pan, loop);
  if (result < 0) stream->Release();
  return result;
}

int32_t PlayOgg(Archive* reader, const char* name, int32_t channel, int32_t loop,
                int32_t rate_ratio, int32_t volume, int32_t pan) {
  SoundLockGuard lock;
  return PlayOggUnlocked(reader, name, channel, loop, rate_ratio, volume, pan);
}

void ServiceStreamChannels() {
  SoundLockGuard lock;
  for (StreamChannel& c : g_channels) {
    if (!c.buffer) continue;
    uint32_t status = 0;
    if (c.buffer->GetStatus(&status) == platform::kAudioOk && (status & platform::kBufferLost))
      c.buffer->Restore();  // the content is not rebuilt; refills go on where they were

    if (c.flags & kChannelFading) {
      uint32_t now = platform::TickCount();
      // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x60 gives
      // 112 ms.
      uint32_t elapsed = now - c.last_fade_time;
      if (elapsed >= 100) {
        // The stop comes one step after the level has reached 0, not together with it.
        if (c.fade_level <= 0) {
          c.flags |= kChannelStopRequested;
        } else {
          // Whole steps of 100 ms count: 250 ms at step 10 take 20 off the level. The product is
          // 64 bits wide so that a long gap or a large step cannot overflow.
          int64_t lost = static_cast<int64_t>(elapsed / 100) * c.fade_step;
          c.fade_level = static_cast<int32_t>(std::max<int64_t>(0, c.fade_level - lost));
          c.buffer->SetVolume(VolumeToDecibels(c.fade_level));
        }
        c.last_fade_time = now;
      }
    }

    if (c.flags & kChannelStopRequested) {
      ReleaseChannel(&c);
      continue;
    }

    uint32_t play = 0;
    if (c.buffer->GetCurrentPosition(&play, nullptr) != platform::kAudioOk) continue;
    bool segment_done = false;
    // With segments of 1000 bytes in a buffer of 8000, `trigger` runs 999, 1999 and so on to 7999.
    // No cursor position lies beyond 7999, so the last segment counts as played once the cursor is
    // back below 1000.
    if (c.trigger + 1 == c.buffer_bytes) {
      if (play < c.segment) {
        segment_done = true;
        c.trigger = c.segment - 1;
      }
    } else if (play > c.trigger && play < c.trigger + c.segment) {
      segment_done = true;
      c.trigger = (c.trigger + c.segment) % c.buffer_bytes;
    }
    if (segment_done) {
      c.played += c.segment;
      if (c.callback) c.callback(&c, 0);
      if (!c.buffer) continue;  // the callback released the channel
    }
    // `played` grows by whole segments, so a stream of 2500 bytes with segments of 1000 ends when
    // it reaches 3000. Event 1 reports that end, event 0 a finished segment.
    if ((c.flags & kChannelDataEnded) && !(c.flags & kChannelLooping) && c.played >= c.total) {
      if (c.callback) c.callback(&c, 1);
    }
  }
}

int32_t FadeChannel(int32_t channel, int32_t level, int32_t step) {
  SoundLockGuard lock;
  StreamChannel* c = GetChannel(channel);
  // A step of 0 or less is refused because the level would never fall to 0 and the channel would
  // never stop.
  if (!c || !c->buffer || step <= 0) return 0;
  c->fade_level = std::clamp(level, 0, 255);
  c->fade_step = step;
  c->last_fade_time = platform::TickCount();
  c->flags |= kChannelFading;
  c->buffer->SetVolume(VolumeToDecibels(c->fade_level));
  return 1;
}

bool IsValidSoundName(const char* name, size_t max_bytes) {
  if (!name || !*name) return false;
  std::string_view n(name);
  if (n.size() > max_bytes) return false;
  // The search must know double-byte characters: 表 is 0x95 0x5C in code page 932 and is no path.
  if (platform::FindSeparatorCp932(n) != std::string_view::npos) return false;
  return platform::IsSafeDataName(n);
}
