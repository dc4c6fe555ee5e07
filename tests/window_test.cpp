// window_test.cpp -- the SDL window front end on SDL's offscreen driver: keys, hot keys of the
// window, the picture and its layout, the window's life across mode switches, and the real binary.
#include <SDL2/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "frame.h"
#include "machine.h"
#include "record.h"
#include "window.h"
#include "process.h"

namespace {

using testproc::TempDir;

const std::vector<std::string> offscreen = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};

// The window's options as the runner gives them: the program's name, Ctrl+F5 writing PNGs.
host::WindowOptions Options() {
  host::WindowOptions options;
  options.program = "pelbrix";
  options.shoot = [](const std::string& path, const pc::View& view) { host::write_png(path, view.memory(), view.dac()); };
  return options;
}

// A machine with the window front end attached, on the offscreen driver; retraces are run by hand.
class Window : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  void Open(const host::WindowOptions& options = Options()) {
    machine.idle_limit = 0;
    std::string why_not;
    auto window = host::make_window(options, why_not);
    ASSERT_TRUE(window) << why_not;
    machine.attach(std::move(window));
  }
  static void SetMode(Byte mode) {
    REGS r{};
    r.h.al = mode;
    int86(0x10, &r, &r);
  }
  void Retrace() { machine.advance_to(pc::retrace_time(machine.clock.next_retrace)); }
  // Every code waiting in the keyboard queue, read out.
  std::vector<int> Typed() {
    std::vector<int> codes;
    while (machine.keyboard.waiting()) codes.push_back(machine.keyboard.read());
    return codes;
  }
  // The one window there is, or nullptr.
  static SDL_Window* TheWindow() {
    for (Uint32 id = 1; id < 1024; ++id) {
      if (SDL_Window* window = SDL_GetWindowFromID(id)) return window;
    }
    return nullptr;
  }

  pc::Machine machine;
  pc::Attach attach{machine};
};

struct Key {
  SDL_Scancode code;
  Uint16 mod = KMOD_NONE;
  const char* text = nullptr;  // the SDL_TEXTINPUT that follows, as SDL sends one for a printable key
  Uint8 repeat = 0;
};

void Push(const Key& key) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.repeat = key.repeat;
  event.key.keysym.scancode = key.code;
  event.key.keysym.sym = SDL_GetKeyFromScancode(key.code);
  event.key.keysym.mod = key.mod;
  SDL_PushEvent(&event);
  if (!key.text) return;
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::strncpy(text.text.text, key.text, sizeof text.text.text - 1);
  SDL_PushEvent(&text);
}

TEST_F(Window, KeysArriveAsThePcKeyboardGivesThem) {
  Open();
  SetMode(pc::mode_graphics);
  struct Case {
    const char* what;
    std::vector<Key> keys;
    std::vector<int> codes;
  } cases[] = {
      {"Shift+= on a US layout", {{SDL_SCANCODE_LSHIFT, KMOD_LSHIFT}, {SDL_SCANCODE_EQUALS, KMOD_LSHIFT, "+"}}, {'+'}},
      {"the keypad's plus", {{SDL_SCANCODE_KP_PLUS, KMOD_NUM, "+"}}, {'+'}},
      {"keypad 1 with Num Lock", {{SDL_SCANCODE_KP_1, KMOD_NUM, "1"}}, {'1'}},
      {"keypad 1 without Num Lock is End", {{SDL_SCANCODE_KP_1}}, {0, 79}},
      {"a layout's own character", {{SDL_SCANCODE_Q, KMOD_NONE, "a"}}, {'a'}},
      {"a character outside ASCII", {{SDL_SCANCODE_SEMICOLON, KMOD_NONE, "\xc3\xa9"}}, {}},
      {"Esc, Enter, keypad Enter, Backspace, Tab",
       {{SDL_SCANCODE_ESCAPE}, {SDL_SCANCODE_RETURN}, {SDL_SCANCODE_KP_ENTER}, {SDL_SCANCODE_BACKSPACE}, {SDL_SCANCODE_TAB}},
       {27, 13, 13, 8, 9}},
      {"F1, F10, F11, F12", {{SDL_SCANCODE_F1}, {SDL_SCANCODE_F10}, {SDL_SCANCODE_F11}, {SDL_SCANCODE_F12}},
       {0, 59, 0, 68, 0, 133, 0, 134}},
      {"the cursor and editing keys",
       {{SDL_SCANCODE_HOME}, {SDL_SCANCODE_UP}, {SDL_SCANCODE_PAGEUP}, {SDL_SCANCODE_LEFT}, {SDL_SCANCODE_RIGHT},
        {SDL_SCANCODE_END}, {SDL_SCANCODE_DOWN}, {SDL_SCANCODE_PAGEDOWN}, {SDL_SCANCODE_INSERT}, {SDL_SCANCODE_DELETE}},
       {0, 71, 0, 72, 0, 73, 0, 75, 0, 77, 0, 79, 0, 80, 0, 81, 0, 82, 0, 83}},
      {"a held key repeats", {{SDL_SCANCODE_DOWN}, {SDL_SCANCODE_DOWN, 0, nullptr, 1}, {SDL_SCANCODE_X, 0, "x", 1}},
       {0, 80, 0, 80, 'x'}},
      {"modifiers alone give nothing", {{SDL_SCANCODE_LCTRL, KMOD_LCTRL}, {SDL_SCANCODE_RALT, KMOD_RALT}}, {}},
  };
  for (const Case& c : cases) {
    for (const Key& key : c.keys) Push(key);
    Retrace();
    EXPECT_EQ(Typed(), c.codes) << c.what;
  }
}

