// controls_test.cpp -- the run's own keys in the machine: pause, the speed, captures handed to
// the runner's handler with front ends attached and detached between callbacks; and the speeds
// and words the keys step through.
#include <gtest/gtest.h>

#include <functional>

#include "controls.h"
#include "machine.h"

namespace {

// A front end that does what the test says at each retrace and each call while paused.
struct Scripted : pc::FrontEnd {
  std::function<void(const pc::View&, pc::Input&)> on_retrace, on_paused;
  void retrace(const pc::View& view, pc::Input& input) override {
    if (on_retrace) on_retrace(view, input);
  }
  void paused(const pc::View& view, pc::Input& input) override {
    if (on_paused) on_paused(view, input);
  }
};

class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    machine.idle_limit = 0;
    front = &machine.attach(std::make_unique<Scripted>());
  }
  // Runs retraces up to and including that one.
  void RunTo(std::int64_t retrace) { machine.advance_to(pc::retrace_time(retrace)); }

  pc::Machine machine;
  pc::Attach attach{machine};
  Scripted* front = nullptr;
};

// Paused at retrace 5: the clock stands still while the front ends are called, keys and the
// mouse typed meanwhile are not taken, and resumed the run goes on from the same moment.
TEST_F(Controls, PauseFreezesTheClockUntilAskedAgain) {
  int calls = 0;
  std::vector<pc::Nanos> paused_at;
  front->on_retrace = [&](const pc::View& view, pc::Input& input) {
    if (view.retraces() == 6) input.request_pause();
    EXPECT_FALSE(view.paused());
  };
  front->on_paused = [&](const pc::View& view, pc::Input& input) {
    EXPECT_TRUE(view.paused());
    paused_at.push_back(view.now());
    input.type(pc::character('x'));
    input.mouse_move(3, 4);
    if (++calls == 3) input.request_pause();
  };
  RunTo(10);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(paused_at, std::vector<pc::Nanos>(3, pc::retrace_time(5)));
  EXPECT_FALSE(machine.keyboard.waiting()) << "a key typed while paused reached the program";
  EXPECT_EQ(machine.mouse.x, 320);
  EXPECT_EQ(machine.clock.next_retrace, 11);
  EXPECT_FALSE(machine.controls().paused);
}

// A break while paused ends the run as ever: a window closed, or a signal.
TEST_F(Controls, ABreakEndsAPausedRun) {
  front->on_retrace = [](const pc::View& view, pc::Input& input) {
    if (view.retraces() == 2) input.request_pause();
  };
  int calls = 0;
  front->on_paused = [&](const pc::View&, pc::Input& input) {
    if (++calls == 2) input.request_break(130);
  };
  try {
    RunTo(5);
    ADD_FAILURE() << "the run went on";
  } catch (const pc::Exit& exit) {
    EXPECT_EQ(exit.status, 130);
  }
  EXPECT_EQ(calls, 2);
}

// At the real-time pace the paused time is not caught up: once resumed, the retraces come one a
// frame again, not all at once.
TEST_F(Controls, AResumedRunKeepsItsPaceWithoutCatchingUp) {
  machine.set_speed({}, false);
  pc::Nanos paused = 0, resumed = 0;
  front->on_retrace = [&](const pc::View& view, pc::Input& input) {
    if (view.retraces() == 2) input.request_pause();
  };
  front->on_paused = [&](const pc::View&, pc::Input& input) {
    if (!paused) paused = pc::wall_now();
    if (pc::wall_now() - paused >= 200 * pc::ns_per_ms) {
      input.request_pause();
      resumed = pc::wall_now();
    }
  };
  RunTo(9);  // 7 retraces after the pause: 100 ms of emulated time
  EXPECT_GE(pc::wall_now() - resumed, 80 * pc::ns_per_ms);
}

// A new speed takes effect between callbacks with the pace it calls for; the view shows it.
TEST_F(Controls, ASpeedAskedForIsTheMachinesFromTheNextMoment) {
  machine.set_speed({}, false);
  std::vector<pc::Speed> asked = {{2, false}, {2, true}, {0.5, false}};
  std::vector<pc::Pace> paces;
  std::vector<double> factors;
  front->on_retrace = [&](const pc::View& view, pc::Input& input) {
    paces.push_back(view.pace());
    factors.push_back(view.speed().max ? -1 : view.speed().factor);
    std::size_t n = static_cast<std::size_t>(view.retraces()) - 1;
    if (n < asked.size()) input.request_speed(asked[n]);
  };
  RunTo(4);
  EXPECT_EQ(factors, (std::vector<double>{1, 2, -1, 0.5, 0.5}));
  using enum pc::Pace;
  EXPECT_EQ(paces, (std::vector<pc::Pace>{RealTime, RealTime, Max, RealTime, RealTime}));
  EXPECT_EQ(machine.clock.key_test_cost, pc::Clock::default_key_test_cost * 2);
}

// Captures go to the handler once the callbacks are done; it may attach a front end (which sees
// the next retrace) and detach it again.
TEST_F(Controls, CapturesReachTheHandlerWhichMayAttachAndDetach) {
  std::vector<std::int64_t> seen;
  Scripted* recorder = nullptr;
  machine.on_capture = [&](pc::Capture kind) {
    EXPECT_EQ(kind, pc::Capture::Video);
    if (!recorder) {
      recorder = &machine.attach(std::make_unique<Scripted>());
      recorder->on_retrace = [&](const pc::View& view, pc::Input&) { seen.push_back(view.retraces() - 1); };
    } else {
      EXPECT_TRUE(machine.detach(*recorder));
    }
  };
  front->on_retrace = [&](const pc::View& view, pc::Input& input) {
    if (view.retraces() == 3 || view.retraces() == 6) input.request_capture(pc::Capture::Video);
  };
  RunTo(9);
  EXPECT_EQ(seen, (std::vector<std::int64_t>{3, 4, 5}));
  EXPECT_EQ(machine.front_ends.size(), 1u);
  EXPECT_EQ(machine.detach(*front).get(), front) << "detach hands the front end back";
  front = nullptr;
}

TEST(Speeds, TheSpeedKeysStepWithinTheLimitsAndSayWhere) {
  struct Case {
    pc::Speed from;
    pc::Speed (*step)(const pc::Speed&);
    pc::Speed to;
    const char* label;
  } cases[] = {
      {{1, false}, pc::doubled, {2, false}, "speed 2x"},
      {{1, false}, pc::halved, {0.5, false}, "speed 0.5x"},
      {{0.015, false}, pc::halved, {0.01, false}, "speed 0.01x"},
      {{700, false}, pc::doubled, {1000, false}, "speed 1000x"},
      {{4, false}, pc::max_toggled, {4, true}, "speed max"},
      {{4, true}, pc::max_toggled, {4, false}, "speed 4x"},
      {{4, true}, pc::doubled, {8, false}, "speed 8x"},
      {{0.125, false}, pc::halved, {0.0625, false}, "speed 0.0625x"},
  };
  for (const Case& c : cases) {
    pc::Speed to = c.step(c.from);
    EXPECT_EQ(to.factor, c.to.factor) << c.label;
    EXPECT_EQ(to.max, c.to.max) << c.label;
    EXPECT_EQ(pc::speed_label(to), c.label);
  }
}

}  // namespace
