// video_test.cpp -- the real pelbrix binary recording MP4 and WebM videos, read back with
// libavformat and libavcodec: streams, timing, pictures against the exact screen, the sound
// against the WAV recorder's, determinism, breaks and a full disk.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <map>

#include "process.h"
#include "shot.h"
#include "video_file.h"

namespace {

using testproc::TempDir;

constexpr double frame_period = 1796.0 / 125875.0;  // seconds

// How far the sound track's length may be from the pictures': a frame; in WebM, whose Opus
// track ends on a whole 20 ms frame and whose times are whole milliseconds, one Opus frame.
double track_slack(const std::string& extension) { return extension == ".webm" ? 0.0215 : frame_period; }
constexpr int sample_rate = 48000;

testproc::Result Pelbrix(std::vector<std::string> args, const testproc::Options& options = {}) {
  static const std::string binary = PELBRIX_BINARY;
  args.insert(args.begin(), binary);
  return testproc::run(args, options);
}

// The samples of a WAV written by --wav, as -1..1.
std::vector<float> WavSamples(const std::string& path) {
  std::string wav = testproc::read_file(path);
  std::vector<float> samples;
  for (std::size_t i = 44; i + 1 < wav.size(); i += 2) {
    std::int16_t v;
    std::memcpy(&v, &wav[i], 2);
    samples.push_back(v / 32768.0f);
  }
  return samples;
}

// The power of one frequency over samples [from, to), as the mean square amplitude it carries.
double ToneLevel(const std::vector<float>& s, double hz, double from_s, double to_s) {
  auto from = static_cast<std::size_t>(std::max(0.0, from_s * sample_rate));
  auto to = std::min(s.size(), static_cast<std::size_t>(std::max(0.0, to_s * sample_rate)));
  if (to <= from) return 0;
  double re = 0, im = 0;
  for (std::size_t n = from; n < to; ++n) {
    double phase = 2 * M_PI * hz * double(n) / sample_rate;
    re += s[n] * std::cos(phase);
    im += s[n] * std::sin(phase);
  }
  double amplitude = 2 * std::hypot(re, im) / double(to - from);
  return amplitude * amplitude / 2;
}

// The time of the first sample louder than the level, or -1.
double Onset(const std::vector<float>& s, float level) {
  for (std::size_t n = 0; n < s.size(); ++n) {
    if (std::fabs(s[n]) > level) return double(n) / sample_rate;
  }
  return -1;
}

struct Format {
  std::string extension, container, video_codec, audio_codec;
  friend void PrintTo(const Format& f, std::ostream* out) { *out << f.extension; }
};

class Video : public ::testing::TestWithParam<Format> {};

// The whole demo, with shots taken while the palette flows and while it fades: retraces fall at
// k x 1796 / 125 875 s, so a shot at time T shows what the frame of the last retrace before it
// shows (the DAC loads at retraces, and the walk has stopped). Video frame n is retrace n + 1:
// the program is still in text mode at retrace 0.
TEST_P(Video, TheWholeDemoPlaysWithItsSoundAndTheExactPictures) {
  const Format& format = GetParam();
  TempDir dir;
  struct Shot {
    double at;  // seconds
    std::string name;
  } shots[] = {{3.5, "blue.png"}, {6.0, "wheel.png"}, {7.5, "reversed.png"}, {8.3, "fading.png"}};
  std::string script = "2s a 1500ms shot:" + (dir / "blue.png") + " 1500ms 4 1s shot:" + (dir / "wheel.png") +
                       " 1s + 500ms shot:" + (dir / "reversed.png") + " 500ms <esc> 300ms shot:" + (dir / "fading.png");
  std::string video = dir / ("run" + format.extension), wav = dir / "run.wav";
  auto r = Pelbrix({"--video", "none", "--keys", script, "--record", video, "--wav", wav});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  std::map<std::int64_t, testshot::Shot> wanted;
  for (const Shot& s : shots) wanted[std::int64_t(std::floor(s.at / frame_period)) - 1] = testshot::read(dir / s.name);
  std::map<std::int64_t, double> measured;
  testvideo::File file = testvideo::read(video, [&](std::int64_t n, const testvideo::Picture& picture) {
    if (auto shot = wanted.find(n); shot != wanted.end())
      measured[n] = testvideo::psnr(picture, shot->second.pixels.data(), shot->second.colours.data());
  });

  EXPECT_EQ(file.container, format.container);
  EXPECT_EQ(file.video.codec, format.video_codec);
  // 4:2:0 in 8 bits in full range: FFmpeg calls H.264's "yuvj420p", VP9's "yuv420p" with the range.
  EXPECT_THAT(file.video.pixel_format, ::testing::AnyOf("yuv420p", "yuvj420p"));
  EXPECT_EQ(file.video.range, AVCOL_RANGE_JPEG);
  EXPECT_EQ(file.video.width, 640);
  EXPECT_EQ(file.video.height, 400);
  EXPECT_EQ(file.audio.codec, format.audio_codec);
  EXPECT_EQ(file.audio.sample_rate, sample_rate);
  EXPECT_EQ(file.audio.channels, 1);
  // One frame per retrace of the run in graphics mode: all of it but its first and last moments.
  std::vector<float> speaker = WavSamples(wav);
  double run_s = double(speaker.size()) / sample_rate;
  EXPECT_NEAR(double(file.video.frames), run_s / frame_period - 1, 2.0);
  EXPECT_NEAR(file.video.duration, double(file.video.frames) * frame_period, 0.002);
  EXPECT_NEAR(file.audio.duration, file.video.duration, track_slack(format.extension));
  if (format.extension == ".mp4") {  // WebM's timestamps are whole milliseconds
    EXPECT_EQ(file.video.frame_rate.num, 125875);
    EXPECT_EQ(file.video.frame_rate.den, 1796);
  }
  ASSERT_EQ(measured.size(), std::size(shots));
  for (auto [frame, db] : measured) EXPECT_GE(db, 45.0) << "frame " << frame;

  // The beep: 500 ms of 1000 Hz ending as the graphics screen does, where the WAV has it, one
  // frame period on (the video starts at retrace 1).
  double end = file.video.duration;
  EXPECT_GT(ToneLevel(file.sound, 1000.15, end - 0.47, end - 0.03), 0.01);
  EXPECT_LT(ToneLevel(file.sound, 1000.15, end - 1.0, end - 0.56), 1e-6);
  EXPECT_NEAR(Onset(file.sound, 0.1), Onset(speaker, 0.1) - frame_period, frame_period);
}

TEST_P(Video, TwoRunsGiveTheSameBytesWhateverTheCaseOfTheName) {
  const Format& format = GetParam();
  TempDir dir;
  std::string upper = format.extension;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string names[] = {dir / ("a" + format.extension), dir / ("b" + upper)};
  for (const std::string& name : names) {
    auto r = Pelbrix({"--video", "none", "--keys", "1s a 1s 4 1s <esc>", "--record", name});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  std::string a = testproc::read_file(names[0]), b = testproc::read_file(names[1]);
  EXPECT_GT(a.size(), 10000u);
  EXPECT_TRUE(a == b) << "the two recordings differ";
  if (format.extension == ".mp4") {  // the index comes first, so that a browser plays while loading
    EXPECT_LT(a.find("moov"), a.find("mdat"));
  }
}

TEST_P(Video, ABreakLeavesAWholeVideo) {
  TempDir dir;
  std::string video = dir / ("run" + GetParam().extension);
  testproc::Options options;
  options.signal_after = 1.0;
  options.signal = SIGINT;
  auto r = Pelbrix({"--video", "none", "--speed", "max", "--keys", "500ms a 30s <esc>", "--record", video}, options);
  EXPECT_EQ(r.status, 130) << r.err;
  testvideo::File file = testvideo::read(video);
  EXPECT_GT(file.video.frames, 20);
  EXPECT_NEAR(file.audio.duration, file.video.duration, track_slack(GetParam().extension));
}

TEST_P(Video, AFullDiskIsAClearErrorAndAFailedRun) {
  TempDir dir;
  std::string full = dir / ("full" + GetParam().extension);
  ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
  auto r = Pelbrix({"--video", "none", "--keys", "1s a 1s <esc>", "--record", full});
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_NE(r.err.find("cannot write '" + full + "': No space left on device"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Formats, Video,
                         ::testing::Values(Format{".mp4", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac"},
                                           Format{".webm", "matroska,webm", "vp9", "opus"}),
                         [](const auto& info) { return info.param.extension.substr(1); });

}  // namespace
