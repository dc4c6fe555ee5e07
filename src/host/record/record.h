// record.h -- recorders of the emulated PC: PNG screenshots, an animated GIF, a WAV of the speaker.
//
// The recorders are front ends: they see the machine only through the view their callbacks are
// handed, and they read time only from the emulated clock, so the same sequence of machine states
// and times gives byte-identical files. Every failure to write is a std::runtime_error whose
// message names the file and the reason.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontend.h"
#include "output_file.h"
#include "speaker_wave.h"

namespace host {

// Writes a 320 x 200 8-bit indexed PNG: pixels are the 64 000 colour indices of the screen (row
// by row), dac the 768 six-bit DAC components, shown through pc::dac_to_8bit. The image goes to
// a temporary file beside path that is renamed onto path once complete, so a failure leaves no
// partial file (and an existing file at path stays as it was).
void write_png(const std::string& path, const Byte* pixels, const Byte* dac);

// An animated, endlessly looping GIF of the graphics screen.
//
// The screen is sampled every 20 ms of emulated time, at the sample points j x 20 ms; each
// retrace in graphics mode stands for the sample points that passed since the previous retrace,
// showing the screen as that retrace shows it. Samples taken in text mode are dropped. Each frame
// carries the DAC as its local colour table. Runs of identical samples become one frame of
// 2 hundredths per sample (split where GIF's 16-bit delay field would overflow); a frame whose
// colour table equals the previous frame's is stored as just the rectangle that changed.
// A run that never showed the graphics screen gives a single black 320 x 200 frame.
class GifRecorder : public pc::FrontEnd {
 public:
  // Creates the file at once; throws std::runtime_error if it cannot.
  explicit GifRecorder(const std::string& path);
  // The same for a recording begun at the view's moment of a run under way (a capture): it takes
  // the sample points after that moment only.
  GifRecorder(const std::string& path, const pc::View& from);
  // Finishes the file if finish() did not (swallowing errors), so it is always a valid GIF.
  ~GifRecorder() override;

  void retrace(const pc::View& view, pc::Input& input) override;
  // Writes the last frame and the trailer and closes the file. Later calls do nothing.
  void finish(const pc::View& view, int status) override;

 private:
  struct Encoder;
  std::unique_ptr<Encoder> encoder_;  // null once finished
  std::int64_t next_sample_ = 0;      // number of the next sample point to take
};


// The speaker as a 16-bit mono PCM WAV at 48 000 Hz, from time 0 (or from the start of a
// capture) to the end of the run.
//
// The samples are SpeakerWave's (speaker_wave.h). They are rendered up to the current time at
// every callback and written in chunks; the header is written at once and always describes the
// samples written so far, so the file stays readable even if finish never runs. A file holds at
// most max_samples (4 GiB, what the header's sizes can say): there it is closed whole and the
// recording fails with a message. A pipe or a FIFO is streamed, its header saying "unknown
// length" (0xFFFFFFFF) in both sizes.
class WavRecorder : public pc::FrontEnd {
 public:
  static constexpr int sample_rate = SpeakerWave::sample_rate;
  // The most whole samples whose data and RIFF sizes fit 32 bits.
  static constexpr std::int64_t max_samples = (0xFFFF'FFFFLL - 36) / 2;

  // Creates the file at once; throws std::runtime_error if it cannot. most_samples lowers the
  // limit of a file (for tests).
  explicit WavRecorder(const std::string& path, std::int64_t most_samples = max_samples);
  // The same for a recording begun at the view's moment of a run under way (a capture): its
  // samples are those of a whole run's WAV from that moment on, the tone then playing included.
  WavRecorder(const std::string& path, const pc::View& from, std::int64_t most_samples = max_samples);
  // Closes the file with what was rendered if finish() did not run (swallowing errors).
  ~WavRecorder() override;

  void retrace(const pc::View& view, pc::Input& input) override;
  void tone(const pc::View& view, std::uint32_t divisor) override;
  // Renders up to the view's time, writes everything and closes the file. Later calls do nothing.
  void finish(const pc::View& view, int status) override;

 private:
  void render_until(pc::Nanos t);
  void flush();
  void close();
  void stop_full();

  std::unique_ptr<OutputFile> file_;  // null once closed
  bool stream_ = false;                       // not seekable: the header is never rewritten
  std::int64_t most_samples_;
  std::vector<Byte> chunk_;                   // rendered samples not yet written, little-endian
  std::int64_t first_ = 0;                    // the number of the file's first sample in the run
  std::int64_t rendered_ = 0;                 // samples rendered so far (written or in chunk_),
                                              // counted from the start of the run
  std::int64_t written_ = 0;                  // samples in the file
  SpeakerWave wave_;                          // the tone playing
};

}  // namespace host
