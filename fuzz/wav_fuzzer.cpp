// RIFF/WAVE images: parsed (the data chunk must lie inside the image), then made into a static
// buffer on a device without output that is played and mixed for a moment.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "fuzz_util.h"
#include "platform/audio.h"
#include "sound/static_sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > 1 << 20) return 0;
  platform::WaveFormat format;
  const uint8_t* pcm = nullptr;
  uint32_t bytes = 0;
  if (ParseWave(data, size, &format, &pcm, &bytes)) {
    if (!pcm || pcm < data || bytes > size || pcm - data > static_cast<ptrdiff_t>(size - bytes))
      std::abort();  // the data chunk reaches past the image
  }
  static platform::ManualAudioDevice device;
  std::unique_ptr<platform::SoundBuffer> buffer = CreateStaticBuffer(&device, data, size);
  if (buffer) {
    buffer->Play(false);
    device.Advance(512);
    device.ClearOutput();
  }
  return 0;
}
