// record_test.cpp -- the PNG, GIF and WAV recorders, checked by decoding their files with libpng
// and giflib and by reading the WAV's bytes.
#include <gif_lib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "machine.h"
#include "record.h"

namespace {

namespace fs = std::filesystem;
using pc::Nanos;
using ::testing::AllOf;
using ::testing::HasSubstr;

constexpr Nanos ms = pc::ns_per_ms;

// A fresh directory per test, removed afterwards.
class RecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("record_test." + std::to_string(::getpid()) + "." + info->test_suite_name() + "." + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    return names;
  }

  fs::path dir_;
};

std::string text_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<Byte> bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The screen as RGB, one word per pixel, by the 6-to-8-bit rule.
std::vector<std::uint32_t> rgb_of(const Byte* pixels, const Byte* dac) {
  std::vector<std::uint32_t> rgb(pc::screen_bytes);
  for (int i = 0; i < pc::screen_bytes; ++i) {
    const Byte* c = dac + 3 * pixels[i];
    rgb[i] = pc::dac_to_8bit(c[0]) << 16 | pc::dac_to_8bit(c[1]) << 8 | pc::dac_to_8bit(c[2]);
  }
  return rgb;
}

// A small deterministic generator for test patterns.
struct Lcg {
  std::uint32_t state;
  std::uint32_t next() { return state = state * 1664525u + 1013904223u, state >> 8; }
};

// ---------------------------------------------------------------------------------------- PNG

struct Png {
  png_uint_32 width = 0, height = 0;
  int depth = 0, type = 0;
  std::vector<png_color> palette;
  std::vector<Byte> pixels;
};

// Decodes with libpng's reader; false on any libpng error. Holds nothing that needs destroying.
bool decode_png(png_structp png, png_infop info, std::FILE* file, Png& out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_get_IHDR(png, info, &out.width, &out.height, &out.depth, &out.type, nullptr, nullptr, nullptr);
  png_colorp palette = nullptr;
  int entries = 0;
  if (png_get_PLTE(png, info, &palette, &entries)) out.palette.assign(palette, palette + entries);
  png_bytepp rows = png_get_rows(png, info);
  for (png_uint_32 y = 0; y < out.height; ++y) out.pixels.insert(out.pixels.end(), rows[y], rows[y] + out.width);
  return true;
}

Png read_png(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) throw std::runtime_error("cannot open " + path);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  Png out;
  bool ok = decode_png(png, info, file.get(), out);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) throw std::runtime_error("libpng cannot read " + path);
  return out;
}

TEST_F(RecordTest, PngHoldsTheIndicesAndTheDacAsPalette) {
  std::vector<Byte> pixels(pc::screen_bytes);
  Lcg lcg{1};
  for (auto& p : pixels) p = static_cast<Byte>(lcg.next());
  pixels[0] = 0;
  pixels[pc::screen_bytes - 1] = 255;
  std::array<Byte, 768> dac;
  for (int i = 0; i < 768; ++i) dac[i] = static_cast<Byte>(lcg.next() % 64);
  dac[0] = 0, dac[1] = 32, dac[2] = 63;  // the rule's fixed points: 0, 130, 255

  host::write_png(path("shot.png"), pixels.data(), dac.data());
  Png png = read_png(path("shot.png"));

  EXPECT_EQ(png.width, 320u);
  EXPECT_EQ(png.height, 200u);
  EXPECT_EQ(png.depth, 8);
  EXPECT_EQ(png.type, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(png.pixels, pixels);
  ASSERT_EQ(png.palette.size(), 256u);
  EXPECT_EQ(png.palette[0].red, 0);
  EXPECT_EQ(png.palette[0].green, 130);
  EXPECT_EQ(png.palette[0].blue, 255);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(png.palette[i].red, pc::dac_to_8bit(dac[3 * i])) << i;
    EXPECT_EQ(png.palette[i].green, pc::dac_to_8bit(dac[3 * i + 1])) << i;
    EXPECT_EQ(png.palette[i].blue, pc::dac_to_8bit(dac[3 * i + 2])) << i;
  }
}

