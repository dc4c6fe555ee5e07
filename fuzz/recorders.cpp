// recorders.cpp -- fuzzes the GIF and PNG writers: any video memory and DAC, any timing, read
// back by giflib's and libpng's own decoders to the same colour indices and colours.
//
// Each input draws a sequence of screens (rectangles, noise, raw bytes, DAC entries, mode
// switches) and hands them to a GifRecorder at retraces of its choosing, then shoots the last
// screen as a PNG. The GIF, played back sample by sample, must show exactly the screens the
// recorder saw at each 20 ms sample point; the PNG must hold the screen's indices and the DAC.
#include <fuzzer/FuzzedDataProvider.h>

#include <gif_lib.h>
#include <png.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "machine.h"
#include "record.h"

#include "check.h"

namespace {

constexpr int width = pc::screen_width, height = pc::screen_height;
constexpr pc::Nanos sample_period = 20 * pc::ns_per_ms;

// A screen as a viewer sees it: colour indices and the 8-bit colour of every index.
struct Screen {
  std::vector<Byte> pixels = std::vector<Byte>(pc::screen_bytes);
  std::array<Byte, 768> colours{};
  bool operator==(const Screen&) const = default;
};

// A run of identical sample points.
struct Run {
  Screen screen;
  std::int64_t samples;
  bool operator==(const Run&) const = default;
};

void Append(std::vector<Run>& runs, const Screen& screen, std::int64_t samples) {
  if (samples <= 0) return;
  if (!runs.empty() && runs.back().screen == screen) {
    runs.back().samples += samples;
    return;
  }
  runs.push_back({screen, samples});
}

Screen Shown(const pc::Machine& m) {
  Screen s;
  std::memcpy(s.pixels.data(), m.vga.memory.data(), s.pixels.size());
  for (int i = 0; i < 768; ++i) s.colours[i] = pc::dac_to_8bit(m.vga.dac[i]);
  return s;
}

// A folder of our own for the files, removed at exit.
struct Folder {
  std::string path;
  Folder() {
    path = (std::filesystem::temp_directory_path() / "pelbrix-fuzz-XXXXXX").string();
    CHECK(mkdtemp(path.data()));
  }
  ~Folder() { std::filesystem::remove_all(path); }
};

// One change to the screen, the DAC or the mode.
void Draw(FuzzedDataProvider& data, pc::Machine& m) {
  auto& memory = m.vga.memory;
  switch (data.ConsumeIntegralInRange(0, 4)) {
    case 0: {  // a rectangle of one colour
      int x = data.ConsumeIntegralInRange(0, width - 1), y = data.ConsumeIntegralInRange(0, height - 1);
      int w = data.ConsumeIntegralInRange(1, width - x), h = data.ConsumeIntegralInRange(1, height - y);
      Byte colour = data.ConsumeIntegral<Byte>();
      for (int row = y; row < y + h; ++row) std::memset(&memory[row * width + x], colour, w);
      break;
    }
    case 1: {  // noise over the whole screen, the hardest case for the compressors
      std::uint32_t state = data.ConsumeIntegral<std::uint32_t>() | 1;
      Byte mask = data.ConsumeIntegral<Byte>();
      for (int i = 0; i < pc::screen_bytes; ++i) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        memory[i] = static_cast<Byte>(state) & mask;
      }
      break;
    }
    case 2: {  // the input's own bytes
      std::size_t offset = data.ConsumeIntegralInRange(0, pc::screen_bytes - 1);
      std::vector<Byte> bytes = data.ConsumeBytes<Byte>(data.ConsumeIntegralInRange<std::size_t>(0, 4096));
      std::size_t n = std::min(bytes.size(), pc::screen_bytes - offset);
      if (n > 0) std::memcpy(&memory[offset], bytes.data(), n);
      break;
    }
    case 3: {  // DAC entries, six bits each as the DAC holds them
      int first = data.ConsumeIntegralInRange(0, 255);
      int count = data.ConsumeIntegralInRange(1, 256 - first);
      for (int i = first * 3; i < (first + count) * 3; ++i) m.vga.dac[i] = data.ConsumeIntegral<Byte>() & 0x3F;
      break;
    }
    default: m.vga.mode = data.ConsumeIntegralInRange(0, 3) ? pc::mode_graphics : pc::mode_text; break;
  }
}