// The mouse over the window is over the screen pixel under it, in the mouse driver's units (x
// doubled in mode 13h); beyond the picture it stays on the nearest edge.
TEST_F(Window, TheMouseIsOverTheScreenPixelUnderIt) {
  host::WindowOptions options = Options();
  options.scale = 2;  // 640 x 480: each screen pixel 2 x 2.4 window pixels
  Open(options);
  SetMode(pc::mode_graphics);
  Retrace();  // the picture laid out
  auto move = [](int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    SDL_PushEvent(&event);
  };
  auto button = [](Uint8 which, bool down, int x, int y) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = which;
    event.button.x = x;
    event.button.y = y;
    SDL_PushEvent(&event);
  };
  move(321, 241);  // screen pixel (160, 100)
  Retrace();
  EXPECT_EQ(machine.mouse.x, 320);
  EXPECT_EQ(machine.mouse.y, 100);
  button(SDL_BUTTON_LEFT, true, 639, 479);  // the bottom right pixel, pressed
  button(SDL_BUTTON_RIGHT, true, 639, 479);
  Retrace();
  EXPECT_EQ(machine.mouse.x, 638);
  EXPECT_EQ(machine.mouse.y, 199);
  EXPECT_EQ(machine.mouse.held, 3);
  button(SDL_BUTTON_LEFT, false, 0, 0);
  Retrace();
  EXPECT_EQ(machine.mouse.held, 2);
  EXPECT_EQ(machine.mouse.x, 0);
}

TEST_F(Window, KeysTypedBetweenRetracesQueueInOrderAndNoneIsLost) {
  Open();
  SetMode(pc::mode_graphics);
  std::vector<int> expected;
  for (int i = 0; i < 500; ++i) {
    char text[2] = {static_cast<char>('a' + i % 26), 0};
    Push({SDL_SCANCODE_A, KMOD_NONE, text});
    expected.push_back(text[0]);
    if (i % 50 == 0) {
      Push({SDL_SCANCODE_LEFT});
      expected.insert(expected.end(), {0, 75});
    }
  }
  Retrace();
  EXPECT_EQ(Typed(), expected);
}

// Reads a PNG as indices and its palette.
bool ReadIndexedPng(const std::string& path, std::vector<png_byte>& pixels, std::vector<png_byte>& colours) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()) || image.width != 320 || image.height != 200) return false;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  pixels.assign(320 * 200, 0);
  colours.assign(256 * 3, 0);
  return png_image_finish_read(&image, nullptr, pixels.data(), 320, colours.data());
}

