// video_bench.cpp -- the recorders on the flowing palette: encode speed against real time, and for
// the videos their size per minute and their PSNR against the exact screens.
//
// A machine runs the demo's own walk for 1 s and then rotates the colour wheel for the rest of
// the run, with the recorder attached: every pixel changes colour every frame, the hardest case
// for a video encoder. Each recorder's figure is the wall time per emulated second (below 1 is
// faster than real time); the videos are then decoded to measure every frame of the cycling.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <memory>
#include <vector>

#include "video_file.h"
#include "grafix.h"
#include "machine.h"
#include "pelbrix.h"
#include "record.h"
#include "video.h"

namespace {

constexpr pc::Nanos walk_time = pc::ns_per_s;

// What the screen showed at each retrace in graphics mode: the colour indices when they changed,
// and the DAC as 8-bit colours.
struct Exact : pc::FrontEnd {
  std::vector<std::shared_ptr<std::vector<Byte>>> pixels;
  std::vector<std::array<Byte, 768>> colours;
  void retrace(const pc::View& view, pc::Input&) override {
    if (!view.graphics()) return;
    const Byte* now = view.memory();
    if (pixels.empty() || std::memcmp(pixels.back()->data(), now, pc::screen_bytes) != 0) {
      pixels.push_back(std::make_shared<std::vector<Byte>>(now, now + pc::screen_bytes));
    } else {
      pixels.push_back(pixels.back());
    }
    std::array<Byte, 768> c;
    for (int i = 0; i < 768; ++i) c[i] = pc::dac_to_8bit(view.dac()[i]);
    colours.push_back(c);
  }
};

// Records the walk and then the flowing wheel until `seconds` of emulated time; the recorder is
// attached first, as the runner does.
void RecordFlowingPalette(std::unique_ptr<pc::FrontEnd> recorder, pc::Nanos seconds, Exact* exact) {
  pc::Machine machine;
  pc::Attach attach(machine);
  machine.idle_limit = 0;
  if (recorder) machine.attach(std::move(recorder));
  if (exact) machine.attach(std::unique_ptr<pc::FrontEnd>(exact));
  PaletteRegister pal{};
  InitGraphics(pal);
  pelbrix::InitPalette3(pal);
  SetPalette(pal);
  pelbrix::srand(1);
  int16_t x = 160, y = 100, c = 128;
  while (machine.now() < walk_time && !kbhit()) pelbrix::Step(&x, &y, &c);
  pelbrix::InitPaletteRGB(pal);
  while (machine.now() < seconds * pc::ns_per_s) CyclePalette(pal);
  machine.finish(0);
  if (exact) machine.front_ends.back().release();  // owned by the caller
}

std::string Scratch(const std::string& name) {
  return (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "." + name)).string();
}

std::unique_ptr<pc::FrontEnd> MakeRecorder(int kind, const std::string& path) {
  if (kind == 0) return std::make_unique<host::GifRecorder>(path);
  return std::make_unique<host::VideoRecorder>(path, kind == 1 ? host::VideoFormat::Mp4 : host::VideoFormat::Webm);
}

const char* const names[] = {"run.gif", "run.mp4", "run.webm"};

// 20 s of emulated time through each recorder: wall time per emulated second.
void BM_RecordFlowingPalette(benchmark::State& state) {
  int kind = static_cast<int>(state.range(0));
  std::string path = Scratch(std::string("video_bench.") + names[kind]);
  constexpr pc::Nanos seconds = 20;
  for (auto _ : state) RecordFlowingPalette(MakeRecorder(kind, path), seconds, nullptr);
  state.SetLabel(names[kind]);
  state.counters["emulated_s_per_wall_s"] =
      benchmark::Counter(double(seconds) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["MB_per_min"] = double(std::filesystem::file_size(path)) / 1e6 * 60.0 / double(seconds);
  std::filesystem::remove(path);
}
BENCHMARK(BM_RecordFlowingPalette)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// One minute of the flowing wheel as each video, decoded: size per minute, PSNR of every frame.
void ReportQuality() {
  for (int kind : {1, 2}) {
    std::string path = Scratch(std::string("video_bench_quality.") + names[kind]);
    auto* exact = new Exact;
    std::unique_ptr<Exact> owner(exact);
    RecordFlowingPalette(MakeRecorder(kind, path), 61, exact);
    double worst = INFINITY, sum = 0;
    std::int64_t measured = 0;
    std::int64_t first_cycling = walk_time / 14'268'132 + 2;
    testvideo::read(path, [&](std::int64_t n, const testvideo::Picture& picture) {
      if (n < first_cycling || n >= std::int64_t(exact->colours.size())) return;
      double db = testvideo::psnr(picture, exact->pixels[n]->data(), exact->colours[n].data());
      worst = std::min(worst, db);
      sum += db;
      ++measured;
    });
    double megabytes = double(std::filesystem::file_size(path)) / 1e6;
    std::printf("%-5s a minute of the flowing wheel: %.2f MB; PSNR over %lld frames: mean %.2f dB, worst %.2f dB\n",
                names[kind] + 4, megabytes * 60.0 / 61.0, static_cast<long long>(measured), sum / measured, worst);
    std::filesystem::remove(path);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  ReportQuality();
  return 0;
}
