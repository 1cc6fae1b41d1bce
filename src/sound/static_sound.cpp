/*
 * Keeps short sounds in numbered slots, each with a copy of its wave image and a buffer built from
 * it by CreateStaticBuffer. The image is kept after loading because it is parsed again to refill a
 * lost buffer and to build the extra copies that PlayStaticSoundCopy plays. ServiceStaticSounds,
 * run in the sound thread's pass, does the refilling and frees copies that have ended. Slots and
 * copies are shared with that thread, so the functions that change them hold the sound lock.
 */
#include "sound/static_sound.h"

#include <algorithm>
#include <cstring>

#include "core/error.h"
#include "resource/little_endian.h"
#include "sound/sound_device.h"

namespace {

StaticSound g_static[kStaticSoundCount];
std::unique_ptr<platform::SoundBuffer> g_duplicates[kDuplicateBufferCount];

void FreeSlot(StaticSound& s) {
  s.buffer.reset();
  if (s.image) platform::GlobalFree(s.image);
  s.image = nullptr;
  s.size = 0;
}

}  // namespace

int32_t ParseWave(const uint8_t* image, size_t image_size, platform::WaveFormat* format,
                  const uint8_t** data, uint32_t* data_size) {
  if (format) *format = platform::WaveFormat{};
  if (data) *data = nullptr;
  if (data_size) *data_size = 0;
  // An output passed as null is not searched for, so a refill can ask for the data alone.
  bool want_format = format != nullptr;
  bool want_data = data != nullptr || data_size != nullptr;
  bool have_format = false, have_data = false;
  if (image && image_size >= 12 && std::memcmp(image, "RIFF", 4) == 0 &&
      std::memcmp(image + 8, "WAVE", 4) == 0) {
    // The chunks end at the RIFF size or at the end of the image, whichever comes first.
    uint64_t end = std::min<uint64_t>(8ull + le::Le32(image + 4), image_size);
    // Positions are 64-bit, so adding a chunk size near 4 GB cannot wrap past the check below.
    uint64_t pos = 12;
    while (pos + 8 <= end) {
      const uint8_t* chunk = image + pos;
      uint32_t size = le::Le32(chunk + 4);
      if (pos + 8 + size > end) break;  // a chunk that runs past the image
      const uint8_t* body = chunk + 8;
      if (std::memcmp(chunk, "fmt ", 4) == 0 && want_format && !have_format) {
        if (size < 14) break;
        platform::WaveFormat f;
        f.format_tag = le::Le16(body);
        f.channels = le::Le16(body + 2);
        f.samples_per_sec = le::Le32(body + 4);
        f.avg_bytes_per_sec = le::Le32(body + 8);
        f.block_align = le::Le16(body + 12);
        // A 14-byte format chunk has no bits field, so the value is derived: align 4 with 2
        // channels gives 8 x 4 / 2 = 16.
        f.bits_per_sample =
            size >= 16 ? le::Le16(body + 14)
                       : static_cast<uint16_t>(f.channels ? 8 * f.block_align / f.channels : 0);
        f.extra_size = size >= 18 ? le::Le16(body + 16) : 0;
        *format = f;
        have_format = true;
        if (!want_data || have_data) return 1;
      } else if (std::memcmp(chunk, "data", 4) == 0 && want_data && !have_data) {
        // Points into the image without copying, so the image must stay in place while the data is
        // used.
        if (data) *data = body;
        if (data_size) *data_size = size;
        have_data = true;
        if (!want_format || have_format) return 1;
      }
      // Chunks are padded to an even length: a 5-byte body moves on by 8 + 5 + 1 = 14.
      pos += 8ull + size + (size & 1);
    }
  }
  // A format or data chunk found alone is cleared again, so a failure hands out nothing half
  // filled.
  if (format) *format = platform::WaveFormat{};
  if (data) *data = nullptr;
  if (data_size) *data_size = 0;
  DebugLog("Could not parse wave resource!\n");
  return 0;
}

int32_t FillSoundBuffer(platform::SoundBuffer* buffer, uint32_t bytes, const uint8_t* data) {
  uint8_t *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  if (!buffer || !data || bytes == 0 ||
      buffer->Lock(0, std::min(bytes, buffer->size()), &p1, &n1, &p2, &n2) != platform::kAudioOk) {
    DebugLog("Could not fill sound buffer!\n");
    return 0;
  }
  // The locked range can come in two pieces; the second takes up the data where the first ended,
  // at n1.
  std::memcpy(p1, data, n1);
  if (p2) std::memcpy(p2, data + n1, n2);
  buffer->Unlock(p1, n1, p2, n2);
  return 1;
}

