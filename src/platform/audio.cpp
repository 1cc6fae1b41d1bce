/*
 * Plays PCM buffers by converting each one to the primary format and summing them into signed
 * 16-bit output. An AudioDevice and its SoundBuffers share one MixerCore, whose mutex guards the
 * cursors, converters and volumes. Control calls change that state under the mutex, and Mix holds
 * the same mutex for a whole block, on SDL's callback thread or inside ManualAudioDevice::Advance.
 * A buffer is heard only while both it and the primary are playing. OpenAudioDevice gives the SDL
 * device unless a ScopedManualAudio has installed its own.
 */
#include "platform/audio.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/debug_output.h"

namespace platform {

// For 44100 Hz, 2 channels and 16 bits, block_align is 2 * 2 = 4 and avg_bytes_per_sec is 176400.
WaveFormat MakePcmFormat(uint32_t rate, uint16_t channels, uint16_t bits) {
  WaveFormat f;
  f.format_tag = 1;
  f.channels = channels;
  f.samples_per_sec = rate;
  f.bits_per_sample = bits;
  f.block_align = static_cast<uint16_t>(channels * (bits / 8));
  f.avg_bytes_per_sec = rate * f.block_align;
  f.extra_size = 0;
  return f;
}

// The block_align check matters because the mixer steps through the data by that field.
// avg_bytes_per_sec is not checked.
bool IsPlayableFormat(const WaveFormat& f) {
  if (f.format_tag != 1) return false;
  if (f.channels < 1 || f.channels > 2) return false;
  if (f.bits_per_sample != 8 && f.bits_per_sample != 16) return false;
  if (f.block_align != f.channels * (f.bits_per_sample / 8)) return false;
  return f.samples_per_sec >= 100 && f.samples_per_sec <= 200000;
}

// For example, -2000 gives 0.1 and -600 gives about 0.5. Positive values never amplify.
double VolumeToGain(int32_t hundredths) {
  if (hundredths <= kVolumeSilent) return 0.0;
  if (hundredths >= 0) return 1.0;
  return std::pow(10.0, hundredths / 2000.0);
}

namespace audio_detail {

// Keeps sizes below 2^28, so byte counts fit SDL's int parameters and cursor sums cannot overflow
// 32 bits.
constexpr uint32_t kMaxBufferBytes = 0x0FFFFFFF;

// State of one buffer, owned by its SoundBuffer; the mixer's list holds only a plain pointer to
// it. The size of data is fixed at creation.
struct BufferState {
  WaveFormat format;
  BufferKind kind = BufferKind::Static;
  std::vector<uint8_t> data;
  uint32_t rate = 0;  // playback rate (SetFrequency), starts as the format's
  // Byte offset of the next data to feed the converter, kept on a frame boundary. It runs ahead of
  // what has been mixed by whatever the converter still holds.
  uint32_t play = 0;
  bool playing = false;
  bool looping = false;
  bool lost = false;
  bool draining = false;  // a one-shot buffer reached its end; the converter is emptied
  int32_t volume = 0;
  int32_t pan = 0;
  SDL_AudioStream* stream = nullptr;
  // Copy that Lock hands out, so the caller can write without the mutex while the mixer goes on
  // reading data.
  std::vector<uint8_t> scratch;
  bool locked = false;
  uint32_t lock_offset = 0, lock_first = 0, lock_second = 0;
};

// RebuildStream and MixBuffer expect the caller to hold the mutex. Mix takes it itself, and since
// it is not recursive, Mix must not be called with it held.
struct MixerCore {
  mutable std::mutex mutex;
  WaveFormat primary = MakePcmFormat(44100, 2, 16);
  int32_t primary_volume = 0;
  bool primary_playing = false;
  std::vector<BufferState*> buffers;
  std::vector<uint8_t> tmp;
  // Sums are kept in float so that several loud buffers may exceed the 16-bit range before the
  // final clamp.
  std::vector<float> acc;