// The GIF as giflib decodes it, frame by frame composed onto the screen, as runs of samples.
std::vector<Run> DecodeGif(const std::string& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  CHECK(gif);
  CHECK(DGifSlurp(gif) == GIF_OK);
  CHECK(gif->SWidth == width && gif->SHeight == height);
  CHECK(gif->ImageCount > 0);
  std::vector<Run> runs;
  Screen screen;
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& d = image.ImageDesc;
    CHECK(d.Left >= 0 && d.Top >= 0 && d.Width > 0 && d.Height > 0);
    CHECK(d.Left + d.Width <= width && d.Top + d.Height <= height);
    CHECK(!d.Interlace);
    CHECK(i > 0 || (d.Width == width && d.Height == height));
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    CHECK(map && map->ColorCount == 256);
    for (int c = 0; c < 256; ++c) {
      screen.colours[3 * c] = map->Colors[c].Red;
      screen.colours[3 * c + 1] = map->Colors[c].Green;
      screen.colours[3 * c + 2] = map->Colors[c].Blue;
    }
    for (int y = 0; y < d.Height; ++y) {
      std::memcpy(&screen.pixels[(d.Top + y) * width + d.Left], image.RasterBits + y * d.Width, d.Width);
    }
    GraphicsControlBlock control{};
    CHECK(DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK);
    CHECK(control.DelayTime > 0 && control.DelayTime % 2 == 0);
    Append(runs, screen, control.DelayTime / 2);
  }
  DGifCloseFile(gif, &error);
  return runs;
}

// The PNG as libpng decodes it: the raw indices and the palette, untouched by any transform.
Screen DecodePng(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  CHECK(file);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  CHECK(png && info);
  Screen screen;
  if (setjmp(png_jmpbuf(png))) CHECK(!"libpng cannot read the screenshot");
  png_init_io(png, file);
  png_read_info(png, info);
  CHECK(png_get_image_width(png, info) == width && png_get_image_height(png, info) == height);
  CHECK(png_get_bit_depth(png, info) == 8 && png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE);
  png_colorp palette = nullptr;
  int entries = 0;
  CHECK(png_get_PLTE(png, info, &palette, &entries) == PNG_INFO_PLTE && entries == 256);
  for (int c = 0; c < 256; ++c) {
    screen.colours[3 * c] = palette[c].red;
    screen.colours[3 * c + 1] = palette[c].green;
    screen.colours[3 * c + 2] = palette[c].blue;
  }
  for (int y = 0; y < height; ++y) png_read_row(png, &screen.pixels[y * width], nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return screen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  static const Folder folder;
  const std::string gif_path = folder.path + "/screen.gif", png_path = folder.path + "/screen.png";
  pc::Machine m;
  m.vga.mode = pc::mode_graphics;
  m.vga.dac = pc::standard_palette(pc::mode_graphics);

  // What the recorder must keep: each sample point passed by a retrace shows the screen as that
  // retrace shows it; points passed in text mode are dropped.
  std::vector<Run> expected;
  std::int64_t next_sample = 0;
  {
    host::GifRecorder gif(gif_path);
    for (int retraces = 0; retraces < 24 && data.remaining_bytes() > 0;) {
      if (data.ConsumeIntegralInRange(0, 3)) {
        Draw(data, m);
        continue;
      }
      // Mostly a few retraces on, now and then a hold longer than a GIF frame can last.
      m.clock.now += data.ConsumeIntegralInRange(0, 31) ? data.ConsumeIntegralInRange<pc::Nanos>(0, 100 * pc::ns_per_ms)
                                                         : data.ConsumeIntegralInRange<pc::Nanos>(0, 1500 * pc::ns_per_s);
      std::int64_t passed = m.clock.now / sample_period + 1;
      if (m.vga.mode == pc::mode_graphics) Append(expected, Shown(m), passed - next_sample);
      next_sample = passed;
      gif.retrace(m.view(), m.input());
      ++retraces;
    }
    gif.finish(m.view(), 0);
  }
  if (expected.empty()) Append(expected, Screen{}, 1);  // a run that never showed graphics: black
  CHECK(DecodeGif(gif_path) == expected);

  host::write_png(png_path, m.vga.memory.data(), m.vga.dac.data());
  CHECK(!std::filesystem::exists(png_path + ".tmp"));
  CHECK(DecodePng(png_path) == Shown(m));
  return 0;
}
