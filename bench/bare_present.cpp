// bare_present.cpp -- the reference for the window's cost: a bare SDL2 program that presents a
// changing 320 x 200 streaming texture 70 times a second through SDL's renderer, as most
// emulators and ports do, and nothing else.
//   bare_present SECONDS WIDTH HEIGHT
#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  double seconds = std::atof(argv[1]);
  int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("bare", 0, 0, width, height, 0);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  SDL_Texture* texture =
      renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 200) : nullptr;
  if (!texture) return 1;
  std::vector<std::uint32_t> frame(320 * 200, 0);
  std::uint32_t walker = 160 * 320 + 100;
  Uint64 start = SDL_GetPerformanceCounter(), hz = SDL_GetPerformanceFrequency();
  for (std::uint64_t n = 0;; ++n) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    walker = (walker * 1103515245u + 12345u) % (320 * 200);  // a pixel changes, as in a walk
    frame[walker] = 0xFFFFFF;
    SDL_UpdateTexture(texture, nullptr, frame.data(), 320 * 4);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    double due = (n + 1) / 70.086, now = double(SDL_GetPerformanceCounter() - start) / hz;
    if (now >= seconds) break;
    if (due > now) SDL_Delay(static_cast<Uint32>((due - now) * 1000));
  }
  SDL_Quit();
  return 0;
}
