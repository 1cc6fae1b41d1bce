// The demo's sounds, synthesised: four pieces of music, four voiced lines (a glottal pulse
// train shaped by moving formants, so they sound like speech without words), four effects
// and the two system sounds.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "demogen.h"
#include "writers.h"

namespace demogen {

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

struct Noise {
  uint32_t state;
  explicit Noise(uint32_t seed) : state(seed * 747796405u + 2891336453u) {}
  double Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return (state & 0xFFFFFF) / 8388608.0 - 1.0;
  }
};

double MidiHz(int note) {
  return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// Adds a soft plucked/bell note: a few harmonics with an exponential decay.
void AddNote(std::vector<float>* out, double start_s, double length_s, int note, double gain,
             double brightness) {
  const double hz = MidiHz(note);
  const long from = static_cast<long>(start_s * kRate);
  const long count = static_cast<long>(length_s * kRate);
  for (long i = 0; i < count; ++i) {
    long at = from + i;
    if (at < 0 || at >= static_cast<long>(out->size())) continue;
    double t = static_cast<double>(i) / kRate;
    double attack = std::min(1.0, t / 0.01);
    double release = std::min(1.0, (length_s - t) / 0.05);
    double env = attack * release * std::exp(-t * 2.2);
    double ph = 2 * kPi * hz * t;
    double v =
        std::sin(ph) + brightness * 0.5 * std::sin(2 * ph) + brightness * 0.2 * std::sin(3 * ph);
    (*out)[static_cast<size_t>(at)] += static_cast<float>(gain * env * v);
  }
}

// A slow pad chord: detuned sines with a soft attack and release.
void AddPad(std::vector<float>* out, double start_s, double length_s, const std::vector<int>& notes,
            double gain) {
  const long from = static_cast<long>(start_s * kRate);
  const long count = static_cast<long>(length_s * kRate);
  for (long i = 0; i < count; ++i) {
    long at = from + i;
    if (at < 0 || at >= static_cast<long>(out->size())) continue;
    double t = static_cast<double>(i) / kRate;
    double env = std::min(1.0, t / 0.6) * std::min(1.0, (length_s - t) / 0.6);
    double v = 0;
    for (int n : notes) {
      double hz = MidiHz(n);
      v += std::sin(2 * kPi * hz * t) + 0.5 * std::sin(2 * kPi * hz * 1.003 * t);
    }
    (*out)[static_cast<size_t>(at)] += static_cast<float>(gain * env * v / notes.size());
  }
}

void Normalise(std::vector<float>* s, double peak) {
  double m = 0;
  for (float v : *s) m = std::max(m, std::fabs(static_cast<double>(v)));
  if (m <= 0) return;
  for (float& v : *s) v = static_cast<float>(v * peak / m);
}

// A piece of music: a chord progression as pads, an arpeggio over it and a bass note per bar.
std::vector<float> Music(const std::vector<std::vector<int>>& chords, double bar_s, int pattern,
                         double brightness) {
  std::vector<float> s(static_cast<size_t>(chords.size() * bar_s * kRate), 0.0f);
  for (size_t b = 0; b < chords.size(); ++b) {
    const std::vector<int>& c = chords[b];
    double t0 = b * bar_s;
    AddPad(&s, t0, bar_s, c, 0.25);
    AddNote(&s, t0, bar_s, c[0] - 12, 0.35, 0.2);
    const int steps = 8;
    for (int k = 0; k < steps; ++k) {
      static const int kPatterns[3][8] = {
          {0, 1, 2, 1, 0, 2, 1, 2}, {2, 1, 0, 1, 2, 0, 1, 0}, {0, 2, 1, 2, 0, 1, 2, 1}};
      int note = c[static_cast<size_t>(kPatterns[pattern % 3][k]) % c.size()] + 12;
      AddNote(&s, t0 + k * bar_s / steps, bar_s / steps * 2.5, note, 0.22, brightness);
    }
  }
  Normalise(&s, 0.7);
  return s;
}

// A wordless voiced line: syllables of a pulse train through two moving formants.
std::vector<float> Voice(double f0, const std::vector<std::pair<double, double>>& vowels,
                         double syllable_s, uint32_t seed) {
  std::vector<float> s(static_cast<size_t>((vowels.size() * syllable_s + 0.3) * kRate), 0.0f);
  Noise noise(seed);
  double phase = 0;
  const size_t n = vowels.size();
  for (size_t i = 0; i < s.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    double pos = t / syllable_s;
    size_t k = static_cast<size_t>(pos);
    if (k >= n) break;
    double frac = pos - k;
    // Formants glide toward the next vowel in the second half of a syllable.
    size_t k2 = k + 1 < n ? k + 1 : k;
    double glide = frac > 0.6 ? (frac - 0.6) / 0.4 : 0;
    double f1 = vowels[k].first + (vowels[k2].first - vowels[k].first) * glide;
    double f2 = vowels[k].second + (vowels[k2].second - vowels[k].second) * glide;
    // Pitch falls slightly over the line and rises at questions.
    double pitch = f0 * (1.0 + 0.08 * std::sin(2 * kPi * 0.7 * t)) * (1.0 - 0.06 * t);
    phase += pitch / kRate;
    double env = std::sin(kPi * std::min(1.0, frac / 0.9));
    env = env * env;
    double v = 0;
    for (int h = 1; h * pitch < 4000; ++h) {
      double fh = h * pitch;
      double a = 1.0 / (1 + std::pow((fh - f1) / 90.0, 2)) +
                 0.6 / (1 + std::pow((fh - f2) / 120.0, 2)) + 0.02 / h;
      v += a * std::sin(2 * kPi * h * phase);
    }
    // A breath of noise at each syllable start, like a consonant.
    if (frac < 0.12) v += 0.4 * noise.Next() * (1 - frac / 0.12);
    s[i] = static_cast<float>(v * env);
  }
  Normalise(&s, 0.8);
  return s;
}

// Noise through a one-pole low-pass whose cut-off and level follow slow waves.
std::vector<float> FilteredNoise(double seconds, double cutoff_hz, double wobble_hz,
                                 uint32_t seed) {
  std::vector<float> s(static_cast<size_t>(seconds * kRate), 0.0f);
  Noise noise(seed);
  double y = 0, y2 = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    double c = cutoff_hz * (1.0 + 0.5 * std::sin(2 * kPi * wobble_hz * t));
    double a = 1 - std::exp(-2 * kPi * c / kRate);
    y += a * (noise.Next() - y);
    y2 += a * (y - y2);
    // Whole cycles of the wobble over the length, so the loop point does not click.
    double level = 0.6 + 0.4 * std::sin(2 * kPi * wobble_hz * t + 1.0);
    s[i] = static_cast<float>(y2 * level);
  }
  // Cross-fade the ends for a seamless loop.
  const size_t fade = static_cast<size_t>(0.2 * kRate);
  for (size_t i = 0; i < fade && i < s.size() / 2; ++i) {
    double g = static_cast<double>(i) / fade;
    float head = s[i], tail = s[s.size() - fade + i];
    s[s.size() - fade + i] = static_cast<float>(tail * (1 - g) + head * g);
  }
  s.erase(s.begin(), s.begin() + static_cast<long>(std::min(fade, s.size() / 2)));
  Normalise(&s, 0.6);
  return s;
}

