// machine.h -- the emulated PC: its devices, its clock and the front ends that watch it.
//
// One Machine holds all machine state in plain device structs. The calls of pc.h reach it through
// pc::current. Front ends attach to it and see a read-only view of the screen at every vertical
// retrace, tones, mode switches and program text; they give keys and break requests back through
// Input. Nothing here knows SDL, the terminal or the runner.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices.h"
#include "frontend.h"
#include "pc.h"

namespace pc {

class Machine final : private Input {
 public:
  Vga vga;
  Keyboard keyboard;
  Speaker speaker;
  Console console;
  Clock clock;
  DacPorts dac_ports;
  BiosData bios;
  Mouse mouse;
  Pace pace = Pace::Headless;
  // Headless runs (at every speed) end with status 3 this long after the last front-end event
  // (the key script).
  Nanos idle_limit = 60 * ns_per_s;
  std::vector<std::unique_ptr<FrontEnd>> front_ends;

  Machine();
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // The processor at that speed; headless, or kept in step with the wall clock.
  void set_speed(const Speed& speed, bool headless);
  // Attaches a front end, which sees every event from now on; returns it.
  template <class T>
  T& attach(std::unique_ptr<T> front_end) {
    T& attached = *front_end;
    attach_front_end(std::move(front_end));
    return attached;
  }
  // Removes a front end attached before and hands it back, or nullptr if it is not attached.
  // Only between callbacks (from on_capture), never from a front end's own callback.
  std::unique_ptr<FrontEnd> detach(const FrontEnd& front_end);
  const View& view() const { return view_; }
  Input& input() { return *this; }
  const Controls& controls() const { return controls_; }

  // Called with each capture a front end asks for, once the callbacks of that moment are done, so
  // that it may attach and detach front ends; the runner, which owns the recorders, sets it.
  // Unset: captures are not taken.
  std::function<void(Capture)> on_capture;

  // The emulated time, the key tests run so far counted in.
  Nanos now() {
    settle();
    return clock.now;
  }
  // Adds the time of the key tests run since the last grant to clock.now. Every entry into the
  // machine other than a key test does this first.
  void settle() {
    clock.now += (clock.key_tests_granted - clock.key_tests_left) * clock.key_test_cost;
    clock.key_tests_granted = clock.key_tests_left;
  }

  // Runs every event due by the settled time (retraces, front-end wakes, break requests, limits).
  // A key test calls it when its grant is used up.
  void poll();
  // Moves the clock to t, running every event due on the way.
  void advance_to(Nanos t);
  // Moves the clock to the next retrace and returns with it pending (not yet run).
  void wait_for_retrace();
  // Costs one service call of emulated time.
  void spend(Nanos cost);
  // Costs one port access; one that would pass the start of a retrace ends at that start, so a
  // program polling 3DAh sees the retrace from its first nanosecond.
  void spend_port();

  // Notifications from the BIOS and the devices to the front ends.
  void notify_mode_set();
  void notify_tone();
  void notify_text(std::string_view text);
  void notify_clear();
  // A line the runner says while the run goes on; true if a front end shows it itself.
  bool notify_message(std::string_view line);
  // Finishes every front end with the run's status; the first failure is rethrown after all ran.
  void finish(int status);
  // Whether any front end can still deliver a key.
  bool can_deliver_keys() const;

  // Data segment placements for service calls (see pc::data_offset).
  struct Placement {
    const Byte* host;
    Word offset;
    std::uint32_t size;
    Byte* writable = nullptr;  // the same bytes when the program placed them to be written
  };
  std::vector<Placement> placements;
  Word next_offset = 0x100;
  Byte read_data(Word segment, Word offset) const;
  const Byte* data_span(Word segment, Word offset, std::uint32_t bytes) const;
  // A service's store to segment:offset: into video memory, into a writable placement, or
  // nowhere (a read-only placement, or bytes nothing is placed at).
  void write_data(Word segment, Word offset, Byte value);

  // A break request (signal, window closed) to be acted on at the next event: exit status.
  int break_status = 0;

  // How the machine waits while it is ahead of the wall clock (real-time pace, and delays at max
  // pace). Null: the thread sleeps. A host that must not block, such as a browser page that has
  // to get control back to draw and to take keys, gives a function that yields to it instead.
  void (*sleep)(Nanos duration) = nullptr;

 private:
  // Input, for the front ends.
  void type(Key key) override;
  void mouse_move(int x, int y) override {
    if (!controls_.paused) mouse.move(x, y);
  }
  void mouse_button(int index, bool down) override {
    if (!controls_.paused) mouse.button(index, down);
  }
  void request_break(int status) override;
  void request_pause() override { pause_asked_ = !pause_asked_; }
  void request_speed(const Speed& speed) override { speed_asked_ = speed; }
  void request_capture(Capture kind) override { captures_asked_.push_back(kind); }

  void attach_front_end(std::unique_ptr<FrontEnd> front_end);
  void act_on_requests();
  void stay_paused();
  Nanos next_wake() const;
  Nanos idle_deadline() const;
  void run_retrace();
  void pace_wall_clock();
  void sleep_for(Nanos duration);
  void schedule();
  void grant();

  Controls controls_;
  View view_{vga, console, speaker, clock, pace, controls_};
  // What the front ends asked for during the callbacks of this moment.
  bool pause_asked_ = false;
  std::optional<Speed> speed_asked_;
  std::vector<Capture> captures_asked_;
  Nanos wall_start_ = 0;
  Nanos idle_since_ = 0;
  bool headless_ = true;
  bool finished_ = false;
};

// The machine that the calls of pc.h use. pc::run sets it; tests attach their own with Attach.
extern Machine* current;

// Makes a machine current for the lifetime of this object.
class Attach {
 public:
  explicit Attach(Machine& machine);
  ~Attach();
  Attach(const Attach&) = delete;
  Attach& operator=(const Attach&) = delete;

 private:
  Machine* previous_;
};

// The data segment number that segread reports (and the program's other segments).
constexpr Word data_segment = 0x1000;
constexpr Word code_segment = 0x0800;
constexpr Word video_segment = 0xA000;

// The standard DAC colours of mode 13h and of the text mode.
std::array<Byte, dac_bytes> standard_palette(Byte mode);

}  // namespace pc
