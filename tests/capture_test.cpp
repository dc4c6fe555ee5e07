// capture_test.cpp -- captures on demand in headless runs of the real binary, started and stopped
// by the key script: numbered files in the capture folder, said on standard error, and each the
// same as the whole run's recording over its own stretch of time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>

#include "gif_samples.h"
#include "process.h"
#include "shot.h"
#include "video_file.h"

namespace {

using testproc::TempDir;
using testing::HasSubstr;

constexpr double frame_period = 1796.0 / 125875.0;  // seconds

testproc::Result Pelbrix(std::vector<std::string> args, testproc::Options options = {}) {
  args.insert(args.begin(), PELBRIX_BINARY);
  return testproc::run(args, options);
}

// The data of a WAV written by the recorder: everything after its 44-byte header.
std::string WavData(const std::string& path) {
  std::string wav = testproc::read_file(path);
  return wav.size() < 44 ? std::string() : wav.substr(44);
}

// Two video captures one after the other and a sound capture across both, in the current folder
// (the default): each GIF is the whole run's GIF from the moment it started, sample for sample,
// and the WAV the whole run's WAV from its moment to the end.
TEST(Capture, KeyScriptCapturesAreTheWholeRunsRecordingOverTheirTime) {
  TempDir dir;
  testproc::Options in_dir;
  in_dir.cwd = dir.path();
  auto r = Pelbrix({"--video", "none", "--keys",
                    "1s capture:video capture:sound 1s a 1s capture:video 500ms capture:video 1s 4 1s <esc>",
                    "--record", "whole.gif", "--wav", "whole.wav"},
                   in_dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "pelbrix: capturing video to ./pelbrix-capture-0001.gif\n"
            "pelbrix: capturing sound to ./pelbrix-capture-0001.wav\n"
            "pelbrix: wrote ./pelbrix-capture-0001.gif\n"
            "pelbrix: capturing video to ./pelbrix-capture-0002.gif\n"
            "pelbrix: wrote ./pelbrix-capture-0001.wav\n"
            "pelbrix: wrote ./pelbrix-capture-0002.gif\n");
  auto whole = testgif::samples(dir / "whole.gif");
  auto first = testgif::samples(dir / "pelbrix-capture-0001.gif");
  auto second = testgif::samples(dir / "pelbrix-capture-0002.gif");
  ASSERT_FALSE(whole.empty());
  // Sample points fall every 20 ms; the whole GIF starts with point 1 (at time 0 the screen is
  // still in text mode). The capture from 1 s has the points after it, 51 to 149: point 150 is
  // taken at the retrace after 3 s, when the capture has ended.
  EXPECT_EQ(first.size(), 99u);
  EXPECT_EQ(testgif::find_run(whole, first), 50);
  long at = testgif::find_run(whole, second, 50 + first.size());
  EXPECT_EQ(at, 175) << "the second capture from 3.5 s, point 176 on";
  EXPECT_EQ(at + second.size(), whole.size()) << "to the end of the run";

  std::string all = WavData(dir / "whole.wav"), sound = WavData(dir / "pelbrix-capture-0001.wav");
  ASSERT_GT(sound.size(), 0u);
  EXPECT_NEAR(double(all.size() - sound.size()) / 2, 48000, 48) << "samples before the capture: about 1 s";
  EXPECT_TRUE(all.compare(all.size() - sound.size(), sound.size(), sound) == 0) << "the WAV's end differs";
  EXPECT_NE(sound.find_first_not_of('\0'), std::string::npos) << "the beep is in it";
}

// A capture's name takes the first number free in the folder (--capture-dir), whatever stands in
// the way; a folder that cannot take files is a usage error before the run.
TEST(Capture, NumbersAreTheFirstFreeInTheCaptureFolder) {
  TempDir dir;
  testproc::run({"/bin/sh", "-c", "cd '" + dir.path() + "' && touch pelbrix-capture-0001.gif && "
                 "ln -s nowhere pelbrix-capture-0002.gif && mkdir pelbrix-capture-0003.wav"});
  auto r = Pelbrix({"--video", "none", "--capture-dir", dir.path(), "--keys",
                    "500ms capture:video capture:sound 200ms a 200ms <esc>"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("capturing video to " + dir.path() + "/pelbrix-capture-0003.gif\n"));
  EXPECT_THAT(r.err, HasSubstr("capturing sound to " + dir.path() + "/pelbrix-capture-0001.wav\n"));
  EXPECT_EQ(testproc::read_file(dir / "pelbrix-capture-0003.gif").substr(0, 6), "GIF89a");
  EXPECT_EQ(testproc::read_file(dir / "pelbrix-capture-0001.gif"), "") << "an existing file is left alone";

  struct Case {
    std::string folder, said;
  } bad[] = {
      {dir / "missing", "--capture-dir: the folder '" + dir.path() + "/missing' does not exist"},
      {dir / "pelbrix-capture-0001.gif", "--capture-dir: '" + dir.path() + "/pelbrix-capture-0001.gif' is not a folder"},
      {"", "--capture-dir: the folder name is empty"},
  };
  for (const Case& c : bad) {
    auto e = Pelbrix({"--video", "none", "--capture-dir", c.folder, "--keys", "100ms a 100ms <esc>"});
    EXPECT_EQ(e.status, 2) << c.folder;
    EXPECT_THAT(e.err, HasSubstr(c.said));
    EXPECT_EQ(e.out, "") << "the program never ran";
  }
}

// A capture that cannot be made is said, and the run goes on to its end, which then fails.
TEST(Capture, ACaptureThatCannotBeMadeIsSaidAndTheRunEndsWithStatus4) {
  TempDir dir;
  testproc::Options in_dir;
  in_dir.cwd = dir.path();
  auto r = testproc::run({PELBRIX_WITHOUT_PLUGIN, "--video", "none", "--capture-format", "mp4", "--keys",
                          "500ms capture:video 200ms a 200ms <esc>"},
                         in_dir);
  EXPECT_EQ(r.status, 4);
  EXPECT_THAT(r.err, HasSubstr("pelbrix: cannot capture the video: the video plug-in pelbrix-video.so cannot be loaded"));
  EXPECT_THAT(r.out, HasSubstr("Made with the grafix graphics kernel"));
  EXPECT_EQ(testproc::list(dir.path()), std::vector<std::string>{});
}

// A break finalises the captures running, as it does --record: a whole GIF, a WAV whose header
// describes what it holds, both said to be written.
TEST(Capture, ABreakFinalisesTheCapturesRunning) {
  TempDir dir;
  testproc::Options options;
  options.cwd = dir.path();
  options.signal_after = 1.0;
  options.signal = SIGINT;
  auto r = Pelbrix({"--video", "none", "--speed", "max", "--keys", "100ms capture:video capture:sound 300ms a"}, options);
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_THAT(r.err, HasSubstr("pelbrix: wrote ./pelbrix-capture-0001.gif\n"));
  EXPECT_THAT(r.err, HasSubstr("pelbrix: wrote ./pelbrix-capture-0001.wav\n"));
  auto samples = testgif::samples(dir / "pelbrix-capture-0001.gif");
  EXPECT_GT(samples.size(), 20u) << "a GIF that giflib reads whole, of most of a second";
  std::string wav = testproc::read_file(dir / "pelbrix-capture-0001.wav");
  ASSERT_GT(wav.size(), 44u);
  std::uint32_t data = 0;
  std::memcpy(&data, &wav[40], 4);
  EXPECT_EQ(data, wav.size() - 44);
}

// A video capture as MP4 or WebM, from the walk to the end of the run: one frame per retrace from
// the first after it started, the pictures within 45 dB of the screen as the shots show it, and
// the beep at the end in its sound.
class CaptureVideo : public testing::TestWithParam<const char*> {};

TEST_P(CaptureVideo, HasTheFramesFromItsStartAndTheBeep) {
  TempDir dir;
  const std::string format = GetParam();
  auto r = Pelbrix({"--video", "none", "--capture-dir", dir.path(), "--capture-format", format, "--keys",
                    "1s capture:video 1s a 1s shot:" + (dir / "flowing.png") + " 500ms 4 500ms shot:" +
                        (dir / "wheel.png") + " 500ms <esc>"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string path = dir / ("pelbrix-capture-0001." + format);
  EXPECT_THAT(r.err, HasSubstr("wrote " + path + "\n"));
  // The capture starts just after 1 s: its first frame is retrace 71's, at 1.013 s.
  const std::int64_t first = 71;
  std::map<std::int64_t, testshot::Shot> shots = {
      {std::int64_t(std::floor(3.0 / frame_period)) - first, testshot::read(dir / "flowing.png")},
      {std::int64_t(std::floor(4.0 / frame_period)) - first, testshot::read(dir / "wheel.png")}};
  std::map<std::int64_t, double> measured;
  testvideo::File file = testvideo::read(path, [&](std::int64_t n, const testvideo::Picture& picture) {
    if (auto shot = shots.find(n); shot != shots.end())
      measured[n] = testvideo::psnr(picture, shot->second.pixels.data(), shot->second.colours.data());
  });
  ASSERT_EQ(measured.size(), shots.size());
  // VP9 keeps these two frames of the flowing palette at 44.4 to 44.7 dB, in a whole run's WebM
  // just as in the capture.
  for (auto [n, db] : measured) EXPECT_GE(db, format == "mp4" ? 45 : 44) << "frame " << n;
  // The run goes on past 4.5 s (the fade, the beep): the capture holds all its frames from 1 s.
  EXPECT_GT(file.video.frames, std::int64_t(3.5 / frame_period));
  // The beep, 1000 Hz, is in the last 0.6 s of the sound and nowhere before the fade.
  double loud_end = 0, loud_before = 0;
  std::size_t n = file.sound.size(), end = n > 28800 ? n - 28800 : 0;
  for (std::size_t i = 0; i < n; ++i) (i >= end ? loud_end : loud_before) += std::fabs(file.sound[i]);
  EXPECT_GT(loud_end / double(n - end), 0.05);
  EXPECT_EQ(loud_before, 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, CaptureVideo, testing::Values("mp4", "webm"));

}  // namespace
