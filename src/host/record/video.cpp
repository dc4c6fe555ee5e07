// video.cpp -- the video encoder: screens and speaker samples through libavcodec into MP4 or WebM.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "av_free.h"
#include "video.h"

namespace host {
namespace {

// What each format is made of, and the encoder settings (chosen by measuring the flowing palette,
// where every pixel changes colour every frame: see the README).
struct Recipe {
  const char* muxer;
  const char* video_codec;
  const char* audio_codec;
  std::int64_t audio_bit_rate;
  int video_threads;  // a fixed number, never "auto", so every machine writes the same bytes
  std::vector<std::pair<const char*, const char*>> video_options;
  std::vector<std::pair<const char*, const char*>> muxer_options;
};

// H.264: a constant quantiser tuned for PSNR keeps every frame of the flowing palette above
// 45 dB (rate control lets the frames before each key frame drop below it), and the medium
// preset keeps a minute of it under 20 MB; x264's four frame threads are deterministic. VP9:
// libvpx's real-time mode single-threaded (its threads and row threads are not deterministic)
// with its screen-content tools, which suit a palette picture; the slower modes gain little
// here and fall behind real time.
const Recipe& recipe_of(VideoFormat format) {
  static const Recipe mp4{"mp4", "libx264", "aac", 96'000, 4,
                          {{"preset", "medium"}, {"tune", "psnr"}, {"qp", "15"}, {"profile", "high"}},
                          {{"movflags", "+faststart"}}};
  static const Recipe webm{"webm", "libvpx-vp9", "libopus", 64'000, 1,
                           {{"deadline", "realtime"}, {"cpu-used", "8"}, {"crf", "9"}, {"b", "0"},
                            {"row-mt", "0"}, {"tile-columns", "0"}, {"tune-content", "screen"},
                            {"aq-mode", "0"}},
                           {}};
  return format == VideoFormat::Mp4 ? mp4 : webm;
}

std::string av_error(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

using av::FreeCodec;
using av::FreeDictionary;
using av::FreeFrame;
using av::FreePacket;
using av::FreeScaler;
// The muxer and the file it writes, closed together (the file first written to its end).
struct CloseOutput {
  void operator()(AVFormatContext* f) const {
    if (f->pb) avio_closep(&f->pb);
    avformat_free_context(f);
  }
};
using Codec = std::unique_ptr<AVCodecContext, FreeCodec>;
using Frame = std::unique_ptr<AVFrame, FreeFrame>;

AVDictionary* dictionary_of(const std::vector<std::pair<const char*, const char*>>& options) {
  AVDictionary* d = nullptr;
  for (auto& [key, value] : options) av_dict_set(&d, key, value, 0);
  return d;
}

// The 256 DAC colours in the video's colours: Y of each, and Cb and Cr. libswscale converts them
// (BT.709, full range: limited range's coarser steps alone cost some frames 4 dB) as a 512 x 2 picture in which each colour is a 2 x 2 block, so that the
// subsampled colour planes hold exactly one sample per colour.
class PaletteConverter {
 public:
  PaletteConverter() {
    scaler_.reset(sws_getContext(512, 2, AV_PIX_FMT_RGB24, 512, 2, AV_PIX_FMT_YUV420P,
                                 SWS_POINT | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr));
    if (!scaler_) throw std::runtime_error("libswscale cannot convert RGB to YUV");
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(scaler_.get(), bt709, 1, bt709, 1, 0, 1 << 16, 1 << 16);
  }

  void convert(const Byte* dac) {
    std::array<Byte, 512 * 2 * 3> rgb;
    for (int i = 0; i < 256; ++i) {
      Byte colour[3] = {pc::dac_to_8bit(dac[3 * i] & 0x3F), pc::dac_to_8bit(dac[3 * i + 1] & 0x3F),
                        pc::dac_to_8bit(dac[3 * i + 2] & 0x3F)};
      for (int corner = 0; corner < 4; ++corner)
        std::memcpy(&rgb[((corner / 2) * 512 + 2 * i + corner % 2) * 3], colour, 3);
    }
    std::array<Byte, 512 * 2> luma;
    const std::uint8_t* source[] = {rgb.data()};
    const int source_pitch[] = {512 * 3};
    std::uint8_t* target[] = {luma.data(), cb.data(), cr.data()};
    const int target_pitch[] = {512, 256, 256};
    sws_scale(scaler_.get(), source, source_pitch, 0, 2, target, target_pitch);
    for (int i = 0; i < 256; ++i) y[i] = luma[2 * i];
  }

  std::array<Byte, 256> y{}, cb{}, cr{};

 private:
  std::unique_ptr<SwsContext, FreeScaler> scaler_;
};

}  // namespace

// The muxer, the two encoders and what is waiting for them.
struct VideoEncoder::Impl {
  Impl(const std::string& path, VideoFormat format);
  ~Impl();
  void put_header();
  void put_frame(const Byte* pixels, const Byte* dac, std::int64_t index);
  void put_audio(const std::int16_t* samples, std::size_t count);
  void close(std::int64_t frames);

