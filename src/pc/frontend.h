// frontend.h -- what a front end sees of the emulated PC and what it gives back.
//
// A front end (a window, a terminal, a recorder, the key-script player) is a plug-in the machine
// knows only by this interface. At each event it is handed a read-only View of the screen, the
// text console and the clock; where it can give input (keys, a break) it is handed an Input. It
// never holds the machine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "devices.h"

namespace pc {

// Thrown to end the program: pc::exit, a break request, a run that cannot go on (a front end may
// throw it too). A reason, if given, is what the runner reports on standard error.
struct Exit {
  int status;
  std::string reason = {};
};

// What a capture key asks for: the screen (a video) or the speaker (a sound).
enum class Capture { Video, Sound };

// How the user runs the run with the front ends' own keys: paused or not, and the speed.
struct Controls {
  bool paused = false;
  Speed speed;
};

// The screen, the text console, the speaker and the clock, read-only, as they stand during a
// callback.
class View {
 public:
  View(const Vga& vga, const Console& console, const Speaker& speaker, const Clock& clock, const Pace& pace,
       const Controls& controls)
      : vga_(&vga), console_(&console), speaker_(&speaker), clock_(&clock), pace_(&pace), controls_(&controls) {}

  // Video memory, 65 536 bytes: the screen is its first 64 000, row by row.
  const Byte* memory() const { return vga_->memory.data(); }
  // The DAC: red, green, blue of register 0, then 1, ...; 6 bits each.
  const Byte* dac() const { return vga_->dac.data(); }
  Byte mode() const { return vga_->mode; }
  bool graphics() const { return vga_->mode == mode_graphics; }
  Byte text_attribute() const { return console_->attribute; }
  Nanos now() const { return clock_->now; }
  // The retraces run so far: during retrace(), the number of this retrace plus one.
  std::int64_t retraces() const { return clock_->next_retrace; }
  Pace pace() const { return *pace_; }
  // The speaker's timer divisor (0: silent), and the emulated time it was set at.
  std::uint32_t tone() const { return speaker_->divisor; }
  Nanos tone_since() const { return speaker_->since; }
  bool paused() const { return controls_->paused; }
  Speed speed() const { return controls_->speed; }

 private:
  const Vga* vga_;
  const Console* console_;
  const Speaker* speaker_;
  const Clock* clock_;
  const Pace* pace_;
  const Controls* controls_;
};

// What a front end gives the machine: keys into the keyboard queue, the mouse, a break request
// (a window closed, a lost display) acted on at once with that exit status, and what the user's
// own keys ask of the run, acted on once the front ends' callbacks of this moment are done.
// While the run is paused, keys and the mouse are not taken.
class Input {
 public:
  virtual void type(Key key) = 0;
  // The pointer is over screen pixel (x, y); any values are taken, and land within the limits.
  virtual void mouse_move(int x, int y) = 0;
  // Mouse button `index` (0 left, 1 right, 2 middle) went down or up; other indices are ignored.
  virtual void mouse_button(int index, bool down) = 0;
  virtual void request_break(int status) = 0;
  // Pauses the run, or resumes it if it is paused: the emulated clock stands still meanwhile.
  virtual void request_pause() = 0;
  // The processor runs at that speed from now on.
  virtual void request_speed(const Speed& speed) = 0;
  // Starts a capture of that kind into a file of its own, or stops the one running.
  virtual void request_capture(Capture kind) = 0;

 protected:
  ~Input() = default;
};

// Writes the screen of a view to a file (a screenshot); throws std::runtime_error, naming the
// file, if it cannot. The runner hands one to the front ends that take screenshots.
using Shooter = std::function<void(const std::string& path, const View& view)>;

// Something that watches the machine. Every callback runs on the program's thread, in
// emulated-time order.
class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // At every vertical retrace, after a pending DAC load took effect. Input is pumped here.
  virtual void retrace(const View&, Input&) {}
  // The speaker changed to that timer divisor (0: silent).
  virtual void tone(const View&, std::uint32_t /*divisor*/) {}
  // The display mode was set (the new mode is in the view).
  virtual void mode_set(const View&) {}
  // The program wrote text to standard output.
  virtual void text(const View&, std::string_view) {}
  // The program cleared the text screen in the current text attribute.
  virtual void clear_screen(const View&) {}
  // The next emulated time at which this front end wants wake(); Nanos max for never.
  virtual Nanos wake_time() const;
  virtual void wake(const View&, Input&) {}
  // The program is waiting for a key: false if this front end can never deliver one.
  virtual bool can_deliver_keys() const { return false; }
  // While the run is paused, in place of retrace(), about as often as a display refreshes (by
  // the wall clock): input is pumped here, and the picture may be drawn again (the view stands
  // as the pause found it).
  virtual void paused(const View&, Input&) {}
  // A line the runner says on standard error while the run goes on (a capture started or
  // written). A front end that draws on the terminal standard error may write to shows the line
  // itself instead and returns true; it writes it to standard error once the terminal is back.
  virtual bool message(const View&, std::string_view /*line*/) { return false; }
  // The run has ended with that status; flush and close everything. Called once.
  virtual void finish(const View&, int /*status*/) {}
};

}  // namespace pc