  uint16_t MixChannels() const { return primary.channels >= 2 ? 2 : 1; }

  // Rebuilds the converter of one buffer for its rate and the primary format.
  bool RebuildStream(BufferState* b) {
    // Converted sound that was not mixed yet goes away with the old converter. If the new one
    // cannot be made, stream stays null and Mix skips the buffer.
    if (b->stream) SDL_FreeAudioStream(b->stream);
    b->stream = SDL_NewAudioStream(
        b->format.bits_per_sample == 8 ? AUDIO_U8 : AUDIO_S16LSB,
        static_cast<Uint8>(b->format.channels), static_cast<int>(b->rate), AUDIO_S16SYS,
        static_cast<Uint8>(MixChannels()), static_cast<int>(primary.samples_per_sec));
    b->draining = false;
    return b->stream != nullptr;
  }

  // Feeds source data until the converter can deliver a full block, then adds that block to acc.
  // The caller has already checked that the stream exists and the data is not empty.
  void MixBuffer(BufferState* b, size_t frames) {
    const uint16_t ch = MixChannels();
    const int need = static_cast<int>(frames * ch * 2);
    const uint32_t align = b->format.block_align;
    while (!b->draining && SDL_AudioStreamAvailable(b->stream) < need) {
      int missing = need - SDL_AudioStreamAvailable(b->stream);
      // Both divisions round up so that too little is not requested. With 4096 bytes missing in
      // stereo this is 1024 output frames, and a 22050 Hz buffer on a 44100 Hz primary then needs
      // 512 source frames.
      uint64_t out_frames = (static_cast<uint64_t>(missing) + ch * 2 - 1) / (ch * 2);
      uint64_t src_frames =
          (out_frames * b->rate + primary.samples_per_sec - 1) / primary.samples_per_sec;
      // A resampling converter may hold back some input, so very small feeds could yield nothing
      // and only repeat the loop.
      if (b->rate != primary.samples_per_sec) src_frames = std::max<uint64_t>(src_frames, 64);
      src_frames = std::max<uint64_t>(src_frames, 1);
      // A feed stops at the end of the data; a looping buffer takes the rest from the start on the
      // next pass.
      uint32_t chunk =
          static_cast<uint32_t>(std::min<uint64_t>(src_frames * align, b->data.size() - b->play));
      chunk -= chunk % align;
      if (chunk == 0) chunk = static_cast<uint32_t>(b->data.size() - b->play);
      if (SDL_AudioStreamPut(b->stream, b->data.data() + b->play, static_cast<int>(chunk)) != 0) {
        b->playing = false;
        return;
      }
      b->play += chunk;
      // Fewer bytes than a frame count as the end: with 10 bytes and an align of 4, the cursor
      // wraps at 8. A loop shorter than one block simply wraps several times here.
      if (b->play + align > b->data.size()) {
        b->play = 0;
        if (!b->looping) {
          // The flush releases samples the converter held back for more input. Setting draining
          // also ends the loop, since a one-shot buffer has nothing more to feed.
          SDL_AudioStreamFlush(b->stream);
          b->draining = true;
        }
      }
    }
    if (tmp.size() < static_cast<size_t>(need)) tmp.resize(need);
    // A draining buffer may return less than was asked for; the rest of the block gets nothing
    // from it.
    int got = SDL_AudioStreamGet(b->stream, tmp.data(), need);
    if (got > 0) {
      double g = VolumeToGain(b->volume);
      double left = g, right = g;
      if (ch == 2) {
        // Pan only lowers the opposite side: 2000 leaves the right alone and multiplies the left
        // by 0.1. Mono output ignores pan.
        if (b->pan > 0) left *= VolumeToGain(-b->pan);
        if (b->pan < 0) right *= VolumeToGain(b->pan);
      }
      const int16_t* s = reinterpret_cast<const int16_t*>(tmp.data());
      size_t samples = static_cast<size_t>(got) / 2;
      for (size_t i = 0; i < samples; ++i) {
        double gain = (ch == 2 && (i & 1)) ? right : left;
        acc[i] += static_cast<float>(s[i] * gain);
      }
    }
    // A one-shot buffer counts as playing until its last converted sample is mixed, not just until
    // its data runs out. The clear readies the flushed converter for another Play.
    if (b->draining && SDL_AudioStreamAvailable(b->stream) == 0) {
      b->playing = false;
      b->draining = false;
      b->play = 0;
      SDL_AudioStreamClear(b->stream);
    }
  }

