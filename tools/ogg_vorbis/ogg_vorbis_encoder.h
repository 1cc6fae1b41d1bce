// Ogg Vorbis streams made from float samples with libvorbisenc: the demo generator's sounds and
// the sound tests' fixtures. Header only, so that any test program that compiles the fixtures
// and links libvorbisenc has it.
#pragma once

#include <vorbis/vorbisenc.h>

#include <algorithm>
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
inline bool Encode(const EncodeOptions& options, long frames,
                   const std::function<float(long, int)>& sample, std::vector<uint8_t>* out) {
  out->clear();
  const int channels = options.channels;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, options.rate, options.quality) != 0) {
    vorbis_info_clear(&vi);
    return false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  if (options.encoder_tag) vorbis_comment_add_tag(&vc, "ENCODER", options.encoder_tag);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, options.serial);
  ogg_packet header, header_comm, header_code;
  vorbis_analysis_headerout(&vd, &vc, &header, &header_comm, &header_code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &header_comm);
  ogg_stream_packetin(&os, &header_code);
  ogg_page og;
  auto put_page = [&] {
    out->insert(out->end(), og.header, og.header + og.header_len);
    out->insert(out->end(), og.body, og.body + og.body_len);
  };
  while (ogg_stream_flush(&os, &og)) put_page();

  long done = 0;
  bool eos = false;
  while (!eos) {
    long n = std::min<long>(1024, frames - done);
    if (n > 0) {
      float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (long i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) buf[c][i] = sample(done + i, c);
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      done += n;
    } else {
      vorbis_analysis_wrote(&vd, 0);
    }
    ogg_packet op;
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) {
          put_page();
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
    // The end of the input has been told: whatever is still held goes out, and the stream ends
    // here even if no page carried the end mark.
    if (n <= 0 && !eos) {
      while (ogg_stream_flush(&os, &og)) {
        put_page();
        if (ogg_page_eos(&og)) eos = true;
      }
      if (!eos) break;
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return true;
}

}  // namespace ogg_vorbis
