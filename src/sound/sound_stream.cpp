/*
 * Moves decoded sound from a byte source into a looping buffer of eight segments. Start scales the
 * format, lets PrepareChannel set the sizes, creates the buffer and has PrimeBuffer fill its first
 * half before playback begins. After that Update refills one segment per event 0 at write_position
 * through ReadPcm, which decodes with vorbisfile, pads with silence and marks the end of the data.
 * The source position is saved after a read and restored before the next refill. Play state lives
 * in the channel; the stream holds the decoder and the source.
 */
#include "sound/sound_stream.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/error.h"
#include "sound/data_source.h"
#include "sound/sound_device.h"
#include "sound/stream_channel.h"

namespace {

uint8_t SilenceByte(const platform::WaveFormat& f) {
  return f.bits_per_sample == 8 ? 0x80 : 0;
}

// Locks `bytes` at `offset` of the channel's buffer as one region (the callers never cross
// the end of the buffer). Null on failure.
uint8_t* LockRegion(StreamChannel* c, uint32_t offset, uint32_t bytes, uint32_t* got) {
  uint8_t *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  if (c->buffer->Lock(offset, bytes, &p1, &n1, &p2, &n2) != platform::kAudioOk) return nullptr;
  // A split or short region is given back before failing, so callers can treat the result as one
  // run of `bytes` bytes.
  if (n2 != 0 || n1 != bytes) {
    c->buffer->Unlock(p1, n1, p2, n2);
    return nullptr;
  }
  *got = n1;
  return p1;
}

}  // namespace

uint32_t StreamSegmentBytes(uint32_t block_align, uint32_t rate, int32_t eighths) {
  if (block_align == 0) return 0;
  // Align 4 at 22050 Hz and 1 eighth: 88200 / 8 = 11025, rounded up to 11028, so no sample frame
  // is split between segments.
  uint64_t bytes = static_cast<uint64_t>(block_align) * rate * static_cast<uint64_t>(eighths) / 8;
  bytes = (bytes + block_align - 1) / block_align * block_align;
  // The cap keeps eight segments, a whole stream buffer, within 0x0FFFFFFF.
  return static_cast<uint32_t>(std::min<uint64_t>(bytes, 0x0FFFFFFFull / 8));
}

// ---- SoundStream ----

SoundStream::SoundStream(DataSource* source) : source_(source) {}

SoundStream::~SoundStream() {
  if (source_) source_->Release();
}

int32_t SoundStream::Stop(StreamChannel* c) {
  if (c->buffer) {
    uint32_t bytes = std::min(4 * c->segment, c->buffer->size());
    uint32_t got = 0;
    if (bytes) {
      if (uint8_t* p = LockRegion(c, 0, bytes, &got)) {
        std::memset(p, SilenceByte(c->format), got);
        c->buffer->Unlock(p, got, nullptr, 0);
      }
    }
    c->buffer->Stop();
    c->buffer.reset();
  }
  c->flags = 0;
  c->stream = nullptr;
  return 1;
}

int32_t SoundStream::Start(StreamChannel* c, int32_t rate_ratio, int32_t volume, int32_t pan,
                           int32_t loop) {
  c->saved_position = source_ ? source_->Tell() : 0;
  c->write_position = 0;
  c->played = 0;
  c->format = *GetFormat();
  // The ratio counts in 4096ths: 4096 keeps the rate, 2048 turns 44100 Hz into 22050.
  if (rate_ratio <= 0) return 0;
  c->format.samples_per_sec = static_cast<uint32_t>(
      static_cast<uint64_t>(c->format.samples_per_sec) * static_cast<uint32_t>(rate_ratio) / 4096);
  c->format.avg_bytes_per_sec =
      static_cast<uint32_t>(static_cast<uint64_t>(c->format.avg_bytes_per_sec) *
                            static_cast<uint32_t>(rate_ratio) / 4096);
  PrepareChannel(c);
  // A looping stream without a single sample would loop forever while priming.
  if (loop && c->total == 0) return 0;
  // PrimeBuffer divides by the segment size.
  if (c->segment == 0) return 0;
  int32_t error = 0;
  c->buffer = CreateStreamBuffer(c->format, c->buffer_bytes, &error);
  if (!c->buffer) {
    const platform::WaveFormat& f = c->format;
    ShowMessage(false, "DirectSound",
                "CreateStreamBuffer(%X)\r\n  wFormatTag=%4X\r\n  nChannels=%d\r\n  "
                "nSamplesPerSec=%d\r\n  nAvgBytesPerSec=%d\r\n  nBlockAlign=%d\r\n  "
                "wBitsPerSample=%d\r\n  cbSize=%d\r\n",
                static_cast<unsigned>(error), f.format_tag, f.channels,
                static_cast<int>(f.samples_per_sec), static_cast<int>(f.avg_bytes_per_sec),
                f.block_align, f.bits_per_sample, f.extra_size);
    return 0;
  }
  // Set after PrepareChannel, which clears the flags, and before PrimeBuffer, which reads the
  // looping bit.
  c->flags = kChannelPlaying | (loop ? kChannelLooping : 0);
  if (!PrimeBuffer(c)) return 0;
  c->buffer->SetPan(std::clamp(pan, platform::kPanLeft, platform::kPanRight));
  c->buffer->SetVolume(std::clamp(volume, platform::kVolumeSilent, platform::kVolumeFull));
  c->buffer->SetCurrentPosition(0);
  c->buffer->Play(true);
  return 1;
}

