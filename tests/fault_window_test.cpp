// fault_window_test.cpp -- the real pelbrix binary in a recorded window on Xvfb under faults: the
// window closed, two breaks a moment apart, the X server gone.
#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <unistd.h>

#include "recordings.h"

// After everything else: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

namespace {

using namespace faults;

// Waits until a visible window of that name shows on the display.
bool WindowShows(const std::string& display_name, const std::string& name, std::string& id) {
  testproc::Options options;
  options.env = {"DISPLAY=" + display_name};
  auto found = testproc::run({"/usr/bin/xdotool", "search", "--sync", "--onlyvisible", "--name", "^" + name + "$"}, options);
  id = found.out;
  return found.status == 0 && !found.out.empty();
}

// Waits for the window of that name and asks it to close, as a window manager's close button does.
bool CloseWindow(const std::string& display_name, const std::string& name) {
  std::string id;
  if (!WindowShows(display_name, name, id)) return false;
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let the run record a while
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = std::stoul(id);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  XCloseDisplay(display);
  return true;
}

class RecordedWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "needs xdotool (scripts/deps.sh test installs it)";
    if (server.display().empty()) GTEST_SKIP() << "needs Xvfb (scripts/deps.sh test installs it)";
  }
  testproc::Result Run(testproc::Options options = {}) {
    options.env.insert(options.env.end(), {"DISPLAY=" + server.display(), "SDL_AUDIODRIVER=dummy"});
    return Pelbrix({"--video", "window", "--record", dir / "run.gif", "--wav", dir / "run.wav"}, options);
  }
  testproc::Xvfb server;
  TempDir dir;
};

TEST_F(RecordedWindow, ClosedLeavesWholeRecordingsAndStatus130) {
  bool closed = false;
  std::thread closer([&] { closed = CloseWindow(server.display(), "pelbrix"); });
  auto r = Run();
  closer.join();
  ASSERT_TRUE(closed) << "no window appeared: " << r.err;
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_TRUE(GifIsWhole(dir / "run.gif"));
  EXPECT_GT(WavSamples(dir / "run.wav"), 0);
}

TEST_F(RecordedWindow, TwoBreaksAMomentApartLeaveWholeRecordings) {
  for (int signal : {SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    testproc::Options options;
    options.signal_after = 1.5;
    options.signal = signal;
    options.signal_count = 2;
    auto r = Run(options);
    EXPECT_EQ(r.status, 128 + signal) << r.err;
    EXPECT_TRUE(GifIsWhole(dir / "run.gif"));
    EXPECT_GT(WavSamples(dir / "run.wav"), 0);
  }
}

TEST_F(RecordedWindow, ALostDisplayIsNamedAndEndsTheRunWithStatus129) {
  bool shown = false;
  std::thread killer([&] {
    std::string id;
    shown = WindowShows(server.display(), "pelbrix", id);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let the run record a while
    server.stop();
  });
  auto r = Run();
  killer.join();
  ASSERT_TRUE(shown) << "no window appeared: " << r.err;
  EXPECT_EQ(r.status, 129) << r.err;
  EXPECT_EQ(r.err, "pelbrix: lost the display '" + server.display() + "' (the X server closed the connection)\n");
  EXPECT_TRUE(GifIsWhole(dir / "run.gif"));
  EXPECT_GT(WavSamples(dir / "run.wav"), 0);
}

}  // namespace
