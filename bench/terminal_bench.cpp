// terminal_bench.cpp -- what a frame of the terminal front end costs at 160 x 50 cells: the time
// to render it and the bytes it sends, during the walk and while the palette flows.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <string>

#include "terminal_render.h"
#include "grafix.h"
#include "machine.h"
#include "pelbrix.h"

namespace {

// The demo's screen after a walk of `steps` steps, in the mirrored blue ramp.
struct DemoScreen {
  pc::Machine machine;
  pc::Attach attach{machine};
  explicit DemoScreen(int steps) {
    machine.idle_limit = 0;
    InitGraphics(pelbrix::PalArray);
    pelbrix::InitPalette3(pelbrix::PalArray);
    SetPalette(pelbrix::PalArray);
    pelbrix::srand(1);
    int16_t x = 160, y = 100, c = 128;
    for (int i = 0; i < steps; ++i) pelbrix::Step(&x, &y, &c);
  }
  const Byte* pixels() const { return machine.vga.memory.data(); }
};

// Walk frames: about 350 steps, a retrace's worth at the default speed, between two frames.
void BM_TerminalWalkFrame(benchmark::State& state) {
  DemoScreen screen(60'000);
  host::term::Renderer renderer(host::term::Colours::TrueColour);
  renderer.set_layout(host::term::fit(160, 50, 2));
  std::string out;
  renderer.render(screen.pixels(), screen.machine.vga.dac.data(), out);
  int16_t x = 160, y = 100, c = 128;
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (int i = 0; i < 350; ++i) pelbrix::Step(&x, &y, &c);
    out.clear();
    renderer.render(screen.pixels(), screen.machine.vga.dac.data(), out);
    bytes += out.size();
  }
  state.counters["bytes/frame"] = benchmark::Counter(double(bytes) / state.iterations());
}
BENCHMARK(BM_TerminalWalkFrame);

// Cycling frames: the palette rotates by one entry between two frames, so every cell changes.
void BM_TerminalCyclingFrame(benchmark::State& state) {
  DemoScreen screen(60'000);
  host::term::Renderer renderer(host::term::Colours::TrueColour);
  renderer.set_layout(host::term::fit(160, 50, 2));
  std::string out;
  std::array<Byte, 768> dac = screen.machine.vga.dac;
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::array<Byte, 3> first{dac[0], dac[1], dac[2]};
    std::memmove(dac.data(), dac.data() + 3, 765);
    std::memcpy(dac.data() + 765, first.data(), 3);
    out.clear();
    renderer.render(screen.pixels(), dac.data(), out);
    bytes += out.size();
  }
  state.counters["bytes/frame"] = benchmark::Counter(double(bytes) / state.iterations());
}
BENCHMARK(BM_TerminalCyclingFrame);

}  // namespace

BENCHMARK_MAIN();
