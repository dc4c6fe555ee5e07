// bench.cpp -- what the machine costs the demo: the walk, a cycling pass, a scripted headless run,
// and what recording it costs: a GIF frame of the cycling, the recorded run beside its twin.
//
// Each machine figure is printed beside a bare loop doing the same work with no machine, and the
// run ends with the ratios against their bars.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "grafix.h"
#include "machine.h"
#include "record.h"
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

// Runs the demo through pc::run with these options after the program name, its output thrown
// away; false if it did not end with status 0.
bool run_demo(std::vector<std::string> options) {
  options.insert(options.begin(), "pelbrix");
  std::vector<char*> argv;
  for (auto& option : options) argv.push_back(option.data());
  argv.push_back(nullptr);
  std::FILE* saved = stdout;
  pelbrix::srand(1);
  stdout = std::fopen("/dev/null", "w");
  int status = pc::run(static_cast<int>(options.size()), argv.data(), pelbrix::main);
  std::fclose(stdout);
  stdout = saved;
  return status == 0;
}

// A 10-second scripted demo run at the default speed, headless: wall time per emulated second.
void BM_ScriptedRun(benchmark::State& state) {
  for (auto _ : state) {
    if (!run_demo({"--video", "none", "--keys", "5s a 5s <esc>"})) state.SkipWithError("the run failed");
  }
  state.counters["emulated_s"] = 10.0 + 64 * 0.0143 + 0.5;  // the script, the fade and the beep
}
BENCHMARK(BM_ScriptedRun)->Unit(benchmark::kMillisecond);

// Files in the temporary folder for one benchmark, removed when it ends.
struct TempFiles {
  std::string gif = temp_path(".gif"), wav = temp_path(".wav");
  ~TempFiles() { remove(); }
  void remove() const {
    std::filesystem::remove(gif);
    std::filesystem::remove(wav);
  }
  static std::string temp_path(const char* suffix) {
    auto name = "pelbrix-bench-" + std::to_string(::getpid()) + suffix;
    return (std::filesystem::temp_directory_path() / name).string();
  }
};

// The README's recorded run: a walk, the cycling with the colour wheel, reversed, the fade.
const std::vector<std::string> readme_run = {"--video", "none", "--keys", "2s a 3s 4 2s + 1s <esc>"};

std::vector<std::string> recorded(const TempFiles& files) {
  auto options = readme_run;
  options.insert(options.end(), {"--record", files.gif, "--wav", files.wav});
  return options;
}

// The emulated length of the README's run, read from the length of its WAV.
double readme_run_seconds() {
  static double seconds = [] {
    TempFiles files;
    if (!run_demo(recorded(files))) return 0.0;
    auto samples = (std::filesystem::file_size(files.wav) - 44) / 2;
    return static_cast<double>(samples) / host::WavRecorder::sample_rate;
  }();
  return seconds;
}

// Emulated seconds per wall second, as the counter x_real_time.
void count_real_time(benchmark::State& state) {
  state.counters["x_real_time"] =
      benchmark::Counter(readme_run_seconds() * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The README's run with --record and --wav, and the same run with neither. Each recorded run
// writes new files: the time the file system takes to drop the files of the run before (a few
// milliseconds for 7 MB) is not the recorders'.
void BM_RecordedRun(benchmark::State& state) {
  TempFiles files;
  for (auto _ : state) {
    state.PauseTiming();
    files.remove();
    state.ResumeTiming();
    if (!run_demo(recorded(files))) state.SkipWithError("the run failed");
  }
  count_real_time(state);
}
BENCHMARK(BM_RecordedRun)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnrecordedRun(benchmark::State& state) {
  for (auto _ : state) {
    if (!run_demo(readme_run)) state.SkipWithError("the run failed");
  }
  count_real_time(state);
}
BENCHMARK(BM_UnrecordedRun)->Unit(benchmark::kMillisecond)->UseRealTime();

// The demo's screen after 2 s of walk, on a machine in graphics mode with the seven ramps loaded.
struct WalkedMachine : GraphicsMachine {
  WalkedMachine() {
    pelbrix::srand(1);
    int16_t x = 160, y = 100, c = 128;
    while (machine.now() < 2 * pc::ns_per_s && !kbhit()) pelbrix::Step(&x, &y, &c);
  }
  // One 20 ms sample later, with the DAC rotated by one entry, as one frame of the cycling.
  void next_cycling_sample(host::GifRecorder& gif) {
    std::rotate(machine.vga.dac.begin(), machine.vga.dac.begin() + 3, machine.vga.dac.end());
    machine.clock.now += 20 * pc::ns_per_ms;
    gif.retrace(machine.view(), machine.input());
  }
};

// The bytes that one frame of the cycling adds to a GIF: a file of three frames less one of two.
std::uintmax_t cycling_frame_bytes() {
  auto file_of = [](int frames) {
    TempFiles files;
    WalkedMachine walked;
    {
      host::GifRecorder gif(files.gif);
      for (int i = 0; i < frames; ++i) walked.next_cycling_sample(gif);
    }
    return std::filesystem::file_size(files.gif);
  };
  return file_of(3) - file_of(2);
}

// One frame of the cycling as the GIF recorder writes it: a new colour table, the same indices.
void BM_GifCyclingFrame(benchmark::State& state) {
  WalkedMachine walked;
  host::GifRecorder gif("/dev/null");
  for (auto _ : state) walked.next_cycling_sample(gif);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GifCyclingFrame);

// A plain copy of as many bytes as such a frame takes in the file.
void BM_GifFrameCopy(benchmark::State& state) {
  std::vector<Byte> from(cycling_frame_bytes(), 1), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["bytes"] = static_cast<double>(from.size());
}
BENCHMARK(BM_GifFrameCopy);

// Keeps each benchmark's rate for the summary.
class Summary : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> rate, real_ms, x_real_time;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto items = run.counters.find("items_per_second");
      if (items != run.counters.end()) rate[run.benchmark_name()] = items->second;
      auto factor = run.counters.find("x_real_time");
      if (factor != run.counters.end()) x_real_time[run.benchmark_name()] = factor->second;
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
  if (rate.count("BM_GifCyclingFrame") && rate.count("BM_GifFrameCopy")) {
    double frame_ms = 1e3 / rate["BM_GifCyclingFrame"];
    std::printf("GIF frame of the cycling: %.3f ms, a copy of its bytes %.4f ms (bar: at most 0.05 ms)\n", frame_ms,
                1e3 / rate["BM_GifFrameCopy"]);
    ok = ok && frame_ms <= 0.05;
  }
  auto& factor = summary.x_real_time;
  if (factor.count("BM_RecordedRun/real_time") && factor.count("BM_UnrecordedRun/real_time")) {
    double recorded = factor["BM_RecordedRun/real_time"];
    std::printf("recorded run: %.0fx real time, %.0fx unrecorded (bar: at least 300x)\n", recorded,
                factor["BM_UnrecordedRun/real_time"]);
    ok = ok && recorded >= 300;
  }
  std::printf("%s\n", ok ? "all bars met" : "a bar was missed");
  benchmark::Shutdown();
  return ok ? 0 : 1;
}
