// recordings.h -- the fault tests' checks of what a run left: the binary, whole GIFs and WAVs.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "process.h"

namespace faults {

using testproc::TempDir;

inline testproc::Result Pelbrix(std::vector<std::string> args, const testproc::Options& options = {}) {
  static const std::string binary = PELBRIX_BINARY;
  args.insert(args.begin(), binary);
  return testproc::run(args, options);
}

// Whether giflib reads the GIF whole, every frame to the trailer inside the 320 x 200 screen.
inline bool GifIsWhole(const std::string& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return false;
  bool whole = DGifSlurp(gif) == GIF_OK && gif->SWidth == 320 && gif->SHeight == 200 && gif->ImageCount > 0;
  for (int i = 0; whole && i < gif->ImageCount; ++i) {
    const GifImageDesc& d = gif->SavedImages[i].ImageDesc;
    whole = d.Left + d.Width <= 320 && d.Top + d.Height <= 200 && gif->SavedImages[i].RasterBits;
  }
  DGifCloseFile(gif, &error);
  return whole;
}

// The samples of a WAV whose RIFF and data sizes agree with its length; -1 for any other file.
inline long WavSamples(const std::string& path) {
  std::string wav = testproc::read_file(path);
  if (wav.size() < 44 || wav.compare(0, 4, "RIFF") || wav.compare(8, 4, "WAVE")) return -1;
  std::uint32_t riff, data;
  std::memcpy(&riff, &wav[4], 4);
  std::memcpy(&data, &wav[40], 4);
  if (riff != wav.size() - 8 || data != wav.size() - 44) return -1;
  return static_cast<long>(data / 2);
}

// The whole demo headless, recorded. At --speed max the run follows the wall clock: 1 s of walk,
// 1 s of cycling, then the fade and the beep, over 3.1 s in all.
inline std::vector<std::string> RecordedDemo(const TempDir& dir, const std::string& speed) {
  return {"--video", "none", "--speed", speed, "--keys", "1s a 1s <esc>",
          "--record", dir / "run.gif", "--wav", dir / "run.wav"};
}

}  // namespace faults