int32_t SoundStream::Rewind(StreamChannel* c) {
  c->played = 0;
  return 1;
}

int32_t SoundStream::PrimeBuffer(StreamChannel* c) {
  const uint32_t four = 4 * c->segment;
  uint32_t got = 0;
  uint8_t* p = LockRegion(c, 0, four, &got);
  if (!p) return 0;
  ReadPcm(c, p, four);
  c->write_position = four;
  if ((c->flags & kChannelLooping) && c->total < four) {
    // A short looping stream: repeat it inside the first four segments.
    uint32_t n = (c->total + c->segment - 1) / c->segment * c->segment;
    // n is the stream's length in whole segments. At one or two segments, copies fill all four. At
    // three, no second copy fits, so writing resumes at the fourth segment, over the silence that
    // ReadPcm put there. Either way writing resumes right after a full round, where the next
    // ReadPcm rewinds.
    if (n > 0 && four >= 2 * n) {
      uint32_t end = n;
      while (end + n <= four) {
        std::memcpy(p + end, p, n);
        end += n;
      }
      c->write_position = end;
    } else {
      c->write_position = n;
    }
  }
  c->trigger = c->segment - 1;
  c->played = 0;
  c->saved_position = source_ ? source_->Tell() : 0;
  c->buffer->Unlock(p, got, nullptr, 0);
  return 1;
}

int32_t SoundStream::Update(StreamChannel* c, int32_t event) {
  // Checked ahead of the event, so a stop request wins over a refill.
  if (c->flags & kChannelStopRequested) {
    if (c->buffer) c->buffer->Stop();
    ClearAndReleaseChannel(c);
    return 1;
  }
  if (event == 0) {
    if (!c->buffer) return 0;
    uint32_t got = 0;
    uint8_t* p = LockRegion(c, c->write_position, c->segment, &got);
    if (!p) return 0;
    if (!(c->flags & kChannelDataEnded) || (c->flags & kChannelLooping)) {
      // The decoder reads on from where its last read ended, so the source is put back there in
      // case something else has moved it.
      if (source_) source_->Seek(c->saved_position, 0);
      ReadPcm(c, p, c->segment);
      c->saved_position = source_ ? source_->Tell() : 0;
    } else {
      // The buffer plays in a loop, so without this the old segment would be heard again after the
      // tail.
      std::memset(p, SilenceByte(c->format), got);
    }
    c->buffer->Unlock(p, got, nullptr, 0);
    // Stays a multiple of the segment, so the lock above does not cross the buffer's end. With
    // 88200-byte segments, 617400 + 88200 = 705600 wraps to 0.
    c->write_position = (c->write_position + c->segment) % c->buffer_bytes;
    return 1;
  }
  if (event == 1) {
    // A looping stream ignores the end, since ReadPcm rewinds it.
    if ((c->flags & kChannelDataEnded) && !(c->flags & kChannelLooping)) {
      if (c->buffer) c->buffer->Stop();
      ClearAndReleaseChannel(c);
    }
  }
  return 1;
}

// ---- OggStream ----

namespace {

// Like fread, this returns a count of items, not bytes. Exceptions stop here because they must not
// pass through the C library; a caught one reads as 0 items.
size_t OggRead(void* ptr, size_t size, size_t count, void* user) {
  try {
    auto* source = static_cast<DataSource*>(user);
    if (size == 0 || count == 0) return 0;
    size_t bytes = std::min<size_t>(size * count, UINT32_MAX);
    return source->Read(ptr, static_cast<uint32_t>(bytes)) / size;
  } catch (...) {
    return 0;
  }
}

int OggSeek(void* user, ogg_int64_t offset, int whence) {
  try {
    auto* source = static_cast<DataSource*>(user);
    int32_t origin;
    switch (whence) {
      case SEEK_SET:
        origin = 0;
        break;
      case SEEK_CUR:
        origin = 1;
        break;
      case SEEK_END:
        origin = 2;
        break;
      default:
        return -1;
    }
    source->Seek(offset, origin);
    return 0;
  } catch (...) {
    return -1;
  }
}

// ov_clear calls this, so closing here would come ahead of OggStream's own Close.
int OggClose(void*) {
  return 0;
}  // the stream closes its source itself

long OggTell(void* user) {
  try {
    return static_cast<long>(static_cast<DataSource*>(user)->Tell());
  } catch (...) {
    return -1;
  }
}

}  // namespace