TEST_F(RecordTest, PngReplacesAnOlderShotAndLeavesNoTemporaryFile) {
  std::vector<Byte> pixels(pc::screen_bytes, 1);
  std::array<Byte, 768> dac{};
  host::write_png(path("shot.png"), pixels.data(), dac.data());
  pixels[1234] = 77;
  host::write_png(path("shot.png"), pixels.data(), dac.data());

  EXPECT_EQ(read_png(path("shot.png")).pixels, pixels);
  EXPECT_THAT(files(), ::testing::ElementsAre("shot.png"));
}

TEST_F(RecordTest, PngFailureNamesThePathAndLeavesNothingBehind) {
  fs::create_directory(dir_ / "taken");
  std::vector<Byte> pixels(pc::screen_bytes);
  std::array<Byte, 768> dac{};
  for (std::string target : {path("missing/shot.png"), path("taken")}) {
    SCOPED_TRACE(target);
    try {
      host::write_png(target, pixels.data(), dac.data());
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), HasSubstr(target));
    }
    EXPECT_THAT(files(), ::testing::ElementsAre("taken"));  // no temporary left, the directory kept
    EXPECT_TRUE(fs::is_directory(dir_ / "taken"));
  }
}

TEST_F(RecordTest, PngStagesInAFreshFileOfItsOwnAndTouchesNoOther) {
  std::vector<Byte> pixels(pc::screen_bytes, 3);
  std::array<Byte, 768> dac{};
  // A link planted where a staging file might be made, and a file of the user's of that kind.
  fs::create_directory(dir_ / "elsewhere");
  std::ofstream(dir_ / "elsewhere" / "precious") << "keep me";
  fs::create_symlink(dir_ / "elsewhere" / "precious", dir_ / "shot.png.tmp");
  std::ofstream(dir_ / "keep.png.tmp") << "mine";
  host::write_png(path("shot.png"), pixels.data(), dac.data());
  host::write_png(path("keep.png"), pixels.data(), dac.data());
  // A name as long as a file name can be: the staging name must not be longer.
  std::string longest(255, 'n');
  longest.replace(251, 4, ".png");
  host::write_png(path(longest), pixels.data(), dac.data());

  EXPECT_EQ(read_png(path("shot.png")).pixels, pixels);
  EXPECT_EQ(read_png(path(longest)).pixels, pixels);
  EXPECT_EQ(text_of(dir_ / "elsewhere" / "precious"), "keep me");
  EXPECT_TRUE(fs::is_symlink(dir_ / "shot.png.tmp"));
  EXPECT_EQ(text_of(dir_ / "keep.png.tmp"), "mine");
  EXPECT_THAT(files(), ::testing::UnorderedElementsAre("elsewhere", "shot.png.tmp", "keep.png.tmp", "shot.png",
                                                       "keep.png", longest));
  // The screenshot is as readable as any file the user makes (the umask, not 0600).
  EXPECT_EQ(fs::status(path("shot.png")).permissions() & fs::perms::others_read,
            fs::status(dir_ / "keep.png.tmp").permissions() & fs::perms::others_read);
}

// ---------------------------------------------------------------------------------------- GIF

struct CloseDecoder {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using Gif = std::unique_ptr<GifFileType, CloseDecoder>;

Gif read_gif(const std::string& path) {
  int error = 0;
  Gif gif(DGifOpenFileName(path.c_str(), &error));
  if (!gif) throw std::runtime_error(std::string("giflib cannot open: ") + GifErrorString(error));
  if (DGifSlurp(gif.get()) != GIF_OK) throw std::runtime_error(std::string("giflib: ") + GifErrorString(gif->Error));
  return gif;
}

GraphicsControlBlock control_of(GifFileType* gif, int image) {
  GraphicsControlBlock control{};
  EXPECT_EQ(DGifSavedExtensionToGCB(gif, image, &control), GIF_OK) << "frame " << image;
  return control;
}

// What a viewer shows: after each frame, the canvas and for how many 20 ms samples.
struct Shown {
  std::vector<std::uint32_t> rgb;
  int samples;
};

std::vector<Shown> play(GifFileType* gif) {
  std::vector<std::uint32_t> canvas(pc::screen_bytes, 0);
  std::vector<Shown> shown;
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& d = image.ImageDesc;
    EXPECT_NE(d.ColorMap, nullptr) << "frame " << i << " has no local colour table";
    EXPECT_EQ(control_of(gif, i).DisposalMode, DISPOSE_DO_NOT);
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        GifColorType c = d.ColorMap->Colors[image.RasterBits[y * d.Width + x]];
        canvas[(d.Top + y) * pc::screen_width + d.Left + x] = c.Red << 16 | c.Green << 8 | c.Blue;
      }
    }
    int delay = control_of(gif, i).DelayTime;
    EXPECT_EQ(delay % 2, 0) << "frame " << i;
    shown.push_back({canvas, delay / 2});
  }
  return shown;
}

