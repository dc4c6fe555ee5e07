// av_free.h -- FFmpeg's objects as unique_ptr deleters, for the video recorder and its readers.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace host::av {

// avcodec_free_context wants the pointer's address so it can null it; here that nulls only the
// parameter's copy.
struct FreeCodec {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FreeFrame {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
// Also drops the packet's reference to its data.
struct FreePacket {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FreeScaler {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct FreeDictionary {
  void operator()(AVDictionary* d) const { av_dict_free(&d); }
};
// Only for contexts opened by avformat_open_input; one allocated for output needs
// avformat_free_context instead.
struct CloseInput {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};

}  // namespace host::av
