// window_xvfb_test.cpp -- the demo in a real X window on Xvfb: keys typed with xdotool, the window
// read back with XGetImage and compared with the screenshots of the program's own video memory
// and DAC, the 4:3 size, and the status of a run whose window is closed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "gif_samples.h"
#include "process.h"
#include "walk_rate.h"

// After everything else: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace std::chrono_literals;
using testproc::TempDir;

// The full path of a program on PATH, or nothing.
std::optional<std::string> Which(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  for (std::size_t start = 0, end; start <= folders.size(); start = end + 1) {
    end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string candidate = folders.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// A process running beside the test; killed, if still running, with the object.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& cwd,
        const std::string& log) {
    pid_ = fork();
    if (pid_ != 0) return;
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    for (int fd = 3; fd < 256; ++fd) close(fd);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  ~Child() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The exit status (128 + signal if killed), or nothing if it is still running after `limit`.
  std::optional<int> Wait(std::chrono::milliseconds limit) {
    for (auto end = std::chrono::steady_clock::now() + limit; !status_ && std::chrono::steady_clock::now() < end;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      } else {
        std::this_thread::sleep_for(20ms);
      }
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// A window as the X server shows it.
struct Picture {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  Rgb at(int x, int y) const { return pixels[y * width + x]; }
};

Picture Grab(Display* display, Window window) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  Picture picture{attributes.width, attributes.height, {}};
  XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return picture;
  auto channel = [](unsigned long pixel, unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++shift;
    return static_cast<int>((pixel >> shift) & mask);
  };
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      unsigned long p = XGetPixel(image, x, y);
      picture.pixels.push_back({channel(p, image->red_mask), channel(p, image->green_mask), channel(p, image->blue_mask)});
    }
  }
  XDestroyImage(image);
  return picture;
}

// Asks the window to close, as a window manager's close button does.
void RequestClose(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

// The program's own screenshot: the indices and the DAC as 8-bit colours.
struct Screen {
  std::vector<png_byte> index, colours;
  Rgb colour(int i) const { return {colours[i * 3], colours[i * 3 + 1], colours[i * 3 + 2]}; }
};

std::optional<Screen> ReadShot(const std::string& path) {
  for (int tries = 0; tries < 250 && !testproc::exists(path); ++tries) std::this_thread::sleep_for(20ms);
  std::this_thread::sleep_for(50ms);  // written whole by a rename, but give the program a moment
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  Screen screen{std::vector<png_byte>(320 * 200), std::vector<png_byte>(256 * 3)};
  if (!png_image_finish_read(&image, nullptr, screen.index.data(), 320, screen.colours.data())) return std::nullopt;
  return screen;
}

// The colour the window shows for each of the 64 000 screen pixels: the window pixel nearest to
// the middle of the screen pixel's area.
std::vector<Rgb> ShownPerScreenPixel(const Picture& window) {
  std::vector<Rgb> shown;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) shown.push_back(window.at((2 * x + 1) * window.width / 640, (2 * y + 1) * window.height / 400));
  }
  return shown;
}

// Of the screen pixels, how many the window shows in the colour of their index, with the DAC
// rotated by `rotation` entries (a pixel of index n showing entry n + rotation).
int Matching(const std::vector<Rgb>& shown, const Screen& screen, int rotation) {
  int matching = 0;
  for (int i = 0; i < 64000; ++i) matching += shown[i] == screen.colour((screen.index[i] + rotation) % 256);
  return matching;
}

// The 8-bit colours of a palette of 256 six-bit entries given by f(i).
template <typename F>
std::vector<Rgb> Palette(F f) {
  std::vector<Rgb> palette;
  for (int i = 0; i < 256; ++i) {
    Rgb six = f(i);
    auto eight = [](int v) { return (v * 255 + 31) / 63; };
    palette.push_back({eight(six.r), eight(six.g), eight(six.b)});
  }
  return palette;
}

const std::vector<Rgb> mirrored_blue = Palette([](int i) {
  int j = i < 128 ? i : 255 - i;
  return Rgb{j / 4, j / 3, j / 2};
});
const std::vector<Rgb> grey_and_primaries = Palette([](int i) {
  return i < 64 ? Rgb{i, i, i} : i < 128 ? Rgb{i - 64, 0, 0} : i < 192 ? Rgb{0, i - 128, 0} : Rgb{0, 0, i - 192};
});

