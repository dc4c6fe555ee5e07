// shot.h -- reads a key script's screenshot back: colour indices and the palette they show in.
#pragma once

#include <png.h>

#include <string>
#include <vector>

namespace testshot {

struct Shot {
  std::vector<png_byte> pixels;   // 320 x 200 colour indices, row by row
  std::vector<png_byte> colours;  // 256 x red, green, blue, 8 bits each
  int at(int x, int y) const { return pixels[y * 320 + x]; }
  const png_byte* colour(int index) const { return &colours[index * 3]; }
};

// The shot at path, or an empty Shot if it is missing or not a 320 x 200 indexed PNG.
inline Shot read(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  if (image.width != 320 || image.height != 200 || !(image.format & PNG_FORMAT_FLAG_COLORMAP)) {
    png_image_free(&image);
    return {};
  }
  image.format = PNG_FORMAT_RGB_COLORMAP;
  Shot shot{std::vector<png_byte>(320 * 200), std::vector<png_byte>(256 * 3)};
  if (!png_image_finish_read(&image, nullptr, shot.pixels.data(), 320, shot.colours.data())) return {};
  return shot;
}

}  // namespace testshot
