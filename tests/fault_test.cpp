// fault_test.cpp -- the real pelbrix binary under faults: every ending signal at random moments of
// a recorded run, alone and twice at once, a run that hangs on its way out, outputs that fill up
// or pass the file size limit, standard output closed or a pipe that nobody reads, a WAV cut off
// early or streamed, a terminal that stops reading.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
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
  // A screenshot's name that leads to the full device, as a link in a folder of one's own.
  std::string full_link = dir / "full.png";
  ASSERT_EQ(symlink("/dev/full", full_link.c_str()), 0);
  struct Case {
    std::vector<std::string> args;
    std::string named;  // what the message must name
  } cases[] = {
      {{"--keys", "1s a 1s <esc>", "--record", "/dev/full"}, "cannot write '/dev/full'"},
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

}  // namespace
