// speaker.cpp -- the PC speaker's square wave through an SDL audio device, as a front end.
#include <dlfcn.h>

#include <algorithm>

#include "sdl.h"
#include "window.h"
#include "window_parts.h"

namespace host {

namespace {
void say_nothing(const char*, int, const char*, int, const char*, ...) {}
using SetErrorHandler = int (*)(void (*)(const char*, int, const char*, int, const char*, ...));
}  // namespace

// alsa-lib reports through a handler of its own, writing to standard error by default. The
// library is loaded here first (SDL loads the same one later) to hand it a handler that does not.
void quiet_audio_libraries() {
  static void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);  // kept for the process
  if (!alsa) return;
  auto set_handler = reinterpret_cast<SetErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
  if (set_handler) set_handler(say_nothing);
}

namespace {
constexpr int wanted_rate = 48'000;
constexpr double amplitude = 6000;
constexpr double ramp_seconds = 0.002;
constexpr pc::Nanos tail = 10 * pc::ns_per_ms;  // rendered past the end of a run
// The sound is queued this far ahead of the device (in seconds) when it starts or after the
// device ran dry. A device whose clock runs slower than ours falls behind: past the catch-up mark
// silence is left out until the lead is back, so a tone is never cut short; only a device a
// whole second behind (stalled, or far slower) loses sound.
constexpr double start_lead = 0.05, catch_up_lead = 0.1, most_lead = 1.0;
// At the end, what is queued plays out unless the device stops taking it for this long.
constexpr int drain_patience_ms = 300;
}  // namespace

std::unique_ptr<SpeakerSound> SpeakerSound::open() {
  SDL_AudioSpec want{}, have{};
  want.freq = wanted_rate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = static_cast<Uint16>(wanted_rate / 100);  // 10 ms a buffer
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device == 0) return nullptr;
  SDL_PauseAudioDevice(device, 0);
  return std::unique_ptr<SpeakerSound>(new SpeakerSound(device, have.freq));
}

SpeakerSound::SpeakerSound(SDL_AudioDeviceID device, int rate) : device_(device), rate_(rate) {}

SpeakerSound::~SpeakerSound() { SDL_CloseAudioDevice(device_); }

void SpeakerSound::set_tone(pc::Nanos now, std::uint32_t divisor) {
  render_until(now);
  if (divisor_ == 0 && gain_ == 0) phase_ = 0;  // a tone from silence starts a fresh period
  divisor_ = divisor;
}

void SpeakerSound::render_until(pc::Nanos now) {
  if (!started_) {
    started_ = true;
    origin_ = now;
  }
  std::int64_t end = (now - origin_) * rate_ / pc::ns_per_s;
  const double step = divisor_ ? double(pc::timer_hz) / divisor_ / rate_ : 0;
  const double ramp = 1.0 / (ramp_seconds * rate_);
  const double target = divisor_ ? 1.0 : 0.0;
  for (; rendered_ < end; ++rendered_) {
    gain_ = gain_ < target ? std::min(target, gain_ + ramp) : std::max(target, gain_ - ramp);
    pending_.push_back(static_cast<std::int16_t>(gain_ * (phase_ < 0.5 ? amplitude : -amplitude)));
    phase_ += step;
    phase_ -= static_cast<int>(phase_);
  }
}

void SpeakerSound::advance(pc::Nanos now) {
  render_until(now);
  std::size_t queued = SDL_GetQueuedAudioSize(device_) / sizeof(std::int16_t);
  if (queued == 0) {  // starting, or the device ran dry: lead it again
    std::vector<std::int16_t> silence(static_cast<std::size_t>(start_lead * rate_), 0);
    SDL_QueueAudio(device_, silence.data(), static_cast<Uint32>(silence.size() * sizeof silence[0]));
    queued = silence.size();
  }
  const auto catch_up = static_cast<std::size_t>(catch_up_lead * rate_);
  if (queued + pending_.size() > catch_up) {
    // Silence is exactly 0: a sounding sample never is, even on the edge ramps.
    std::size_t excess = queued + pending_.size() - catch_up, kept = 0;
    for (std::int16_t sample : pending_)
      if (sample != 0 || excess == 0)
        pending_[kept++] = sample;
      else
        --excess;
    pending_.resize(kept);
  }
  if (queued < most_lead * rate_)
    SDL_QueueAudio(device_, pending_.data(), static_cast<Uint32>(pending_.size() * sizeof pending_[0]));
  pending_.clear();
}

void SpeakerSound::pause() { SDL_PauseAudioDevice(device_, 1); }

void SpeakerSound::resume() { SDL_PauseAudioDevice(device_, 0); }

void SpeakerSound::drain(pc::Nanos now) {
  advance(now + tail);  // a tone stopped just now still fades out
  Uint32 queued = SDL_GetQueuedAudioSize(device_);
  for (int idle_ms = 0; queued > 0 && idle_ms < drain_patience_ms;) {
    SDL_Delay(10);
    Uint32 left = SDL_GetQueuedAudioSize(device_);
    idle_ms = left < queued ? 0 : idle_ms + 10;
    queued = left;
  }
}

namespace {

// The speaker heard through the host's audio device: tones start and stop on the emulated clock,
// the sound is rendered at every retrace, and a normal end lets the last of it play out.
class Speaker final : public pc::FrontEnd {
 public:
  // Opens the default audio device; false, with the reason, if there is none.
  bool open(std::string& why_not) {
    quiet_audio_libraries();
    audio_ = std::make_unique<Subsystem>(SDL_INIT_AUDIO);
    if (audio_->ok()) sound_ = SpeakerSound::open();
    if (sound_) return true;
    why_not = std::string("no audio device (") + SDL_GetError() + ")";
    return false;
  }

  void retrace(const pc::View& view, pc::Input&) override {
    if (paused_) sound_->resume();
    paused_ = false;
    sound_->advance(view.now());
  }
  // While the run is paused the device holds what it has queued, and plays it on from there.
  void paused(const pc::View&, pc::Input&) override {
    if (!paused_) sound_->pause();
    paused_ = true;
  }
  void tone(const pc::View& view, std::uint32_t divisor) override { sound_->set_tone(view.now(), divisor); }
  // A normal end lets the last of the sound play out; a break ends at once.
  void finish(const pc::View& view, int status) override {
    if (status == 0) sound_->drain(view.now());
    sound_.reset();
    audio_.reset();
  }

 private:
  Library library_;  // first, so destroyed last
  std::unique_ptr<Subsystem> audio_;
  std::unique_ptr<SpeakerSound> sound_;
  bool paused_ = false;
};

}  // namespace

std::unique_ptr<pc::FrontEnd> make_speaker(std::string& why_not) {
  auto speaker = std::make_unique<Speaker>();
  if (!speaker->open(why_not)) return nullptr;
  return speaker;
}

}  // namespace host
