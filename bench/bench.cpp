// bench.cpp -- what the machine costs the demo: the walk, a cycling pass, a scripted headless run.
//
// Each machine figure is printed beside a bare loop doing the same work with no machine, and the
// run ends with the ratios against their bars.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <limits>
#include <map>

#include "grafix.h"
#include "machine.h"
#include "pelbrix.h"

namespace {

// A headless machine in graphics mode, current while it lives, with no idle limit.
struct GraphicsMachine {
  pc::Machine machine;
  pc::Attach attach{machine};
  PaletteRegister pal{};
  GraphicsMachine() {
    machine.idle_limit = 0;
    InitGraphics(pal);
  }
};

// Types one key at a given emulated time, as a key script would.
class KeyAt : public pc::FrontEnd {
 public:
  explicit KeyAt(pc::Nanos time) : time_(time) {}
  pc::Nanos wake_time() const override { return time_; }
  void wake(const pc::View&, pc::Input& input) override {
    input.type(pc::character('a'));
    time_ = std::numeric_limits<pc::Nanos>::max();
  }
  void later(pc::Nanos t) { time_ = t; }

 private:
  pc::Nanos time_;
};

// The demo's own walk (pelbrix::Walk: kbhit, two draws, the move and Plot per step) until a key
// comes at the next retrace, at a key test cost of 1 ns: the emulated time passed counts the steps.
void BM_DemoWalk(benchmark::State& state) {
  GraphicsMachine graphics;
  pc::Machine& m = graphics.machine;
  m.set_speed({.factor = double(pc::Clock::default_key_test_cost)}, true);
  auto& key = m.attach(std::make_unique<KeyAt>(std::numeric_limits<pc::Nanos>::max()));
  pelbrix::srand(1);
  int16_t x = 160, y = 100, c = 128;
  std::int64_t steps = 0;
  for (auto _ : state) {
    while (kbhit()) getch();
    key.later(m.now());  // wakes at the next event, the retrace
    pc::Nanos start = m.now();
    pelbrix::Walk(&x, &y, &c);
    steps += (m.now() - start) / m.clock.key_test_cost;
  }
  state.SetItemsProcessed(steps);
}
BENCHMARK(BM_DemoWalk);

// The walk through the real kbhit and Plot, on a headless machine with no idle limit.
void BM_WalkOnMachine(benchmark::State& state) {
  GraphicsMachine graphics;
  pelbrix::srand(1);
  int16_t x = 160, y = 100, c = 128;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      if (kbhit()) break;
      pelbrix::Step(&x, &y, &c);
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_WalkOnMachine);

// The same draws (the demo's own generator), moves and clipped stores, with no machine: no key
// test, no emulated clock. Where the program tests for a key, this loop has an empty compiler
// barrier instead: any key test that can do something (a DOS call on the original, the machine's
// events here) leaves the generator's state in memory between steps, and the barrier costs no
// instruction. The stores go through a pointer the compiler cannot see through, as a program's
// stores into video memory do. BM_WalkRegisters is the same loop without the barrier.
template <bool KeyTestBarrier>
void WalkBare(benchmark::State& state) {
  static Byte frame_buffer[65536];
  Byte* screen = frame_buffer;
  benchmark::DoNotOptimize(screen);
  static const int8_t sx[11] = {0, -1, 0, 1, -1, 0, 1, -1, 0, 1, 0};
  static const int8_t sy[11] = {0, 1, 1, 1, 0, 0, 0, -1, -1, -1, 0};
  pelbrix::srand(1);
  int16_t x = 160, y = 100, c = 128;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      if constexpr (KeyTestBarrier) asm volatile("" ::: "memory");
      int16_t d = pelbrix::random(10);
      c += pelbrix::random(2);
      x = static_cast<int16_t>(std::clamp(x + sx[d], 0, 320));
      y = static_cast<int16_t>(std::clamp(y + sy[d], 0, 200));
      if (c > 255) c = 0;
      if (x <= 319 && y <= 199) screen[y * 320 + x] = static_cast<Byte>(c);
    }
    benchmark::DoNotOptimize(screen);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
// The generator's own dependency chain alone: two draws a step, nothing else; no walk can be
// faster than this.
void BM_GeneratorChain(benchmark::State& state) {
  std::uint32_t seed = 1, sink = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      seed = seed * 22695477u + 1u;
      sink += seed >> 16;
      seed = seed * 22695477u + 1u;
      sink += seed >> 16;
    }
    benchmark::DoNotOptimize(sink);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_GeneratorChain);

