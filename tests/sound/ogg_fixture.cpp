/*
 * Makes Ogg Vorbis data in memory for the sound tests and measures how loud a recording is. The
 * sine maker feeds a formula to the general encoder, which returns the whole file as a string, or
 * an empty string if encoding fails.
 */
#include "ogg_fixture.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

// By its path from here: the runner tests compile this file too, without the encoder's folder.
#include "../../tools/ogg_vorbis/ogg_vorbis_encoder.h"

namespace sound_test {

std::string EncodeOgg(int rate, int channels, long frames,
                      const std::function<float(long, int)>& sample) {
  ogg_vorbis::EncodeOptions options;
  options.rate = rate;
  options.channels = channels;
  options.quality = 0.5f;
  // A fixed serial keeps this header field the same from run to run.
  options.serial = 12345;
  std::vector<uint8_t> bytes;
  if (!ogg_vorbis::Encode(options, frames, sample, &bytes)) return {};
  return std::string(bytes.begin(), bytes.end());
}

std::string SineOgg(int rate, int channels, long frames, double hz, double amplitude) {
  return EncodeOgg(rate, channels, frames, [=](long i, int) {
    return static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * i / rate));
  });
}

double RmsLeft(const std::vector<int16_t>& stereo, size_t from_frame, size_t to_frame) {
  double sum = 0;
  size_t n = 0;
  // Frames past the end of the recording are not counted, and a range with none gives 0.0, the
  // same as silence. Left samples 3 and 4 give sqrt(25 / 2), about 3.54.
  for (size_t f = from_frame; f < to_frame && 2 * f < stereo.size(); ++f, ++n)
    sum += static_cast<double>(stereo[2 * f]) * stereo[2 * f];
  return n ? std::sqrt(sum / n) : 0.0;
}

}  // namespace sound_test