  // Fills exactly `frames` frames. While the primary is stopped it writes silence and touches no
  // buffer, so the play cursors stand still.
  void Mix(int16_t* out, size_t frames) {
    std::lock_guard<std::mutex> lock(mutex);
    const uint16_t ch = MixChannels();
    const size_t samples = frames * ch;
    if (!primary_playing) {
      std::memset(out, 0, samples * 2);
      return;
    }
    acc.assign(samples, 0.0f);
    for (BufferState* b : buffers) {
      if (!b->playing || b->lost || !b->stream || b->data.empty()) continue;
      MixBuffer(b, frames);
    }
    double pg = VolumeToGain(primary_volume);
    for (size_t i = 0; i < samples; ++i) {
      // Two samples of 30000 and 10000 sum to 40000, which is clamped to 32767 instead of wrapping
      // to a negative value.
      double v = std::lrint(acc[i] * pg);
      out[i] = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
    }
  }
};

}  // namespace audio_detail

using audio_detail::BufferState;
using audio_detail::MixerCore;

// ---------------------------------------------------------------------------------------------
// SoundBuffer

SoundBuffer::SoundBuffer(std::shared_ptr<MixerCore> core, BufferState* state)
    : core_(std::move(core)), state_(state) {}

// The state leaves the mixer's list under the mutex before it is freed, so a running Mix can never
// reach a deleted buffer.
SoundBuffer::~SoundBuffer() {
  std::lock_guard<std::mutex> lock(core_->mutex);
  auto& list = core_->buffers;
  list.erase(std::remove(list.begin(), list.end(), state_), list.end());
  if (state_->stream) SDL_FreeAudioStream(state_->stream);
  delete state_;
}

// These three getters need no mutex, because format, kind and data size do not change after
// CreateBuffer.
const WaveFormat& SoundBuffer::format() const {
  return state_->format;
}
uint32_t SoundBuffer::size() const {
  return static_cast<uint32_t>(state_->data.size());
}
BufferKind SoundBuffer::kind() const {
  return state_->kind;
}

// With a size of 1000, offset 800 and 400 bytes, the first region is 200 bytes at 800 and the
// second is 200 bytes at 0.
int32_t SoundBuffer::Lock(uint32_t offset, uint32_t bytes, uint8_t** first, uint32_t* first_bytes,
                          uint8_t** second, uint32_t* second_bytes, bool entire) {
  if (!first || !first_bytes) return kAudioErrInvalidParam;
  *first = nullptr;
  *first_bytes = 0;
  if (second) *second = nullptr;
  if (second_bytes) *second_bytes = 0;
  std::lock_guard<std::mutex> lock(core_->mutex);
  BufferState* b = state_;
  const uint32_t size = static_cast<uint32_t>(b->data.size());
  if (b->lost) return kAudioErrBufferLost;
  if (b->locked) return kAudioErrInvalidCall;
  if (entire) {
    offset = 0;
    bytes = size;
  }
  // Limiting bytes to the size keeps a wrapped range from overlapping itself.
  if (offset >= size || bytes == 0 || bytes > size) return kAudioErrInvalidParam;
  uint32_t n1 = std::min(bytes, size - offset);
  uint32_t n2 = bytes - n1;
  // Checked before locked is set, so a caller that cannot take the wrapped part is not left with a
  // held lock.
  if (n2 && (!second || !second_bytes)) return kAudioErrInvalidParam;
  // Both regions lie back to back in scratch. The pointers stay good until the next successful
  // Lock, which may move it.
  b->scratch.resize(bytes);
  std::memcpy(b->scratch.data(), b->data.data() + offset, n1);
  if (n2) std::memcpy(b->scratch.data() + n1, b->data.data(), n2);
  b->locked = true;
  b->lock_offset = offset;
  b->lock_first = n1;
  b->lock_second = n2;
  *first = b->scratch.data();
  *first_bytes = n1;
  if (n2) {
    *second = b->scratch.data() + n1;
    *second_bytes = n2;
  }
  return kAudioOk;
}

// The byte counts may be smaller than what was locked, to commit only part of it; larger counts
// are cut to the locked lengths.
int32_t SoundBuffer::Unlock(uint8_t* first, uint32_t first_bytes, uint8_t* second,
                            uint32_t second_bytes) {
  std::lock_guard<std::mutex> lock(core_->mutex);
  BufferState* b = state_;
  if (!b->locked || first != b->scratch.data()) return kAudioErrInvalidParam;
  // The lock ends even when the buffer was lost meanwhile; the written bytes are then dropped.
  b->locked = false;
  if (b->lost) return kAudioErrBufferLost;
  uint32_t n1 = std::min(first_bytes, b->lock_first);
  std::memcpy(b->data.data() + b->lock_offset, b->scratch.data(), n1);
  // The pointer only tells whether to copy the wrapped part; the bytes come from scratch and go to
  // the start of the data.
  if (second && b->lock_second) {
    uint32_t n2 = std::min(second_bytes, b->lock_second);
    std::memcpy(b->data.data(), b->scratch.data() + b->lock_first, n2);
  }
  return kAudioOk;
}

// Starts from the current cursor without rewinding. On a buffer that already plays, it only
// changes the looping flag.
int32_t SoundBuffer::Play(bool looping) {
  std::lock_guard<std::mutex> lock(core_->mutex);
  if (state_->lost) return kAudioErrBufferLost;
  if (!state_->playing) state_->draining = false;
  state_->playing = true;
  state_->looping = looping;
  return kAudioOk;
}

int32_t SoundBuffer::Stop() {
  std::lock_guard<std::mutex> lock(core_->mutex);
  state_->playing = false;
  state_->draining = false;
  // Without this, the next Play would begin with leftovers of the old sound before the data at the
  // cursor.
  if (state_->stream) SDL_AudioStreamClear(state_->stream);
  return kAudioOk;
}

// At 44100 Hz in 16-bit stereo, the write cursor is 441 * 4 = 1764 bytes ahead, wrapped at the
// buffer's size. When stopped, both cursors are equal.
int32_t SoundBuffer::GetCurrentPosition(uint32_t* play, uint32_t* write) {
  std::lock_guard<std::mutex> lock(core_->mutex);
  BufferState* b = state_;
  if (b->lost) return kAudioErrBufferLost;
  if (play) *play = b->play;
  if (write) {
    // The write cursor runs about 10 ms ahead of the play cursor while playing.
    uint32_t ahead = b->playing ? (b->rate / 100) * b->format.block_align : 0;
    *write = static_cast<uint32_t>((b->play + ahead) % b->data.size());
  }
  return kAudioOk;
}

int32_t SoundBuffer::SetCurrentPosition(uint32_t play) {
  std::lock_guard<std::mutex> lock(core_->mutex);
  BufferState* b = state_;
  if (b->lost) return kAudioErrBufferLost;
  if (play >= b->data.size()) return kAudioErrInvalidParam;
  // Rounds down to a whole frame, so 10 becomes 8 with an align of 4. A cursor inside a frame
  // would swap channels or split samples.
  b->play = play - play % b->format.block_align;
  b->draining = false;
  if (b->stream) SDL_AudioStreamClear(b->stream);
  return kAudioOk;
}

// Also succeeds on a lost buffer, which reports only kBufferLost. The looping bit appears only
// together with the playing bit.
int32_t SoundBuffer::GetStatus(uint32_t* status) {
  if (!status) return kAudioErrInvalidParam;
  std::lock_guard<std::mutex> lock(core_->mutex);
  BufferState* b = state_;
  uint32_t s = 0;
  if (b->lost) {
    s = kBufferLost;
  } else if (b->playing) {
    s = kBufferPlaying | (b->looping ? kBufferLooping : 0);
  }
  *status = s;
  return kAudioOk;
}

// Does not resume playback: MarkLost cleared playing, so the caller must refill the buffer and
// call Play again. Volume, pan and rate are kept.
int32_t SoundBuffer::Restore() {
  std::lock_guard<std::mutex> lock(core_->mutex);
  state_->lost = false;
  return kAudioOk;
}

int32_t SoundBuffer::SetVolume(int32_t hundredths) {
  if (hundredths < kVolumeSilent || hundredths > kVolumeFull) return kAudioErrInvalidParam;
  std::lock_guard<std::mutex> lock(core_->mutex);
  if (state_->lost) return kAudioErrBufferLost;
  state_->volume = hundredths;
  return kAudioOk;
}

int32_t SoundBuffer::GetVolume(int32_t* hundredths) {
  if (!hundredths) return kAudioErrInvalidParam;
  std::lock_guard<std::mutex> lock(core_->mutex);
  *hundredths = state_->volume;
  return kAudioOk;
}

int32_t SoundBuffer::SetPan(int32_t pan) {
  if (pan < kPanLeft || pan > kPanRight) return kAudioErrInvalidParam;
  std::lock_guard<std::mutex> lock(core_->mutex);
  if (state_->lost) return kAudioErrBufferLost;
  state_->pan = pan;
  return kAudioOk;
}

int32_t SoundBuffer::GetPan(int32_t* pan) {
  if (!pan) return kAudioErrInvalidParam;
  std::lock_guard<std::mutex> lock(core_->mutex);
  *pan = state_->pan;
  return kAudioOk;
}

// Zero selects the format's own rate. A converter's rates are fixed when it is made, so a change
// needs a new one; if that fails, the old rate is put back and its converter made again.
int32_t SoundBuffer::SetFrequency(uint32_t samples_per_sec) {
  std::lock_guard<std::mutex> lock(core_->mutex);
  if (state_->lost) return kAudioErrBufferLost;
  uint32_t rate = samples_per_sec ? samples_per_sec : state_->format.samples_per_sec;
  if (rate < 100 || rate > 200000) return kAudioErrInvalidParam;
  uint32_t old = state_->rate;
  state_->rate = rate;
  if (!core_->RebuildStream(state_)) {
    state_->rate = old;
    core_->RebuildStream(state_);
    return kAudioErrGeneric;
  }
  return kAudioOk;
}

void SoundBuffer::MarkLost() {
  std::lock_guard<std::mutex> lock(core_->mutex);
  BufferState* b = state_;
  b->lost = true;
  b->playing = false;
  b->draining = false;
  // Silence is the middle value 0x80 for unsigned 8-bit samples and 0 for signed 16-bit ones.
  std::fill(b->data.begin(), b->data.end(), b->format.bits_per_sample == 8 ? 0x80 : 0);
  if (b->stream) SDL_AudioStreamClear(b->stream);
}

// ---------------------------------------------------------------------------------------------
// AudioDevice

AudioDevice::AudioDevice() : core_(std::make_shared<MixerCore>()) {}
// Buffers may outlive the device, since each holds the core through its own shared_ptr.
AudioDevice::~AudioDevice() = default;

// Accepts 8 or 16 bits but always stores 16, with the block align derived anew. The core keeps the
// new format even if OnPrimaryFormat then reports an error.
int32_t AudioDevice::SetPrimaryFormat(const WaveFormat& format) {
  if (format.format_tag != 1 || format.channels < 1 || format.channels > 2 ||
      (format.bits_per_sample != 8 && format.bits_per_sample != 16) ||
      format.samples_per_sec < 8000 || format.samples_per_sec > 192000)
    return kAudioErrBadFormat;
  {
    // The mutex covers only the format and the converters that depend on it. It must be free
    // before OnPrimaryFormat, because closing the SDL device waits for a callback that may itself
    // be waiting for this mutex.
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->primary = MakePcmFormat(format.samples_per_sec, format.channels, 16);
    for (BufferState* b : core_->buffers) core_->RebuildStream(b);
  }
  return OnPrimaryFormat(core_->primary);
}

WaveFormat AudioDevice::GetPrimaryFormat() const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  return core_->primary;
}