// Whether the DAC of the screenshot is the palette rotated by some number of entries.
bool IsRotationOf(const Screen& screen, std::vector<Rgb> palette) {
  for (int k = 0; k < 256; ++k) {
    bool all = true;
    for (int i = 0; i < 256 && all; ++i) all = screen.colour(i) == palette[(i + k) % 256];
    if (all) return true;
  }
  return false;
}

class XvfbWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    auto xvfb = Which("Xvfb");
    xdotool_ = Which("xdotool").value_or("");
    if (!xvfb || xdotool_.empty()) GTEST_SKIP() << "needs Xvfb and xdotool (scripts/deps.sh test installs them)";
    server_ = std::make_unique<testproc::Xvfb>(dir / "xvfb.log");
    ASSERT_FALSE(server_->display().empty()) << testproc::read_file(dir / "xvfb.log");
    display_ = XOpenDisplay(server_->display().c_str());
    ASSERT_TRUE(display_) << "cannot reach " << server_->display();
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
  }
  testproc::Result Xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), xdotool_);
    testproc::Options options;
    options.env = {"DISPLAY=" + server_->display()};
    return testproc::run(args, options);
  }
  // The shown window of that name, waiting for it to appear; 0 if it does not.
  Window FindWindow(const std::string& name) {
    for (int tries = 0; tries < 100; ++tries) {
      auto r = Xdotool({"search", "--onlyvisible", "--name", "^" + name + "$"});
      if (r.status == 0 && !r.out.empty()) return std::stoul(r.out);
      std::this_thread::sleep_for(100ms);
    }
    return 0;
  }
  // Ctrl+F5 in the window: the program's screenshot number n, read back.
  std::optional<Screen> Screenshot(int n) {
    Xdotool({"key", "ctrl+F5"});
    char name[32];
    std::snprintf(name, sizeof name, "pelbrix-%04d.png", n);
    return ReadShot(dir / name);
  }

  TempDir dir;
  std::string xdotool_;
  std::unique_ptr<testproc::Xvfb> server_;
  Display* display_ = nullptr;
};

TEST_F(XvfbWindow, TheDemoAsAPersonSeesItTypesAndClosesIt) {
  Child pelbrix({PELBRIX_BINARY, "--video", "window"},
                {"DISPLAY=" + server_->display(), "SDL_AUDIODRIVER=dummy"}, dir.path(), dir / "pelbrix.log");
  Window window = FindWindow("pelbrix");
  ASSERT_NE(window, 0u) << testproc::read_file(dir / "pelbrix.log");
  Xdotool({"windowfocus", "--sync", std::to_string(window)});

  // The desktop is 1280 x 1024: three times 320 x 240 is the largest within 80% of it.
  XWindowAttributes attributes{};
  XGetWindowAttributes(display_, window, &attributes);
  EXPECT_EQ(attributes.width, 960);
  EXPECT_EQ(attributes.height, 720);

  // The walk: the trail in the mirrored blue ramp. The walk goes on while the window is read, so
  // the program's screenshots before and after it tell which pixels stood still meanwhile: those
  // the window must show exactly.
  std::this_thread::sleep_for(700ms);
  auto before = Screenshot(1);
  Picture walk = Grab(display_, window);
  auto after = Screenshot(2);
  ASSERT_TRUE(before && after);
  EXPECT_TRUE(IsRotationOf(*after, mirrored_blue));
  // Ctrl+F5 did not reach the program: the walk went on under the same palette.
  EXPECT_TRUE(after->colours == before->colours);
  EXPECT_NE(after->index, before->index);
  std::vector<Rgb> walk_shown = ShownPerScreenPixel(walk);
  int still = 0, trail = 0, wrong = 0;
  for (int i = 0; i < 64000; ++i) {
    if (before->index[i] != after->index[i]) continue;
    ++still;
    trail += after->index[i] != 0;
    wrong += !(walk_shown[i] == after->colour(after->index[i]));
  }
  EXPECT_GT(still, 60000);
  EXPECT_GT(trail, 500);
  EXPECT_EQ(wrong, 0);

  // A key ends the walk; "1" loads the grey-and-primaries palette, which then rotates every pass.
  Xdotool({"key", "a"});
  std::this_thread::sleep_for(300ms);
  Xdotool({"key", "1"});
  std::this_thread::sleep_for(300ms);
  Picture cycling = Grab(display_, window);
  auto cycling_screen = Screenshot(3);
  ASSERT_TRUE(cycling_screen);
  EXPECT_TRUE(IsRotationOf(*cycling_screen, grey_and_primaries));
  std::vector<Rgb> shown = ShownPerScreenPixel(cycling);
  int best = 0;
  for (int k = 0; k < 256; ++k) best = std::max(best, Matching(shown, *cycling_screen, k));
  EXPECT_EQ(best, 64000) << "the window does not show the screen through a rotation of the DAC";

  // "+" as typed on the layout: Shift+= and the keypad's plus each reverse the palette.
  std::vector<Rgb> reversed(grey_and_primaries.rbegin(), grey_and_primaries.rend());
  Xdotool({"key", "plus"});
  std::this_thread::sleep_for(300ms);
  auto plus = Screenshot(4);
  ASSERT_TRUE(plus);
  EXPECT_TRUE(IsRotationOf(*plus, reversed));
  Xdotool({"key", "KP_Add"});
  std::this_thread::sleep_for(300ms);
  auto keypad_plus = Screenshot(5);
  ASSERT_TRUE(keypad_plus);
  EXPECT_TRUE(IsRotationOf(*keypad_plus, grey_and_primaries));

  RequestClose(display_, window);
  EXPECT_EQ(pelbrix.Wait(10s), std::optional<int>(130)) << testproc::read_file(dir / "pelbrix.log");
  std::string log = testproc::read_file(dir / "pelbrix.log");
  EXPECT_NE(log.find("wrote the screenshot pelbrix-0005.png"), std::string::npos) << log;
}