TEST_F(Window, AltEnterAndCtrlF5BelongToTheWindow) {
  TempDir dir;
  auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  Open();
  SetMode(pc::mode_graphics);
  for (int i = 0; i < pc::screen_bytes; ++i) machine.vga.memory[i] = static_cast<Byte>(i % 251);
  machine.vga.dac[250 * 3 + 1] = 63;
  Push({SDL_SCANCODE_F5, KMOD_LCTRL});
  Push({SDL_SCANCODE_F5, KMOD_LCTRL, nullptr, 1});  // held: still one screenshot
  Push({SDL_SCANCODE_RETURN, KMOD_LALT});
  Retrace();
  EXPECT_TRUE(SDL_GetWindowFlags(TheWindow()) & SDL_WINDOW_FULLSCREEN_DESKTOP);
  Push({SDL_SCANCODE_F5, KMOD_RCTRL});
  Push({SDL_SCANCODE_KP_ENTER, KMOD_RALT});
  Retrace();
  EXPECT_FALSE(SDL_GetWindowFlags(TheWindow()) & SDL_WINDOW_FULLSCREEN_DESKTOP);
  EXPECT_EQ(Typed(), std::vector<int>{});
  std::vector<std::string> files = testproc::list(dir.path());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"pelbrix-0001.png", "pelbrix-0002.png"}));
  std::vector<png_byte> pixels, colours;
  ASSERT_TRUE(ReadIndexedPng(dir / "pelbrix-0001.png", pixels, colours));
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), machine.vga.memory.begin()));
  EXPECT_EQ(colours[250 * 3 + 1], 255);
  std::filesystem::current_path(cwd);
}

// A front end beside the window that does what the test says each time it is called while paused.
struct WhilePaused : pc::FrontEnd {
  std::function<void(const pc::View&)> call;
  void paused(const pc::View& view, pc::Input&) override { call(view); }
};

// Pause (or Ctrl+P), the speed keys and the capture keys act on the run and never reach the
// program; the title says what they did.
TEST_F(Window, TheRunsOwnKeysBelongToTheWindowAndTheTitleSaysThem) {
  Open();
  SetMode(pc::mode_graphics);
  std::vector<pc::Capture> captures;
  machine.on_capture = [&](pc::Capture kind) { captures.push_back(kind); };
  struct Step {
    Key key;
    const char* title;
  } steps[] = {
      {{SDL_SCANCODE_F12, KMOD_LCTRL}, "pelbrix (speed 2x)"},
      {{SDL_SCANCODE_F12, KMOD_RCTRL, nullptr, 1}, "pelbrix (speed 2x)"},  // held: once
      {{SDL_SCANCODE_F10, KMOD_LCTRL}, "pelbrix (speed max)"},
      {{SDL_SCANCODE_F10, KMOD_LCTRL}, "pelbrix (speed 2x)"},
      {{SDL_SCANCODE_F11, KMOD_LCTRL}, "pelbrix"},
      {{SDL_SCANCODE_F11, KMOD_LCTRL}, "pelbrix (speed 0.5x)"},
      {{SDL_SCANCODE_F7, KMOD_LCTRL}, "pelbrix (speed 0.5x)"},
      {{SDL_SCANCODE_F8, KMOD_LCTRL}, "pelbrix (speed 0.5x)"},
      {{SDL_SCANCODE_F12, KMOD_NONE}, "pelbrix (speed 0.5x)"},  // F12 alone is the program's
  };
  for (const Step& step : steps) {
    Push(step.key);
    Retrace();
    Retrace();  // the key is acted on after this retrace's callbacks: the title follows at the next
    EXPECT_STREQ(SDL_GetWindowTitle(TheWindow()), step.title);
  }
  EXPECT_EQ(captures, (std::vector<pc::Capture>{pc::Capture::Video, pc::Capture::Sound}));
  EXPECT_EQ(Typed(), (std::vector<int>{0, 134}));

  // Pause: the clock stands still and the title says so until Ctrl+P (or Pause) resumes.
  auto& watcher = machine.attach(std::make_unique<WhilePaused>());
  int calls = 0;
  pc::Nanos paused_at = -1;
  watcher.call = [&](const pc::View& view) {
    if (++calls == 1) paused_at = view.now();
    EXPECT_EQ(view.now(), paused_at);
    EXPECT_STREQ(SDL_GetWindowTitle(TheWindow()), "pelbrix (paused, speed 0.5x)");
    if (calls == 3) Push({SDL_SCANCODE_P, KMOD_LCTRL, "p"});
  };
  Push({SDL_SCANCODE_PAUSE});
  Retrace();
  EXPECT_EQ(calls, 4) << "the window read the key at the call after the third";
  Retrace();
  EXPECT_STREQ(SDL_GetWindowTitle(TheWindow()), "pelbrix (speed 0.5x)");
  EXPECT_EQ(Typed(), std::vector<int>{}) << "the pause keys reached the program";
}

