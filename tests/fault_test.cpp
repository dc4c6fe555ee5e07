// fault_test.cpp -- the real pelbrix binary under faults: every ending signal at random moments of
// a recorded run, alone and twice at once, a run that hangs on its way out, outputs that fill up
// or pass the file size limit, standard output closed or a pipe that nobody reads, a WAV cut off
// early or streamed, a terminal that stops reading.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <random>
#include <thread>

#include "recordings.h"

namespace {

using namespace faults;

// A signal, how many times it is sent one right after the other, and at how many moments.
struct Ending {
  int signal, count, moments;
};

std::string EndingName(const ::testing::TestParamInfo<Ending>& info) {
  const char* abbrev = info.param.signal < SIGRTMIN ? sigabbrev_np(info.param.signal) : nullptr;
  std::string name = abbrev ? abbrev : "RT" + std::to_string(info.param.signal - SIGRTMIN);
  return info.param.count > 1 ? name + "_twice" : name;
}

class Break : public ::testing::TestWithParam<Ending> {};

TEST_P(Break, AtAnyMomentLeavesWholeRecordingsAndTheConventionalStatus) {
  Ending ending = GetParam();
  std::mt19937 random(1000 + ending.signal + 100 * ending.count);  // seeded: the same moments on every run
  std::uniform_real_distribution<double> moment(0.3, 2.9);  // from start-up to the beep
  for (int i = 0; i < ending.moments; ++i) {
    double at = moment(random);
    SCOPED_TRACE(std::string(strsignal(ending.signal)) + " x" + std::to_string(ending.count) + " after " +
                 std::to_string(at) + " s");
    TempDir dir;
    testproc::Options options;
    options.signal_after = at;
    options.signal = ending.signal;
    options.signal_count = ending.count;
    auto r = Pelbrix(RecordedDemo(dir, "max"), options);
    EXPECT_EQ(r.status, 128 + ending.signal) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(GifIsWhole(dir / "run.gif"));
    EXPECT_GT(WavSamples(dir / "run.wav"), 0);
  }
}

// The usual breaks at several moments, alone and twice at once (Ctrl+C pressed twice, the
// kernel's and the shell's hang-up of a closed terminal); every other signal whose default is to
// end the process at one moment.
std::vector<Ending> Endings() {
  std::vector<Ending> endings;
  for (int count : {1, 2}) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) endings.push_back({signal, count, 3});
  }
  for (int signal : {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT, SIGXCPU,
                     SIGRTMIN, SIGRTMIN + 7, SIGRTMAX})
    endings.push_back({signal, 1, 1});
  return endings;
}

INSTANTIATE_TEST_SUITE_P(Signals, Break, ::testing::ValuesIn(Endings()), EndingName);

