// video.h -- the graphics screen and the speaker as a video file: H.264 + AAC in MP4, VP9 + Opus in WebM.
//
// VideoEncoder is the core: it takes screens (colour indices and DAC) one per emulated frame and
// the speaker's samples, and knows nothing of the machine. VideoRecorder is the front end that
// feeds it from the machine's callbacks. Both write through FFmpeg's libraries; every failure is
// a std::runtime_error "cannot write 'path': reason".
#pragma once

#include <cctype>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend.h"
#include "speaker_wave.h"

namespace host {

enum class VideoFormat {
  Mp4,   // H.264 (High, 4:2:0) with AAC-LC, the index at the front (plays while it loads)
  Webm,  // VP9 (profile 0, 4:2:0) with Opus
};

// The extension of a file name in lower case ("mp4" for "run.MP4"); empty if it has none.
inline std::string extension_of(const std::string& path) {
  std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return "";
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

// The format for a recording's file name: .mp4 or .webm in any case; nothing for any other.
inline std::optional<VideoFormat> video_format_of(const std::string& path) {
  std::string extension = extension_of(path);
  if (extension == "mp4") return VideoFormat::Mp4;
  if (extension == "webm") return VideoFormat::Webm;
  return std::nullopt;
}

// The emulated frame rate, 125 875 / 1796 Hz (70.086 Hz): one video frame per vertical retrace.
constexpr int video_rate_num = 125'875;
constexpr int video_rate_den = 1796;
// Each screen pixel becomes a square of this many pixels a side, so that 4:2:0 colour
// subsampling (one colour sample per 2 x 2 pixels) never mixes two screen pixels.
constexpr int video_scale = 2;
constexpr int video_width = pc::screen_width * video_scale;
constexpr int video_height = pc::screen_height * video_scale;

// The sound samples that frames 0 .. frames - 1 span: those before frames x 1796 / 125 875 s.
constexpr std::int64_t video_samples_before(std::int64_t frames) {
  constexpr std::int64_t den = video_rate_num;
  return (frames * video_rate_den * SpeakerWave::sample_rate + den - 1) / den;
}

// Writes a video of 640 x 400 frames (each screen pixel 2 x 2; colours by pc::dac_to_8bit, as
// BT.709 YUV in full range) at the emulated frame rate and a mono sound track at 48 kHz. Frame k
// is shown from k x 1796 / 125 875 s for one frame period (WebM rounds that to the millisecond).
// The same calls give a byte-identical file: single-threaded or fixed-thread encoders, no
// timestamps, no random identifiers, no library versions in the file.
class VideoEncoder {
 public:
  // Creates the file and writes its header; throws std::runtime_error if it cannot.
  VideoEncoder(const std::string& path, VideoFormat format);
  // Closes the file as close() does if it was not closed, swallowing errors.
  ~VideoEncoder();
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  // Appends the next frame: 64 000 colour indices (row by row) shown through 768 six-bit DAC
  // components by pc::dac_to_8bit.
  void frame(const Byte* pixels, const Byte* dac);
  // Appends speaker samples (48 000 a second) to the sound track.
  void audio(const std::int16_t* samples, std::size_t count);
  // Makes the sound track as long as the frames (silence added, or samples past the last frame
  // left out), flushes both encoders, writes the index and closes the file. A file with no frame
  // gets one black frame. Later calls do nothing; after a failure the file is left as it is.
  void close();

  std::int64_t frames() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;  // null once closed
  std::int64_t frames_ = 0;
};

// The graphics screen and the speaker as a video, from the machine's callbacks.
//
// Every vertical retrace in graphics mode adds one frame, the screen as that retrace shows it;
// retraces in text mode add none (as the GIF drops its text-mode samples). Each frame carries the
// speaker's sound of its own frame period (the time from its retrace to the next), rendered by
// SpeakerWave as the WAV recorder renders it, so that sound and pictures stay together where text
// mode is left out. After the end of the run the last frame's period is silent.
class VideoRecorder : public pc::FrontEnd {
 public:
  // Creates the file at once; throws std::runtime_error if it cannot.
  VideoRecorder(const std::string& path, VideoFormat format);
  // The same for a recording begun at the view's moment of a run under way (a capture): its
  // first frame is the next retrace's, its sound that of the frames from then on.
  VideoRecorder(const std::string& path, VideoFormat format, const pc::View& from);
  ~VideoRecorder() override;

  void retrace(const pc::View& view, pc::Input& input) override;
  void tone(const pc::View& view, std::uint32_t divisor) override;
  // Renders the sound to the end of the run and closes the file. Later calls do nothing.
  void finish(const pc::View& view, int status) override;

 private:
  void render(std::int64_t end);
  void render_period(pc::Nanos now);

  std::unique_ptr<VideoEncoder> encoder_;  // null once finished or broken
  SpeakerWave wave_;
  std::int64_t rendered_ = 0;        // samples considered so far (added to the track or left out)
  std::int64_t period_end_ = 0;      // the first sample past the last retrace's frame period
  bool period_shown_ = false;        // whether that period belongs to a frame
  std::vector<std::int16_t> chunk_;  // samples rendered for the track, handed over at each callback
};

// The video recorder is a plug-in, loaded at run time only when a video is asked for, so that a
// run without one maps none of FFmpeg's libraries. What it offers, as its one exported function
// returns it:
struct VideoPlugin {
  const char* build;  // PELBRIX_VIDEO_PLUGIN_BUILD of the build that made the plug-in
  // A recorder writing to path, from the start of the run or (given a view) from the view's
  // moment on; throws std::runtime_error if the file cannot be made.
  std::unique_ptr<pc::FrontEnd> (*make_recorder)(const std::string& path, VideoFormat format, const pc::View* from);
};

// A plug-in is used only with the version that made it: the interface above is C++.
#define PELBRIX_VIDEO_PLUGIN_BUILD "pelbrix-video " PELBRIX_VERSION

// The plug-in's file name, and the name of its one exported function.
inline constexpr const char* video_plugin_file = "pelbrix-video.so";
inline constexpr const char* video_plugin_entry = "pelbrix_video_plugin";

}  // namespace host