// A machine whose screen the test sets by hand, and a GIF recorder that watches it at the
// retraces the test calls.
struct GifRun {
  pc::Machine m;
  pc::Attach attach{m};
  host::GifRecorder gif;
  explicit GifRun(const std::string& path) : gif(path) { m.vga.mode = pc::mode_graphics; }
  void retrace_at(Nanos t) {
    m.clock.now = t;
    gif.retrace(m.view(), m.input());
  }
  void plot(int x, int y, Byte colour) { m.vga.memory[y * pc::screen_width + x] = colour; }
  void finish() { gif.finish(m.view(), 0); }
};

// Text mode, a walk, palette cycling, a still screen, text mode again with the memory changing
// unseen, graphics again, and text at the end: what a viewer sees at each 20 ms sample must be
// the screen at the first retrace at or after that sample point, for the samples in graphics mode.
TEST_F(RecordTest, GifPlaysBackTheScreenAtEverySamplePoint) {
  GifRun run(path("run.gif"));
  Lcg lcg{7};
  for (int i = 0; i < 768; ++i) run.m.vga.dac[i] = static_cast<Byte>(i % 64);
  std::vector<std::vector<std::uint32_t>> screens;  // per retrace, in graphics mode
  std::vector<bool> graphics;
  const int retraces = 300;
  for (int k = 0; k < retraces; ++k) {
    bool text = k < 10 || (k >= 200 && k < 230) || k >= 260;
    run.m.vga.mode = text ? pc::mode_text : pc::mode_graphics;
    if ((k >= 10 && k < 100) || k >= 200) {
      for (int n = 0; n < 5; ++n) run.plot(lcg.next() % 320, lcg.next() % 200, static_cast<Byte>(lcg.next()));
    }
    if (k >= 100 && k < 150) std::rotate(run.m.vga.dac.begin(), run.m.vga.dac.begin() + 3, run.m.vga.dac.end());
    graphics.push_back(!text);
    screens.push_back(text ? std::vector<std::uint32_t>{} : rgb_of(run.m.vga.memory.data(), run.m.vga.dac.data()));
    run.retrace_at(pc::retrace_time(k));
  }
  run.finish();

  std::vector<const std::vector<std::uint32_t>*> expected;
  int k = 0;
  for (Nanos t = 0; t <= pc::retrace_time(retraces - 1); t += 20 * ms) {
    while (pc::retrace_time(k) < t) ++k;
    if (graphics[k]) expected.push_back(&screens[k]);
  }
  Gif gif = read_gif(path("run.gif"));
  std::vector<const std::vector<std::uint32_t>*> seen;
  auto shown = play(gif.get());
  for (auto& s : shown) seen.insert(seen.end(), s.samples, &s.rgb);
  ASSERT_EQ(seen.size(), expected.size());
  for (std::size_t j = 0; j < seen.size(); ++j) ASSERT_TRUE(*seen[j] == *expected[j]) << "sample " << j;
  EXPECT_LT(shown.size(), expected.size());  // the still screen was merged
}

