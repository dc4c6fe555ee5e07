// wav.cpp -- the speaker as a 48 kHz 16-bit mono WAV: an exact square wave on the emulated clock.
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "record.h"

namespace host {
namespace {

constexpr std::size_t header_size = 44;
constexpr std::size_t chunk_bytes = 1 << 15;  // rendered samples are written out this many at a time

void put_le(Byte* out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<Byte>(value >> (8 * i));
}

// The sizes of a stream whose length is not known when its header is written (a pipe).
constexpr std::uint32_t unknown_size = std::numeric_limits<std::uint32_t>::max();

// The RIFF header of a file holding that many samples, or of a stream of unknown length.
std::array<Byte, header_size> header(std::int64_t samples, bool stream = false) {
  auto data = static_cast<std::uint32_t>(std::min<std::int64_t>(2 * samples, 2 * WavRecorder::max_samples));
  std::array<Byte, header_size> h{};
  std::memcpy(&h[0], "RIFF", 4);
  put_le(&h[4], stream ? unknown_size : 36 + data, 4);
  std::memcpy(&h[8], "WAVEfmt ", 8);
  put_le(&h[16], 16, 4);                                    // fmt chunk size
  put_le(&h[20], 1, 2);                                     // PCM
  put_le(&h[22], 1, 2);                                     // mono
  put_le(&h[24], WavRecorder::sample_rate, 4);
  put_le(&h[28], 2 * WavRecorder::sample_rate, 4);          // bytes per second
  put_le(&h[32], 2, 2);                                     // bytes per frame
  put_le(&h[34], 16, 2);                                    // bits per sample
  std::memcpy(&h[36], "data", 4);
  put_le(&h[40], stream ? unknown_size : data, 4);
  return h;
}

}  // namespace

WavRecorder::WavRecorder(const std::string& path, std::int64_t most_samples)
    : file_(std::make_unique<OutputFile>(path, path)), most_samples_(std::min(most_samples, max_samples)) {
  chunk_.reserve(chunk_bytes);
  stream_ = !file_->seekable();
  auto h = header(0, stream_);
  file_->write(h.data(), h.size());
  // On disk at once, so the file is valid however early the run ends; a failure is kept for the
  // next write to report, as a recording that could not be written (not a path that cannot be).
  file_->flush();
}

WavRecorder::WavRecorder(const std::string& path, const pc::View& from, std::int64_t most_samples)
    : WavRecorder(path, most_samples) {
  first_ = rendered_ = samples_before(from.now());
  wave_.set(from.tone(), from.tone_since());
}

WavRecorder::~WavRecorder() {
  try {
    close();
  } catch (const std::exception&) {
    // A destructor cannot report; the header describes what was written before the failure.
  }
}

void WavRecorder::retrace(const pc::View& view, pc::Input&) { render_until(view.now()); }

void WavRecorder::tone(const pc::View& view, std::uint32_t divisor) {
  render_until(view.now());
  wave_.set(divisor, view.now());
}

void WavRecorder::finish(const pc::View& view, int) {
  render_until(view.now());
  close();
}

// Renders the samples before t into the chunk, as many at a time as it has room for. Silence,
// most of a run, is the zeros the chunk grows by; only a tone is computed sample by sample.
void WavRecorder::render_until(pc::Nanos t) {
  if (!file_) return;
  std::int64_t due = samples_before(t), end = stream_ ? due : std::min(due, first_ + most_samples_);
  while (rendered_ < end) {
    std::size_t at = chunk_.size();
    auto count = static_cast<std::size_t>(std::min<std::int64_t>(end - rendered_, (chunk_bytes - at) / 2));
    chunk_.resize(at + 2 * count);
    for (std::size_t i = 0; wave_.divisor != 0 && i < count; ++i) {
      put_le(&chunk_[at + 2 * i], static_cast<std::uint16_t>(wave_.sample(rendered_ + static_cast<std::int64_t>(i))), 2);
    }
    rendered_ += static_cast<std::int64_t>(count);
    if (chunk_.size() >= chunk_bytes) flush();
  }
  if (due > end) stop_full();
}

// The file holds all that its header can describe: it is closed whole, and the run told why.
void WavRecorder::stop_full() {
  flush();
  auto file = std::move(file_);
  file->close();
  file->fail("a WAV file holds at most 4 GiB (12 h 25 min of this sound); the recording stops there");
}

// Appends the chunk and updates the header to match (a stream's says "unknown" for good); a
// failed file takes no more samples.
void WavRecorder::flush() {
  try {
    file_->write(chunk_.data(), chunk_.size());
    written_ += static_cast<std::int64_t>(chunk_.size() / 2);
    chunk_.clear();
    if (stream_) {
      if (!file_->flush()) file_->fail(file_->reason());
      return;
    }
    auto h = header(written_);
    file_->write_at(0, h.data(), h.size());
  } catch (...) {
    file_.reset();
    throw;
  }
}

void WavRecorder::close() {
  if (!file_) return;
  flush();
  auto file = std::move(file_);
  file->close();
}

}  // namespace host