std::vector<float> Door() {
  std::vector<float> s(static_cast<size_t>(1.6 * kRate), 0.0f);
  Noise noise(7);
  double phase = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    if (t < 1.1) {  // the creak: a rough sawtooth gliding up and down
      double hz = 180 + 120 * std::sin(2 * kPi * 0.9 * t) + 30 * noise.Next();
      phase += hz / kRate;
      double saw = 2 * (phase - std::floor(phase)) - 1;
      s[i] += static_cast<float>(0.35 * saw * std::sin(kPi * t / 1.1));
    }
    if (t > 1.15) {  // the latch
      double u = t - 1.15;
      s[i] += static_cast<float>(std::exp(-u * 25) *
                                 (0.8 * std::sin(2 * kPi * 90 * u) + 0.3 * noise.Next()));
    }
  }
  Normalise(&s, 0.8);
  return s;
}

std::vector<float> Sparkle() {
  std::vector<float> s(static_cast<size_t>(2.0 * kRate), 0.0f);
  const int notes[] = {88, 91, 95, 98, 100, 103};
  for (int k = 0; k < 6; ++k) AddNote(&s, 0.08 * k, 1.6, notes[k], 0.3, 0.1);
  Normalise(&s, 0.7);
  return s;
}

std::vector<float> Blip(int from_note, int to_note) {
  std::vector<float> s(static_cast<size_t>(0.12 * kRate), 0.0f);
  double phase = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    double hz = MidiHz(from_note) + (MidiHz(to_note) - MidiHz(from_note)) * t / 0.12;
    phase += hz / kRate;
    double env = std::min(1.0, t / 0.004) * std::exp(-t * 18);
    s[i] = static_cast<float>(0.6 * env * std::sin(2 * kPi * phase));
  }
  return s;
}

}  // namespace

