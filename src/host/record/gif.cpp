// gif.cpp -- the animated GIF of the graphics screen: sampling, merging and encoding via giflib.
//
// While the palette cycles, every frame is a whole screen (its colour table is new) holding the
// indices of the frame before. Compressing them again would give the same bytes at many times the
// cost of everything else a recorded run does, so the compressed data of the last whole screen is
// kept and handed to giflib again for the next whole screen with the same indices.
#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "record.h"

namespace host {
namespace {

constexpr pc::Nanos sample_period = 20 * pc::ns_per_ms;
// The sample points j x sample_period at or before t.
std::int64_t samples_passed(pc::Nanos t) { return t < 0 ? 0 : t / sample_period + 1; }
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

// The first x before end where rows a and b differ, else end. memcmp passes over the equal
// stretches, which are most of a row, many bytes at a time.
int first_difference(const Byte* a, const Byte* b, int end) {
  if (std::memcmp(a, b, end) == 0) return end;
  return static_cast<int>(std::mismatch(a, a + end, b).first - a);
}

// The last x from begin on where rows a and b differ, else begin - 1.
int last_difference(const Byte* a, const Byte* b, int begin) {
  if (std::memcmp(a + begin, b + begin, width - begin) == 0) return begin - 1;
  int x = width - 1;
  while (a[x] == b[x]) --x;
  return x;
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
    left = first_difference(a + y * width, b + y * width, left);
    right = last_difference(a + y * width, b + y * width, right + 1);
  }
  return {left, top, right - left + 1, bottom - top + 1};
}

// The file behind giflib. giflib writes in small pieces (a colour table three bytes at a time,
// each a call through stdio's lock); they are gathered here and reach the file in large writes:
// when the buffer is full, at flush(), and at destruction, so that an error path still leaves in
// the file everything giflib wrote.
struct GatheredFile {
  explicit GatheredFile(const std::string& path) : file(path, path) {}
  ~GatheredFile() { flush(); }
  GatheredFile(const GatheredFile&) = delete;
  GatheredFile& operator=(const GatheredFile&) = delete;

  // Appends size bytes; false if the file failed.
  bool write(const Byte* data, std::size_t size) noexcept {
    if (used + size > buffer.size() && !flush()) return false;
    if (size > buffer.size()) return file.try_write(data, size);
    std::memcpy(buffer.data() + used, data, size);
    used += size;
    return !file.failed();
  }
  // Writes out what is gathered (nothing once the file is closed: close() flushes first).
  bool flush() noexcept {
    if (used == 0) return !file.failed();
    bool ok = file.try_write(buffer.data(), used);
    used = 0;
    return ok;
  }

  OutputFile file;
  std::array<Byte, 1 << 16> buffer;
  std::size_t used = 0;
};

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

// The open file, the frame held back for merging, the frame last written, and the last whole
// screen written with its compressed data.
struct GifRecorder::Encoder {
  explicit Encoder(const std::string& path);
  void add(const Byte* pixels, const Byte* dac, std::int64_t samples);
  void close();

 private:
  void put_header();
  void put_loop();
  void put_pending(std::int64_t samples);
  void put_control(std::int64_t samples);
  void put_descriptor(const Rect& rect);
  void put_lines(const Rect& rect);
  void put_screen();
  void put_compressed(const std::vector<Byte>& data);
  void check(int result);
  static int write(GifFileType* gif, const GifByteType* data, int size);