void BM_WalkBare(benchmark::State& state) { WalkBare<true>(state); }
void BM_WalkRegisters(benchmark::State& state) { WalkBare<false>(state); }
BENCHMARK(BM_WalkRegisters);
BENCHMARK(BM_WalkBare);

// One pass of the cycling phase: the rotation and the DAC load through int86x (no pacing).
void BM_CyclePassOnMachine(benchmark::State& state) {
  GraphicsMachine graphics;
  pelbrix::InitPaletteRGB(graphics.pal);
  for (auto _ : state) CyclePalette(graphics.pal);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CyclePassOnMachine);

// A bare rotation of a 768-byte table and a copy of it, as into a DAC.
void BM_CyclePassBare(benchmark::State& state) {
  static Byte table[768], dac[768];
  for (int i = 0; i < 768; ++i) table[i] = static_cast<Byte>(i);
  for (auto _ : state) {
    Byte first[3];
    std::memcpy(first, table, 3);
    std::memmove(table, table + 3, 765);
    std::memcpy(table + 765, first, 3);
    std::memcpy(dac, table, 768);
    benchmark::DoNotOptimize(dac);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CyclePassBare);

// A 10-second scripted demo run at the default speed, headless: wall time per emulated second.
void BM_ScriptedRun(benchmark::State& state) {
  char arg0[] = "pelbrix", video[] = "--video", none[] = "none", keys[] = "--keys", script[] = "5s a 5s <esc>";
  char* argv[] = {arg0, video, none, keys, script, nullptr};
  std::FILE* saved = stdout;
  for (auto _ : state) {
    pelbrix::srand(1);
    stdout = std::fopen("/dev/null", "w");
    int status = pc::run(5, argv, pelbrix::main);
    std::fclose(stdout);
    stdout = saved;
    if (status != 0) state.SkipWithError("the run failed");
  }
  state.counters["emulated_s"] = 10.0 + 64 * 0.0143 + 0.5;  // the script, the fade and the beep
}
BENCHMARK(BM_ScriptedRun)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's rate for the summary.
class Summary : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> rate, real_ms;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto items = run.counters.find("items_per_second");
      if (items != run.counters.end()) rate[run.benchmark_name()] = items->second;
      real_ms[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Summary summary;
  benchmark::RunSpecifiedBenchmarks(&summary);
  auto& rate = summary.rate;
  bool ok = true;
  if (rate.count("BM_DemoWalk") && rate.count("BM_WalkBare")) {
    double times = rate["BM_DemoWalk"] / rate["BM_WalkBare"];
    std::printf("the demo's walk: %.1f M steps/s on the machine, %.2f times the bare loop (bar: at least 1.1)\n",
                rate["BM_DemoWalk"] / 1e6, times);
    if (rate.count("BM_GeneratorChain"))
      std::printf("      (the generator's chain alone: %.1f M steps/s, %.2f times the bare loop)\n",
                  rate["BM_GeneratorChain"] / 1e6, rate["BM_GeneratorChain"] / rate["BM_WalkBare"]);
    ok = ok && times >= 1.1;
  }
  if (rate.count("BM_WalkOnMachine") && rate.count("BM_WalkBare")) {
    double share = rate["BM_WalkOnMachine"] / rate["BM_WalkBare"];
    std::printf("walk: %.1f M steps/s on the machine, %.1f M bare: %.0f%% (bar: at least 80%%)\n",
                rate["BM_WalkOnMachine"] / 1e6, rate["BM_WalkBare"] / 1e6, share * 100);
    ok = ok && share >= 0.8;
    if (rate.count("BM_WalkRegisters"))
      std::printf("      (%.1f M steps/s with the generator's state kept in a register throughout: %.0f%%)\n",
                  rate["BM_WalkRegisters"] / 1e6, rate["BM_WalkOnMachine"] / rate["BM_WalkRegisters"] * 100);
  }
  if (rate.count("BM_CyclePassOnMachine") && rate.count("BM_CyclePassBare")) {
    double times = rate["BM_CyclePassBare"] / rate["BM_CyclePassOnMachine"];
    std::printf("cycling pass: %.0f ns on the machine, %.0f ns bare: %.2f times (bar: at most 3)\n",
                1e9 / rate["BM_CyclePassOnMachine"], 1e9 / rate["BM_CyclePassBare"], times);
    ok = ok && times <= 3;
  }
  if (summary.real_ms.count("BM_ScriptedRun")) {
    std::printf("scripted run: %.0f ms of wall time for about 11.4 s of emulated time\n", summary.real_ms["BM_ScriptedRun"]);
  }
  std::printf("%s\n", ok ? "all bars met" : "a bar was missed");
  benchmark::Shutdown();
  return ok ? 0 : 1;
}
