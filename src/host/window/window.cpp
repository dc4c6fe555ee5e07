// window.cpp -- the SDL2 window front end: the screen in a crisp 4:3 window, keys, the speaker.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "controls.h"
#include "frame.h"
#include "sdl.h"
#include "shown.h"
#include "window.h"
#include "window_parts.h"

namespace host {

namespace {

constexpr int break_status = 130;  // closing the window is a break request, like Ctrl+C
constexpr int lost_display_status = 129;  // the display went away, as a terminal hangs up

struct WindowDeleter {
  void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
struct SurfaceDeleter {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using WindowPtr = std::unique_ptr<SDL_Window, WindowDeleter>;
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// The window, open while the program is in the graphics mode. Every callback runs on the
// program's thread; SDL events are pumped only at retraces, never per key test.
class Window final : public pc::FrontEnd {
 public:
  explicit Window(const WindowOptions& options)
      : program_(options.program), scale_(options.scale), fullscreen_(options.fullscreen), aspect_(options.aspect),
        shoot_(options.shoot) {}
  ~Window() override {
    if (x11_connection_lost()) abandon_display();
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Reaches the display and creates the window, hidden until the graphics mode; false, with the
  // reason, if that cannot be done.
  bool open(std::string& why_not);

  void retrace(const pc::View& view, pc::Input& input) override;
  void paused(const pc::View& view, pc::Input& input) override;
  void mode_set(const pc::View& view) override;
  void text(const pc::View& view, std::string_view text) override;
  bool can_deliver_keys() const override { return true; }
  void finish(const pc::View& view, int status) override;

 private:
  bool create(std::string& why_not);
  [[noreturn]] void lose_display();
  void abandon_display();
  void pump(const pc::View& view, pc::Input& input);
  void handle(const SDL_Event& event, const pc::View& view, pc::Input& input);
  bool window_key(const SDL_KeyboardEvent& key, const pc::View& view, pc::Input& input);
  void point_at(int x, int y, pc::Input& input) const;
  static void press(Uint8 button, bool down, pc::Input& input);
  void toggle_fullscreen();
  void screenshot(const pc::View& view) const;
  bool present_due(const pc::View& view);
  void present(const pc::View& view);
  void draw_changed_rows(const pc::View& view, const PixelLayout& layout, SDL_Surface* target,
                         std::vector<SDL_Rect>& rects);
  void show_title();
  void follow_status(const pc::View& view);

  std::string program_;
  int scale_;
  bool fullscreen_;
  pc::Aspect aspect_;
  pc::Shooter shoot_;
  // Declared first, so destroyed last: the subsystems outlive what was made with them.
  Library library_;
  std::unique_ptr<Subsystem> video_;
  WindowPtr window_;
  SurfacePtr staging_;  // for a window surface that is not 32-bit
  FrameDrawer drawer_;
  std::string message_;            // program text written in the graphics mode, shown in the title
  std::string status_;             // what the title says of the run: "paused", "speed 2x"...
  // What the window shows, to draw and hand over only the rows that changed during the walk.
  std::array<Byte, pc::screen_bytes> shown_screen_{};
  std::array<Byte, pc::dac_bytes> shown_dac_{};
  bool shown_valid_ = false;  // false: draw everything at the next present
  SDL_Surface* shown_surface_ = nullptr;
  std::vector<SDL_Rect> changed_;
  pc::Nanos present_interval_ = 0; // one refresh of the display, wall-clock ns
  pc::Nanos next_present_ = 0;     // wall-clock time of the next present when running flat out
};

// Where there is a native frame buffer, the window surface is written straight to the display:
// without a GPU that costs a small part of what a renderer costs.
void prefer_native_surface() {
  const char* driver = SDL_GetCurrentVideoDriver();
  std::string name = driver ? driver : "";
  if (name == "x11" || name == "offscreen" || name == "dummy") SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

bool display_named() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

bool driver_named() {
  const char* named = std::getenv("SDL_VIDEODRIVER");
  return named && *named;
}

// Why no display can be reached, by what the environment names.
std::string no_display() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland && *wayland) return "the Wayland display '" + pc::shown(wayland) + "' cannot be reached";
  if (x11 && *x11) return "the display '" + pc::shown(x11) + "' cannot be reached";
  return "there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
}

// SDL falls back to drivers that draw where no one sees (off screen) when it reaches no display;
// such a window is no window, unless the user named the driver (SDL_VIDEODRIVER) himself. Only
// X11 is tried when only an X display is named, so that a failing Wayland says nothing.
bool Window::open(std::string& why_not) {
  if (!driver_named()) {
    if (!display_named()) {
      why_not = no_display();
      return false;
    }
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!wayland || !*wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  }
  video_ = std::make_unique<Subsystem>(SDL_INIT_VIDEO);
  std::string driver = video_->ok() && SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (!video_->ok() || (!driver_named() && (driver == "offscreen" || driver == "dummy"))) {
    why_not = driver_named() ? std::string("SDL cannot reach a display: ") + SDL_GetError() : no_display();
    return false;
  }
  prefer_native_surface();
  if (!create(why_not)) return false;
  SDL_StartTextInput();
  return true;
}

bool Window::create(std::string& why_not) {
  Size base = pc::display_size(aspect_);
  int scale = scale_;
  if (scale == 0) {
    SDL_Rect desktop{0, 0, 1024, 768};
    SDL_GetDisplayUsableBounds(0, &desktop);
    scale = default_scale({desktop.w, desktop.h}, aspect_);
  }
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | (fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  window_.reset(SDL_CreateWindow(program_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 scale * base.width, scale * base.height, flags));
  if (!window_) {
    why_not = std::string("SDL cannot open a window: ") + SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_.get(), base.width, base.height);
  watch_x11_connection(window_.get());
  SDL_DisplayMode mode{};
  int hz = SDL_GetCurrentDisplayMode(std::max(0, SDL_GetWindowDisplayIndex(window_.get())), &mode) == 0
               ? mode.refresh_rate : 0;
  present_interval_ = pc::ns_per_s / (hz > 0 ? hz : 60);
  return true;
}

void Window::retrace(const pc::View& view, pc::Input& input) {
  pump(view, input);
  if (x11_connection_lost()) lose_display();
  follow_status(view);
  if (window_ && view.graphics() && present_due(view)) present(view);
}

// While paused the window still takes its events (the pause key, a close, its own keys) and
// draws the picture again when it was uncovered or resized.
void Window::paused(const pc::View& view, pc::Input& input) {
  pump(view, input);
  if (x11_connection_lost()) lose_display();
  follow_status(view);
  if (window_ && view.graphics() && !shown_valid_) present(view);
}

// The title says whether the run is paused and at what speed, once either changes.
void Window::follow_status(const pc::View& view) {
  std::string status = pc::status_label(view);
  if (status == status_) return;
  status_ = std::move(status);
  if (window_) show_title();
}

// The X server went away: the run ends as a terminal's does when it hangs up, with a message.
void Window::lose_display() {
  const char* display = std::getenv("DISPLAY");
  throw pc::Exit{lost_display_status, "lost the display '" + pc::shown(display ? display : "") +
                                          "' (the X server closed the connection)"};
}

// A window on a display that went away cannot be destroyed (SDL would wait for the server for
// ever): the window and the video subsystem are left to the end of the process, held where a
// leak checker sees them.
struct Abandoned {
  SDL_Window* volatile window = nullptr;  // volatile: kept in memory, where a leak checker looks
  Subsystem* volatile video = nullptr;
} abandoned;

void Window::abandon_display() {
  if (window_) abandoned.window = window_.release();
  if (video_) abandoned.video = video_.release();
}

void Window::pump(const pc::View& view, pc::Input& input) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) handle(event, view, input);
}

void Window::handle(const SDL_Event& event, const pc::View& view, pc::Input& input) {
  switch (event.type) {
    case SDL_QUIT: input.request_break(break_status); break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) input.request_break(break_status);
      // Shown again, uncovered or resized: the whole picture goes out at the next present.
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SHOWN ||
          event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || event.window.event == SDL_WINDOWEVENT_RESTORED)
        shown_valid_ = false;
      break;
    case SDL_KEYDOWN:
      if (!window_key(event.key, view, input)) type_key(event.key.keysym, input);
      break;
    case SDL_TEXTINPUT: type_text(event.text.text, input); break;
    case SDL_MOUSEMOTION: point_at(event.motion.x, event.motion.y, input); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      point_at(event.button.x, event.button.y, input);
      press(event.button.button, event.type == SDL_MOUSEBUTTONDOWN, input);
      break;
    default: break;
  }
}

// The mouse over the window is over the screen pixel under it; beyond the picture, over the
// nearest pixel on its edge.
void Window::point_at(int x, int y, pc::Input& input) const {
  Rect p = drawer_.picture();
  if (p.width <= 0 || p.height <= 0) return;
  int column = std::clamp((x - p.x) * pc::screen_width / p.width, 0, pc::screen_width - 1);
  int row = std::clamp((y - p.y) * pc::screen_height / p.height, 0, pc::screen_height - 1);
  input.mouse_move(column, row);
}

// SDL's left, middle and right buttons are the driver's 0, 2 and 1.
void Window::press(Uint8 button, bool down, pc::Input& input) {
  if (button == SDL_BUTTON_LEFT) input.mouse_button(0, down);
  if (button == SDL_BUTTON_RIGHT) input.mouse_button(1, down);
  if (button == SDL_BUTTON_MIDDLE) input.mouse_button(2, down);
}

// Alt+Enter, Ctrl+F5 and the run's own keys (controls.h) belong to the window and never reach
// the program; a held key acts once.
bool Window::window_key(const SDL_KeyboardEvent& key, const pc::View& view, pc::Input& input) {
  SDL_Scancode code = key.keysym.scancode;
  bool enter = code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER;
  if (enter && (key.keysym.mod & KMOD_ALT)) {
    if (!key.repeat) toggle_fullscreen();
    return true;
  }
  if (code == SDL_SCANCODE_F5 && (key.keysym.mod & KMOD_CTRL)) {
    if (!key.repeat) screenshot(view);
    return true;
  }
  if (auto control = control_key(key.keysym)) {
    if (!key.repeat) pc::apply(*control, view, input);
    return true;
  }
  return false;
}

void Window::toggle_fullscreen() {
  fullscreen_ = !fullscreen_;
  if (window_) SDL_SetWindowFullscreen(window_.get(), fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

// Writes the screen as it stands, the same indexed PNG as a key script's shot, as the first free
// NAME-NNNN.png in the current folder, NAME the program's.
void Window::screenshot(const pc::View& view) const {
  if (!view.graphics() || !shoot_) return;
  std::string name;
  for (int n = 1; n <= 9999; ++n) {
    char number[8];
    std::snprintf(number, sizeof number, "%04d", n);
    name = program_ + "-" + number + ".png";
    if (!std::filesystem::exists(name)) break;
  }
  try {
    shoot_(name, view);
    std::fprintf(stderr, "%s: wrote the screenshot %s\n", program_.c_str(), name.c_str());
  } catch (const std::runtime_error& error) {
    std::fprintf(stderr, "%s: %s\n", program_.c_str(), error.what());
  }
}

// Every retrace is presented when the machine keeps time; running flat out, the newest frame is
// presented at most once per refresh of the display.
bool Window::present_due(const pc::View& view) {
  if (view.pace() != pc::Pace::Max) return true;
  pc::Nanos now = pc::wall_now();
  if (now < next_present_) return false;
  next_present_ = std::max(next_present_ + present_interval_, now - present_interval_);
  return true;
}

void Window::present(const pc::View& view) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
  if (!surface) return;
  drawer_.layout({surface->w, surface->h}, aspect_);
  SDL_Surface* target = surface;
  if (surface->format->BytesPerPixel != 4) {
    if (!staging_ || staging_->w != surface->w || staging_->h != surface->h)
      staging_.reset(SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_XRGB8888));
    if (!staging_) return;
    target = staging_.get();
  }
  const SDL_PixelFormat& f = *target->format;
  PixelLayout layout{f.Rshift, f.Gshift, f.Bshift, f.Amask};
  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
  bool whole = target != surface || !shown_valid_ || surface != shown_surface_ ||
               std::memcmp(shown_dac_.data(), view.dac(), shown_dac_.size()) != 0;
  std::vector<SDL_Rect>& rects = changed_;
  rects.clear();
  if (whole) {
    drawer_.draw(view.memory(), view.dac(), layout, target->pixels, target->pitch);
  } else {
    draw_changed_rows(view, layout, target, rects);
  }
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  std::memcpy(shown_screen_.data(), view.memory(), shown_screen_.size());
  std::memcpy(shown_dac_.data(), view.dac(), shown_dac_.size());
  shown_valid_ = true;
  shown_surface_ = surface;
  if (target != surface) SDL_BlitSurface(target, nullptr, surface, nullptr);
  if (whole) {
    SDL_UpdateWindowSurface(window_.get());
  } else if (!rects.empty()) {
    SDL_UpdateWindowSurfaceRects(window_.get(), rects.data(), static_cast<int>(rects.size()));
  }
}

// With the colours as last shown, draws only the bands of screen rows that changed since, and
// lists the parts of the window they cover; nothing at all when the screen is as it was.
void Window::draw_changed_rows(const pc::View& view, const PixelLayout& layout, SDL_Surface* target,
                               std::vector<SDL_Rect>& rects) {
  const Byte* screen = view.memory();
  auto same = [&](int y) {
    return std::memcmp(screen + y * pc::screen_width, shown_screen_.data() + y * pc::screen_width,
                       pc::screen_width) == 0;
  };
  for (int y = 0; y < pc::screen_height;) {
    if (same(y)) {
      ++y;
      continue;
    }
    int end = y + 1;
    while (end < pc::screen_height && !same(end)) ++end;
    Rect r = drawer_.draw_rows(screen, view.dac(), layout, target->pixels, target->pitch, y, end);
    if (r.height > 0) rects.push_back({r.x, r.y, r.width, r.height});
    y = end;
  }
}

// The graphics mode shows the window; the text mode closes it, and the terminal the program was
// started from is the text console again.
void Window::mode_set(const pc::View& view) {
  message_.clear();
  if (x11_connection_lost()) return;  // the next retrace ends the run
  if (!view.graphics()) {
    window_.reset();
    staging_.reset();
    return;
  }
  std::string why_not;
  if (!window_ && !create(why_not)) {
    std::fprintf(stderr, "%s: %s\n", program_.c_str(), why_not.c_str());
    return;
  }
  show_title();
  shown_valid_ = false;
  SDL_ShowWindow(window_.get());
}

// Text the program writes while the graphics mode is on goes to standard output as always, and
// is shown in the window's title, since the screen itself is graphics.
void Window::text(const pc::View& view, std::string_view text) {
  if (!view.graphics() || !window_) return;
  for (char c : text) {
    bool space = c == '\n' || c == '\r' || c == '\t' || c == ' ';
    if (space && (message_.empty() || message_.back() == ' ')) continue;
    message_ += space ? ' ' : c;
  }
  if (message_.size() > 200) message_.erase(0, message_.size() - 200);
  show_title();
}

void Window::show_title() {
  std::string title = program_;
  if (!status_.empty()) title += " (" + status_ + ")";
  std::size_t end = message_.find_last_not_of(' ');
  if (end != std::string::npos) title += ": " + message_.substr(0, end + 1);
  SDL_SetWindowTitle(window_.get(), title.c_str());
}

void Window::finish(const pc::View&, int) {
  if (x11_connection_lost()) abandon_display();
  window_.reset();
  staging_.reset();
}

}  // namespace

std::unique_ptr<pc::FrontEnd> make_window(const WindowOptions& options, std::string& why_not) {
  // Let a compositing desktop sync the window to its refresh, so frames do not tear.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  auto window = std::make_unique<Window>(options);
  if (!window->open(why_not)) return nullptr;
  return window;
}

}  // namespace host
