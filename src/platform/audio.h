// The audio device: one primary output format and any number of secondary sound buffers,
// each with its own PCM format (8 or 16 bits, mono or stereo, any rate). A buffer plays from
// its play cursor, once or in a loop, with a volume in hundredths of a decibel (0 full,
// -10000 silent) and a pan (-10000 left only ... 10000 right only). Buffers are mixed into the
// primary format on the mixer's own thread (SDL's audio thread for the real device; the
// caller's thread for the manual device that tests advance by hand). The mixer only takes the
// device's own short lock, never a lock of the engine.
//
// Calls report 0 for success or one of the error codes below (the Win32 HRESULT values, so
// that messages showing "%x" read as the engine's developers know them).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

constexpr int32_t kAudioOk = 0;
constexpr int32_t kAudioErrGeneric = static_cast<int32_t>(0x80004005u);
constexpr int32_t kAudioErrInvalidParam = static_cast<int32_t>(0x80070057u);
constexpr int32_t kAudioErrOutOfMemory = static_cast<int32_t>(0x8007000Eu);
constexpr int32_t kAudioErrBadFormat = static_cast<int32_t>(0x88780064u);
constexpr int32_t kAudioErrBufferLost = static_cast<int32_t>(0x88780096u);
constexpr int32_t kAudioErrInvalidCall = static_cast<int32_t>(0x88780032u);
constexpr int32_t kAudioErrNoDriver = static_cast<int32_t>(0x88780078u);

// Buffer status bits.
constexpr uint32_t kBufferPlaying = 0x1;
constexpr uint32_t kBufferLost = 0x2;
constexpr uint32_t kBufferLooping = 0x4;

constexpr int32_t kVolumeSilent = -10000;
constexpr int32_t kVolumeFull = 0;
constexpr int32_t kPanLeft = -10000;
constexpr int32_t kPanRight = 10000;

// The PCM wave format, field for field (format tag 1 = PCM).
struct WaveFormat {
  uint16_t format_tag = 1;
  uint16_t channels = 2;
  uint32_t samples_per_sec = 44100;
  uint32_t avg_bytes_per_sec = 176400;
  uint16_t block_align = 4;
  uint16_t bits_per_sample = 16;
  uint16_t extra_size = 0;
};

// A PCM format with block align and bytes per second derived from the other fields.
WaveFormat MakePcmFormat(uint32_t rate, uint16_t channels, uint16_t bits);
// Whether the device can play buffers of this format.
bool IsPlayableFormat(const WaveFormat& f);

// Amplitude factor of a volume in hundredths of a decibel: 10^(v/2000); 0 at -10000 or below,
// 1 at 0 or above.
double VolumeToGain(int32_t hundredths);

enum class BufferKind { Static, Streaming };

namespace audio_detail {
struct MixerCore;
struct BufferState;
}  // namespace audio_detail

class SoundBuffer {
 public:
  ~SoundBuffer();  // stops the buffer and takes it out of the mix
  SoundBuffer(const SoundBuffer&) = delete;
  SoundBuffer& operator=(const SoundBuffer&) = delete;

  const WaveFormat& format() const;
  uint32_t size() const;
  BufferKind kind() const;

  // Locks `bytes` from `offset` (whole buffer when `entire`); a range that runs past the end
  // continues at offset 0 in the second region (`second`/`second_bytes` are null/0 when the
  // range does not wrap). The regions hold the buffer's current bytes; what is written there
  // reaches the buffer at Unlock. One lock at a time per buffer.
  int32_t Lock(uint32_t offset, uint32_t bytes, uint8_t** first, uint32_t* first_bytes,
               uint8_t** second, uint32_t* second_bytes, bool entire = false);
  int32_t Unlock(uint8_t* first, uint32_t first_bytes, uint8_t* second, uint32_t second_bytes);

