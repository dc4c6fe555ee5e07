// e2e_test.cpp -- the real pelbrix binary, headless, driven by key scripts.
#include <gtest/gtest.h>

#include <gif_lib.h>
#include <png.h>

#include <cstring>
#include <csignal>
#include <fstream>

#include "process.h"

namespace {

using testproc::TempDir;

const char* const title_line = "PELBRIX - a random walk in 256 colours\n";
const char* const maker_line = "Made with the grafix graphics kernel\n";

testproc::Result Pelbrix(std::vector<std::string> args, const testproc::Options& options = {}) {
  static const std::string binary = PELBRIX_BINARY;
  args.insert(args.begin(), binary);
  return testproc::run(args, options);
}

// Frames of a GIF, or -1 if giflib cannot read it whole.
int GifFrames(const std::string& path, int* width = nullptr) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return -1;
  int frames = DGifSlurp(gif) == GIF_OK ? gif->ImageCount : -1;
  if (width) *width = gif->SWidth;
  DGifCloseFile(gif, &error);
  return frames;
}

// Whether a WAV's RIFF and data sizes agree with the file's length.
bool WavIsWhole(const std::string& path) {
  std::string wav = testproc::read_file(path);
  if (wav.size() < 44 || wav.compare(0, 4, "RIFF") || wav.compare(8, 4, "WAVE")) return false;
  std::uint32_t riff, data;
  std::memcpy(&riff, &wav[4], 4);
  std::memcpy(&data, &wav[40], 4);
  return riff == wav.size() - 8 && data == wav.size() - 44;
}

TEST(Headless, TheWholeDemoRecordedAndTheSameEveryTime) {
  TempDir dir;
  std::vector<std::string> files[2];
  for (int run = 0; run < 2; ++run) {
    std::string gif = dir / ("run" + std::to_string(run) + ".gif");
    std::string wav = dir / ("run" + std::to_string(run) + ".wav");
    auto r = Pelbrix({"--video", "none", "--keys", "2s a 3s 4 2s + 1s <esc>", "--record", gif, "--wav", wav});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(title_line) + maker_line);
    EXPECT_EQ(r.err, "");
    int width = 0;
    EXPECT_GT(GifFrames(gif, &width), 100);
    EXPECT_EQ(width, 320);
    EXPECT_TRUE(WavIsWhole(wav));
    files[run] = {testproc::read_file(gif), testproc::read_file(wav)};
  }
  EXPECT_TRUE(files[0][0] == files[1][0]) << "the GIFs differ";
  EXPECT_TRUE(files[0][1] == files[1][1]) << "the WAVs differ";
  // About 8 s of run, a 1000 Hz beep of half a second at the end: 16-bit mono at 48 kHz.
  std::size_t samples = (files[0][1].size() - 44) / 2;
  EXPECT_NEAR(samples / 48000.0, 9.4, 0.6);
}

TEST(Headless, ScreenshotIsTheIndexedScreenWithTheDacAsPalette) {
  TempDir dir;
  std::string shot = dir / "walk.png";
  auto r = Pelbrix({"--video", "none", "--keys", "1s shot:" + shot + " a 100ms <esc>"});
  ASSERT_EQ(r.status, 0) << r.err;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, shot.c_str())) << image.message;
  EXPECT_EQ(image.width, 320u);
  EXPECT_EQ(image.height, 200u);
  EXPECT_TRUE(image.format & PNG_FORMAT_FLAG_COLORMAP);
  EXPECT_EQ(image.colormap_entries, 256u);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  std::vector<png_byte> pixels(320 * 200), colours(256 * 3);
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 320, colours.data()));
  // The walk starts at the centre in index 128, the brightest of the mirrored blue ramp.
  EXPECT_EQ(pixels[100 * 320 + 160], 128);
  EXPECT_EQ(colours[128 * 3 + 0], (31 * 255 + 31) / 63);
  EXPECT_EQ(colours[128 * 3 + 1], (42 * 255 + 31) / 63);
  EXPECT_EQ(colours[128 * 3 + 2], 255);
  EXPECT_EQ(pixels[0], 0);  // the background, untouched
}

