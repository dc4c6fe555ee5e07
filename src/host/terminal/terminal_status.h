// terminal_status.h -- what shows over the bottom rows of the terminal's picture: the last lines
// the program wrote while the picture shows, and the status line of the run's own keys.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "frontend.h"

namespace host::term {

class StatusLines {
 public:
  static constexpr std::size_t most_lines = 4;        // of the program's text shown over the picture
  static constexpr std::size_t most_text = 4096;      // of that text kept for the normal screen
  static constexpr pc::Nanos notice_time = 2 * pc::ns_per_s;  // how long a notice shows

  // Text the program wrote while the picture shows.
  void text(std::string_view text);
  // A line the runner said: shown for a moment, and kept for standard error at the end.
  void said(std::string_view line, pc::Nanos now);
  // The lines to show at wall time now, at most `most`, from the first that is not blank: the
  // program's, then the status line ("paused", or for a moment after a change the speed, or
  // the last line the runner said). True in `changed` when the status line is not what it was.
  std::vector<std::string> lines(const pc::View& view, pc::Nanos now, std::size_t most, bool& changed);
  // The picture is gone: so are the program's lines and its text.
  void clear_text();

  const std::string& picture_text() const { return picture_text_; }  // its end, if long
  const std::vector<std::string>& said_lines() const { return said_; }

 private:
  std::string status_line(const pc::View& view, pc::Nanos now);

  std::vector<std::string> lines_;  // the program's last lines, and the line so far
  std::string line_;
  std::string picture_text_;
  std::string notice_, shown_;
  pc::Nanos notice_until_ = 0;
  pc::Speed speed_;
  std::vector<std::string> said_;
};

}  // namespace host::term