TEST_F(RecordTest, GifMergesRepeatsLoopsAndStoresOnlyTheChangedRectangle) {
  GifRun run(path("run.gif"));
  run.plot(10, 20, 5);
  run.retrace_at(0);         // sample 0
  run.retrace_at(80 * ms);   // samples 1..4, the same screen
  run.plot(100, 50, 7);
  run.plot(90, 60, 7);
  run.retrace_at(140 * ms);  // samples 5..7
  run.m.vga.dac[3] = 63;
  run.retrace_at(150 * ms);  // no sample due
  run.retrace_at(160 * ms);  // sample 8, new colours
  run.finish();

  Gif gif = read_gif(path("run.gif"));
  EXPECT_EQ(gif->SWidth, 320);
  EXPECT_EQ(gif->SHeight, 200);
  ASSERT_EQ(gif->ImageCount, 3);
  struct Expected {
    int left, top, width, height, delay;
  };
  Expected frames[] = {{0, 0, 320, 200, 10}, {90, 50, 11, 11, 6}, {0, 0, 320, 200, 2}};
  for (int i = 0; i < 3; ++i) {
    const GifImageDesc& d = gif->SavedImages[i].ImageDesc;
    EXPECT_EQ(d.Left, frames[i].left) << i;
    EXPECT_EQ(d.Top, frames[i].top) << i;
    EXPECT_EQ(d.Width, frames[i].width) << i;
    EXPECT_EQ(d.Height, frames[i].height) << i;
    EXPECT_EQ(control_of(gif.get(), i).DelayTime, frames[i].delay) << i;
    EXPECT_EQ(d.ColorMap->ColorCount, 256);
  }
  EXPECT_EQ(gif->SavedImages[2].ImageDesc.ColorMap->Colors[1].Red, 255);

  // The NETSCAPE2.0 extension before the first frame: loop for ever.
  const SavedImage& first = gif->SavedImages[0];
  bool loops = false;
  for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
    const ExtensionBlock& b = first.ExtensionBlocks[i];
    const ExtensionBlock& next = first.ExtensionBlocks[i + 1];
    if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
        std::string(reinterpret_cast<char*>(b.Bytes), 11) == "NETSCAPE2.0") {
      loops = next.ByteCount == 3 && next.Bytes[0] == 1 && next.Bytes[1] == 0 && next.Bytes[2] == 0;
    }
  }
  EXPECT_TRUE(loops);
}

// What giflib writes for the frames of a file it has read, every image compressed afresh from
// its pixels: the file as an encoder that compresses each frame itself would write it.
std::vector<Byte> reencoded(GifFileType* read, const std::string& path) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) throw std::runtime_error(std::string("giflib cannot create: ") + GifErrorString(error));
  gif->SWidth = read->SWidth, gif->SHeight = read->SHeight, gif->SColorResolution = read->SColorResolution;
  gif->SBackGroundColor = read->SBackGroundColor, gif->AspectByte = read->AspectByte;
  // The images stay read's: closing the encoder frees none of them.
  gif->ImageCount = read->ImageCount, gif->SavedImages = read->SavedImages;
  gif->ExtensionBlockCount = read->ExtensionBlockCount, gif->ExtensionBlocks = read->ExtensionBlocks;
  if (EGifSpew(gif) != GIF_OK) throw std::runtime_error("giflib cannot write " + path);
  return bytes_of(path);
}