int32_t AudioDevice::SetPrimaryVolume(int32_t hundredths) {
  if (hundredths < kVolumeSilent || hundredths > kVolumeFull) return kAudioErrInvalidParam;
  std::lock_guard<std::mutex> lock(core_->mutex);
  core_->primary_volume = hundredths;
  return kAudioOk;
}

int32_t AudioDevice::GetPrimaryVolume() const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  return core_->primary_volume;
}

int32_t AudioDevice::PlayPrimary() {
  {
    // Released before the hook, since SDL's pause call takes the device lock that SDL holds around
    // a callback, and the callback wants this mutex.
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->primary_playing = true;
  }
  OnPrimaryPlaying(true);
  return kAudioOk;
}

int32_t AudioDevice::StopPrimary() {
  {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->primary_playing = false;
  }
  OnPrimaryPlaying(false);
  return kAudioOk;
}

// On success the caller owns a stopped, silent buffer; on failure after the null check, *out is
// empty. At least one whole frame is required, which the cursor arithmetic relies on.
int32_t AudioDevice::CreateBuffer(const WaveFormat& format, uint32_t bytes, BufferKind kind,
                                  std::unique_ptr<SoundBuffer>* out) {
  if (!out) return kAudioErrInvalidParam;
  out->reset();
  if (!IsPlayableFormat(format)) return kAudioErrBadFormat;
  if (bytes < format.block_align || bytes > audio_detail::kMaxBufferBytes)
    return kAudioErrInvalidParam;
  auto* state = new BufferState;
  state->format = format;
  state->kind = kind;
  state->rate = format.samples_per_sec;
  try {
    state->data.assign(bytes, format.bits_per_sample == 8 ? 0x80 : 0);
  } catch (const std::bad_alloc&) {
    delete state;
    return kAudioErrOutOfMemory;
  }
  // Taken only now, because the mixer cannot see the state until it is in the list; a large
  // allocation thus does not hold up the sound.
  std::lock_guard<std::mutex> lock(core_->mutex);
  if (!core_->RebuildStream(state)) {
    delete state;
    return kAudioErrOutOfMemory;
  }
  core_->buffers.push_back(state);
  out->reset(new SoundBuffer(core_, state));
  return kAudioOk;
}