  int32_t Play(bool looping);
  int32_t Stop();  // the play cursor stays where it is
  int32_t GetCurrentPosition(uint32_t* play, uint32_t* write);
  int32_t SetCurrentPosition(uint32_t play);
  int32_t GetStatus(uint32_t* status);
  int32_t Restore();  // makes a lost buffer usable again; its content is silence
  int32_t SetVolume(int32_t hundredths);
  int32_t GetVolume(int32_t* hundredths);
  int32_t SetPan(int32_t pan);
  int32_t GetPan(int32_t* pan);
  int32_t SetFrequency(uint32_t samples_per_sec);

  // What the system does when it takes a buffer's memory away: the buffer stops, its
  // content becomes silence and every call but GetStatus and Restore fails until Restore.
  void MarkLost();

 private:
  friend class AudioDevice;
  SoundBuffer(std::shared_ptr<audio_detail::MixerCore> core, audio_detail::BufferState* state);
  std::shared_ptr<audio_detail::MixerCore> core_;
  audio_detail::BufferState* state_;
};

class AudioDevice {
 public:
  virtual ~AudioDevice();

  // The format every buffer is mixed into (16 bits are always mixed; rate and channels are
  // taken as given, channels 1 or 2).
  int32_t SetPrimaryFormat(const WaveFormat& format);
  WaveFormat GetPrimaryFormat() const;
  int32_t SetPrimaryVolume(int32_t hundredths);
  int32_t GetPrimaryVolume() const;
  // The primary buffer plays while any output is wanted; stopping it silences the output.
  int32_t PlayPrimary();
  int32_t StopPrimary();

  int32_t CreateBuffer(const WaveFormat& format, uint32_t bytes, BufferKind kind,
                       std::unique_ptr<SoundBuffer>* out);

  // Number of secondary buffers that exist.
  size_t BufferCount() const;

 protected:
  AudioDevice();
  // Mixes `frames` frames of the primary format into `out` (interleaved signed 16-bit).
  void MixInto(int16_t* out, size_t frames);
  virtual int32_t OnPrimaryFormat(const WaveFormat& format) = 0;
  virtual void OnPrimaryPlaying(bool playing) = 0;

  std::shared_ptr<audio_detail::MixerCore> core_;
};

// Opens the system's audio device (SDL). Null when no device can be opened, in which case
// the game runs silent. Tests install a factory instead (see ScopedManualAudio).
std::shared_ptr<AudioDevice> OpenAudioDevice();

// A device whose output only moves when the test advances it.
class ManualAudioDevice : public AudioDevice {
 public:
  ManualAudioDevice() = default;
  // Mixes `frames` frames and returns them (interleaved, primary channels); they are also
  // appended to output().
  std::vector<int16_t> Advance(size_t frames);
  const std::vector<int16_t>& output() const { return output_; }
  void ClearOutput() { output_.clear(); }
  bool primary_playing() const { return primary_playing_; }
  // From now on the device refuses every primary format with `error` (as the system's device
  // does when it cannot be opened); kAudioOk accepts them again.
  void FailPrimaryFormat(int32_t error) { primary_format_error_ = error; }

 protected:
  int32_t OnPrimaryFormat(const WaveFormat&) override { return primary_format_error_; }
  void OnPrimaryPlaying(bool playing) override { primary_playing_ = playing; }

 private:
  std::vector<int16_t> output_;
  bool primary_playing_ = false;
  int32_t primary_format_error_ = kAudioOk;
};

using AudioDeviceFactory = std::shared_ptr<AudioDevice> (*)();

// While alive, OpenAudioDevice returns the manual device of this object (or null with
// `no_device`, as on a machine without sound).
class ScopedManualAudio {
 public:
  explicit ScopedManualAudio(bool no_device = false);
  ~ScopedManualAudio();
  ScopedManualAudio(const ScopedManualAudio&) = delete;
  ScopedManualAudio& operator=(const ScopedManualAudio&) = delete;
  ManualAudioDevice& device() { return *device_; }
  // How many times OpenAudioDevice was called.
  int open_count() const;

 private:
  std::shared_ptr<ManualAudioDevice> device_;
};

}  // namespace platform
