/*
 * Holds the state that the sound parts share: the device with its on/off flag, the stream size and
 * one process-wide lock, plus the volume arithmetic.
 */
#include "sound/sound_device.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "platform/audio.h"

namespace {

// Recursive: channel callbacks re-enter the lock that the service pass holds.
std::recursive_mutex g_lock;
std::shared_ptr<platform::AudioDevice> g_device;
std::atomic<int32_t> g_sound_enabled{0};
std::atomic<int32_t> g_stream_size{4};

}  // namespace

int32_t IsSoundEnabled() {
  return g_sound_enabled.load();
}
platform::AudioDevice* GetSoundDevice() {
  // The caller gets no share in the device; the pointer is good until SetSoundDevice replaces it.
  return g_device.get();
}
void SetSoundDevice(std::shared_ptr<platform::AudioDevice> device) {
  // Tested before the move below, which leaves `device` empty.
  const bool on = device != nullptr;
  g_device = std::move(device);
  g_sound_enabled.store(on ? 1 : 0);
}

void SetStreamSize(int32_t eighths) {
  g_stream_size.store(std::clamp(eighths, 1, 32));
}
int32_t GetStreamSize() {
  return g_stream_size.load();
}

void LockSound() {
  g_lock.lock();
}
void UnlockSound() {
  g_lock.unlock();
}

// Level 128 gives 1000 x log10(128 / 255) = -299.3, cut to -299; level 1 still gives -2406.
int32_t VolumeToDecibels(int32_t level) {
  if (level <= 0) return -10000;
  if (level >= 255) return 0;
  return static_cast<int32_t>(1000.0 * std::log10(level / 255.0));
}

int32_t LevelFromPercent(int32_t percent) {
  return percent * 255 / 100;
}
// 50 percent: 12750 / 100 = 127, then 127 / 10 = 12.
int32_t TenthLevelFromPercent(int32_t percent) {
  return LevelFromPercent(percent) / 10;
}