TEST(Headless, BadInputIsAUsageErrorThatCreatesNoFile) {
  struct Case {
    std::vector<std::string> args;
    std::string named;  // what the message must name
  } cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"extra"}, "'extra'"},  // the demo takes no arguments of its own
      {{"--video", "sideways"}, "sideways"},
      {{"--speed", "0"}, "--speed"},
      {{"--speed", "fast"}, "fast"},
      {{"--keys", "2s <nokey>"}, "<nokey>"},
      {{"--keys", "2x a"}, "2x"},
      {{"--keys", std::string(400, '9') + "s a"}, "the wait is too large"},  // too long a number for a double
      {{"--keys", "999999999s 999999999s 999999999s 999999999s 999999999s 999999999s 999999999s 999999999s "
                  "999999999s 999999999s 999999999s a"}, "31 years"},  // waits past what the clock holds
      {{"--keys", "@/nonexistent/script"}, "/nonexistent/script"},
      {{"--keys", "@/dev/zero"}, "longer than 1 MiB"},
      {{"--keys", "1s shot:/nonexistent/a.png"}, "/nonexistent"},
      {{"--record", "/nonexistent/x.gif"}, "/nonexistent"},
      {{"--record", "run.avi"}, "run.avi"},  // neither a GIF nor a video
      {{"--record", "run"}, "'run'"},
      {{"--wav", "/"}, "'/'"},
      // Speeds that make no sense, and numbers too large for what they count.
      {{"--speed", "1e-300"}, "--speed: '1e-300' is too small (a factor from 0.01 to 1000, or max)"},
      {{"--speed", "1e-14"}, "is too small"},
      {{"--speed", "1e-12"}, "is too small"},
      {{"--speed", "1001"}, "--speed: '1001' is too large"},
      {{"--speed", "nan"}, "'nan' is not a number or max"},
      {{"--scale", "99999999999999999999"}, "--scale: '99999999999999999999' is too large (a whole number from 1 to 16)"},
      {{"--keys", "99999999999999999999s a"}, "key script item '99999999999999999999s': the wait is too large"},
      // What the user typed is shown, not acted on by the terminal; a long word shortened.
      {{"--keys", "1s \x1b[31mred\x1b[0m"}, "cannot read '\\x1b[31mred\\x1b[0m'"},
      {{"--video", "\x1b]0;title\x07"}, "--video: '\\x1b]0;title\\x07' is not one of"},
      {{"--keys", std::string(5000, 'w')}, "cannot read '" + std::string(39, 'w') + "..." + std::string(38, 'w') + "'"},
      // One file named by two outputs, however it is spelt.
      {{"--record", "same.gif", "--wav", "same.gif"}, "--record 'same.gif' and --wav 'same.gif' name the same file"},
      {{"--record", "g.gif", "--keys", "1s shot:g.gif a"}, "--record 'g.gif' and the key script's 'shot:g.gif' name the same file"},
      {{"--wav", "w.wav", "--keys", "1s shot:w.wav a"}, "--wav 'w.wav' and the key script's 'shot:w.wav'"},
      {{"--record", "./d.gif", "--wav", "{dir}/d.gif"}, "--record './d.gif' and --wav '{dir}/d.gif' name the same file"},
  };
  auto in = [](std::string text, const TempDir& dir) {  // {dir} stands for the run's folder
    for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir.path());
    return text;
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<std::string> args = {"--video", "none"};
    for (const std::string& a : c.args) args.push_back(in(a, dir));
    if (c.args[0] != "--record") args.insert(args.end(), {"--record", dir / "out.gif"});
    testproc::Options options;
    options.cwd = dir.path();
    auto r = Pelbrix(args, options);
    EXPECT_EQ(r.status, 2) << c.named;
    EXPECT_NE(r.err.find(in(c.named, dir)), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << "raw escape bytes in the message";
    EXPECT_EQ(r.out, "") << c.named;
    EXPECT_TRUE(testproc::list(dir.path()).empty()) << c.named << " left a file";
  }
}

TEST(Headless, AUsedUpScriptEndsTheRunWithStatus3) {
  auto walking = Pelbrix({"--video", "none", "--keys", "1s"});
  EXPECT_EQ(walking.status, 3);
  EXPECT_NE(walking.err.find("used up"), std::string::npos) << walking.err;
  auto no_script = Pelbrix({"--video", "none"});
  EXPECT_EQ(no_script.status, 3);
}

TEST(Headless, AShotInTextModeIsAUsageError) {
  TempDir dir;
  // At time 0 the program has not yet left the text mode it started in.
  auto r = Pelbrix({"--video", "none", "--keys", "shot:" + (dir / "text.png") + " 1s a 100ms <esc>"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("text mode"), std::string::npos) << r.err;
  EXPECT_FALSE(testproc::exists(dir / "text.png"));
}

TEST(Headless, AutoWithoutDisplayOrTerminalExplainsHowToRunHeadless) {
  testproc::Options options;
  options.env = {"DISPLAY=", "WAYLAND_DISPLAY="};
  auto r = Pelbrix({}, options);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--video none"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--keys"), std::string::npos) << r.err;
}

TEST(Headless, HelpAndVersion) {
  auto help = Pelbrix({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--video"), std::string::npos);
  auto version = Pelbrix({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("pelbrix"), std::string::npos);
  // Text that cannot be written is a failure, said on standard error.
  testproc::Options full;
  full.stdout_to = testproc::Stdout::Full;
  for (const char* option : {"--help", "--version"}) {
    auto r = Pelbrix({option}, full);
    EXPECT_EQ(r.status, 4) << option;
    EXPECT_EQ(r.err, "pelbrix: cannot write to standard output: No space left on device\n") << option;
  }
}

TEST(Headless, AKeyScriptFileIsShownWholeInAMessageWhateverBytesItHolds) {
  TempDir dir;
  struct Case {
    std::string bytes, named;
  } cases[] = {
      {std::string("1s A=B\0C=D a", 12), "cannot read 'A=B\\x00C=D'"},  // not cut at the NUL
      {"1s \x89PNG\r\n\x1a\n", "cannot read '\\x89PNG'"},  // a binary file
  };
  for (const Case& c : cases) {
    {
      std::ofstream(dir / "script", std::ios::binary) << c.bytes;
    }
    auto r = Pelbrix({"--video", "none", "--keys", "@" + (dir / "script")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
  }
}

TEST(Headless, BreakRequestsEndWithTheConventionalStatusAndValidRecordings) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir dir;
    testproc::Options options;
    options.signal_after = 0.7;
    options.signal = signal;
    // --speed max follows the wall clock, so the walk is still going when the signal comes.
    auto r = Pelbrix({"--video", "none", "--speed", "max", "--keys", "30s a 1s <esc>", "--record", dir / "b.gif",
                      "--wav", dir / "b.wav"},
                     options);
    EXPECT_EQ(r.status, 128 + signal) << r.err;
    EXPECT_GT(GifFrames(dir / "b.gif"), 0);
    EXPECT_TRUE(WavIsWhole(dir / "b.wav"));
  }
}

}  // namespace