// The colour a window shows at (x, y): the screen pixel under the centre of that window pixel,
// within the picture rectangle, through the DAC; black outside it.
SDL_Color Expected(const pc::Machine& m, const host::Rect& picture, int x, int y) {
  if (x < picture.x || y < picture.y || x >= picture.x + picture.width || y >= picture.y + picture.height)
    return {0, 0, 0, 255};
  int column = static_cast<int>((x - picture.x + 0.5) * 320 / picture.width);
  int row = static_cast<int>((y - picture.y + 0.5) * 200 / picture.height);
  const Byte* rgb = &m.vga.dac[m.vga.memory[row * 320 + column] * 3];
  return {pc::dac_to_8bit(rgb[0]), pc::dac_to_8bit(rgb[1]), pc::dac_to_8bit(rgb[2]), 255};
}

// How many window pixels differ from what the screen and the DAC say they must show.
int WrongPixels(const pc::Machine& m, SDL_Surface* surface, const host::Rect& picture) {
  int wrong = 0;
  for (int y = 0; y < surface->h; ++y) {
    for (int x = 0; x < surface->w; ++x) {
      Uint32 pixel = static_cast<Uint32*>(surface->pixels)[y * surface->pitch / 4 + x];
      SDL_Color shown{}, want = Expected(m, picture, x, y);
      SDL_GetRGB(pixel, surface->format, &shown.r, &shown.g, &shown.b);
      wrong += shown.r != want.r || shown.g != want.g || shown.b != want.b;
    }
  }
  return wrong;
}

TEST_F(Window, ThePictureIsTheScreenThroughTheDacCrispAndLetterboxed) {
  struct Case {
    const char* what;
    int scale;
    pc::Aspect aspect;
    host::Size resize;  // 0 x 0: as opened
    host::Size window;
    host::Rect picture;
  } cases[] = {
      {"--scale 2", 2, pc::Aspect::Vga, {0, 0}, {640, 480}, {0, 0, 640, 480}},
      {"--scale 3", 3, pc::Aspect::Vga, {0, 0}, {960, 720}, {0, 0, 960, 720}},
      {"--scale 4", 4, pc::Aspect::Vga, {0, 0}, {1280, 960}, {0, 0, 1280, 960}},
      {"--scale 5: each pixel 5 x 6", 5, pc::Aspect::Vga, {0, 0}, {1600, 1200}, {0, 0, 1600, 1200}},
      {"--aspect square", 2, pc::Aspect::Square, {0, 0}, {640, 400}, {0, 0, 640, 400}},
      {"the desktop's size (1024 x 768 here)", 0, pc::Aspect::Vga, {0, 0}, {640, 480}, {0, 0, 640, 480}},
      {"resized wide", 1, pc::Aspect::Vga, {1000, 600}, {1000, 600}, {100, 0, 800, 600}},
      {"resized tall", 1, pc::Aspect::Vga, {700, 900}, {700, 900}, {0, 187, 700, 525}},
  };
  for (const Case& c : cases) {
    pc::Machine m;
    pc::Attach attach_m(m);
    m.idle_limit = 0;
    host::WindowOptions options = Options();
    options.scale = c.scale;
    options.aspect = c.aspect;
    std::string why_not;
    auto window = host::make_window(options, why_not);
    ASSERT_TRUE(window) << why_not;
    m.attach(std::move(window));
    SetMode(pc::mode_graphics);
    for (int i = 0; i < pc::screen_bytes; ++i) m.vga.memory[i] = static_cast<Byte>((i % 320) * 7 + (i / 320) * 3);
    for (int i = 0; i < 768; ++i) m.vga.dac[i] = static_cast<Byte>((i * 37) % 64);
    if (c.resize.width) SDL_SetWindowSize(TheWindow(), c.resize.width, c.resize.height);
    m.advance_to(pc::retrace_time(m.clock.next_retrace));
    SDL_Surface* surface = SDL_GetWindowSurface(TheWindow());
    ASSERT_TRUE(surface) << c.what;
    EXPECT_EQ(surface->w, c.window.width) << c.what;
    EXPECT_EQ(surface->h, c.window.height) << c.what;
    EXPECT_EQ(WrongPixels(m, surface, c.picture), 0) << c.what;
  }
}

