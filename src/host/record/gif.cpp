// gif.cpp -- the animated GIF of the graphics screen: sampling, merging and encoding via giflib.
#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "record.h"

namespace host {
namespace {

constexpr pc::Nanos sample_period = 20 * pc::ns_per_ms;
constexpr int centiseconds_per_sample = 2;
// The longest frame that GIF's 16-bit delay holds, in whole samples.
constexpr std::int64_t max_frame_samples = 65535 / centiseconds_per_sample;
constexpr int width = pc::screen_width;
constexpr int height = pc::screen_height;

// One sample of the screen: the colour indices and the DAC.
struct Frame {
  std::vector<Byte> pixels = std::vector<Byte>(pc::screen_bytes);
  std::array<Byte, pc::dac_bytes> dac{};

  bool same(const Byte* other_pixels, const Byte* other_dac) const {
    return std::memcmp(dac.data(), other_dac, dac.size()) == 0 &&
           std::memcmp(pixels.data(), other_pixels, pixels.size()) == 0;
  }
  void assign(const Byte* new_pixels, const Byte* new_dac) {
    std::memcpy(pixels.data(), new_pixels, pixels.size());
    std::memcpy(dac.data(), new_dac, dac.size());
  }
};

struct Rect {
  int left, top, width, height;
};

bool row_equal(const Byte* a, const Byte* b, int y) {
  return std::memcmp(a + y * width, b + y * width, width) == 0;
}

// The smallest rectangle holding every pixel where a and b differ; 1 x 1 if none does (a GIF
// image cannot be empty).
Rect changed_rect(const Byte* a, const Byte* b) {
  int top = 0;
  while (top < height && row_equal(a, b, top)) ++top;
  if (top == height) return {0, 0, 1, 1};
  int bottom = height - 1;
  while (row_equal(a, b, bottom)) --bottom;
  int left = width, right = -1;
  for (int y = top; y <= bottom; ++y) {
    for (int x = 0; x < left; ++x) {
      if (a[y * width + x] != b[y * width + x]) left = x;
    }
    for (int x = width - 1; x > right; --x) {
      if (a[y * width + x] != b[y * width + x]) right = x;
    }
  }
  return {left, top, right - left + 1, bottom - top + 1};
}

int write_to_file(GifFileType* gif, const GifByteType* data, int size) {
  auto* file = static_cast<OutputFile*>(gif->UserData);
  return file->try_write(data, static_cast<std::size_t>(size)) ? size : 0;
}

// Closes a giflib encoder that an error path left open (writing the trailer, ignoring errors).
struct CloseGif {
  void operator()(GifFileType* gif) const {
    int error = 0;
    EGifCloseFile(gif, &error);
  }
};
struct FreeColorMap {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

}  // namespace

// The open file, the frame held back for merging and the frame last written.
struct GifRecorder::Encoder {
  explicit Encoder(const std::string& path);
  void add(const Byte* pixels, const Byte* dac, std::int64_t samples);
  void close();

 private:
  void put_header();
  void put_loop();
  void put_pending(std::int64_t samples);
  void put_control(std::int64_t samples);
  void put_image(const Rect& rect);
  void check(int result);

