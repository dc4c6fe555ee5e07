// present_bench.cpp -- what presenting one frame costs the window: the indexed screen through the
// DAC into the 32-bit window surface, beside SDL's own blit of an 8-bit surface of the same frame.
//
// Each frame has a new DAC, as in the cycling phase, so SDL must take the new palette every time.
// The copy to the display itself (the same for both) is not counted.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "frame.h"

namespace {

struct SurfaceDeleter {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// A frame of the walk's kind: a pattern of indices, and a DAC that rotates every frame.
struct Frame {
  Byte screen[pc::screen_bytes];
  Byte dac[768];
  Frame() {
    for (int i = 0; i < pc::screen_bytes; ++i) screen[i] = static_cast<Byte>(i * 7 + i / 320);
    for (int i = 0; i < 768; ++i) dac[i] = static_cast<Byte>(i % 64);
  }
  void next() {
    Byte first[3];
    std::memcpy(first, dac, 3);
    std::memmove(dac, dac + 3, 765);
    std::memcpy(dac + 765, first, 3);
  }
};

SurfacePtr WindowSurface(host::Size size) {
  return SurfacePtr(SDL_CreateRGBSurfaceWithFormat(0, size.width, size.height, 32, SDL_PIXELFORMAT_XRGB8888));
}

host::Size Target(const benchmark::State& state) {
  return {static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
}

// Ours: the frame drawn straight into the window surface, scaled and letterboxed on the way.
void BM_PresentFrame(benchmark::State& state) {
  Frame frame;
  SurfacePtr window = WindowSurface(Target(state));
  pc::Aspect aspect = Target(state).height * 8 == Target(state).width * 5 ? pc::Aspect::Square : pc::Aspect::Vga;
  host::FrameDrawer drawer;
  drawer.layout(Target(state), aspect);
  const SDL_PixelFormat& f = *window->format;
  host::PixelLayout layout{f.Rshift, f.Gshift, f.Bshift, f.Amask};
  for (auto _ : state) {
    frame.next();
    drawer.draw(frame.screen, frame.dac, layout, window->pixels, window->pitch);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PresentFrame)->Args({320, 200})->Args({640, 480})->Args({960, 720});

// SDL's: an 8-bit surface holding the frame, its palette set from the DAC, blitted into the
// window surface. SDL cannot scale while it converts from 8 bits, so a larger window takes a
// second, scaling blit from a 32-bit copy of the frame.
void BM_SdlBlitSurface(benchmark::State& state) {
  Frame frame;
  SurfacePtr window = WindowSurface(Target(state));
  SurfacePtr indexed(SDL_CreateRGBSurfaceWithFormat(0, 320, 200, 8, SDL_PIXELFORMAT_INDEX8));
  SurfacePtr converted = WindowSurface({320, 200});
  for (int y = 0; y < 200; ++y)
    std::memcpy(static_cast<Byte*>(indexed->pixels) + y * indexed->pitch, frame.screen + y * 320, 320);
  bool scaled = window->w != 320 || window->h != 200;
  for (auto _ : state) {
    frame.next();
    SDL_Color colours[256];
    for (int i = 0; i < 256; ++i) {
      colours[i] = {pc::dac_to_8bit(frame.dac[i * 3]), pc::dac_to_8bit(frame.dac[i * 3 + 1]),
                    pc::dac_to_8bit(frame.dac[i * 3 + 2]), 255};
    }
    SDL_SetPaletteColors(indexed->format->palette, colours, 0, 256);
    int failed = scaled ? SDL_BlitSurface(indexed.get(), nullptr, converted.get(), nullptr) ||
                              SDL_BlitScaled(converted.get(), nullptr, window.get(), nullptr)
                        : SDL_BlitSurface(indexed.get(), nullptr, window.get(), nullptr);
    if (failed) {
      state.SkipWithError(SDL_GetError());
      break;
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SdlBlitSurface)->Args({320, 200})->Args({640, 480})->Args({960, 720});

}  // namespace

BENCHMARK_MAIN();