// During the walk only changed rows are drawn again: frame after frame, with pixels changed on
// scattered rows (the first and the last, neighbours, one alone), the window must still show
// exactly the screen, also once the colours change and the whole picture is drawn.
TEST_F(Window, OnlyChangedRowsAreDrawnAndTheWindowStaysTheScreen) {
  for (host::Size size : {host::Size{960, 720}, host::Size{701, 533}}) {
    pc::Machine m;
    pc::Attach attach_m(m);
    m.idle_limit = 0;
    std::string why_not;
    auto window = host::make_window(Options(), why_not);
    ASSERT_TRUE(window) << why_not;
    m.attach(std::move(window));
    SetMode(pc::mode_graphics);
    SDL_SetWindowSize(TheWindow(), size.width, size.height);
    for (int i = 0; i < 768; ++i) m.vga.dac[i] = static_cast<Byte>((i * 37) % 64);
    m.advance_to(pc::retrace_time(m.clock.next_retrace));
    SDL_Surface* surface = SDL_GetWindowSurface(TheWindow());
    ASSERT_TRUE(surface);
    host::FrameDrawer drawer;
    drawer.layout({surface->w, surface->h}, pc::Aspect::Vga);
    const int rows[][3] = {{0, 1, 199}, {57, 58, 120}, {199, 100, 3}, {5, 5, 5}};
    for (int frame = 0; frame < 5; ++frame) {
      if (frame == 4) m.vga.dac[3] = 63;  // new colours: the whole picture
      for (int y : rows[frame % 4]) m.vga.memory[y * 320 + (frame * 53 + y) % 320] = static_cast<Byte>(frame + 1);
      m.advance_to(pc::retrace_time(m.clock.next_retrace));
      EXPECT_EQ(WrongPixels(m, SDL_GetWindowSurface(TheWindow()), drawer.picture()), 0) << size.width << " frame " << frame;
    }
  }
}

TEST_F(Window, TheTextModeClosesTheWindowAndProgramTextShowsInTheTitle) {
  Open();
  EXPECT_FALSE(SDL_GetWindowFlags(TheWindow()) & SDL_WINDOW_SHOWN) << "shown before the graphics mode";
  SetMode(pc::mode_graphics);
  Retrace();
  ASSERT_TRUE(TheWindow());
  EXPECT_TRUE(SDL_GetWindowFlags(TheWindow()) & SDL_WINDOW_SHOWN);
  EXPECT_STREQ(SDL_GetWindowTitle(TheWindow()), "pelbrix");
  machine.vga.memory[5] = 9;
  auto memory = machine.vga.memory;
  pc::printf("Intensity out of range\n");
  pc::printf("press a key");
  EXPECT_STREQ(SDL_GetWindowTitle(TheWindow()), "pelbrix: Intensity out of range press a key");
  EXPECT_TRUE(machine.vga.memory == memory);
  SetMode(pc::mode_text);
  EXPECT_EQ(TheWindow(), nullptr);
  Retrace();
  SetMode(pc::mode_graphics);
  ASSERT_TRUE(TheWindow());
  EXPECT_STREQ(SDL_GetWindowTitle(TheWindow()), "pelbrix");
}

TEST_F(Window, ClosingTheWindowIsABreakRequest) {
  for (Uint32 type : {Uint32{SDL_QUIT}, Uint32{SDL_WINDOWEVENT}}) {
    pc::Machine m;
    pc::Attach attach_m(m);
    std::string why_not;
    auto window = host::make_window(Options(), why_not);
    ASSERT_TRUE(window) << why_not;
    m.attach(std::move(window));
    SetMode(pc::mode_graphics);
    SDL_Event event{};
    event.type = type;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&event);
    try {
      m.advance_to(pc::retrace_time(m.clock.next_retrace + 1));
      ADD_FAILURE() << "the machine went on";
    } catch (const pc::Exit& exit) {
      EXPECT_EQ(exit.status, 130);
    }
  }
}

TEST(Layout, DefaultScaleAndLetterbox) {
  EXPECT_EQ(host::default_scale({1920, 1080}, pc::Aspect::Vga), 3);  // 960 x 720 within 1536 x 864
  EXPECT_EQ(host::default_scale({2560, 1440}, pc::Aspect::Vga), 4);
  EXPECT_EQ(host::default_scale({1920, 1080}, pc::Aspect::Square), 4);  // 1280 x 800
  EXPECT_EQ(host::default_scale({320, 240}, pc::Aspect::Vga), 1);      // never below 1
  EXPECT_EQ(host::default_scale({1600, 1200}, pc::Aspect::Vga), 4);    // 1280 x 960 is exactly 80%
}