size_t AudioDevice::BufferCount() const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  return core_->buffers.size();
}

void AudioDevice::MixInto(int16_t* out, size_t frames) {
  core_->Mix(out, frames);
}

// ---------------------------------------------------------------------------------------------
// Manual device

std::vector<int16_t> ManualAudioDevice::Advance(size_t frames) {
  // Sized by the primary's channels: 441 stereo frames take 882 samples.
  std::vector<int16_t> chunk(frames * (GetPrimaryFormat().channels >= 2 ? 2 : 1));
  MixInto(chunk.data(), frames);
  output_.insert(output_.end(), chunk.begin(), chunk.end());
  return chunk;
}

// ---------------------------------------------------------------------------------------------
// SDL device

namespace {

// Connects the core to an SDL device, whose own thread pulls blocks through Callback.
class SdlAudioDevice : public AudioDevice {
 public:
  // Closing comes first, because the callback uses a plain pointer to the core, which the base
  // class releases afterwards. The subsystem is shut down only if this object started it.
  ~SdlAudioDevice() override {
    Close();
    if (own_subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  // Must succeed before the device is used. It opens the default format, paused until PlayPrimary.
  bool Start() {
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        DebugWrite(std::string("audio: no audio subsystem: ") + SDL_GetError() + "\n");
        return false;
      }
      own_subsystem_ = true;
    }
    return OnPrimaryFormat(GetPrimaryFormat()) == kAudioOk;
  }

