// What every part of the sound system shares: the device while sound runs, the sound lock,
// the stream size setting and the volume conversions. The sound manager (sound_manager.h)
// opens the device, runs the sound thread and drives the parts; the streamed channels, the
// streams and the static sounds see only this, so they sit below the manager.
#pragma once

#include <cstdint>
#include <memory>

namespace platform {
class AudioDevice;
}

// 1 only after a complete start.
int32_t IsSoundEnabled();
// The device while sound runs (null otherwise).
platform::AudioDevice* GetSoundDevice();
// The sound manager: the device of a complete start (sound counts as on from here), or null
// once the device is released (sound counts as off).
void SetSoundDevice(std::shared_ptr<platform::AudioDevice> device);

// The stream size setting in eighths of a second per segment (the settings' StreamSize), to
// be handed over before InitSound. Values below 1 count as 1, above 32 as 32.
void SetStreamSize(int32_t eighths);
int32_t GetStreamSize();

// The sound lock, for callers that make several sound calls as one step.
void LockSound();
void UnlockSound();
class SoundLockGuard {
 public:
  SoundLockGuard() { LockSound(); }
  ~SoundLockGuard() { UnlockSound(); }
  SoundLockGuard(const SoundLockGuard&) = delete;
  SoundLockGuard& operator=(const SoundLockGuard&) = delete;
};

// Level 0..255 to hundredths of a decibel: -10000 for 0 or less, 0 for 255 or more, else
// 1000 x log10(level / 255) cut toward zero.
int32_t VolumeToDecibels(int32_t level);
// The settings' percentages as levels: master and voice percent x 255 / 100; BGM and effects
// a tenth of that, (percent x 255 / 100) / 10 (integer division at each step).
int32_t LevelFromPercent(int32_t percent);
int32_t TenthLevelFromPercent(int32_t percent);