// While the palette cycles, frames with the indices of the last whole screen take its compressed
// data again. Each frame must still show its own indices in its own colours, and the file must be
// the one that compressing every frame afresh gives.
TEST_F(RecordTest, GifFramesWithTheIndicesOfTheLastScreenShowTheirOwnColours) {
  GifRun run(path("run.gif"));
  Lcg lcg{11};
  std::vector<Byte> first(pc::screen_bytes);  // noise: LZW data of many sub-blocks
  for (auto& p : first) p = static_cast<Byte>(lcg.next());
  std::vector<Byte> second = first;
  std::fill(second.begin() + 20 * pc::screen_width, second.begin() + 30 * pc::screen_width, Byte{7});
  for (int i = 0; i < 256; ++i) {  // 256 distinct colours, rotated below: a colour tells its index
    run.m.vga.dac[3 * i] = static_cast<Byte>(i % 64), run.m.vga.dac[3 * i + 1] = static_cast<Byte>(i / 64 * 21);
  }
  struct Step {
    const char* what;
    const std::vector<Byte>& screen;
    bool new_colours;
  } steps[] = {
      {"the first screen", first, false}, {"new colours", first, true}, {"new colours again", first, true},
      {"ten rows changed in the same colours", second, false}, {"the changed screen in new colours", second, true},
      {"and again", second, true}, {"the first screen again, in new colours", first, true},
      {"new colours, written at finish", first, true},
  };
  std::vector<std::vector<std::uint32_t>> expected;
  for (int k = 0; k < static_cast<int>(std::size(steps)); ++k) {
    std::copy(steps[k].screen.begin(), steps[k].screen.end(), run.m.vga.memory.begin());
    if (steps[k].new_colours) std::rotate(run.m.vga.dac.begin(), run.m.vga.dac.begin() + 3, run.m.vga.dac.end());
    expected.push_back(rgb_of(run.m.vga.memory.data(), run.m.vga.dac.data()));
    run.retrace_at(k * 20 * ms);
  }
  run.finish();

  Gif gif = read_gif(path("run.gif"));
  auto shown = play(gif.get());
  ASSERT_EQ(shown.size(), std::size(steps));
  for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_TRUE(shown[i].rgb == expected[i]) << steps[i].what;
  EXPECT_TRUE(bytes_of(path("run.gif")) == reencoded(gif.get(), path("afresh.gif")));
}

TEST_F(RecordTest, GifSplitsAHoldLongerThanTheDelayField) {
  GifRun run(path("run.gif"));
  run.retrace_at(0);
  run.retrace_at(1000 * pc::ns_per_s);  // 50 000 more samples of the same screen
  run.finish();

  Gif gif = read_gif(path("run.gif"));
  long total = 0;
  for (int i = 0; i < gif->ImageCount; ++i) {
    int delay = control_of(gif.get(), i).DelayTime;
    EXPECT_LE(delay, 65535);
    EXPECT_GT(delay, 0);
    total += delay;
  }
  EXPECT_EQ(gif->ImageCount, 2);
  EXPECT_EQ(total, 2 * 50'001);
}

TEST_F(RecordTest, GifOfARunWithoutGraphicsIsOneBlackFrame) {
  GifRun run(path("run.gif"));
  run.m.vga.mode = pc::mode_text;
  run.m.vga.dac = pc::standard_palette(pc::mode_text);
  run.plot(0, 0, 15);
  for (int k = 0; k < 100; ++k) run.retrace_at(pc::retrace_time(k));
  run.finish();

  Gif gif = read_gif(path("run.gif"));
  auto shown = play(gif.get());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(gif->SavedImages[0].ImageDesc.Width, 320);
  EXPECT_EQ(gif->SavedImages[0].ImageDesc.Height, 200);
  EXPECT_EQ(shown[0].rgb, std::vector<std::uint32_t>(pc::screen_bytes, 0));
}

TEST_F(RecordTest, GifIsCompleteWhenTheRecorderIsDestroyedUnfinished) {
  {
    GifRun run(path("run.gif"));
    run.retrace_at(0);
    run.plot(1, 1, 1);
    run.retrace_at(40 * ms);
  }
  Gif gif = read_gif(path("run.gif"));
  EXPECT_EQ(gif->ImageCount, 2);
}

// ---------------------------------------------------------------------------------------- WAV

struct Wav {
  std::vector<Byte> bytes;
  std::uint32_t u32(std::size_t at) const {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | std::uint32_t(bytes[at + 3]) << 24;
  }
  std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8); }
  std::string tag(std::size_t at) const { return std::string(bytes.begin() + at, bytes.begin() + at + 4); }
  std::vector<std::int16_t> samples() const {
    std::vector<std::int16_t> s;
    for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) s.push_back(static_cast<std::int16_t>(u16(at)));
    return s;
  }
};

// A WAV recorder on a machine whose clock the test sets.
struct WavRun {
  pc::Machine m;
  host::WavRecorder wav;
  explicit WavRun(const std::string& path) : wav(path) {}
  void tone_at(Nanos t, std::uint32_t divisor) {
    m.clock.now = t;
    wav.tone(m.view(), divisor);
  }
  void retrace_at(Nanos t) {
    m.clock.now = t;
    wav.retrace(m.view(), m.input());
  }
  void finish_at(Nanos t) {
    m.clock.now = t;
    wav.finish(m.view(), 0);
  }
};