 protected:
  // An open SDL device cannot change its format, so the old one is closed and a new one opened.
  int32_t OnPrimaryFormat(const WaveFormat& format) override {
    Close();
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(format.samples_per_sec);
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(format.channels >= 2 ? 2 : 1);
    // Either size is about 23 ms of sound: 1024 frames at 44100 Hz or 512 at 22050 Hz.
    want.samples = format.samples_per_sec > 30000 ? 1024 : 512;
    want.callback = &SdlAudioDevice::Callback;
    want.userdata = core_.get();
    SDL_AudioSpec have{};
    // The final 0 allows no format changes, so SDL converts for the hardware and the callback gets
    // exactly the requested layout.
    id_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id_ == 0) {
      DebugWrite(std::string("audio: cannot open the device: ") + SDL_GetError() + "\n");
      return kAudioErrNoDriver;
    }
    // SDL opens devices paused, so the last wanted state is applied again after a reopen.
    SDL_PauseAudioDevice(id_, playing_ ? 0 : 1);
    return kAudioOk;
  }

  void OnPrimaryPlaying(bool playing) override {
    playing_ = playing;
    if (id_) SDL_PauseAudioDevice(id_, playing ? 0 : 1);
  }

 private:
  static void Callback(void* userdata, Uint8* stream, int len) {
    auto* core = static_cast<MixerCore*>(userdata);
    try {
      // A stereo block of 4096 bytes is 4096 / (2 * 2) = 1024 frames.
      size_t frames = static_cast<size_t>(len) / (core->MixChannels() * 2);
      core->Mix(reinterpret_cast<int16_t*>(stream), frames);
    } catch (...) {
      std::memset(stream, 0, static_cast<size_t>(len));
    }
  }