  OutputFile file;
  std::unique_ptr<GifFileType, CloseGif> gif;  // after file: closes before it
  std::unique_ptr<ColorMapObject, FreeColorMap> colours{GifMakeMapObject(256, nullptr)};
  Frame pending;
  std::int64_t pending_samples = 0;  // 0: nothing pending
  Frame written;
  bool any_written = false;
};

GifRecorder::Encoder::Encoder(const std::string& path) : file(path, path) {
  int error = 0;
  gif.reset(EGifOpen(&file, write_to_file, &error));
  if (!gif) file.fail(GifErrorString(error));
  if (!colours) file.fail("out of memory");
  put_header();
}

void GifRecorder::Encoder::check(int result) {
  if (result == GIF_ERROR) file.fail(file.failed() ? file.reason() : GifErrorString(gif->Error));
}

void GifRecorder::Encoder::put_header() {
  EGifSetGifVersion(gif.get(), true);
  check(EGifPutScreenDesc(gif.get(), width, height, 8, 0, nullptr));
  put_loop();
}

// The NETSCAPE2.0 application extension: loop count 0, for ever.
void GifRecorder::Encoder::put_loop() {
  static constexpr char application[] = "NETSCAPE2.0";
  static constexpr GifByteType loop[] = {1, 0, 0};
  check(EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE));
  check(EGifPutExtensionBlock(gif.get(), 11, application));
  check(EGifPutExtensionBlock(gif.get(), sizeof loop, loop));
  check(EGifPutExtensionTrailer(gif.get()));
}

void GifRecorder::Encoder::add(const Byte* pixels, const Byte* dac, std::int64_t samples) {
  if (pending_samples > 0 && pending.same(pixels, dac)) {
    pending_samples += samples;
  } else {
    if (pending_samples > 0) put_pending(pending_samples);
    pending.assign(pixels, dac);
    pending_samples = samples;
  }
  for (; pending_samples > max_frame_samples; pending_samples -= max_frame_samples) {
    put_pending(max_frame_samples);
  }
}

// Writes the pending frame, lasting that many samples: the changed rectangle if the colours are
// those of the frame before, else the whole screen.
void GifRecorder::Encoder::put_pending(std::int64_t samples) {
  bool full = !any_written || pending.dac != written.dac;
  put_control(samples);
  put_image(full ? Rect{0, 0, width, height} : changed_rect(written.pixels.data(), pending.pixels.data()));
  written = pending;
  any_written = true;
}

void GifRecorder::Encoder::put_control(std::int64_t samples) {
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.DelayTime = static_cast<int>(samples * centiseconds_per_sample);
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType bytes[4];
  std::size_t size = EGifGCBToExtension(&control, bytes);
  check(EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, static_cast<int>(size), bytes));
}

void GifRecorder::Encoder::put_image(const Rect& rect) {
  auto palette = pc::palette_8bit(pending.dac.data());
  for (int i = 0; i < 256; ++i) colours->Colors[i] = {palette[i].red, palette[i].green, palette[i].blue};
  check(EGifPutImageDesc(gif.get(), rect.left, rect.top, rect.width, rect.height, false, colours.get()));
  for (int y = rect.top; y < rect.top + rect.height; ++y) {
    check(EGifPutLine(gif.get(), pending.pixels.data() + y * width + rect.left, rect.width));
  }
}

// Writes what is pending (a black frame if nothing ever was), the trailer, and closes the file.
void GifRecorder::Encoder::close() {
  if (!any_written && pending_samples == 0) pending_samples = 1;  // Frame starts all zero: black
  if (pending_samples > 0) put_pending(pending_samples);
  pending_samples = 0;
  int error = 0;
  if (EGifCloseFile(gif.release(), &error) == GIF_ERROR && !file.failed()) file.fail(GifErrorString(error));
  file.close();
}

GifRecorder::GifRecorder(const std::string& path) : encoder_(std::make_unique<Encoder>(path)) {}

GifRecorder::~GifRecorder() {
  try {
    if (encoder_) encoder_->close();
  } catch (const std::exception&) {
    // A destructor cannot report; the file holds whatever reached it.
  }
}

void GifRecorder::retrace(const pc::View& view, pc::Input&) {
  std::int64_t passed = view.now() < 0 ? 0 : view.now() / sample_period + 1;
  std::int64_t due = passed - next_sample_;
  if (due <= 0) return;
  next_sample_ = passed;
  if (!encoder_ || !view.graphics()) return;
  try {
    encoder_->add(view.memory(), view.dac(), due);
  } catch (...) {
    encoder_.reset();  // a broken file takes no more frames
    throw;
  }
}

void GifRecorder::finish(const pc::View&, int) {
  auto encoder = std::move(encoder_);
  if (encoder) encoder->close();
}

}  // namespace host
