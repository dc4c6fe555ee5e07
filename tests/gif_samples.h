// gif_samples.h -- reads a recorded GIF back as the screens it shows, one per 20 ms sample: each
// frame composed onto the picture before it, repeated for as many samples as its delay lasts.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testgif {

// A picture as shown: 320 x 200 pixels of 8-bit red, green, blue.
using Picture = std::vector<std::uint8_t>;

// The pictures of a GIF sample by sample (a frame of delay 2n hundredths stands for n samples,
// sharing one Picture); empty if giflib cannot read the file whole.
inline std::vector<std::shared_ptr<const Picture>> samples(const std::string& path) {
  std::vector<std::shared_ptr<const Picture>> out;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return out;
  if (DGifSlurp(gif) == GIF_OK && gif->SWidth == 320 && gif->SHeight == 200) {
    Picture canvas(320 * 200 * 3, 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
      const SavedImage& image = gif->SavedImages[i];
      const GifImageDesc& d = image.ImageDesc;
      const ColorMapObject* colours = d.ColorMap ? d.ColorMap : gif->SColorMap;
      for (int y = 0; y < d.Height; ++y) {
        for (int x = 0; x < d.Width; ++x) {
          const GifColorType& c = colours->Colors[image.RasterBits[y * d.Width + x]];
          std::uint8_t* at = &canvas[((d.Top + y) * 320 + d.Left + x) * 3];
          at[0] = c.Red, at[1] = c.Green, at[2] = c.Blue;
        }
      }
      GraphicsControlBlock control{};
      DGifSavedExtensionToGCB(gif, i, &control);
      auto shown = std::make_shared<const Picture>(canvas);
      for (int n = 0; n < control.DelayTime / 2; ++n) out.push_back(shown);
    }
  }
  DGifCloseFile(gif, &error);
  return out;
}

// Where `part` stands as a run of consecutive samples within `whole`, the first place from
// `from` on; -1 if nowhere.
inline long find_run(const std::vector<std::shared_ptr<const Picture>>& whole,
                     const std::vector<std::shared_ptr<const Picture>>& part, std::size_t from = 0) {
  if (part.empty() || part.size() > whole.size()) return -1;
  for (std::size_t at = from; at + part.size() <= whole.size(); ++at) {
    std::size_t n = 0;
    while (n < part.size() && *whole[at + n] == *part[n]) ++n;
    if (n == part.size()) return static_cast<long>(at);
  }
  return -1;
}

}  // namespace testgif