  // SDL returns from the close only when the callback has finished. Resetting the id makes a
  // second Close harmless.
  void Close() {
    if (id_) {
      SDL_CloseAudioDevice(id_);
      id_ = 0;
    }
  }

  SDL_AudioDeviceID id_ = 0;
  bool own_subsystem_ = false;
  bool playing_ = false;
};

// Guards the three plain variables below; the counter is atomic so open_count can read it without
// the lock.
std::mutex g_factory_mutex;
std::shared_ptr<ManualAudioDevice> g_manual;
bool g_manual_installed = false;
bool g_no_device = false;
std::atomic<int> g_open_count{0};

}  // namespace

std::shared_ptr<AudioDevice> OpenAudioDevice() {
  {
    std::lock_guard<std::mutex> lock(g_factory_mutex);
    if (g_manual_installed) {
      // Counted before the no-device check, so refused attempts count too.
      g_open_count.fetch_add(1);
      if (g_no_device) return nullptr;
      return g_manual;
    }
  }
  auto device = std::make_shared<SdlAudioDevice>();
  if (!device->Start()) return nullptr;
  return device;
}

// Use one at a time: the destructor clears the installed device instead of bringing back an
// earlier one.
ScopedManualAudio::ScopedManualAudio(bool no_device)
    : device_(std::make_shared<ManualAudioDevice>()) {
  std::lock_guard<std::mutex> lock(g_factory_mutex);
  g_manual = device_;
  g_manual_installed = true;
  g_no_device = no_device;
  g_open_count.store(0);
}

ScopedManualAudio::~ScopedManualAudio() {
  std::lock_guard<std::mutex> lock(g_factory_mutex);
  g_manual.reset();
  g_manual_installed = false;
  g_no_device = false;
}

int ScopedManualAudio::open_count() const {
  return g_open_count.load();
}

}  // namespace platform
