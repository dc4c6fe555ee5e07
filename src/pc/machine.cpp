// machine.cpp -- the emulated PC's clock and event loop: retraces, front-end wakes, breaks.
#include "machine.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <string>

#include "breaks.h"

namespace pc {

Machine* current = nullptr;
Byte* video_memory = nullptr;

namespace {
constexpr Nanos never = std::numeric_limits<Nanos>::max();
// In Max pace the clock follows the wall clock, looked at after about this much emulated work.
constexpr Nanos max_pace_poll = 50'000;
// A break is looked at after at most this many key tests' worth of emulated work, however fast
// the processor runs, so that it takes effect within a fraction of a millisecond.
constexpr Nanos break_poll_tests = 4096;
// A real-time run that falls this far behind the wall clock gives up catching up.
constexpr Nanos max_lag = 100 * ns_per_ms;
// While paused, the front ends are called about this often (wall clock): a display's refresh.
constexpr Nanos pause_poll = 1796 * ns_per_s / 125'875;
}  // namespace


void Clock::set_speed(const Speed& speed) {
  double factor = speed.max ? Speed::max_factor : std::clamp(speed.factor, Speed::least_factor, Speed::max_factor);
  key_test_cost = std::max<Nanos>(1, static_cast<Nanos>(default_key_test_cost / factor));
  service_cost = std::max<Nanos>(1, static_cast<Nanos>(default_service_cost / factor));
  port_cost = std::max<Nanos>(1, static_cast<Nanos>(default_port_cost / factor));
  key_test_rate = 1.0 / static_cast<double>(key_test_cost);
}


Byte Keyboard::read() {
  Byte code = codes[head++];
  --queued;
  if (queued == 0) {  // drained: reuse the storage from the start
    codes.clear();
    keys.clear();
    head = 0;
  }
  return code;
}

Machine::Machine() {
  vga.dac = standard_palette(mode_text);
  wall_start_ = wall_now();
  schedule();
}

Machine::~Machine() {
  if (current == this) {
    current = nullptr;
    video_memory = nullptr;
  }
}

void Machine::set_speed(const Speed& speed, bool headless) {
  settle();
  clock.set_speed(speed);
  controls_.speed = speed;
  pace = speed.max ? Pace::Max : headless ? Pace::Headless : Pace::RealTime;
  headless_ = headless;
  schedule();
}

void Machine::attach_front_end(std::unique_ptr<FrontEnd> front_end) {
  settle();
  front_ends.push_back(std::move(front_end));
  schedule();
}

std::unique_ptr<FrontEnd> Machine::detach(const FrontEnd& front_end) {
  auto found = std::find_if(front_ends.begin(), front_ends.end(), [&](auto& f) { return f.get() == &front_end; });
  if (found == front_ends.end()) return nullptr;
  std::unique_ptr<FrontEnd> detached = std::move(*found);
  front_ends.erase(found);
  schedule();
  return detached;
}

void Machine::type(Key key) {
  if (!controls_.paused) keyboard.type(key);
}

void Machine::request_break(int status) { break_status = status; }

bool Machine::can_deliver_keys() const {
  for (auto& f : front_ends) {
    if (f->can_deliver_keys()) return true;
  }
  return false;
}

// The next time a front end wants to wake; never when none does.
Nanos Machine::next_wake() const {
  Nanos next = never;
  for (auto& f : front_ends) next = std::min(next, f->wake_time());
  return next;
}

// Headless runs, at every speed, end once nothing more will come (the key script is used up)
// and a while passed.
Nanos Machine::idle_deadline() const {
  if (!headless_ || idle_limit <= 0 || next_wake() != never) return never;
  return idle_since_ + idle_limit;
}

// The earliest of: the next retrace, a front end's wake, the headless idle limit, the next look
// at a break.
void Machine::schedule() {
  Nanos next = std::min({retrace_time(clock.next_retrace), next_wake(), idle_deadline()});
  if (pace == Pace::Max) next = std::min(next, clock.now + max_pace_poll);
  clock.deadline = std::min(next, clock.now + break_poll_tests * clock.key_test_cost);
  grant();
}

// Grants the key tests that may run before the deadline: the last of them reaches it.
void Machine::grant() {
  Nanos ahead = clock.deadline - clock.now, cost = clock.key_test_cost;
  std::int64_t tests = 1;
  if (ahead > 0 && ahead < (Nanos{1} << 52)) {
    // ceil(ahead / cost) by the cost's reciprocal, which is within one of it, made exact: every
    // service call grants anew, and a division would be most of its cost.
    tests = std::max<std::int64_t>(1, static_cast<std::int64_t>(static_cast<double>(ahead) * clock.key_test_rate));
    while (tests * cost < ahead) ++tests;
    while (tests > 1 && (tests - 1) * cost >= ahead) --tests;
  } else if (ahead > 0) {
    tests = ahead / cost + (ahead % cost != 0);
  }
  clock.key_tests_left = clock.key_tests_granted = tests;
}

void Machine::poll() {
  settle();
  if (pace == Pace::Max) clock.now = std::max(clock.now, wall_now() - wall_start_);
  while (true) {
    if (int signal = pending_break()) break_status = 128 + signal;
    if (break_status) throw Exit{break_status};
    if (clock.now < clock.deadline) break;
    if (clock.now >= retrace_time(clock.next_retrace)) run_retrace();
    for (auto& f : front_ends) {
      if (f->wake_time() <= clock.now) {
        f->wake(view_, *this);
        idle_since_ = clock.now;
      }
    }
    act_on_requests();
    if (clock.now >= idle_deadline()) {
      throw Exit{3, "the key script is used up and the program ran " + std::to_string(idle_limit / ns_per_s) +
                        " s more without ending"};
    }
    schedule();
  }
  grant();
}

void Machine::run_retrace() {
  ++clock.next_retrace;
  if (dac_ports.any_dirty) dac_ports.show(vga.dac);
  for (auto& f : front_ends) f->retrace(view_, *this);
  act_on_requests();
  if (controls_.paused) stay_paused();
  if (pace == Pace::RealTime) pace_wall_clock();
}

// What the front ends asked for in the callbacks just run: a new speed, a pause (or its end),
// captures for the runner's handler, which may attach and detach front ends now.
void Machine::act_on_requests() {
  if (speed_asked_) {
    set_speed(*speed_asked_, headless_);
    speed_asked_.reset();
  }
  if (pause_asked_) {
    controls_.paused = !controls_.paused;
    pause_asked_ = false;
  }
  if (captures_asked_.empty()) return;
  std::vector<Capture> asked;
  asked.swap(captures_asked_);
  for (Capture kind : asked) {
    if (on_capture) on_capture(kind);
  }
}

// The clock stands still until a front end resumes the run; the front ends are called all the
// while, and a break ends the run as ever. The wall-clock origin moves on by the time paused, so
// that nothing races to catch up.
void Machine::stay_paused() {
  Nanos start = wall_now();
  while (controls_.paused) {
    if (int signal = pending_break()) break_status = 128 + signal;
    if (break_status) throw Exit{break_status};
    sleep_for(pause_poll);
    for (auto& f : front_ends) f->paused(view_, *this);
    act_on_requests();
  }
  wall_start_ += wall_now() - start;
}

// Sleeps while the emulated clock is ahead of the wall clock; never spins. A break cuts the
// sleep short.
void Machine::pace_wall_clock() {
  Nanos ahead = clock.now - (wall_now() - wall_start_);
  if (ahead > 0) {
    sleep_for(ahead);
  } else if (-ahead > max_lag) {
    wall_start_ = wall_now() - clock.now;  // too slow a host: drop the lost time
  }
}

void Machine::advance_to(Nanos t) {
  settle();
  while (clock.deadline <= t) {
    clock.now = std::max(clock.now, clock.deadline);
    poll();
  }
  clock.now = std::max(clock.now, t);
  grant();
  if (pace == Pace::Max) {
    Nanos wall = wall_now() - wall_start_;
    if (wall < t) sleep_for(t - wall);
    if (pending_break()) poll();  // the sleep was cut short: the break ends the program now
  }
}

// Sleeps through the host's hook, or on this thread until then or a break.
void Machine::sleep_for(Nanos duration) {
  if (sleep) {
    sleep(duration);
  } else {
    sleep_unless_break(duration);
  }
}

void Machine::wait_for_retrace() {
  if (pace == Pace::Max) return;  // loads take effect at once when nothing is paced
  settle();
  Nanos t = retrace_time(clock.next_retrace);
  while (clock.deadline < t) {
    clock.now = std::max(clock.now, clock.deadline);
    poll();
    t = retrace_time(clock.next_retrace);
  }
  clock.now = std::max(clock.now, t);
  grant();
}

void Machine::spend(Nanos cost) {
  settle();
  clock.now += cost;
  if (clock.now >= clock.deadline) {
    poll();
  } else {
    grant();
  }
}

void Machine::spend_port() {
  settle();
  Nanos retrace = retrace_time(clock.next_retrace);
  Nanos t = clock.now + clock.port_cost;
  clock.now = clock.now < retrace && t > retrace ? retrace : t;
  if (clock.now >= clock.deadline) {
    poll();
  } else {
    grant();
  }
}

void Machine::notify_mode_set() {
  settle();
  for (auto& f : front_ends) f->mode_set(view_);
}

void Machine::notify_tone() {
  settle();
  speaker.since = clock.now;
  for (auto& f : front_ends) f->tone(view_, speaker.divisor);
}

void Machine::notify_text(std::string_view text) {
  settle();
  for (auto& f : front_ends) f->text(view_, text);
}

void Machine::notify_clear() {
  settle();
  for (auto& f : front_ends) f->clear_screen(view_);
}

bool Machine::notify_message(std::string_view line) {
  settle();
  bool shown = false;
  for (auto& f : front_ends) shown = f->message(view_, line) || shown;
  return shown;
}

void Machine::finish(int status) {
  if (finished_) return;
  finished_ = true;
  settle();
  // Every front end finishes, even if one fails; the first failure is reported after.
  std::exception_ptr failure;
  for (auto& f : front_ends) {
    try {
      f->finish(view_, status);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

Attach::Attach(Machine& machine) : previous_(current) {
  current = &machine;
  video_memory = machine.vga.memory.data();
}

Attach::~Attach() {
  current = previous_;
  video_memory = previous_ ? previous_->vga.memory.data() : nullptr;
}

}  // namespace pc
