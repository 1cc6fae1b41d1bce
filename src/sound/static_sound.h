// Static sounds: short sounds held whole in static buffers, one per slot of a table of 128,
// each built from a RIFF/WAVE file image. A copy of each image is kept (in a movable global
// block) so that the sound thread can refill a buffer that the system has lost. A second
// table of 32 duplicate buffers holds copies of static sounds that play once; the sound
// thread releases each of them when it has finished.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/audio.h"
#include "platform/global_memory.h"

constexpr int32_t kStaticSoundCount = 128;
constexpr int32_t kDuplicateBufferCount = 32;

struct StaticSound {
  platform::GlobalHandle image = nullptr;  // copy of the WAV image, owned
  uint32_t size = 0;
  std::unique_ptr<platform::SoundBuffer> buffer;
};

// Parses a RIFF/WAVE image of `image_size` bytes: the "fmt " chunk's format and the "data"
// chunk's bytes, each output optional. Every chunk must lie inside the image. 1 or 0 (with
// "Could not parse wave resource!\n" to the debugger output).
int32_t ParseWave(const uint8_t* image, size_t image_size, platform::WaveFormat* format,
                  const uint8_t** data, uint32_t* data_size);
// Copies `bytes` of data into the buffer from offset 0. 1 or 0 (with "Could not fill sound
// buffer!\n").
int32_t FillSoundBuffer(platform::SoundBuffer* buffer, uint32_t bytes, const uint8_t* data);
std::unique_ptr<platform::SoundBuffer> CreateStaticBuffer(platform::AudioDevice* device,
                                                          const uint8_t* image, size_t size);
// Replaces slot 0..127 with a copy of the image and a new buffer (none when sound is off or
// the image is not a playable WAV). Takes the sound lock.
void LoadStaticSound(int32_t slot, const void* image, uint32_t size);
// Empties every slot and duplicate, releasing what they hold.
void ClearStaticSounds();
// One pass of the sound thread (under the sound lock): restores and refills lost static
// buffers, releases finished duplicates.
void ServiceStaticSounds();

// Plays a copy of slot's sound once in a free duplicate slot with the volume and pan. The
// duplicate index or -1.
int32_t PlayStaticSoundCopy(int32_t slot, int32_t volume, int32_t pan);

// The slot records (null out of range), for the sound manager and tests.
StaticSound* GetStaticSound(int32_t slot);
platform::SoundBuffer* GetDuplicateBuffer(int32_t index);