std::unique_ptr<platform::SoundBuffer> CreateStaticBuffer(platform::AudioDevice* device,
                                                          const uint8_t* image, size_t size) {
  platform::WaveFormat format;
  const uint8_t* data = nullptr;
  uint32_t bytes = 0;
  if (!device || !ParseWave(image, size, &format, &data, &bytes)) return nullptr;
  std::unique_ptr<platform::SoundBuffer> buffer;
  if (device->CreateBuffer(format, bytes, platform::BufferKind::Static, &buffer) !=
      platform::kAudioOk)
    return nullptr;
  if (!FillSoundBuffer(buffer.get(), bytes, data)) return nullptr;
  return buffer;
}

void LoadStaticSound(int32_t slot, const void* image, uint32_t size) {
  if (slot < 0 || slot >= kStaticSoundCount) return;
  SoundLockGuard lock;
  StaticSound& s = g_static[slot];
  // Freed before the checks, so a null or empty image simply empties the slot.
  FreeSlot(s);
  if (!image || size == 0) return;
  platform::GlobalHandle h = platform::GlobalAlloc(platform::kGmemMoveable, size);
  if (!h) return;
  void* p = platform::GlobalLock(h);
  if (!p) {
    platform::GlobalFree(h);
    return;
  }
  std::memcpy(p, image, size);
  s.image = h;
  s.size = size;
  // Without a device, or with a wave that cannot be parsed, the buffer stays null but the image is
  // kept; PlayStaticSoundCopy refuses such a slot.
  s.buffer = CreateStaticBuffer(GetSoundDevice(), static_cast<const uint8_t*>(p), size);
  platform::GlobalUnlock(h);
}

void ClearStaticSounds() {
  SoundLockGuard lock;
  for (StaticSound& s : g_static) FreeSlot(s);
  for (auto& d : g_duplicates) d.reset();
}

void ServiceStaticSounds() {
  SoundLockGuard lock;
  for (StaticSound& s : g_static) {
    if (!s.buffer) continue;
    uint32_t status = 0;
    if (s.buffer->GetStatus(&status) != platform::kAudioOk || !(status & platform::kBufferLost))
      continue;
    // Restoring brings back the buffer's memory, not its samples, so they are written again from
    // the kept image.
    s.buffer->Restore();
    const void* p = platform::GlobalLock(s.image);
    if (!p) continue;
    const uint8_t* data = nullptr;
    uint32_t bytes = 0;
    if (ParseWave(static_cast<const uint8_t*>(p), s.size, nullptr, &data, &bytes))
      FillSoundBuffer(s.buffer.get(), bytes, data);
    platform::GlobalUnlock(s.image);
  }
  for (auto& d : g_duplicates) {
    if (!d) continue;
    uint32_t status = 0;
    // A copy that has stopped, is lost or cannot report its status is dropped, which frees its
    // entry for PlayStaticSoundCopy.
    if (d->GetStatus(&status) != platform::kAudioOk || (status & platform::kBufferLost) ||
        !(status & platform::kBufferPlaying))
      d.reset();
  }
}

// Builds a separate buffer for each call, so a sound can overlap itself. Returns the entry used,
// or -1 for a bad or empty slot, no free entry or a failed step.
int32_t PlayStaticSoundCopy(int32_t slot, int32_t volume, int32_t pan) {
  if (slot < 0 || slot >= kStaticSoundCount) return -1;
  SoundLockGuard lock;
  StaticSound& s = g_static[slot];
  if (!s.buffer || !s.image) return -1;
  int32_t free_index = -1;
  for (int i = 0; i < kDuplicateBufferCount && free_index < 0; ++i)
    if (!g_duplicates[i]) free_index = i;
  if (free_index < 0) return -1;
  const void* p = platform::GlobalLock(s.image);
  if (!p) return -1;
  auto copy = CreateStaticBuffer(GetSoundDevice(), static_cast<const uint8_t*>(p), s.size);
  platform::GlobalUnlock(s.image);
  if (!copy) return -1;
  copy->SetVolume(std::clamp(volume, platform::kVolumeSilent, platform::kVolumeFull));
  copy->SetPan(std::clamp(pan, platform::kPanLeft, platform::kPanRight));
  if (copy->Play(false) != platform::kAudioOk) return -1;
  // Stored after Play has succeeded; on a failure the local pointer releases the copy and the
  // entry stays free.
  g_duplicates[free_index] = std::move(copy);
  return free_index;
}

// Takes no lock and points at the shared slot, so hold the sound lock while reading its fields if
// the thread is running.
StaticSound* GetStaticSound(int32_t slot) {
  return (slot >= 0 && slot < kStaticSoundCount) ? &g_static[slot] : nullptr;
}

platform::SoundBuffer* GetDuplicateBuffer(int32_t index) {
  return (index >= 0 && index < kDuplicateBufferCount) ? g_duplicates[index].get() : nullptr;
}
