// video_file.h -- reads a recorded video back with libavformat and libavcodec: its streams, its
// frames as RGB and its sound, and measures frames against the exact screen.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "av_free.h"

namespace testvideo {

struct Stream {
  std::string codec;           // "h264", "aac", "vp9", "opus"
  std::string pixel_format;    // of a video stream: "yuv420p" ("yuvj420p" for full range)
  AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
  AVRational frame_rate{0, 1};  // as the container gives it (r_frame_rate)
  int width = 0, height = 0, sample_rate = 0, channels = 0;
  double duration = 0;          // seconds: as the container says, else from the decoded timestamps
  std::int64_t frames = 0;      // decoded pictures, or decoded samples of a sound stream
};

struct File {
  std::string container;  // libavformat's name for it
  Stream video, audio;
  std::vector<float> sound;  // the decoded sound track, mono, from its start
};

// A decoded picture as 8-bit RGB, row by row.
struct Picture {
  int width, height;
  std::vector<std::uint8_t> rgb;
};

namespace detail {

using host::av::CloseInput;
using host::av::FreeCodec;
using host::av::FreeFrame;
using host::av::FreePacket;
using host::av::FreeScaler;

// The picture in RGB by the colour matrix its stream names (BT.709 unless told otherwise), each
// colour sample standing for its 2 x 2 pixels unblended.
inline Picture to_rgb(const AVFrame& frame) {
  auto format = static_cast<AVPixelFormat>(frame.format);
  std::unique_ptr<SwsContext, FreeScaler> scaler(
      sws_getContext(frame.width, frame.height, format, frame.width, frame.height, AV_PIX_FMT_RGB24,
                     SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_BITEXACT, nullptr, nullptr, nullptr));
  if (!scaler) throw std::runtime_error("libswscale cannot convert the picture");
  int space = frame.colorspace == AVCOL_SPC_BT470BG || frame.colorspace == AVCOL_SPC_SMPTE170M ? SWS_CS_ITU601
                                                                                                  : SWS_CS_ITU709;
  const int* coefficients = sws_getCoefficients(space);
  sws_setColorspaceDetails(scaler.get(), coefficients, frame.color_range == AVCOL_RANGE_JPEG, coefficients, 1, 0,
                           1 << 16, 1 << 16);
  Picture picture{frame.width, frame.height, std::vector<std::uint8_t>(std::size_t(frame.width) * frame.height * 3)};
  std::uint8_t* target[] = {picture.rgb.data()};
  int pitch[] = {frame.width * 3};
  sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, target, pitch);
  return picture;
}

struct Decoder {
  std::unique_ptr<AVCodecContext, FreeCodec> codec;
  int index = -1;
  std::int64_t end = 0;  // the latest pts + duration seen, in the stream's time base
};

inline Decoder open_decoder(AVFormatContext& input, AVMediaType type, Stream& info) {
  Decoder d;
  d.index = av_find_best_stream(&input, type, -1, -1, nullptr, 0);
  if (d.index < 0) return d;
  AVStream* stream = input.streams[d.index];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) throw std::runtime_error("no decoder");
  d.codec.reset(avcodec_alloc_context3(codec));
  avcodec_parameters_to_context(d.codec.get(), stream->codecpar);
  d.codec->thread_count = 1;
  if (avcodec_open2(d.codec.get(), codec, nullptr) < 0) throw std::runtime_error("cannot open the decoder");
  info.codec = codec->name;
  info.frame_rate = stream->r_frame_rate;
  info.width = stream->codecpar->width;
  info.height = stream->codecpar->height;
  info.sample_rate = stream->codecpar->sample_rate;
  info.channels = stream->codecpar->ch_layout.nb_channels;
  if (type == AVMEDIA_TYPE_VIDEO) {
    const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(stream->codecpar->format));
    info.pixel_format = name ? name : "";
    info.range = stream->codecpar->color_range;
  }
  return d;
}

}  // namespace detail

// Reads the whole file: both streams decoded, every picture handed to on_picture (if given) with
// its number from 0 in presentation order. Throws std::runtime_error if libavformat or the
// decoders cannot read it.
inline File read(const std::string& path, const std::function<void(std::int64_t, const Picture&)>& on_picture = {}) {
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) throw std::runtime_error("cannot open " + path);
  std::unique_ptr<AVFormatContext, detail::CloseInput> input(raw);
  if (avformat_find_stream_info(input.get(), nullptr) < 0) throw std::runtime_error("no stream info in " + path);
  File file;
  file.container = input->iformat->name;
  detail::Decoder video = detail::open_decoder(*input, AVMEDIA_TYPE_VIDEO, file.video);
  detail::Decoder audio = detail::open_decoder(*input, AVMEDIA_TYPE_AUDIO, file.audio);
  std::unique_ptr<AVPacket, detail::FreePacket> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, detail::FreeFrame> frame(av_frame_alloc());
  auto drain = [&](detail::Decoder& d, Stream& info) {
    while (avcodec_receive_frame(d.codec.get(), frame.get()) == 0) {
      d.end = std::max(d.end, frame->best_effort_timestamp + frame->pkt_duration);
      if (d.index == video.index) {
        if (on_picture) on_picture(info.frames, detail::to_rgb(*frame));
        ++info.frames;
      } else {
        info.frames += frame->nb_samples;
        for (int i = 0; i < frame->nb_samples; ++i) {
          float v = frame->format == AV_SAMPLE_FMT_FLTP || frame->format == AV_SAMPLE_FMT_FLT
                        ? reinterpret_cast<const float*>(frame->data[0])[i]
                        : reinterpret_cast<const std::int16_t*>(frame->data[0])[i] / 32768.0f;
          file.sound.push_back(v);
        }
      }
    }
  };
  while (av_read_frame(input.get(), packet.get()) >= 0) {
    for (auto* d : {&video, &audio}) {
      if (d->index == packet->stream_index) {
        avcodec_send_packet(d->codec.get(), packet.get());
        drain(*d, d == &video ? file.video : file.audio);
      }
    }
    av_packet_unref(packet.get());
  }
  for (auto* d : {&video, &audio}) {
    if (d->index < 0) continue;
    avcodec_send_packet(d->codec.get(), nullptr);
    Stream& info = d == &video ? file.video : file.audio;
    drain(*d, info);
    AVStream* stream = input->streams[d->index];
    std::int64_t length = stream->duration != AV_NOPTS_VALUE ? stream->duration
                                                             : d->end - std::max<std::int64_t>(0, stream->start_time);
    info.duration = static_cast<double>(length) * av_q2d(stream->time_base);
  }
  return file;
}

// PSNR in dB of a picture against a 320 x 200 screen (colour indices, 8-bit RGB palette of 256)
// shown at a whole multiple of its size; infinity if they are equal.
inline double psnr(const Picture& picture, const std::uint8_t* pixels, const std::uint8_t* colours) {
  int scale = picture.width / 320;
  if (scale < 1 || picture.width != 320 * scale || picture.height != 200 * scale) return 0;
  double error = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const std::uint8_t* want = colours + 3 * pixels[(y / scale) * 320 + x / scale];
      const std::uint8_t* got = &picture.rgb[(std::size_t(y) * picture.width + x) * 3];
      for (int c = 0; c < 3; ++c) error += (got[c] - want[c]) * (got[c] - want[c]);
    }
  }
  double mse = error / (3.0 * picture.width * picture.height);
  return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace testvideo
