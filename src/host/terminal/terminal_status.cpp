// terminal_status.cpp -- the program's lines over the picture, and the status line of the run's keys.
#include "terminal_status.h"

#include "controls.h"

namespace host::term {

// Collects the program's text and the runner's messages, and builds from them the few lines laid
// over the picture. Text is kept twice: its raw tail, and split into printable lines with the
// unfinished one apart. Each call of lines adds the status line, where a pause hides any notice,
// and records it to detect the next change.
void StatusLines::text(std::string_view text) {
  picture_text_.append(text);
  if (picture_text_.size() > most_text) picture_text_.erase(0, picture_text_.size() - most_text);
  for (char c : text) {
    if (c == '\n') {
      lines_.push_back(line_);
      line_.clear();
    } else if (c == '\r') {
      line_.clear();
    } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) {
      line_ += c;
    }
  }
  if (lines_.size() > most_lines) lines_.erase(lines_.begin(), lines_.end() - most_lines);
}

void StatusLines::said(std::string_view line, pc::Nanos now) {
  said_.emplace_back(line);
  notice_ = said_.back();
  notice_until_ = now + notice_time;
}

std::string StatusLines::status_line(const pc::View& view, pc::Nanos now) {
  pc::Speed speed = view.speed();
  // A speed change is noticed only here, by comparison with the last call, and replaces a notice
  // still showing.
  if (speed.factor != speed_.factor || speed.max != speed_.max) {
    speed_ = speed;
    notice_ = pc::speed_label(speed);
    notice_until_ = now + notice_time;
  }
  if (view.paused()) return pc::status_label(view);
  return now < notice_until_ ? notice_ : std::string();
}

std::vector<std::string> StatusLines::lines(const pc::View& view, pc::Nanos now, std::size_t most, bool& changed) {
  std::vector<std::string> lines = lines_;
  if (!line_.empty()) lines.push_back(line_);
  std::string status = status_line(view, now);
  // Covers the status line alone; new program text does not set it.
  changed = status != shown_;
  shown_ = status;
  if (!status.empty()) lines.push_back(std::move(status));
  while (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
  most = std::min(most, most_lines);
  // Trims from the front, so the oldest text goes first and the status line stays.
  if (lines.size() > most) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(most));
  return lines;
}

void StatusLines::clear_text() {
  lines_.clear();
  line_.clear();
  picture_text_.clear();
}

}  // namespace host::term
