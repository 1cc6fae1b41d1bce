// File writers of the demo generator: pictures as PNG, TIFF and the engine's GDT blob, sounds
// as Ogg Vorbis and 16-bit PCM WAV. Each returns false with a message on stderr.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DibImage;

namespace demogen {

bool WritePng(const std::string& path, const DibImage& image);
// RGBA with an unassociated alpha sample, 8 bits, strips of 16 rows.
bool WriteTiff(const std::string& path, const DibImage& image);
// The GDT blob: four 16-bit words, the name's length and bytes (at most 21), zero padding to
// offset 30, then the packed bitmap (40-byte header, bottom-up 32-bit rows).
bool WriteGdt(const std::string& path, const std::string& name, const DibImage& image);

// Mono or stereo float samples (interleaved, -1..1) as Ogg Vorbis at the given quality.
bool WriteOgg(const std::string& path, int rate, int channels, const std::vector<float>& samples,
              float quality);
// 16-bit PCM WAV.
bool WriteWav(const std::string& path, int rate, int channels, const std::vector<float>& samples);

// Writes bytes to a file (creating the folders on the way).
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool MakeParentFolders(const std::string& path);

}  // namespace demogen