 private:
  [[noreturn]] void fail(const std::string& why);
  void check(int result);
  Codec open_video(const Recipe& recipe);
  Codec open_audio(const Recipe& recipe);
  AVStream* add_stream(const AVCodecContext& codec);
  void encode_audio_frame(const std::int16_t* data, int samples);
  void encode(AVCodecContext& codec, AVStream& stream, const AVFrame* frame);

  std::string path_;
  std::unique_ptr<AVFormatContext, CloseOutput> output_;
  Codec video_, audio_;
  AVStream* video_stream_ = nullptr;
  AVStream* audio_stream_ = nullptr;
  Frame picture_{av_frame_alloc()}, sound_{av_frame_alloc()};
  std::unique_ptr<AVPacket, FreePacket> packet_{av_packet_alloc()};
  PaletteConverter palette_;
  std::vector<std::int16_t> pending_;  // samples not yet a whole audio frame
  std::int64_t audio_sent_ = 0;        // samples handed to the audio encoder
  const std::vector<std::pair<const char*, const char*>>* muxer_options_ = nullptr;
  bool header_written_ = false, trailer_written_ = false;
};

void VideoEncoder::Impl::fail(const std::string& why) {
  throw std::runtime_error("cannot write '" + path_ + "': " + why);
}

void VideoEncoder::Impl::check(int result) {
  if (result < 0) fail(av_error(result));
}

VideoEncoder::Impl::Impl(const std::string& path, VideoFormat format) : path_(path) {
  const Recipe& recipe = recipe_of(format);
  if (!picture_ || !sound_ || !packet_) fail("out of memory");
  av_log_set_level(AV_LOG_QUIET);  // failures are reported as exceptions, progress not at all
  AVFormatContext* output = nullptr;
  check(avformat_alloc_output_context2(&output, nullptr, recipe.muxer, path.c_str()));
  output_.reset(output);
  output_->flags |= AVFMT_FLAG_BITEXACT;  // no library versions, dates or random identifiers
  video_ = open_video(recipe);
  audio_ = open_audio(recipe);
  video_stream_ = add_stream(*video_);
  audio_stream_ = add_stream(*audio_);
  check(avio_open(&output_->pb, path.c_str(), AVIO_FLAG_WRITE));
  muxer_options_ = &recipe.muxer_options;
}

// The header goes out with the first frame, so that a device that takes no data (a full disk)
// fails the run as it goes rather than its start.
void VideoEncoder::Impl::put_header() {
  if (header_written_) return;
  std::unique_ptr<AVDictionary, FreeDictionary> options(dictionary_of(*muxer_options_));
  AVDictionary* left = options.release();
  int result = avformat_write_header(output_.get(), &left);
  options.reset(left);
  header_written_ = result >= 0;
  check(result);
}

VideoEncoder::Impl::~Impl() {
  // A file that failed half-way still gets its index if the device takes it.
  if (header_written_ && !trailer_written_) av_write_trailer(output_.get());
}

Codec VideoEncoder::Impl::open_video(const Recipe& recipe) {
  const AVCodec* codec = avcodec_find_encoder_by_name(recipe.video_codec);
  if (!codec) fail(std::string("this FFmpeg has no ") + recipe.video_codec + " encoder");
  Codec c(avcodec_alloc_context3(codec));
  if (!c) fail("out of memory");
  c->width = video_width;
  c->height = video_height;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->time_base = {video_rate_den, video_rate_num};
  c->framerate = {video_rate_num, video_rate_den};
  c->sample_aspect_ratio = {1, 1};
  c->color_range = AVCOL_RANGE_JPEG;
  c->colorspace = AVCOL_SPC_BT709;
  c->color_primaries = AVCOL_PRI_BT709;
  c->color_trc = AVCOL_TRC_BT709;
  c->thread_count = recipe.video_threads;
  c->flags |= AV_CODEC_FLAG_BITEXACT;
  if (output_->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  std::unique_ptr<AVDictionary, FreeDictionary> options(dictionary_of(recipe.video_options));
  AVDictionary* left = options.release();
  int result = avcodec_open2(c.get(), codec, &left);
  options.reset(left);
  check(result);
  picture_->format = c->pix_fmt;
  picture_->width = c->width;
  picture_->height = c->height;
  check(av_frame_get_buffer(picture_.get(), 0));
  return c;
}

// The encoder's own sample format if it takes 16-bit integers, else planar floats.
AVSampleFormat sample_format_for(const AVCodec& codec) {
  for (const AVSampleFormat* f = codec.sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f) {
    if (*f == AV_SAMPLE_FMT_S16) return AV_SAMPLE_FMT_S16;
  }
  return AV_SAMPLE_FMT_FLTP;
}

Codec VideoEncoder::Impl::open_audio(const Recipe& recipe) {
  const AVCodec* codec = avcodec_find_encoder_by_name(recipe.audio_codec);
  if (!codec) fail(std::string("this FFmpeg has no ") + recipe.audio_codec + " encoder");
  Codec c(avcodec_alloc_context3(codec));
  if (!c) fail("out of memory");
  c->sample_rate = SpeakerWave::sample_rate;
  c->sample_fmt = sample_format_for(*codec);
  av_channel_layout_default(&c->ch_layout, 1);
  c->bit_rate = recipe.audio_bit_rate;
  c->time_base = {1, SpeakerWave::sample_rate};
  c->thread_count = 1;
  c->flags |= AV_CODEC_FLAG_BITEXACT;
  if (output_->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  check(avcodec_open2(c.get(), codec, nullptr));
  sound_->format = c->sample_fmt;
  sound_->sample_rate = c->sample_rate;
  sound_->nb_samples = c->frame_size;
  check(av_channel_layout_copy(&sound_->ch_layout, &c->ch_layout));
  check(av_frame_get_buffer(sound_.get(), 0));
  return c;
}

AVStream* VideoEncoder::Impl::add_stream(const AVCodecContext& codec) {
  AVStream* stream = avformat_new_stream(output_.get(), nullptr);
  if (!stream) fail("out of memory");
  check(avcodec_parameters_from_context(stream->codecpar, &codec));
  stream->time_base = codec.time_base;
  if (codec.codec_type == AVMEDIA_TYPE_VIDEO) stream->avg_frame_rate = stream->r_frame_rate = codec.framerate;
  return stream;
}

// The screen at twice its size: every screen pixel a 2 x 2 block of one Y, one Cb and one Cr.
void VideoEncoder::Impl::put_frame(const Byte* pixels, const Byte* dac, std::int64_t index) {
  put_header();
  check(av_frame_make_writable(picture_.get()));
  palette_.convert(dac);
  AVFrame& f = *picture_;
  for (int y = 0; y < pc::screen_height; ++y) {
    const Byte* row = pixels + y * pc::screen_width;
    Byte* luma = f.data[0] + 2 * y * f.linesize[0];
    Byte* cb = f.data[1] + y * f.linesize[1];
    Byte* cr = f.data[2] + y * f.linesize[2];
    for (int x = 0; x < pc::screen_width; ++x) {
      luma[2 * x] = luma[2 * x + 1] = palette_.y[row[x]];
      cb[x] = palette_.cb[row[x]];
      cr[x] = palette_.cr[row[x]];
    }
    std::memcpy(luma + f.linesize[0], luma, video_width);
  }
  f.pts = index;
  encode(*video_, *video_stream_, &f);
}

void VideoEncoder::Impl::put_audio(const std::int16_t* samples, std::size_t count) {
  pending_.insert(pending_.end(), samples, samples + count);
  auto frame_size = static_cast<std::size_t>(audio_->frame_size);
  std::size_t used = 0;
  for (; pending_.size() - used >= frame_size; used += frame_size) {
    encode_audio_frame(pending_.data() + used, audio_->frame_size);
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
}

// Hands that many samples to the audio encoder as one frame, padded with silence to the
// encoder's frame size; a short last frame is marked as short where the encoder allows, so that
// the padding does not lengthen the track.
void VideoEncoder::Impl::encode_audio_frame(const std::int16_t* data, int samples) {
  check(av_frame_make_writable(sound_.get()));
  AVFrame& f = *sound_;
  bool short_last = audio_->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
  f.nb_samples = short_last ? samples : audio_->frame_size;
  for (int i = 0; i < audio_->frame_size; ++i) {
    std::int16_t v = i < samples ? data[i] : 0;
    if (f.format == AV_SAMPLE_FMT_S16) {
      reinterpret_cast<std::int16_t*>(f.data[0])[i] = v;
    } else {
      reinterpret_cast<float*>(f.data[0])[i] = static_cast<float>(v) / 32768.0f;
    }
  }
  f.pts = audio_sent_;
  audio_sent_ += samples;
  encode(*audio_, *audio_stream_, &f);
}

// Sends a frame (nullptr: the end) and writes every packet the encoder has ready.
void VideoEncoder::Impl::encode(AVCodecContext& codec, AVStream& stream, const AVFrame* frame) {
  check(avcodec_send_frame(&codec, frame));
  while (true) {
    int result = avcodec_receive_packet(&codec, packet_.get());
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
    check(result);
    av_packet_rescale_ts(packet_.get(), codec.time_base, stream.time_base);
    packet_->stream_index = stream.index;
    check(av_interleaved_write_frame(output_.get(), packet_.get()));
  }
}

void VideoEncoder::Impl::close(std::int64_t frames) {
  auto total = static_cast<std::size_t>(std::max<std::int64_t>(0, video_samples_before(frames) - audio_sent_));
  pending_.resize(total, 0);
  auto frame_size = static_cast<std::size_t>(audio_->frame_size);
  for (std::size_t used = 0; used < pending_.size(); used += frame_size) {
    encode_audio_frame(pending_.data() + used, static_cast<int>(std::min(pending_.size() - used, frame_size)));
  }
  pending_.clear();
  encode(*video_, *video_stream_, nullptr);
  encode(*audio_, *audio_stream_, nullptr);
  check(av_interleaved_write_frame(output_.get(), nullptr));
  trailer_written_ = true;
  check(av_write_trailer(output_.get()));
  check(avio_closep(&output_->pb));
}

VideoEncoder::VideoEncoder(const std::string& path, VideoFormat format)
    : impl_(std::make_unique<Impl>(path, format)) {}

VideoEncoder::~VideoEncoder() {
  try {
    close();
  } catch (const std::exception&) {
    // A destructor cannot report; the file holds whatever reached it.
  }
}

void VideoEncoder::frame(const Byte* pixels, const Byte* dac) {
  if (!impl_) return;
  try {
    impl_->put_frame(pixels, dac, frames_);
    ++frames_;
  } catch (...) {
    impl_.reset();  // a broken file takes no more
    throw;
  }
}

void VideoEncoder::audio(const std::int16_t* samples, std::size_t count) {
  if (!impl_) return;
  try {
    impl_->put_audio(samples, count);
  } catch (...) {
    impl_.reset();
    throw;
  }
}

void VideoEncoder::close() {
  if (!impl_) return;
  auto impl = std::move(impl_);
  if (frames_ == 0) {
    std::vector<Byte> black(pc::screen_bytes, 0), dac(768, 0);
    impl->put_frame(black.data(), dac.data(), frames_++);
  }
  impl->close(frames_);
}

std::int64_t VideoEncoder::frames() const { return frames_; }

VideoRecorder::VideoRecorder(const std::string& path, VideoFormat format)
    : encoder_(std::make_unique<VideoEncoder>(path, format)) {}

VideoRecorder::VideoRecorder(const std::string& path, VideoFormat format, const pc::View& from)
    : VideoRecorder(path, format) {
  rendered_ = period_end_ = samples_before(from.now());  // the period under way is not shown
  wave_.set(from.tone(), from.tone_since());
}

VideoRecorder::~VideoRecorder() = default;  // the encoder closes what it has

// Considers the samples up to end (exclusive): those of a shown period go to the track.
void VideoRecorder::render(std::int64_t end) {
  for (; rendered_ < end; ++rendered_) {
    if (period_shown_) chunk_.push_back(wave_.sample(rendered_));
  }
}

// Renders what has passed of the current frame period by now and hands it to the encoder.
void VideoRecorder::render_period(pc::Nanos now) {
  render(std::min(samples_before(now), period_end_));
  if (encoder_ && !chunk_.empty()) encoder_->audio(chunk_.data(), chunk_.size());
  chunk_.clear();
}

// Retrace r ends the period of retrace r - 1 and starts its own, which is shown if the screen is
// in graphics mode.
void VideoRecorder::retrace(const pc::View& view, pc::Input&) {
  std::int64_t r = view.retraces() - 1;
  render(period_end_);
  period_shown_ = false;
  render(samples_before(pc::retrace_time(r)));  // retraces not seen, if any: left out
  period_shown_ = view.graphics();
  period_end_ = samples_before(pc::retrace_time(r + 1));
  if (encoder_ && period_shown_) encoder_->frame(view.memory(), view.dac());
  render_period(view.now());
}

void VideoRecorder::tone(const pc::View& view, std::uint32_t divisor) {
  render_period(view.now());
  wave_.set(divisor, view.now());
}

void VideoRecorder::finish(const pc::View& view, int) {
  render_period(view.now());
  auto encoder = std::move(encoder_);
  if (encoder) encoder->close();
}

}  // namespace host
