// process.h -- runs a program of ours as a real process and collects what it did.
#pragma once

#include <string>
#include <vector>

namespace testproc {

struct Result {
  int status = -1;  // exit status, or 128 + signal when killed
  std::string out, err;
};

// Where the process's standard output goes.
enum class Stdout {
  Captured,    // a pipe read into Result::out
  Closed,      // no descriptor 1 at all
  BrokenPipe,  // a pipe whose reading end is already closed
  Full,        // /dev/full: every write fails for want of space
};

struct Options {
  std::string stdin_text;          // fed to standard input, then closed
  std::vector<std::string> env;    // extra NAME=VALUE entries; a bare NAME removes the variable
  std::string cwd;                 // working folder, or the current one
  double signal_after = -1;        // send `signal` after this many seconds of wall time
  int signal = 0;
  int signal_count = 1;            // sent that many times, one right after the other
  Stdout stdout_to = Stdout::Captured;
};

// Runs argv (argv[0] a path) to its end.
Result run(const std::vector<std::string>& argv, const Options& options = {});

// A fresh empty folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// An X server of the test's own (Xvfb, 1280 x 1024) on a display it picks itself, stopped with
// the object. display() is empty if it could not start; its output goes to `log`.
class Xvfb {
 public:
  explicit Xvfb(const std::string& log = "/dev/null");
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  const std::string& display() const { return display_; }
  // Stops the server now, as a crash or a dropped connection would take it away.
  void stop();

 private:
  int pid_ = -1;
  std::string display_;
};

std::string read_file(const std::string& path);
bool exists(const std::string& path);
std::vector<std::string> list(const std::string& folder);

}  // namespace testproc
