// tmux_pane.h -- a tmux server of a test's own with one pane, what it shows read back (its cells
// and their colours), and the check that a run gave the shell its terminal back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "process.h"

namespace testtmux {

using Colour = std::tuple<int, int, int>;

// A program on the PATH, or "" if there is none.
inline std::string Which(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    std::string candidate = folder + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// A tmux server of this test's own with one 160 x 50 pane running sh (dash on Debian, which does
// no line editing of its own: with the terminal left raw, typed commands would not run).
class Pane {
 public:
  explicit Pane(const std::string& environment) : tmux_(Which("tmux")) {
    static int count = 0;
    socket_ = "pelbrix-test-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    if (tmux_.empty()) return;
    Tmux({"new-session", "-d", "-x", "160", "-y", "50", "env PS1='$ ' " + environment + " sh"});
    started_ = WaitFor([&] { return Screen().find('$') != std::string::npos; });
  }
  ~Pane() {
    if (!tmux_.empty()) Tmux({"kill-server"});
  }
  bool started() const { return started_; }

  std::string Tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {tmux_, "-L", socket_, "-f", "/dev/null"});
    testproc::Options options;
    options.env = {"TMUX="};
    return testproc::run(args, options).out;
  }
  void Type(const std::string& text) { Tmux({"send-keys", "-l", text}); }
  void Key(const std::string& name) { Tmux({"send-keys", name}); }
  void Command(const std::string& line) {
    Type(line);
    Key("Enter");
  }
  // The pane as it shows now, with its colours as SGR sequences if escapes.
  std::string Screen(bool escapes = false) {
    return escapes ? Tmux({"capture-pane", "-p", "-e", "-N"}) : Tmux({"capture-pane", "-p"});
  }
  std::string Show(const std::string& format) {
    std::string value = Tmux({"display-message", "-p", format});
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }
  bool WaitFor(const std::function<bool()>& done, double seconds = 20) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
  }
  bool WaitForText(const std::string& text, double seconds = 20) {
    return WaitFor([&] { return Screen().find(text) != std::string::npos; }, seconds);
  }

 private:
  std::string tmux_, socket_;
  bool started_ = false;
};

// A cell of a capture (-e): its colours where SGR set them (a 256-colour index n as {-1, -1, n}).
struct Cell {
  std::optional<Colour> fg, bg;
};

inline void ApplySgr(const std::string& params, Cell& pen) {
  std::vector<int> p;
  std::istringstream fields(params);
  for (std::string n; std::getline(fields, n, ';');) p.push_back(n.empty() ? 0 : std::stoi(n));
  if (p.empty()) p.push_back(0);
  for (std::size_t k = 0; k < p.size(); ++k) {
    if (p[k] == 0) pen = {};
    if (p[k] == 39) pen.fg.reset();
    if (p[k] == 49) pen.bg.reset();
    if ((p[k] != 38 && p[k] != 48) || k + 1 >= p.size()) continue;
    auto& colour = p[k] == 38 ? pen.fg : pen.bg;
    if (p[k + 1] == 2 && k + 4 < p.size()) colour = Colour{p[k + 2], p[k + 3], p[k + 4]};
    if (p[k + 1] == 5 && k + 2 < p.size()) colour = Colour{-1, -1, p[k + 2]};
    k += p[k + 1] == 2 ? 4 : 2;
  }
}

// The rows of cells of a capture.
inline std::vector<std::vector<Cell>> Cells(const std::string& capture) {
  std::vector<std::vector<Cell>> rows;
  std::istringstream lines(capture);
  for (std::string line; std::getline(lines, line);) {
    Cell pen;
    rows.emplace_back();
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] == '\x1b') {
        std::size_t end = line.find('m', i);
        ApplySgr(line.substr(i + 2, end - i - 2), pen);
        i = end + 1;
        continue;
      }
      rows.back().push_back(pen);
      i += (line[i] & 0xE0) == 0xE0 ? 3 : 1;  // the block characters are three bytes, the rest one
    }
  }
  return rows;
}

// Every 24-bit colour that a capture shows, foreground or background.
inline std::set<Colour> TrueColours(const std::string& capture) {
  std::set<Colour> colours;
  for (const auto& row : Cells(capture)) {
    for (const Cell& cell : row) {
      for (const auto& colour : {cell.fg, cell.bg}) {
        if (colour && std::get<0>(*colour) >= 0) colours.insert(*colour);
      }
    }
  }
  return colours;
}

// The pane's terminal is as the shell needs it: normal screen, cursor shown, no colours left
// set, and echo and line mode on (typed text shows, and a typed command runs).
inline void ExpectRestored(Pane& pane) {
  EXPECT_EQ(pane.Show("#{alternate_on} #{cursor_flag}"), "0 1") << "alternate screen, cursor shown";
  std::string screen = pane.Screen(true);
  EXPECT_EQ(screen.find(";2;"), std::string::npos) << "24-bit colours left on the normal screen";
  testproc::TempDir dir;
  pane.Command("stty -a > " + (dir / "stty"));
  ASSERT_TRUE(pane.WaitFor([&] { return testproc::read_file(dir / "stty").find("echo") != std::string::npos; }));
  std::string stty = " " + testproc::read_file(dir / "stty");
  std::replace(stty.begin(), stty.end(), '\n', ' ');
  for (const char* flag : {" echo ", " icanon ", " isig ", " icrnl ", " opost "}) EXPECT_NE(stty.find(flag), std::string::npos) << flag << stty;
  // The shell's prompt after stty, before typing on: text typed sooner is echoed before it.
  EXPECT_TRUE(pane.WaitFor([&] {
    std::string shown = pane.Screen();
    while (!shown.empty() && shown.back() == '\n') shown.pop_back();
    return shown.ends_with("\n$");
  })) << pane.Screen();
  pane.Command("echo typed-$((6*7))");
  EXPECT_TRUE(pane.WaitForText("typed-42\n")) << pane.Screen();
  EXPECT_NE(pane.Screen().find("$ echo typed-$((6*7))"), std::string::npos) << "typed text is echoed: " << pane.Screen();
}

class TerminalRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Which("tmux").empty()) GTEST_SKIP() << "tmux is not installed (scripts/deps.sh test installs it)";
  }
  // Waits until the pane shows the picture in 24-bit colour.
  static bool PictureShows(Pane& pane) {
    return pane.WaitFor([&] {
      return pane.Show("#{alternate_on}") == "1" && TrueColours(pane.Screen(true)).size() >= 8;
    });
  }
};

}  // namespace testtmux