// The pid of a run started as `sh -c 'echo $$ > pidfile; exec ...'`, once it is there.
pid_t WaitForPid(const std::string& file) {
  for (int tries = 0; tries < 500; ++tries) {
    std::string text = testproc::read_file(file);
    if (!text.empty() && text.back() == '\n') return std::stoi(text);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

std::string Quoted(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& w : words) line += " '" + w + "'";
  return line;
}

TEST(Break, AProgramHangingOnItsWayOutEndsOnlyAtABreakAfterTheGracePeriod) {
  // The GIF goes to a FIFO that is open for reading but never read: once the pipe is full every
  // write waits, and so does finishing the GIF after a break.
  TempDir dir;
  std::string fifo = dir / "run.gif";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::vector<std::string> args = {PELBRIX_BINARY, "--video", "none", "--speed", "max", "--keys", "200ms a 20s <esc>",
                                   "--record", fifo};
  testproc::Result r;
  std::atomic<bool> ended{false};
  std::thread run([&] {
    r = testproc::run({"/bin/sh", "-c", "echo $$ > " + (dir / "pid") + "; exec" + Quoted(args)});
    ended = true;
  });
  pid_t pid = WaitForPid(dir / "pid");
  ASSERT_GT(pid, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // the pipe fills in the cycling
  kill(pid, SIGTERM);
  kill(pid, SIGTERM);  // within the grace period: only remembered
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(ended) << "a second break ended the run before the grace period passed";
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  kill(pid, SIGTERM);  // after it: the process ends at once
  run.join();
  close(reader);
  EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
}

TEST(Break, ASignalIgnoredWhenTheRunStartsStaysIgnored) {
  // As nohup leaves a hang-up: the run goes on to its end.
  TempDir dir;
  testproc::Options options;
  options.signal_after = 0.5;
  options.signal = SIGHUP;
  auto r = testproc::run({"/bin/sh", "-c", "trap '' HUP; exec" + Quoted({PELBRIX_BINARY, "--video", "none", "--speed", "max",
                                                                         "--keys", "1s a 500ms <esc>"})},
                         options);
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(Break, WhileAnOutputFifoWaitsForAReaderIsABreakToo) {
  TempDir dir;
  std::string fifo = dir / "run.wav";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  testproc::Options options;
  options.signal_after = 0.5;
  options.signal = SIGTERM;
  auto r = Pelbrix({"--video", "none", "--keys", "1s a 1s <esc>", "--record", dir / "run.gif", "--wav", fifo}, options);
  EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(GifIsWhole(dir / "run.gif"));
}

TEST(FullOutput, IsAClearErrorAndAFailedRun) {
  TempDir dir;
  // Names that lead to the full device, as links in a folder of one's own.
  std::string full_link = dir / "full.png", full_gif = dir / "full.gif";
  ASSERT_EQ(symlink("/dev/full", full_link.c_str()), 0);
  ASSERT_EQ(symlink("/dev/full", full_gif.c_str()), 0);
  struct Case {
    std::vector<std::string> args;
    std::string named;  // what the message must name
  } cases[] = {
      {{"--keys", "1s a 1s <esc>", "--record", full_gif}, "cannot write '" + full_gif + "'"},
      {{"--keys", "1s a 1s <esc>", "--wav", "/dev/full"}, "cannot write '/dev/full'"},
      {{"--keys", "1s shot:" + full_link + " a 1s <esc>"}, "cannot write '" + full_link + "'"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--video", "none"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = Pelbrix(args);
    EXPECT_EQ(r.status, 4) << c.named << "\n" << r.err;
    EXPECT_NE(r.err.find(c.named + ": No space left on device"), std::string::npos) << r.err;
  }
  struct stat link {};
  ASSERT_EQ(lstat(full_link.c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the screenshot replaced the link to /dev/full";
}

TEST(StandardOutput, ClosedFullOrBrokenEndsTheRunWithAnErrorAndIntactRecordings) {
  TempDir reference;
  auto plain = Pelbrix(RecordedDemo(reference, "1"));
  ASSERT_EQ(plain.status, 0) << plain.err;
  struct Case {
    testproc::Stdout stdout_to;
    std::string reason;
  } cases[] = {
      {testproc::Stdout::Closed, "Bad file descriptor"},
      {testproc::Stdout::Full, "No space left on device"},
      {testproc::Stdout::BrokenPipe, "Broken pipe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    TempDir dir;
    testproc::Options options;
    options.stdout_to = c.stdout_to;
    auto r = Pelbrix(RecordedDemo(dir, "1"), options);
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_NE(r.err.find("pelbrix: cannot write to standard output"), std::string::npos) << r.err;
    // The program's text went nowhere else: the recordings are those of an undisturbed run.
    EXPECT_TRUE(testproc::read_file(dir / "run.gif") == testproc::read_file(reference / "run.gif"));
    EXPECT_TRUE(testproc::read_file(dir / "run.wav") == testproc::read_file(reference / "run.wav"));
  }
}

TEST(FileSizeLimit, IsAFailedWriteNamingTheFileAndTheOtherRecordingStaysWhole) {
  TempDir dir;
  // 200 KiB: the GIF passes it in the cycling, the WAV of the run stays below.
  auto r = testproc::run({"/usr/bin/prlimit", "--fsize=204800", PELBRIX_BINARY, "--video", "none", "--keys",
                          "1s a 1s <esc>", "--record", dir / "run.gif", "--wav", dir / "run.wav"});
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_NE(r.err.find("cannot write '" + (dir / "run.gif") + "': File too large"), std::string::npos) << r.err;
  EXPECT_GT(WavSamples(dir / "run.wav"), 0);
}

TEST(Wav, KilledAtOnceIsAlreadyAValidFile) {
  TempDir dir;
  testproc::Options options;
  options.signal_after = 0.15;  // before the first chunk of samples is due
  options.signal = SIGKILL;
  auto r = Pelbrix({"--video", "none", "--speed", "max", "--keys", "5s a 1s <esc>", "--wav", dir / "run.wav"}, options);
  EXPECT_EQ(r.status, 128 + SIGKILL);
  EXPECT_GE(WavSamples(dir / "run.wav"), 0) << "the header is on disk from the start";
}

TEST(Wav, ToAFifoIsAStreamOfUnknownLength) {
  TempDir dir;
  std::vector<std::string> script = {"--video", "none", "--keys", "1s a 1s <esc>", "--wav"};
  auto with_wav = [&](const std::string& path) {
    std::vector<std::string> args = script;
    args.push_back(path);
    return args;
  };
  ASSERT_EQ(Pelbrix(with_wav(dir / "file.wav")).status, 0);
  std::string fifo = dir / "stream.wav";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string stream;
  std::thread reader([&] { stream = testproc::read_file(fifo); });
  auto r = Pelbrix(with_wav(fifo));
  reader.join();
  EXPECT_EQ(r.status, 0) << r.err;
  std::string file = testproc::read_file(dir / "file.wav");
  ASSERT_EQ(stream.size(), file.size());
  EXPECT_EQ(stream.substr(0, 4), "RIFF");
  EXPECT_EQ(stream.substr(4, 4), std::string(4, '\xff')) << "RIFF size: unknown";
  EXPECT_EQ(stream.substr(40, 4), std::string(4, '\xff')) << "data size: unknown";
  EXPECT_EQ(stream.substr(8, 32), file.substr(8, 32)) << "the format, as in a file";
  EXPECT_TRUE(stream.substr(44) == file.substr(44)) << "the samples, as in a file";
}

TEST(IdleLimit, HoldsAtEverySpeed) {
  // The Esc goes with the key that ends the walk, so the cycling never ends; under max the clock
  // follows the wall clock, so this takes the whole minute.
  auto r = Pelbrix({"--video", "none", "--speed", "max", "--keys", "2s a 0s <esc>"});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.err.find("the key script is used up and the program ran 60 s more"), std::string::npos) << r.err;
}

// A run of the real binary on a pseudo-terminal of the test's own, whose output nobody reads.
class StalledTerminal {
 public:
  explicit StalledTerminal(const std::vector<std::string>& args) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) || unlockpt(master_)) return;
    std::string name = ptsname(master_);
    winsize size{24, 80, 0, 0};
    ioctl(master_, TIOCSWINSZ, &size);
    slave_ = open(name.c_str(), O_RDWR | O_NOCTTY);  // kept to read the settings
    tcgetattr(slave_, &before_);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      int tty = open(name.c_str(), O_RDWR);  // the controlling terminal
      for (int fd = 0; fd < 3; ++fd) dup2(tty, fd);
      putenv(const_cast<char*>("COLORTERM=truecolor"));
      putenv(const_cast<char*>("TERM=xterm-256color"));
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~StalledTerminal() {
    if (pid_ > 0 && status_ < 0) kill(pid_, SIGKILL), waitpid(pid_, nullptr, 0);
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  void Type(const std::string& keys) { (void)!write(master_, keys.data(), keys.size()); }
  // The exit status, or -1 if the run did not end within that many seconds.
  int WaitForEnd(double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) return status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  // Whether the terminal has its settings of before the run: echo and line mode.
  bool SettingsRestored() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now.c_lflag == before_.c_lflag && now.c_iflag == before_.c_iflag && now.c_cc[VMIN] == before_.c_cc[VMIN];
  }

 private:
  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  termios before_{};
};

TEST(StalledTerminal, ABreakIsCarriedOutWhileTheTerminalTakesNoBytes) {
  TempDir dir;
  StalledTerminal run({PELBRIX_BINARY, "--video", "terminal", "--record", dir / "run.gif", "--wav", dir / "run.wav"});
  ASSERT_TRUE(run.started());
  // The first frame of the picture already fills what the terminal holds unread.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  run.Type("a");  // keys still come in: the walk ends, the palette flows
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  run.Type("\x1b");  // Esc: the fade, the beep, then text mode, whose switch the terminal does not take
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  kill(run.pid(), SIGTERM);
  EXPECT_EQ(run.WaitForEnd(10), 128 + SIGTERM) << "the break was not carried out";
  EXPECT_TRUE(run.SettingsRestored()) << "the terminal's settings are put back whatever the screen took";
  EXPECT_TRUE(GifIsWhole(dir / "run.gif"));
  EXPECT_GT(WavSamples(dir / "run.wav"), 0);
}

}  // namespace