// The window's title as the X server has it.
std::string Title(Display* display, Window window) {
  char* name = nullptr;
  std::string title;
  if (XFetchName(display, window, &name) && name) title = name;
  if (name) XFree(name);
  return title;
}

// Waits until the window's title is that; false if it does not become so.
bool WaitForTitle(Display* display, Window window, const std::string& title) {
  for (int tries = 0; tries < 250; ++tries) {
    if (Title(display, window) == title) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// Pause stops the picture and the clock; the speed keys make the walk run twice as fast; the
// capture key writes a GIF of what the window showed meanwhile. None of the keys reach the
// program, and the recording of the whole run has neither the paused time nor any gap.
TEST_F(XvfbWindow, PauseSpeedAndCaptureAtTheWindowsKeys) {
  auto reference = testgif::samples([&] {
    auto r = testproc::run({PELBRIX_BINARY, "--video", "none", "--keys", "9s a 100ms <esc>", "--record", dir / "reference.gif"});
    EXPECT_EQ(r.status, 0) << r.err;
    return dir / "reference.gif";
  }());
  auto started = std::chrono::steady_clock::now();
  Child pelbrix({PELBRIX_BINARY, "--video", "window", "--scale", "1", "--record", dir / "run.gif"},
                {"DISPLAY=" + server_->display(), "SDL_AUDIODRIVER=dummy"}, dir.path(), dir / "pelbrix.log");
  Window window = FindWindow("pelbrix");
  ASSERT_NE(window, 0u) << testproc::read_file(dir / "pelbrix.log");
  Xdotool({"windowfocus", "--sync", std::to_string(window)});
  std::this_thread::sleep_for(700ms);
  Xdotool({"key", "ctrl+F7"});
  std::this_thread::sleep_for(300ms);

  Xdotool({"key", "Pause"});
  ASSERT_TRUE(WaitForTitle(display_, window, "pelbrix (paused)")) << Title(display_, window);
  auto pause_began = std::chrono::steady_clock::now();
  Picture paused = Grab(display_, window);
  std::this_thread::sleep_for(1000ms);
  EXPECT_TRUE(Grab(display_, window).pixels == paused.pixels) << "the walk went on while paused";
  Xdotool({"key", "ctrl+p"});
  ASSERT_TRUE(WaitForTitle(display_, window, "pelbrix")) << Title(display_, window);
  auto paused_for = std::chrono::steady_clock::now() - pause_began;
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(Grab(display_, window).pixels == paused.pixels) << "the walk did not go on";

  Xdotool({"key", "ctrl+F12"});
  ASSERT_TRUE(WaitForTitle(display_, window, "pelbrix (speed 2x)")) << Title(display_, window);
  std::this_thread::sleep_for(1500ms);
  Xdotool({"key", "ctrl+F7"});
  Xdotool({"key", "ctrl+F11"});
  ASSERT_TRUE(WaitForTitle(display_, window, "pelbrix")) << Title(display_, window);
  Xdotool({"key", "a"});
  std::this_thread::sleep_for(200ms);
  Xdotool({"key", "Escape"});
  ASSERT_EQ(pelbrix.Wait(10s), std::optional<int>(0)) << testproc::read_file(dir / "pelbrix.log");
  auto ran_for = std::chrono::steady_clock::now() - started;
  std::string log = testproc::read_file(dir / "pelbrix.log");
  EXPECT_NE(log.find("pelbrix: capturing video to ./pelbrix-capture-0001.gif\n"), std::string::npos) << log;
  EXPECT_NE(log.find("pelbrix: wrote ./pelbrix-capture-0001.gif\n"), std::string::npos) << log;

  // The run's clock stood still while paused: its recording is shorter than the run by that.
  auto run = testgif::samples(dir / "run.gif");
  double recorded = run.size() * 0.02, wall = std::chrono::duration<double>(ran_for).count();
  EXPECT_LT(recorded, wall - std::chrono::duration<double>(paused_for).count() + 0.2);
  // Until Ctrl+F12 the walk is the reference's, sample for sample; after it, twice as fast.
  auto places = testwalk::Places(run, reference);
  std::size_t faster = 0;
  while (faster < places.size() && places[faster] == long(faster)) ++faster;
  EXPECT_GT(faster, 50u) << "the walk at the normal speed is not the reference's";
  ASSERT_GT(places.size(), faster + 55);
  EXPECT_NEAR(testwalk::Rate(places, faster + 5, faster + 50), 2.0, 0.05);
  // The capture is what the window showed from Ctrl+F7 to Ctrl+F7: a stretch of the run's own.
  auto captured = testgif::samples(dir / "pelbrix-capture-0001.gif");
  ASSERT_GT(captured.size(), 50u);
  long at = testgif::find_run(run, captured);
  EXPECT_GT(at, 20);
  EXPECT_LT(at + captured.size() + 20, run.size()) << "the capture ended well before the run";
}

// Pause silences the speaker at once (SDL's disk driver writes what the device plays, silence
// while it is paused) and the sound goes on after it; the WAV of the run has no pause in it.
TEST_F(XvfbWindow, PauseSilencesTheSpeakerAndTheWavHasNoGap) {
  Child tone({KERNEL_PROGRAM, "--video", "window", "--scale", "1", "--wav", dir / "tone.wav"},
             {"DISPLAY=" + server_->display(), "PELBRIX_KERNEL_CASE=tone", "SDL_AUDIODRIVER=disk",
              "SDL_DISKAUDIOFILE=" + (dir / "sound.raw")},
             dir.path(), dir / "tone.log");
  Window window = FindWindow("kernel_program");
  ASSERT_NE(window, 0u) << testproc::read_file(dir / "tone.log");
  Xdotool({"windowfocus", "--sync", std::to_string(window)});
  std::this_thread::sleep_for(700ms);
  Xdotool({"key", "ctrl+p"});
  ASSERT_TRUE(WaitForTitle(display_, window, "kernel_program (paused)"));
  std::this_thread::sleep_for(1000ms);
  Xdotool({"key", "Pause"});
  ASSERT_TRUE(WaitForTitle(display_, window, "kernel_program"));
  std::this_thread::sleep_for(500ms);
  Xdotool({"key", "k"});
  ASSERT_EQ(tone.Wait(10s), std::optional<int>(0)) << testproc::read_file(dir / "tone.log");

  auto longest_silence = [](const std::string& bytes, std::size_t from) {
    std::size_t longest = 0, run = 0, first = std::string::npos, last = 0;
    std::vector<std::int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    for (std::size_t i = from / 2; i < s.size(); ++i) {
      if (s[i] != 0) first = std::min(first, i), last = i;
    }
    for (std::size_t i = first; first != std::string::npos && i <= last; ++i) {
      run = s[i] == 0 ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    return std::make_pair(longest / 48000.0, first == std::string::npos ? 0.0 : (last - first) / 48000.0);
  };
  auto [device_gap, device_span] = longest_silence(testproc::read_file(dir / "sound.raw"), 0);
  EXPECT_GT(device_gap, 0.8) << "the device went on playing while paused";
  EXPECT_GT(device_span, device_gap + 0.8) << "the tone before and after the pause";
  auto [wav_gap, wav_span] = longest_silence(testproc::read_file(dir / "tone.wav"), 44);
  EXPECT_LT(wav_gap, 0.001) << "the WAV has the paused time in it";
  EXPECT_LT(wav_span, device_span - 0.8);
}

}  // namespace
