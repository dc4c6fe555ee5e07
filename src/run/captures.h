// captures.h -- captures on demand: the recorders that the capture keys (and the key script's
// capture: items) start and stop while the program runs, each into a numbered file of its own.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "machine.h"
#include "options.h"

namespace pc {

// Says a line on standard error as "NAME: text", or lets the front end that draws on the
// terminal show it (and write it out once the terminal is back).
void say(Machine& machine, const std::string& program, const std::string& text);

// The captures of one run. A video capture is a GIF, MP4 or WebM of the screen (the video with
// the speaker's sound), a sound capture a WAV of the speaker; each starts at the moment it is
// asked for and goes on until asked again or the run ends, into the first free
// DIR/NAME-capture-NNNN.EXT. Each start and end is said. A capture that cannot be made or
// written is said too and ends; the run goes on, and ends with status 4 if it would have
// succeeded (failed() says so).
class Captures {
 public:
  Captures(std::string program, std::string folder, CaptureFormat format);
  Captures(const Captures&) = delete;
  Captures& operator=(const Captures&) = delete;

  // Starts a capture of that kind on the machine, or ends the one running. Between callbacks only
  // (Machine::on_capture).
  void toggle(Machine& machine, Capture kind);
  bool failed() const { return *failed_; }

 private:
  struct Running {
    const FrontEnd* recorder;
    std::string path;
  };
  void start(Machine& machine, Capture kind);
  void stop(Machine& machine, Capture kind);
  std::unique_ptr<FrontEnd> recorder(const std::string& path, Capture kind, const View& from) const;
  std::optional<std::string> free_path(const std::string& extension) const;

  std::string program_, folder_;
  CaptureFormat format_;
  std::optional<Running> video_, sound_;
  std::shared_ptr<bool> failed_ = std::make_shared<bool>(false);  // shared with the recorders
};

}  // namespace pc
