// machine.cpp -- the emulated PC's clock and event loop: retraces, front-end wakes, breaks.
#include "machine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <limits>
#include <thread>

namespace pc {

Machine* current = nullptr;
Byte* video_memory = nullptr;
volatile int pending_signal = 0;

namespace {
constexpr Nanos never = std::numeric_limits<Nanos>::max();
// In Max pace the clock follows the wall clock, looked at after about this much emulated work.
constexpr Nanos max_pace_poll = 50'000;
// A real-time run that falls this far behind the wall clock gives up catching up.
constexpr Nanos max_lag = 100 * ns_per_ms;
}  // namespace

Nanos wall_now() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

Nanos FrontEnd::wake_time() const { return never; }

Byte Keyboard::read() {
  Byte code = codes[head++];
  --queued;
  if (queued == 0) {  // drained: reuse the storage from the start
    codes.clear();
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

void Machine::set_speed(double factor) {
  speed = factor;
  clock.key_test_cost = std::max<Nanos>(1, static_cast<Nanos>(40'000 / factor));
  clock.service_cost = std::max<Nanos>(1, static_cast<Nanos>(10'000 / factor));
}

FrontEnd& Machine::attach(std::unique_ptr<FrontEnd> front_end) {
  front_ends.push_back(std::move(front_end));
  schedule();
  return *front_ends.back();
}

// The next time a front end wants to wake; never when none does.
Nanos Machine::next_wake() const {
  Nanos next = never;
  for (auto& f : front_ends) next = std::min(next, f->wake_time());
  return next;
}

// Headless runs end once nothing more will come (the key script is used up) and a while passed.
Nanos Machine::idle_deadline() const {
  if (pace != Pace::Headless || idle_limit <= 0 || next_wake() != never) return never;
  return idle_since_ + idle_limit;
}

// The earliest of: the next retrace, a front end's wake, the headless idle limit.
void Machine::schedule() {
  Nanos next = std::min({retrace_time(clock.next_retrace), next_wake(), idle_deadline()});
  if (pace == Pace::Max) next = std::min(next, clock.now + max_pace_poll);
  clock.deadline = next;
}

void Machine::poll() {
  if (pace == Pace::Max) clock.now = std::max(clock.now, wall_now() - wall_start_);
  while (true) {
    if (pending_signal) break_status = 128 + pending_signal;
    if (break_status) throw Exit{break_status};
    if (clock.now < clock.deadline) return;
    if (clock.now >= retrace_time(clock.next_retrace)) run_retrace();
    for (auto& f : front_ends) {
      if (f->wake_time() <= clock.now) {
        f->wake(*this);
        idle_since_ = clock.now;
      }
    }
    if (clock.now >= idle_deadline()) {
      std::fprintf(stderr, "pelbrix: the key script is used up and the program ran %lld s more without ending\n",
                   static_cast<long long>(idle_limit / ns_per_s));
      throw Exit{3};
    }
    schedule();
  }
}

void Machine::run_retrace() {
  ++clock.next_retrace;
  for (auto& f : front_ends) f->retrace(*this);
  if (pace == Pace::RealTime) pace_wall_clock();
}

// Sleeps while the emulated clock is ahead of the wall clock; never spins.
void Machine::pace_wall_clock() {
  Nanos ahead = clock.now - (wall_now() - wall_start_);
  if (ahead > 0) {
    sleep_for(ahead);
  } else if (-ahead > max_lag) {
    wall_start_ = wall_now() - clock.now;  // too slow a host: drop the lost time
  }
}

void Machine::advance_to(Nanos t) {
  while (clock.deadline <= t) {
    clock.now = std::max(clock.now, clock.deadline);
    poll();
  }
  clock.now = std::max(clock.now, t);
  if (pace == Pace::Max) {
    Nanos wall = wall_now() - wall_start_;
    if (wall < t) sleep_for(t - wall);
  }
}

void Machine::sleep_for(Nanos duration) {
  if (sleep) {
    sleep(duration);
  } else {
    std::this_thread::sleep_for(std::chrono::nanoseconds(duration));
  }
}

void Machine::wait_for_retrace() {
  if (pace == Pace::Max) return;  // loads take effect at once when nothing is paced
  Nanos t = retrace_time(clock.next_retrace);
  while (clock.deadline < t) {
    clock.now = std::max(clock.now, clock.deadline);
    poll();
    t = retrace_time(clock.next_retrace);
  }
  clock.now = std::max(clock.now, t);
}

void Machine::spend(Nanos cost) {
  clock.now += cost;
  if (clock.now >= clock.deadline) poll();
}

void Machine::notify_mode_set() {
  for (auto& f : front_ends) f->mode_set(*this);
}

void Machine::notify_tone() {
  for (auto& f : front_ends) f->tone(*this, speaker.divisor);
}

void Machine::notify_text(std::string_view text) {
  for (auto& f : front_ends) f->text(*this, text);
}

void Machine::notify_clear() {
  for (auto& f : front_ends) f->clear_screen(*this);
}

void Machine::finish(int status) {
  if (finished_) return;
  finished_ = true;
  // Every front end finishes, even if one fails; the first failure is reported after.
  std::exception_ptr failure;
  for (auto& f : front_ends) {
    try {
      f->finish(*this, status);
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
