// Ogg Vorbis files made in the test with libvorbisenc.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sound_test {

// Encodes `frames` frames; `sample(frame, channel)` gives each sample in -1..1.
std::string EncodeOgg(int rate, int channels, long frames,
                      const std::function<float(long, int)>& sample);
// A sine of `hz` at `amplitude` on every channel.
std::string SineOgg(int rate, int channels, long frames, double hz = 441.0, double amplitude = 0.5);

// Root mean square of samples [from, to) of an interleaved stereo recording, left channel.
double RmsLeft(const std::vector<int16_t>& stereo, size_t from_frame, size_t to_frame);

}  // namespace sound_test
