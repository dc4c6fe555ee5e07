// captures.cpp -- captures on demand: numbered files, recorders attached and detached mid-run.
#include "captures.h"

#include <sys/stat.h>

#include <cstdio>
#include <stdexcept>

#include "plugins.h"
#include "record.h"
#include "shown.h"

namespace pc {

namespace {

// The last capture number; past it a folder is full of captures.
constexpr int most_captures = 9999;

// A capture's recorder as the machine sees it: every callback handed on, and its failures said
// at once instead of ending the run, after which it takes nothing more. Its end says where the
// file is.
class Captured final : public FrontEnd {
 public:
  Captured(std::unique_ptr<FrontEnd> recorder, Machine& machine, std::string program, std::string path,
           std::shared_ptr<bool> failed)
      : recorder_(std::move(recorder)), machine_(machine), program_(std::move(program)), path_(std::move(path)),
        failed_(std::move(failed)) {}

  void retrace(const View& view, Input& input) override { guard([&] { recorder_->retrace(view, input); }); }
  void tone(const View& view, std::uint32_t divisor) override { guard([&] { recorder_->tone(view, divisor); }); }
  void mode_set(const View& view) override { guard([&] { recorder_->mode_set(view); }); }
  void text(const View& view, std::string_view text) override { guard([&] { recorder_->text(view, text); }); }
  void clear_screen(const View& view) override { guard([&] { recorder_->clear_screen(view); }); }
  void finish(const View& view, int status) override {
    guard([&] {
      recorder_->finish(view, status);
      say(machine_, program_, "wrote " + shown_path(path_));
    });
    recorder_.reset();
  }

 private:
  template <class Call>
  void guard(Call call) {
    if (!recorder_) return;
    try {
      call();
    } catch (const std::exception& error) {
      recorder_.reset();  // what reached the file stays; a GIF or a WAV is closed whole
      *failed_ = true;
      say(machine_, program_, std::string(error.what()) + "; the capture ended");
    }
  }

  std::unique_ptr<FrontEnd> recorder_;  // null once finished or failed
  Machine& machine_;
  std::string program_, path_;
  std::shared_ptr<bool> failed_;
};

const char* what(Capture kind) { return kind == Capture::Video ? "video" : "sound"; }

}  // namespace

void say(Machine& machine, const std::string& program, const std::string& text) {
  std::string line = program + ": " + text;
  if (!machine.notify_message(line)) std::fprintf(stderr, "%s\n", line.c_str());
}

Captures::Captures(std::string program, std::string folder, CaptureFormat format)
    : program_(std::move(program)), folder_(std::move(folder)), format_(format) {}

void Captures::toggle(Machine& machine, Capture kind) {
  std::optional<Running>& running = kind == Capture::Video ? video_ : sound_;
  if (running) {
    stop(machine, kind);
  } else {
    start(machine, kind);
  }
}

void Captures::start(Machine& machine, Capture kind) {
  const char* extension = kind == Capture::Sound ? "wav"
                          : format_ == CaptureFormat::Gif ? "gif"
                          : format_ == CaptureFormat::Mp4 ? "mp4" : "webm";
  std::optional<std::string> path = free_path(extension);
  try {
    if (!path) {
      throw std::runtime_error("the folder '" + shown_path(folder_) + "' holds " + program_ + "-capture-0001 to " +
                               std::to_string(most_captures) + "." + extension + " already");
    }
    auto captured = std::make_unique<Captured>(recorder(*path, kind, machine.view()), machine, program_, *path, failed_);
    (kind == Capture::Video ? video_ : sound_) = Running{captured.get(), *path};
    machine.attach(std::move(captured));
  } catch (const std::exception& error) {
    *failed_ = true;
    say(machine, program_, std::string("cannot capture the ") + what(kind) + ": " + error.what());
    return;
  }
  say(machine, program_, std::string("capturing ") + what(kind) + " to " + shown_path(*path));
}

void Captures::stop(Machine& machine, Capture kind) {
  std::optional<Running>& running = kind == Capture::Video ? video_ : sound_;
  std::unique_ptr<FrontEnd> recorder = machine.detach(*running->recorder);
  running.reset();
  if (recorder) recorder->finish(machine.view(), 0);
}

// The recorder of a capture starting at the view's moment; throws std::runtime_error if it cannot
// be made.
std::unique_ptr<FrontEnd> Captures::recorder(const std::string& path, Capture kind, const View& from) const {
  if (kind == Capture::Sound) return std::make_unique<host::WavRecorder>(path, from);
  if (format_ == CaptureFormat::Gif) return std::make_unique<host::GifRecorder>(path, from);
  std::string why_not;
  const host::VideoPlugin* plugin = video_plugin(why_not);
  if (!plugin) throw std::runtime_error(why_not);
  return plugin->make_recorder(path, format_ == CaptureFormat::Mp4 ? host::VideoFormat::Mp4 : host::VideoFormat::Webm, &from);
}

// The first DIR/NAME-capture-NNNN.EXT that names nothing yet (not even a dangling link).
std::optional<std::string> Captures::free_path(const std::string& extension) const {
  std::string stem = folder_ + (folder_.ends_with('/') ? "" : "/") + program_ + "-capture-";
  for (int n = 1; n <= most_captures; ++n) {
    char number[8];
    std::snprintf(number, sizeof number, "%04d", n);
    std::string path = stem + number + "." + extension;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return path;
  }
  return std::nullopt;
}

}  // namespace pc