bool WriteSounds(const std::string& system_dir, const std::string& sound_dir) {
  bool ok = true;
  const float q = 0.0f;  // the lowest useful Vorbis quality: small files
  // Music: C major for the title, A minor for the night, F major for the ending, a waltz-like
  // fourth piece for the music mode.
  ok &= WriteOgg(sound_dir + "/bgm/BGM01.ogg", kRate, 1,
                 Music({{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}}, 2.0, 0, 0.6), q);
  ok &= WriteOgg(sound_dir + "/bgm/BGM02.ogg", kRate, 1,
                 Music({{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}}, 2.4, 1, 0.3), q);
  ok &= WriteOgg(sound_dir + "/bgm/BGM03.ogg", kRate, 1,
                 Music({{53, 57, 60}, {58, 62, 65}, {48, 52, 55}, {53, 57, 60}}, 2.2, 2, 0.5), q);
  ok &= WriteOgg(sound_dir + "/bgm/BGM04.ogg", kRate, 1,
                 Music({{62, 66, 69}, {59, 62, 66}, {55, 59, 62}, {57, 61, 64}}, 1.8, 0, 0.8), q);
  // Voices of Akari (a higher, brighter voice): vowel formant pairs (F1, F2).
  const std::pair<double, double> a{800, 1250}, i{300, 2300}, u{350, 1300}, e{500, 1900},
      o{500, 900};
  ok &= WriteOgg(sound_dir + "/voice/V0001.ogg", kRate, 1,
                 Voice(280, {o, o, i, a, e, o, u, u, e, o}, 0.17, 1), q);
  ok &= WriteOgg(sound_dir + "/voice/V0002.ogg", kRate, 1,
                 Voice(270, {e, e, o, i, e, u, a, i, o, a, o}, 0.18, 2), q);
  ok &= WriteOgg(sound_dir + "/voice/V0003.ogg", kRate, 1,
                 Voice(300, {i, a, o, i, a, a, o, a, o}, 0.15, 3), q);
  ok &= WriteOgg(sound_dir + "/voice/V0004.ogg", kRate, 1,
                 Voice(265, {a, i, e, o, a, o, i, o, o, i, e, u, e}, 0.19, 4), q);
  // Effects: the wind and the river loop (S1B, S2B); the door and the sparkle play once.
  ok &= WriteOgg(sound_dir + "/se/SE_WIND.ogg", kRate, 1, FilteredNoise(4.2, 500, 0.5, 11), q);
  ok &= WriteOgg(sound_dir + "/se/SE_RIVER.ogg", kRate, 1, FilteredNoise(4.2, 1400, 1.0, 12), q);
  ok &= WriteOgg(sound_dir + "/se/SE_DOOR.ogg", kRate, 1, Door(), q);
  ok &= WriteOgg(sound_dir + "/se/SE_STAR.ogg", kRate, 1, Sparkle(), q);
  // The system sounds of the program's buttons: 16-bit PCM.
  ok &= WriteWav(system_dir + "/SUBMIT.WAV", kRate, 1, Blip(81, 88));
  ok &= WriteWav(system_dir + "/CANCEL.WAV", kRate, 1, Blip(76, 69));
  return ok;
}

}  // namespace demogen
