// terminal_controls_test.cpp -- the real binary's terminal front end under tmux at the run's own
// keys (pause, the speed, captures), with the speaker through SDL's disk audio driver, and its
// choice of 24-bit colour; and a terminal that answers nothing, on a pseudo-terminal of the test's.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "gif_samples.h"
#include "process.h"
#include "tmux_pane.h"
#include "walk_rate.h"

namespace {

using namespace testtmux;

std::string Pelbrix() { return PELBRIX_BINARY; }

// The status line of the run's own keys, the pane's last row, without its trailing blanks.
std::string LastRow(Pane& pane) {
  std::string screen = pane.Screen();
  while (!screen.empty() && screen.back() == '\n') screen.pop_back();
  std::string row = screen.substr(screen.rfind('\n') + 1);
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

// Ctrl+P stops the picture and the clock and says "paused"; Ctrl+F12 makes the walk run twice as
// fast and says so; Ctrl+F7 writes a GIF of what was shown meanwhile. None of the keys reach the
// program, and the recording of the whole run has neither the paused time nor any gap.
TEST_F(TerminalRun, PauseSpeedAndCaptureAtTheTerminalsKeys) {
  testproc::TempDir dir;
  auto reference = testgif::samples([&] {
    auto r = testproc::run({Pelbrix(), "--video", "none", "--keys", "9s a 100ms <esc>", "--record", dir / "reference.gif"});
    EXPECT_EQ(r.status, 0) << r.err;
    return dir / "reference.gif";
  }());
  Pane pane("COLORTERM=truecolor");
  ASSERT_TRUE(pane.started());
  pane.Command("cd " + dir.path() + " && " + Pelbrix() + " --video terminal --mute --record run.gif; echo status=$?");
  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(PictureShows(pane));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  pane.Key("C-F7");
  ASSERT_TRUE(pane.WaitFor([&] { return LastRow(pane) == "pelbrix: capturing video to ./pelbrix-capture-0001.gif"; }))
      << LastRow(pane);

  pane.Key("C-p");
  ASSERT_TRUE(pane.WaitFor([&] { return LastRow(pane) == "paused"; })) << LastRow(pane);
  auto pause_began = std::chrono::steady_clock::now();
  std::string paused = pane.Screen(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_EQ(pane.Screen(true), paused) << "the walk went on while paused";
  pane.Key("C-p");
  ASSERT_TRUE(pane.WaitFor([&] { return LastRow(pane) != "paused"; }));
  auto paused_for = std::chrono::steady_clock::now() - pause_began;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  pane.Key("C-F12");
  ASSERT_TRUE(pane.WaitFor([&] { return LastRow(pane) == "speed 2x"; })) << LastRow(pane);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  pane.Key("C-F7");
  pane.Key("C-F11");
  ASSERT_TRUE(pane.WaitFor([&] { return LastRow(pane) == "speed 1x"; })) << LastRow(pane);
  pane.Type("x");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  pane.Key("Escape");
  ASSERT_TRUE(pane.WaitForText("status=0")) << pane.Screen();
  auto ran_for = std::chrono::steady_clock::now() - started;
  // What was said over the picture is on standard error after it, on the normal screen.
  std::string screen = pane.Screen();
  std::size_t capturing = screen.find("pelbrix: capturing video to ./pelbrix-capture-0001.gif\n");
  EXPECT_NE(capturing, std::string::npos) << screen;
  EXPECT_NE(screen.find("pelbrix: wrote ./pelbrix-capture-0001.gif\n", capturing), std::string::npos) << screen;

  // The run's clock stood still while paused: its recording is shorter than the run by that.
  auto run = testgif::samples(dir / "run.gif");
  EXPECT_LT(run.size() * 0.02, std::chrono::duration<double>(ran_for - paused_for).count() + 0.2);
  // Until Ctrl+F12 the walk is the reference's, sample for sample; after it, twice as fast.
  auto places = testwalk::Places(run, reference);
  std::size_t faster = 0;
  while (faster < places.size() && places[faster] == long(faster)) ++faster;
  EXPECT_GT(faster, 40u) << "the walk at the normal speed is not the reference's";
  ASSERT_GT(places.size(), faster + 55);
  EXPECT_NEAR(testwalk::Rate(places, faster + 5, faster + 50), 2.0, 0.05);
  // The capture is what the terminal showed from Ctrl+F7 to Ctrl+F7: a stretch of the run's own.
  auto captured = testgif::samples(dir / "pelbrix-capture-0001.gif");
  ASSERT_GT(captured.size(), 50u);
  long at = testgif::find_run(run, captured);
  EXPECT_GT(at, 10);
  EXPECT_LT(at + captured.size() + 20, run.size()) << "the capture ended well before the run";
}

// A break ends a paused run as any other: Ctrl+C, the recording whole, the terminal given back.
TEST_F(TerminalRun, CtrlCEndsAPausedRun) {
  testproc::TempDir dir;
  Pane pane("COLORTERM=truecolor");
  ASSERT_TRUE(pane.started());
  pane.Command(Pelbrix() + " --video terminal --mute --record " + (dir / "run.gif") + "; echo status=$?");
  ASSERT_TRUE(PictureShows(pane));
  pane.Key("C-p");
  ASSERT_TRUE(pane.WaitFor([&] { return LastRow(pane) == "paused"; })) << LastRow(pane);
  pane.Key("C-c");
  ASSERT_TRUE(pane.WaitForText("status=130")) << pane.Screen();
  EXPECT_FALSE(testgif::samples(dir / "run.gif").empty()) << "the GIF is not whole";
  ExpectRestored(pane);
}

// The samples a run played through SDL's disk audio driver, which writes them to a file.
std::vector<std::int16_t> DiskSamples(const std::string& path) {
  std::string raw = testproc::read_file(path);
  std::vector<std::int16_t> samples(raw.size() / 2);
  std::memcpy(samples.data(), raw.data(), samples.size() * 2);
  return samples;
}

// The seconds from the first to the last sound, and the longest silence between them.
std::pair<double, double> SpanAndLongestSilence(const std::vector<std::int16_t>& s) {
  auto first = std::find_if(s.begin(), s.end(), [](std::int16_t v) { return v != 0; });
  auto last = std::find_if(s.rbegin(), s.rend(), [](std::int16_t v) { return v != 0; }).base();
  std::size_t longest = 0, silent = 0;
  for (auto i = first; i < last; ++i) longest = std::max(longest, silent = *i == 0 ? silent + 1 : 0);
  return {first < last ? (last - first) / 48000.0 : 0.0, longest / 48000.0};
}

// The terminal plays the speaker through the audio device, as the window does: the demo's beep,
// a tone that pauses with the run; --mute silences it, and no device is one line, no failure.
TEST_F(TerminalRun, TheSpeakerSoundsThroughTheAudioDevice) {
  testproc::TempDir dir;
  Pane pane("COLORTERM=truecolor SDL_AUDIODRIVER=disk");
  ASSERT_TRUE(pane.started());
  pane.Command("SDL_DISKAUDIOFILE=" + (dir / "beep.raw") + " " + Pelbrix() +
               " --video terminal --keys '300ms a 300ms <esc>' 2>" + (dir / "beep.err") + "; echo beep-status=$?");
  ASSERT_TRUE(pane.WaitForText("beep-status=0")) << pane.Screen();
  auto [beep, beep_gap] = SpanAndLongestSilence(DiskSamples(dir / "beep.raw"));
  EXPECT_NEAR(beep, 0.5, 0.02) << "the beep: half a second";
  EXPECT_EQ(testproc::read_file(dir / "beep.err").find("sound"), std::string::npos);

  pane.Command("clear; SDL_DISKAUDIOFILE=" + (dir / "tone.raw") + " PELBRIX_KERNEL_CASE=tone " KERNEL_PROGRAM
               " --video terminal --wav " + (dir / "tone.wav") + "; echo tone-status=$?");
  ASSERT_TRUE(pane.WaitFor([&] { return pane.Show("#{alternate_on}") == "1"; })) << pane.Screen();
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  pane.Key("C-p");
  ASSERT_TRUE(pane.WaitFor([&] { return LastRow(pane) == "paused"; })) << LastRow(pane);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  pane.Key("C-p");
  ASSERT_TRUE(pane.WaitFor([&] { return LastRow(pane) != "paused"; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  pane.Type("k");
  ASSERT_TRUE(pane.WaitForText("tone-status=0", 10)) << pane.Screen();
  auto [device_span, device_gap] = SpanAndLongestSilence(DiskSamples(dir / "tone.raw"));
  EXPECT_GT(device_gap, 0.8) << "the device went on playing while paused";
  EXPECT_GT(device_span, device_gap + 0.8) << "the tone before and after the pause";
  std::vector<std::int16_t> wav = DiskSamples(dir / "tone.wav");
  wav.erase(wav.begin(), wav.begin() + 22);
  auto [wav_span, wav_gap] = SpanAndLongestSilence(wav);
  EXPECT_LT(wav_gap, 0.001) << "the WAV has the paused time in it";
  EXPECT_LT(wav_span, device_span - 0.8);

  struct Case {
    const char* what;
    std::string options, said, marker;  // marker: what the shell says after, one of its own
  } cases[] = {
      {"--mute", "--mute", "", "muted-status"},
      {"no audio device", "", "pelbrix: the sound is off: no audio device", "no-device-status"},
  };
  for (const Case& c : cases) {
    std::string file = dir / (std::string(c.what) + ".raw"), err = dir / (std::string(c.what) + ".err");
    pane.Command("clear; SDL_DISKAUDIOFILE='" + file + "' SDL_AUDIODRIVER=" + (c.options.empty() ? "nosuchdevice " : "disk ") +
                 Pelbrix() + " --video terminal " + c.options + " --keys '300ms a 300ms <esc>' 2>'" + err + "'; echo " +
                 c.marker + "=$?");
    ASSERT_TRUE(pane.WaitForText(c.marker + "=0")) << c.what << pane.Screen();
    std::string said = testproc::read_file(err);
    EXPECT_EQ(said.substr(0, c.said.size()), c.said) << c.what;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), c.said.empty() ? 1 : 2) << c.what << ": " << said;
    EXPECT_FALSE(testproc::exists(file)) << c.what << ": nothing played";
  }
}

// Whether the pane's picture uses 24-bit colours (SGR 38;2 or 48;2), or only the 256.
bool TrueColourShown(Pane& pane) { return !TrueColours(pane.Screen(true)).empty(); }

// 24-bit colour by --color, by a terminfo entry with RGB, or by the terminal's answer (tmux
// answers XTVERSION), with no COLORTERM at all; what decided it is said at the end.
TEST_F(TerminalRun, TrueColourWithoutColortermByTheSwitchTerminfoOrTheTerminalsAnswer) {
  testproc::TempDir dir;
  std::string terminfo = dir / "terminfo";
  testproc::run({"/bin/mkdir", terminfo});
  testproc::run({"/bin/sh", "-c", "printf 'pelbrix-rgb|xterm-256color with RGB,\n\tRGB, use=xterm-256color,\n' > '" +
                                      (dir / "rgb.src") + "' && tic -x -o '" + terminfo + "' '" + (dir / "rgb.src") + "'"});
  struct Case {
    std::string command, said;
    bool truecolour;
  } cases[] = {
      {"--color truecolor", "24-bit colour, as --color truecolor asks", true},
      {"", "24-bit colour, as the terminal answered that it is tmux", true},
      {"--color 256", "the terminal's 256 colours, as --color 256 asks", false},
  };
  Pane pane("");
  ASSERT_TRUE(pane.started());
  for (const Case& c : cases) {
    std::string marker = "case-" + std::to_string(&c - cases) + "-status";
    pane.Command("unset COLORTERM; clear; " + Pelbrix() + " --video terminal " + c.command + "; echo " + marker + "=$?");
    ASSERT_TRUE(pane.WaitFor([&] {
      return pane.Show("#{alternate_on}") == "1" && (pane.Screen(true).find(";5;") != std::string::npos || TrueColourShown(pane));
    })) << c.command;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(TrueColourShown(pane), c.truecolour) << c.command;
    pane.Type("x");
    pane.Key("Escape");
    ASSERT_TRUE(pane.WaitForText(marker + "=0")) << pane.Screen();
    EXPECT_NE(pane.Screen().find("pelbrix: the picture was shown in " + c.said), std::string::npos) << pane.Screen();
    EXPECT_EQ(pane.Screen().find("\x1bP"), std::string::npos) << "a reply reached the screen";
  }
  // The entry of the terminal type says RGB: that decides before any question is asked.
  pane.Command("clear; TERM=pelbrix-rgb TERMINFO=" + terminfo + " " + Pelbrix() + " --video terminal; echo rgb-status=$?");
  ASSERT_TRUE(PictureShows(pane));
  pane.Type("x");
  pane.Key("Escape");
  ASSERT_TRUE(pane.WaitForText("rgb-status=0")) << pane.Screen();
  EXPECT_NE(pane.Screen().find("24-bit colour, as the terminfo entry of TERM=pelbrix-rgb has RGB"), std::string::npos)
      << pane.Screen();
}

// A terminal that answers no query (a pseudo-terminal read by the test, which answers nothing)
// gets the 256 colours after a short wait, said at the end; a key typed while the terminal was
// asked still reaches the program.
TEST(TerminalFrontEnd, ATerminalThatAnswersNothingGetsThe256ColoursAndLosesNoKey) {
  testproc::TempDir dir;
  std::string err = dir / "err";
  int terminal = -1;
  winsize size{50, 160, 0, 0};
  pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    for (const char* name : {"COLORTERM", "DISPLAY", "WAYLAND_DISPLAY", "TERMINFO"}) unsetenv(name);
    int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDERR_FILENO);
    execl(OWN_PROGRAM, OWN_PROGRAM, "--video", "terminal", "--mute", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string shown;
  bool typed = false;
  int status = -1;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10); std::chrono::steady_clock::now() < end;) {
    pollfd wait{terminal, POLLIN, 0};
    char bytes[4096];
    ssize_t n = poll(&wait, 1, 20) > 0 ? read(terminal, bytes, sizeof bytes) : 0;
    if (n > 0) shown.append(bytes, static_cast<std::size_t>(n));
    if (!typed && shown.find("\x1b[c") != std::string::npos) typed = write(terminal, "k", 1) == 1;  // the key it waits for
    if (waitpid(pid, &status, WNOHANG) == pid) break;
  }
  if (!WIFEXITED(status)) kill(pid, SIGKILL), waitpid(pid, &status, 0);
  close(terminal);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the key typed meanwhile was lost";
  EXPECT_NE(shown.find("\x1bP+q5463\x1b\\"), std::string::npos) << "the terminal was asked";
  EXPECT_NE(shown.find("8;5;"), std::string::npos) << "the picture in the 256 colours";
  EXPECT_EQ(shown.find(";2;"), std::string::npos) << "24-bit colour";
  EXPECT_NE(testproc::read_file(err).find("own: the picture was shown in the terminal's 256 colours, as it does not "
                                          "announce 24-bit colour"), std::string::npos) << testproc::read_file(err);
}

}  // namespace