// The real binary on the offscreen driver.
testproc::Result Pelbrix(std::vector<std::string> args, testproc::Options options = {}) {
  args.insert(args.begin(), PELBRIX_BINARY);
  options.env.insert(options.env.begin(), offscreen.begin(), offscreen.end());  // the test's own come last and win
  return testproc::run(args, options);
}

// The window and the sound are a plug-in loaded at run time: a headless run maps no SDL, and a
// program that cannot find the plug-in says so for --video window and runs on headless.
TEST(WindowRun, WithoutThePluginAWindowIsAUsageErrorAndHeadlessRunsOn) {
  testproc::Options with_offscreen;
  with_offscreen.env = offscreen;
  auto window = testproc::run({PELBRIX_WITHOUT_PLUGIN, "--video", "window", "--keys", "100ms a 100ms <esc>"},
                              with_offscreen);
  EXPECT_EQ(window.status, 2);
  EXPECT_THAT(window.err, testing::HasSubstr("--video window: the SDL plug-in pelbrix-sdl.so cannot be loaded"));
  auto headless = testproc::run({PELBRIX_WITHOUT_PLUGIN, "--video", "none", "--keys", "100ms a 100ms <esc>"});
  EXPECT_EQ(headless.status, 0) << headless.err;
  EXPECT_EQ(headless.err, "");
  // A headless run of the real binary loads no SDL library (the dynamic loader lists each it loads).
  testproc::Options listing;
  listing.env = {"LD_DEBUG=files"};
  auto loads = testproc::run({PELBRIX_BINARY, "--video", "none", "--keys", "100ms a 100ms <esc>"}, listing);
  EXPECT_EQ(loads.status, 0);
  EXPECT_THAT(loads.err, testing::HasSubstr("libpng"));  // the listing is there
  EXPECT_THAT(loads.err, testing::Not(testing::HasSubstr("SDL")));
  EXPECT_THAT(loads.err, testing::Not(testing::HasSubstr("pelbrix-sdl")));
}

TEST(WindowRun, RecordingsAreTheSameAsHeadless) {
  TempDir dir;
  const std::string keys = "700ms a 500ms 4 300ms + 200ms <esc>";
  auto window = Pelbrix({"--video", "window", "--scale", "1", "--keys", keys, "--record", dir / "w.gif", "--wav",
                         dir / "w.wav"});
  ASSERT_EQ(window.status, 0) << window.err;
  EXPECT_EQ(window.out, "PELBRIX - a random walk in 256 colours\nMade with the grafix graphics kernel\n");
  EXPECT_EQ(window.err, "");
  auto headless = Pelbrix({"--video", "none", "--keys", keys, "--record", dir / "h.gif", "--wav", dir / "h.wav"});
  ASSERT_EQ(headless.status, 0) << headless.err;
  EXPECT_TRUE(testproc::read_file(dir / "w.gif") == testproc::read_file(dir / "h.gif")) << "the GIFs differ";
  EXPECT_TRUE(testproc::read_file(dir / "w.wav") == testproc::read_file(dir / "h.wav")) << "the WAVs differ";
}

