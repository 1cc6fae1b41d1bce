// Ogg Vorbis streams made from float samples with libvorbisenc: the demo generator's sounds and
// the sound tests' fixtures.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace ogg_vorbis {

struct EncodeOptions {
  int rate = 44100;
  int channels = 2;
  float quality = 0.5f;               // -0.1 .. 1
  int serial = 12345;                 // the logical stream's serial number
  const char* encoder_tag = nullptr;  // an ENCODER comment when not null
};

// Encodes `frames` frames; `sample(frame, channel)` gives each sample in -1..1. False (and
// nothing in `out`) when the encoder cannot be set up for the rate, channels and quality.
bool Encode(const EncodeOptions& options, long frames,
            const std::function<float(long, int)>& sample, std::vector<uint8_t>* out);

}  // namespace ogg_vorbis
