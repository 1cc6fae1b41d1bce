// An Ogg Vorbis stream read through the pack-entry source: the fuzzer's bytes are the one
// stored entry "bgm/fz.ogg" of a version-5 pack file; the stream is opened and decoded.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/error.h"
#include "fuzz_util.h"
#include "resource/archive.h"
#include "resource/pack_writer.h"
#include "sound/data_source.h"
#include "sound/sound_stream.h"

namespace {

// Enough PCM to go through many pages; a stream claiming more is cut here.
constexpr uint32_t kMaxPcm = 4 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > 1 << 20) return 0;
  const std::string path = fuzz::ScratchFolder() + "/sound.saf";
  pack::SourceFile file;
  file.path = "bgm/fz.ogg";
  file.data.assign(data, data + size);
  pack::WriteOptions options;
  options.format = 5;
  if (!pack::WritePack(path, {file}, options, nullptr)) __builtin_trap();
  Archive* a = nullptr;
  try {
    a = OpenArchive(path.c_str());
  } catch (const ExceptionHandle&) {
    __builtin_trap();  // the writer's own pack must open
  }
  if (!a) __builtin_trap();
  OggStream* stream = NewOggStream(NewArchiveSource(a));
  if (stream->Open("bgm/fz.ogg")) {
    std::vector<uint8_t> pcm(16384);
    uint32_t total = 0;
    while (total < kMaxPcm) {
      uint32_t got = stream->DecodePcm(pcm.data(), static_cast<uint32_t>(pcm.size()));
      if (got == 0) break;
      total += got;
    }
    stream->GetTotalBytes();
  }
  stream->Close();
  stream->Release();
  CloseArchive(a);
  return 0;
}