  GatheredFile out;
  std::unique_ptr<GifFileType, CloseGif> gif;  // after out: closes before it
  std::unique_ptr<ColorMapObject, FreeColorMap> colours{GifMakeMapObject(256, nullptr)};
  // Two frames take turns: the one written last stays for comparison while the other takes the
  // next sample. Once a frame is written, both point at it (a copy of 64 000 bytes saved).
  std::array<Frame, 2> frames;
  Frame* pending = &frames[0];
  Frame* written = &frames[1];
  std::int64_t pending_samples = 0;  // 0: nothing pending
  bool any_written = false;
  // The indices of the last whole screen (empty if none is complete) and the data giflib wrote
  // for them after the image descriptor: the LZW sub-blocks and the empty block that ends them.
  std::vector<Byte> screen_pixels;
  std::vector<Byte> screen_data;
  bool capturing = false;  // while set, what giflib writes also goes to screen_data
};

GifRecorder::Encoder::Encoder(const std::string& path) : out(path) {
  int error = 0;
  gif.reset(EGifOpen(this, write, &error));
  if (!gif) out.file.fail(GifErrorString(error));
  if (!colours) out.file.fail("out of memory");
  put_header();
}

// giflib's output function. No exception may pass through giflib: running out of memory for the
// captured data fails the write.
int GifRecorder::Encoder::write(GifFileType* gif, const GifByteType* data, int size) {
  auto* encoder = static_cast<Encoder*>(gif->UserData);
  try {
    if (encoder->capturing) encoder->screen_data.insert(encoder->screen_data.end(), data, data + size);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return encoder->out.write(data, static_cast<std::size_t>(size)) ? size : 0;
}

void GifRecorder::Encoder::check(int result) {
  if (result == GIF_ERROR) out.file.fail(out.file.failed() ? out.file.reason() : GifErrorString(gif->Error));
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
  if (pending_samples > 0 && pending->same(pixels, dac)) {
    pending_samples += samples;
  } else {
    if (pending_samples > 0) put_pending(pending_samples);
    pending = written == &frames[0] ? &frames[1] : &frames[0];
    pending->assign(pixels, dac);
    pending_samples = samples;
  }
  for (; pending_samples > max_frame_samples; pending_samples -= max_frame_samples) {
    put_pending(max_frame_samples);
  }
}

// Writes the pending frame, lasting that many samples: the changed rectangle if the colours are
// those of the frame before, else the whole screen.
void GifRecorder::Encoder::put_pending(std::int64_t samples) {
  bool full = !any_written || pending->dac != written->dac;
  put_control(samples);
  if (full) {
    put_screen();
  } else {
    Rect rect = changed_rect(written->pixels.data(), pending->pixels.data());
    put_descriptor(rect);
    put_lines(rect);
  }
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

// The image descriptor with the pending DAC as its colour table; giflib follows it with the
// LZW code size.
void GifRecorder::Encoder::put_descriptor(const Rect& rect) {
  auto palette = pc::palette_8bit(pending->dac.data());
  for (int i = 0; i < 256; ++i) colours->Colors[i] = {palette[i].red, palette[i].green, palette[i].blue};
  check(EGifPutImageDesc(gif.get(), rect.left, rect.top, rect.width, rect.height, false, colours.get()));
}

// The pending frame's pixels inside rect, compressed by giflib.
void GifRecorder::Encoder::put_lines(const Rect& rect) {
  for (int y = rect.top; y < rect.top + rect.height; ++y) {
    check(EGifPutLine(gif.get(), pending->pixels.data() + y * width + rect.left, rect.width));
  }
}

// The whole pending screen. The data of a screen depends on its indices alone, so a screen with
// the indices of the last one reuses that one's data; any other is compressed and its data kept.
void GifRecorder::Encoder::put_screen() {
  Rect screen{0, 0, width, height};
  put_descriptor(screen);
  if (pending->pixels == screen_pixels) return put_compressed(screen_data);
  screen_pixels.clear();  // nothing to reuse until this screen's data is complete
  screen_data.clear();
  capturing = true;
  put_lines(screen);
  capturing = false;
  screen_pixels = pending->pixels;
}

// Compressed image data, handed to giflib one sub-block (a length byte and that many bytes) at a
// time up to the empty block, which giflib writes itself to end the image.
void GifRecorder::Encoder::put_compressed(const std::vector<Byte>& data) {
  for (std::size_t at = 0; data[at] != 0; at += data[at] + 1u) check(EGifPutCodeNext(gif.get(), &data[at]));
  check(EGifPutCodeNext(gif.get(), nullptr));
}

// Writes what is pending (a black frame if nothing ever was), the trailer, and closes the file.
void GifRecorder::Encoder::close() {
  if (!any_written && pending_samples == 0) pending_samples = 1;  // Frame starts all zero: black
  if (pending_samples > 0) put_pending(pending_samples);
  pending_samples = 0;
  int error = 0;
  if (EGifCloseFile(gif.release(), &error) == GIF_ERROR && !out.file.failed()) out.file.fail(GifErrorString(error));
  out.flush();
  out.file.close();
}

GifRecorder::GifRecorder(const std::string& path) : encoder_(std::make_unique<Encoder>(path)) {}

GifRecorder::GifRecorder(const std::string& path, const pc::View& from) : GifRecorder(path) {
  next_sample_ = samples_passed(from.now());
}

GifRecorder::~GifRecorder() {
  try {
    if (encoder_) encoder_->close();
  } catch (const std::exception&) {
    // A destructor cannot report; the file holds whatever reached it.
  }
}

void GifRecorder::retrace(const pc::View& view, pc::Input&) {
  std::int64_t passed = samples_passed(view.now());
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