OggStream::OggStream(DataSource* source) : SoundStream(source) {}

OggStream::~OggStream() {
  // The decoder is cleared before its source is closed; the base destructor runs last and drops
  // the reference.
  if (vf_open_) ov_clear(&vf_);
  vf_open_ = false;
  if (source_) source_->Close();
}

int32_t OggStream::Open(const char* name) {
  // Allows a second Open on the same object: old decoder state is freed before vf_ is zeroed.
  Close();
  if (!source_ || !source_->Open(name)) return 0;
  ov_callbacks callbacks{OggRead, OggSeek, OggClose, OggTell};
  std::memset(&vf_, 0, sizeof vf_);
  if (ov_open_callbacks(source_, &vf_, nullptr, 0, callbacks) != 0) {
    // A failed open leaves nothing to clear.
    source_->Close();
    return 0;
  }
  vf_open_ = true;
  vorbis_info* info = ov_info(&vf_, -1);
  if (!info || info->channels < 1 || info->channels > 2 || info->rate < 1000 ||
      info->rate > 192000) {
    if (info)
      DebugLog("OggStream: %d channels at %ld Hz cannot be played\n", info->channels, info->rate);
    Close();
    return 0;
  }
  format_ = platform::MakePcmFormat(static_cast<uint32_t>(info->rate),
                                    static_cast<uint16_t>(info->channels), 16);
  // Samples are counted per channel, so one stereo second at 44100 Hz is 44100 x 4 = 176400 bytes.
  // A negative error code counts as length 0.
  ogg_int64_t samples = ov_pcm_total(&vf_, -1);
  if (samples < 0) samples = 0;
  uint64_t bytes = static_cast<uint64_t>(samples) * format_.block_align;
  // The largest 32-bit size in whole frames: 4294967292 for an align of 4.
  uint64_t cap = UINT32_MAX - UINT32_MAX % format_.block_align;
  total_ = static_cast<uint32_t>(std::min<uint64_t>(bytes, cap));
  return 1;
}

int32_t OggStream::Close() {
  if (vf_open_) ov_clear(&vf_);
  vf_open_ = false;
  if (source_) source_->Close();
  return 1;
}

int32_t OggStream::Rewind(StreamChannel* c) {
  SoundStream::Rewind(c);
  if (vf_open_) ov_pcm_seek(&vf_, 0);
  return 1;
}

int32_t OggStream::PrepareChannel(StreamChannel* c) {
  c->flags = 0;
  c->total = c->remaining = GetTotalBytes();
  // Uses the stream's own rate, not the scaled one in c->format, so at a ratio of 8192 a segment
  // lasts half as long.
  c->segment = StreamSegmentBytes(c->format.block_align, format_.samples_per_sec, GetStreamSize());
  c->buffer_bytes = 8 * c->segment;
  return 1;
}

uint32_t OggStream::DecodePcm(uint8_t* buffer, uint32_t n) {
  if (!vf_open_) return 0;
  uint32_t done = 0;
  int errors = 0;
  while (done < n) {
    int section = 0;
    int want = static_cast<int>(std::min<uint32_t>(n - done, INT_MAX));
    // Asks for little-endian signed 16-bit samples. One call may return less than wanted, hence
    // the loop.
    long r = ov_read(&vf_, reinterpret_cast<char*>(buffer + done), want, 0, 2, 1, &section);
    if (r < 0) {
      // A gap in the data: try again, but not without end.
      if (++errors >= kMaxDecodeErrors) break;
      continue;
    }
    if (r == 0) break;
    errors = 0;
    done += static_cast<uint32_t>(r);
  }
  return done;
}

uint32_t OggStream::ReadPcm(StreamChannel* c, uint8_t* buffer, uint32_t n) {
  const uint8_t silence = SilenceByte(c->format);
  // An earlier call reached the end. A looping stream starts over here, at the head of a new
  // request; a non-looping one leaves the buffer untouched, and Update writes the silence itself.
  if (c->flags & kChannelDataEnded) {
    if (!(c->flags & kChannelLooping)) return 0;
    c->flags &= ~kChannelDataEnded;
    c->remaining = c->total;
    Rewind(c);
  }
  uint32_t want = std::min(c->remaining, n);
  uint32_t got = DecodePcm(buffer, want);
  if (got < n) {
    // The end of the stream (announced or early) is followed by silence, never old sound.
    std::memset(buffer + got, silence, n - got);
  }
  // Covers a decoder that stopped early as well as the announced length. With remaining 1000 and n
  // 4096, want is 1000, 3096 bytes of silence follow and the flag is set.
  if (got < want || c->remaining <= n) {
    c->flags |= kChannelDataEnded;
    c->remaining = 0;
  } else {
    c->remaining -= n;
  }
  return got;
}

OggStream* NewOggStream(DataSource* source) {
  return new OggStream(source);
}
