// fault_test.cpp -- the real pelbrix binary under faults: breaks at random moments of a recorded
// run, a recorded window closed on Xvfb, outputs that fill up, standard output closed or a pipe
// that nobody reads.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <gif_lib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <random>
#include <thread>

#include "process.h"

// After everything else: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

namespace {

using testproc::TempDir;

testproc::Result Pelbrix(std::vector<std::string> args, const testproc::Options& options = {}) {
  static const std::string binary = PELBRIX_BINARY;
  args.insert(args.begin(), binary);
  return testproc::run(args, options);
}

// Whether giflib reads the GIF whole, every frame to the trailer inside the 320 x 200 screen.
bool GifIsWhole(const std::string& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return false;
  bool whole = DGifSlurp(gif) == GIF_OK && gif->SWidth == 320 && gif->SHeight == 200 && gif->ImageCount > 0;
  for (int i = 0; whole && i < gif->ImageCount; ++i) {
    const GifImageDesc& d = gif->SavedImages[i].ImageDesc;
    whole = d.Left + d.Width <= 320 && d.Top + d.Height <= 200 && gif->SavedImages[i].RasterBits;
  }
  DGifCloseFile(gif, &error);
  return whole;
}

// The samples of a WAV whose RIFF and data sizes agree with its length; -1 for any other file.
long WavSamples(const std::string& path) {
  std::string wav = testproc::read_file(path);
  if (wav.size() < 44 || wav.compare(0, 4, "RIFF") || wav.compare(8, 4, "WAVE")) return -1;
  std::uint32_t riff, data;
  std::memcpy(&riff, &wav[4], 4);
  std::memcpy(&data, &wav[40], 4);
  if (riff != wav.size() - 8 || data != wav.size() - 44) return -1;
  return static_cast<long>(data / 2);
}

// The whole demo headless, recorded. At --speed max the run follows the wall clock: 1 s of walk,
// 1 s of cycling, then the fade and the beep, over 3.1 s in all.
std::vector<std::string> RecordedDemo(const TempDir& dir, const std::string& speed) {
  return {"--video", "none", "--speed", speed, "--keys", "1s a 1s <esc>",
          "--record", dir / "run.gif", "--wav", dir / "run.wav"};
}

class Break : public ::testing::TestWithParam<int> {};

TEST_P(Break, AtAnyMomentLeavesWholeRecordingsAndTheConventionalStatus) {
  int signal = GetParam();
  std::mt19937 random(1000 + signal);  // seeded: the same moments on every run
  std::uniform_real_distribution<double> moment(0.3, 2.9);  // from start-up to the beep
  for (int i = 0; i < 3; ++i) {
    double at = moment(random);
    SCOPED_TRACE(std::string(strsignal(signal)) + " after " + std::to_string(at) + " s");
    TempDir dir;
    testproc::Options options;
    options.signal_after = at;
    options.signal = signal;
    auto r = Pelbrix(RecordedDemo(dir, "max"), options);
    EXPECT_EQ(r.status, 128 + signal) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(GifIsWhole(dir / "run.gif"));
    EXPECT_GT(WavSamples(dir / "run.wav"), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, Break, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// Waits for the window of that name and asks it to close, as a window manager's close button does.
bool CloseWindow(const std::string& display_name, const std::string& name) {
  testproc::Options options;
  options.env = {"DISPLAY=" + display_name};
  auto found = testproc::run({"/usr/bin/xdotool", "search", "--sync", "--onlyvisible", "--name", "^" + name + "$"}, options);
  if (found.status != 0 || found.out.empty()) return false;
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let the run record a while
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = std::stoul(found.out);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  XCloseDisplay(display);
  return true;
}

TEST(ClosedWindow, LeavesWholeRecordingsAndStatus130) {
  if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "needs xdotool (scripts/deps.sh test installs it)";
  testproc::Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "needs Xvfb (scripts/deps.sh test installs it)";
  TempDir dir;
  bool closed = false;
  std::thread closer([&] { closed = CloseWindow(server.display(), "pelbrix"); });
  testproc::Options options;
  options.env = {"DISPLAY=" + server.display(), "SDL_AUDIODRIVER=dummy"};
  auto r = Pelbrix({"--video", "window", "--record", dir / "run.gif", "--wav", dir / "run.wav"}, options);
  closer.join();
  ASSERT_TRUE(closed) << "no window appeared: " << r.err;
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_TRUE(GifIsWhole(dir / "run.gif"));
  EXPECT_GT(WavSamples(dir / "run.wav"), 0);
}

TEST(FullOutput, IsAClearErrorAndAFailedRun) {
  TempDir dir;
  // Names that lead to the full device, as links in a folder of one's own.
  std::string full_link = dir / "full.png", full_gif = dir / "full.gif";
  ASSERT_EQ(symlink("/dev/full", full_link.c_str()), 0);
  ASSERT_EQ(symlink("/dev/full", full_gif.c_str()), 0);
  struct Case {
    std::vector<std::string> args;
    std::string named;  // what the message must name
  } cases[] = {
      {{"--keys", "1s a 1s <esc>", "--record", full_gif}, "cannot write '" + full_gif + "'"},
      {{"--keys", "1s a 1s <esc>", "--wav", "/dev/full"}, "cannot write '/dev/full'"},
      {{"--keys", "1s shot:" + full_link + " a 1s <esc>"}, "cannot write '" + full_link + "'"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--video", "none"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = Pelbrix(args);
    EXPECT_EQ(r.status, 4) << c.named << "\n" << r.err;
    EXPECT_NE(r.err.find(c.named + ": No space left on device"), std::string::npos) << r.err;
  }
  struct stat link {};
  ASSERT_EQ(lstat(full_link.c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the screenshot replaced the link to /dev/full";
}

TEST(StandardOutput, ClosedFullOrBrokenEndsTheRunWithAnErrorAndIntactRecordings) {
  TempDir reference;
  auto plain = Pelbrix(RecordedDemo(reference, "1"));
  ASSERT_EQ(plain.status, 0) << plain.err;
  struct Case {
    testproc::Stdout stdout_to;
    std::string reason;
  } cases[] = {
      {testproc::Stdout::Closed, "Bad file descriptor"},
      {testproc::Stdout::Full, "No space left on device"},
      {testproc::Stdout::BrokenPipe, "Broken pipe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    TempDir dir;
    testproc::Options options;
    options.stdout_to = c.stdout_to;
    auto r = Pelbrix(RecordedDemo(dir, "1"), options);
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_NE(r.err.find("pelbrix: cannot write to standard output"), std::string::npos) << r.err;
    // The program's text went nowhere else: the recordings are those of an undisturbed run.
    EXPECT_TRUE(testproc::read_file(dir / "run.gif") == testproc::read_file(reference / "run.gif"));
    EXPECT_TRUE(testproc::read_file(dir / "run.wav") == testproc::read_file(reference / "run.wav"));
  }
}

}  // namespace
