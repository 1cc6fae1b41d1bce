// Sound streams: PCM decoded from a byte source into a channel's streaming buffer. The
// stream owns one reference to its source; a channel owns one reference to its stream.
// OggStream decodes Ogg Vorbis with vorbisfile into 16-bit little-endian PCM.
#pragma once

#include <vorbis/vorbisfile.h>

#include <cstdint>

#include "platform/audio.h"
#include "resource/ref_counted.h"

class DataSource;
struct StreamChannel;

class SoundStream : public RefCounted {
 public:
  // Takes over the creator's reference to `source`.
  explicit SoundStream(DataSource* source);
  ~SoundStream() override;

  virtual int32_t Query() { return 1; }
  virtual int32_t Open(const char* name) = 0;
  // Empties a channel whose start failed: zeroes its first four segments when it has a
  // buffer, releases the buffer, clears the flags and the stream pointer. The stream itself
  // is not released.
  virtual int32_t Stop(StreamChannel* channel);
  // Creates the channel's buffer, primes it with four segments and plays it in a loop.
  virtual int32_t Start(StreamChannel* channel, int32_t rate_ratio, int32_t volume, int32_t pan,
                        int32_t loop);
  virtual int32_t IsReady() = 0;
  virtual int32_t Rewind(StreamChannel* channel);
  // Decodes n bytes of PCM (looping and padding with silence as the channel asks); returns
  // the count decoded.
  virtual uint32_t ReadPcm(StreamChannel* channel, uint8_t* buffer, uint32_t n) = 0;
  virtual const platform::WaveFormat* GetFormat() { return &format_; }
  virtual uint32_t GetTotalBytes() = 0;
  virtual DataSource* GetSource() { return source_; }
  // Event 0: a segment has been played (refill it); event 1: the end.
  virtual int32_t Update(StreamChannel* channel, int32_t event);
  virtual int32_t PrepareChannel(StreamChannel* channel) = 0;
  virtual int32_t PrimeBuffer(StreamChannel* channel);

 protected:
  platform::WaveFormat format_;
  DataSource* source_;
};

class OggStream : public SoundStream {
 public:
  // Consecutive decoder errors after which the data counts as ended.
  static constexpr int kMaxDecodeErrors = 32;

  explicit OggStream(DataSource* source);
  ~OggStream() override;

  int32_t Open(const char* name) override;
  int32_t IsReady() override { return 1; }
  int32_t Rewind(StreamChannel* channel) override;
  uint32_t ReadPcm(StreamChannel* channel, uint8_t* buffer, uint32_t n) override;
  uint32_t GetTotalBytes() override { return total_; }
  int32_t PrepareChannel(StreamChannel* channel) override;
  virtual int32_t Close();

  // Decodes up to n bytes; fewer at the end of the stream or after kMaxDecodeErrors errors
  // in a row.
  uint32_t DecodePcm(uint8_t* buffer, uint32_t n);

 private:
  uint32_t total_ = 0;
  OggVorbis_File vf_{};
  bool vf_open_ = false;
};

// A new stream over `source` (count 1; the source's reference passes to it).
OggStream* NewOggStream(DataSource* source);

// Bytes per segment for a block align, a rate and a stream size in eighths of a second:
// align x rate x eighths / 8, rounded up to a multiple of the align.
uint32_t StreamSegmentBytes(uint32_t block_align, uint32_t rate, int32_t eighths);