TEST_F(RecordTest, WavIsTheBeepAsA48kHzSquareWave) {
  WavRun run(path("run.wav"));
  run.tone_at(100 * ms, pc::timer_hz / 1000);  // sound(1000): divisor 1193
  run.tone_at(600 * ms, 0);
  run.finish_at(1000 * ms);

  Wav wav{bytes_of(path("run.wav"))};
  ASSERT_EQ(wav.bytes.size(), 44u + 96'000);
  EXPECT_EQ(wav.tag(0), "RIFF");
  EXPECT_EQ(wav.u32(4), 36u + 96'000);
  EXPECT_EQ(wav.tag(8), "WAVE");
  EXPECT_EQ(wav.tag(12), "fmt ");
  EXPECT_EQ(wav.u32(16), 16u);
  EXPECT_EQ(wav.u16(20), 1);  // PCM
  EXPECT_EQ(wav.u16(22), 1);  // mono
  EXPECT_EQ(wav.u32(24), 48'000u);
  EXPECT_EQ(wav.u32(28), 96'000u);
  EXPECT_EQ(wav.u16(32), 2);
  EXPECT_EQ(wav.u16(34), 16);
  EXPECT_EQ(wav.tag(36), "data");
  EXPECT_EQ(wav.u32(40), 96'000u);

  auto s = wav.samples();
  for (int n : {0, 4799, 28'800, 47'999}) EXPECT_EQ(s[n], 0) << n;
  EXPECT_EQ(s[4800], 8000);  // the tone starts exactly on a sample, high
  std::vector<int> rises;
  for (int n = 4800; n < 28'800; ++n) {
    ASSERT_TRUE(s[n] == 8000 || s[n] == -8000) << n;
    if (s[n] > 0 && s[n - 1] <= 0) rises.push_back(n);
  }
  double hz = (rises.size() - 1) * 48'000.0 / (rises.back() - rises.front());
  EXPECT_NEAR(hz, 1193182.0 / 1193, 0.2);
  EXPECT_EQ(rises.size(), 501u);  // 500.08 periods in 0.5 s
}

TEST_F(RecordTest, WavToneStartsAtTheFirstSampleAtOrAfterItsTime) {
  // Sample 1 is at 20 833.33 ns.
  struct Case {
    Nanos start;
    int first;
  } cases[] = {{0, 0}, {1, 1}, {20'833, 1}, {20'834, 2}};
  for (auto [start, first] : cases) {
    SCOPED_TRACE(start);
    {
      WavRun run(path("t.wav"));
      run.tone_at(start, 1193);
      run.finish_at(1 * ms);
    }
    auto s = Wav{bytes_of(path("t.wav"))}.samples();
    ASSERT_EQ(s.size(), 48u);
    for (int n = 0; n < first; ++n) EXPECT_EQ(s[n], 0) << n;
    EXPECT_EQ(s[first], 8000);
  }
}

// The file depends on the tones and their times only: callbacks in between change nothing.
TEST_F(RecordTest, WavDoesNotDependOnHowOftenItIsCalled) {
  auto record = [&](const std::string& name, bool with_retraces) {
    WavRun run(path(name));
    Nanos changes[][2] = {{3 * ms, 1193}, {777'777'777, 2711}, {1'500'000'001, 0}, {2 * pc::ns_per_s, 65536}};
    for (auto [t, divisor] : changes) {
      for (int k = 0; with_retraces && pc::retrace_time(k) < t; ++k) run.retrace_at(pc::retrace_time(k));
      run.tone_at(t, static_cast<std::uint32_t>(divisor));
    }
    run.finish_at(3 * pc::ns_per_s);
    return bytes_of(path(name));
  };
  auto sparse = record("sparse.wav", false);
  auto dense = record("dense.wav", true);
  EXPECT_EQ(sparse.size(), 44u + 2 * 144'000);
  EXPECT_TRUE(sparse == dense);
}

TEST_F(RecordTest, WavHeaderMatchesTheDataWhileRecordingAndWhenDestroyed) {
  auto consistent = [&] {
    Wav wav{bytes_of(path("run.wav"))};
    EXPECT_EQ(wav.u32(4), wav.bytes.size() - 8);
    EXPECT_EQ(wav.u32(40), wav.bytes.size() - 44);
    return wav.bytes.size() - 44;
  };
  {
    WavRun run(path("run.wav"));
    run.tone_at(0, 1193);
    run.retrace_at(2 * pc::ns_per_s);
    EXPECT_GT(consistent(), 100'000u);  // chunks are out before the end
  }
  EXPECT_EQ(consistent(), 2u * 96'000);
}

TEST_F(RecordTest, WavFullAtItsLimitIsClosedWholeAndSaysSo) {
  pc::Machine m;
  host::WavRecorder wav(path("long.wav"), 30'000);  // a limit of 30 000 samples stands for 4 GiB
  m.clock.now = 0;
  wav.tone(m.view(), 1193);
  m.clock.now = pc::ns_per_s;  // 48 000 samples due
  try {
    wav.retrace(m.view(), m.input());
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), AllOf(HasSubstr(path("long.wav")), HasSubstr("at most 4 GiB")));
  }
  wav.finish(m.view(), 4);  // nothing more, no second failure
  Wav file{bytes_of(path("long.wav"))};
  EXPECT_EQ(file.bytes.size(), 44u + 2 * 30'000);
  EXPECT_EQ(file.u32(4), file.bytes.size() - 8);
  EXPECT_EQ(file.u32(40), 2u * 30'000);
}

// ---------------------------------------------------------------------------- both recorders

TEST_F(RecordTest, RecordersReportFilesTheyCannotWrite) {
  std::string missing = path("missing/run");
  auto message = [](auto&& make) {
    try {
      make();
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
    return std::string("no exception");
  };
  EXPECT_THAT(message([&] { host::GifRecorder r(missing); }), HasSubstr(missing));
  EXPECT_THAT(message([&] { host::WavRecorder r(missing); }), HasSubstr(missing));

  // A full disk shows when the data goes out: at finish at the latest.
  pc::Machine m;
  m.vga.mode = pc::mode_graphics;
  m.clock.now = 500 * ms;
  auto gif = message([&] {
    host::GifRecorder r("/dev/full");
    r.retrace(m.view(), m.input());
    r.finish(m.view(), 0);
  });
  auto wav = message([&] {
    host::WavRecorder r("/dev/full");
    r.tone(m.view(), 1193);
    m.clock.now = 1000 * ms;
    r.finish(m.view(), 0);
  });
  for (auto& text : {gif, wav}) EXPECT_THAT(text, AllOf(HasSubstr("/dev/full"), HasSubstr("No space left")));
}

// Both recorders attached to a machine that runs on its own clock, twice: the same files.
TEST_F(RecordTest, RecordersFollowARunningMachineAndRepeatExactly) {
  auto record = [&](const std::string& gif_name, const std::string& wav_name) {
    pc::Machine m;
    pc::Attach attach(m);
    m.attach(std::make_unique<host::GifRecorder>(path(gif_name)));
    m.attach(std::make_unique<host::WavRecorder>(path(wav_name)));
    m.vga.mode = pc::mode_graphics;
    m.advance_to(300 * ms);
    m.vga.memory[5] = 9;
    pc::sound(1000);
    m.advance_to(800 * ms);
    ::nosound();
    m.advance_to(1000 * ms);
    m.finish(0);
  };
  record("a.gif", "a.wav");
  record("b.gif", "b.wav");
  EXPECT_TRUE(bytes_of(path("a.gif")) == bytes_of(path("b.gif")));
  EXPECT_TRUE(bytes_of(path("a.wav")) == bytes_of(path("b.wav")));

  Gif gif = read_gif(path("a.gif"));
  ASSERT_EQ(gif->ImageCount, 2);
  // Retraces up to 998.8 ms stand for the samples 0 .. 49.
  EXPECT_EQ(control_of(gif.get(), 0).DelayTime + control_of(gif.get(), 1).DelayTime, 100);
  EXPECT_EQ(bytes_of(path("a.wav")).size(), 44u + 96'000);
}

}  // namespace