// The speaker through SDL's disk audio driver, which writes what the device plays to a file: at
// its own pace, and at a pace a third slower than the machine's (a device whose clock lags, or a
// busy machine), which must not cut the tone.
TEST(WindowRun, TheBeepIsHalfASecondAt1000HzWithSoftEdges) {
  for (const char* device_ms_per_10ms : {"10", "15"}) {
    SCOPED_TRACE(std::string("the device takes 10 ms of sound every ") + device_ms_per_10ms + " ms");
    TempDir dir;
    testproc::Options options;
    options.env = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + (dir / "sound.raw"),
                   std::string("SDL_DISKAUDIODELAY=") + device_ms_per_10ms};
    auto r = Pelbrix({"--video", "window", "--scale", "1", "--keys", "200ms a 200ms <esc>"}, options);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string raw = testproc::read_file(dir / "sound.raw");
    std::vector<std::int16_t> samples(raw.size() / 2);
    std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    auto loud = [](std::int16_t v) { return v != 0; };
    auto first = std::find_if(samples.begin(), samples.end(), loud);
    ASSERT_NE(first, samples.end()) << "no sound";
    auto last = std::find_if(samples.rbegin(), samples.rend(), loud).base();
    // The tone, less any gap where a busy machine let the device run dry (a millisecond or more
    // of silence): its length, and its pitch counted away from its edges, two sign changes a
    // period.
    std::vector<std::int16_t> tone;
    for (auto s = first; s < last;) {
      auto end_of_silence = std::find_if(s, last, loud);
      if (end_of_silence - s < 48) tone.insert(tone.end(), s, end_of_silence);
      s = std::find_if_not(end_of_silence, last, loud);
      tone.insert(tone.end(), end_of_silence, s);
    }
    EXPECT_NEAR(tone.size() / 48000.0, 0.5, 0.01);
    int crossings = 0;
    for (std::size_t i = 4801; i + 4800 < tone.size(); ++i) crossings += (tone[i - 1] < 0) != (tone[i] < 0);
    double seconds = (tone.size() - 9600.0) / 48000;
    EXPECT_NEAR(crossings / 2 / seconds, 1193182.0 / 1193, 2.5);  // the timer's divisor for 1000 Hz
    // The tone rises over a couple of milliseconds rather than jumping to full strength.
    EXPECT_LT(std::abs(first[0]), 1000);
    EXPECT_EQ(*std::max_element(first, last), 6000);
    EXPECT_LT(std::abs(last[-1]), 1000);
  }
}

TEST(WindowRun, WithoutSoundItRunsToTheEndSilently) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> env;
    const char* said;  // on standard error
  } cases[] = {
      {"no audio device", {}, {"SDL_AUDIODRIVER=nosuchdevice"}, "pelbrix: the sound is off: no audio device"},
      // alsa-lib's own lines about the missing card stay out of standard error.
      {"no ALSA device", {}, {"SDL_AUDIODRIVER=alsa", "AUDIODEV=pelbrix-no-such-device"}, "pelbrix: the sound is off: no audio device (ALSA: "},
      {"--mute", {"--mute"}, {}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--video", "window", "--scale", "1", "--keys", "200ms a 200ms <esc>"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    testproc::Options options;
    options.env = c.env;
    auto r = Pelbrix(args, options);
    EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
    EXPECT_EQ(r.err.substr(0, std::strlen(c.said)), c.said) << c.what;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), *c.said ? 1 : 0) << c.what << ": " << r.err;
    EXPECT_NE(r.out.find("PELBRIX"), std::string::npos) << c.what;
  }
}

TEST(WindowRun, SigintStaysABreakWithValidRecordings) {
  TempDir dir;
  testproc::Options options;
  options.signal_after = 1.0;
  options.signal = SIGINT;
  auto r = Pelbrix({"--video", "window", "--scale", "1", "--record", dir / "w.gif"}, options);
  EXPECT_EQ(r.status, 130) << r.err;
  std::string gif = testproc::read_file(dir / "w.gif");
  ASSERT_GT(gif.size(), 10u);
  EXPECT_EQ(gif.substr(0, 6), "GIF89a");
  EXPECT_EQ(gif.back(), ';') << "no GIF trailer";
}

TEST(WindowRun, NoDisplayIsExplained) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string named;
  } cases[] = {
      {"--video window", {"--video", "window"}, "--video window: "},
      {"--video auto", {}, "no window ("},
  };
  // Without a driver named, no display is no window, never SDL's off-screen stand-in.
  struct Unseen {
    std::vector<std::string> env;
    std::string named;
  } unseen[] = {
      {{"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, "--video window: there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
      {{"DISPLAY=:199", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, "--video window: the display ':199' cannot be reached"},
  };
  for (const Unseen& c : unseen) {
    testproc::Options options;
    options.env = c.env;
    auto r = testproc::run({PELBRIX_BINARY, "--video", "window", "--keys", "1s a 1s <esc>"}, options);
    EXPECT_EQ(r.status, 2) << c.named;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "the program never ran";
  }
  for (const Case& c : cases) {
    testproc::Options options;
    options.env = {"SDL_VIDEODRIVER=x11", "DISPLAY=:9999", "WAYLAND_DISPLAY="};
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), PELBRIX_BINARY);
    auto r = testproc::run(args, options);
    EXPECT_EQ(r.status, 2) << c.what;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << c.what << ": " << r.err;
  }
}

}  // namespace
