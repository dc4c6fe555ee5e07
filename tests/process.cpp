// process.cpp -- fork and exec with pipes for the end-to-end tests.
#include "process.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testproc {

namespace {

// Makes a single read of up to 4096 bytes, so it is called only once poll has reported the
// descriptor. End of file and a read error both clear `open`.
void drain(int fd, std::string& into, bool& open) {
  char buffer[4096];
  ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) into.append(buffer, static_cast<size_t>(n));
  else open = false;
}

}  // namespace

// The child rearranges its descriptors and execs; the parent feeds standard input, collects both
// outputs until they close, then reaps the child. Status 127 also stands for a failed chdir or
// exec.
Result run(const std::vector<std::string>& argv, const Options& options) {
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) std::abort();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // The child must not keep in[1] in particular: while it held a writing end of its own input,
    // it would never see end of file.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (options.stdout_to == Stdout::Closed) close(1);
    int full = options.stdout_to == Stdout::Full ? open("/dev/full", O_WRONLY) : -1;
    if (full >= 0) {
      dup2(full, 1);
      close(full);
    }
    int broken[2];
    if (options.stdout_to == Stdout::BrokenPipe && pipe(broken) == 0) {
      signal(SIGPIPE, SIG_DFL);  // as a shell starts it, whatever this test process ignores
      dup2(broken[1], 1);
      close(broken[0]);
      close(broken[1]);
    }
    // _exit leaves without flushing stdio buffers copied from the test process, which would
    // otherwise be written twice.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(127);
    // putenv keeps the pointer and makes no copy; the strings in `options` live on until execve.
    for (const std::string& e : options.env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // No PATH search is made, and a relative argv[0] is resolved after the chdir above.
    execve(args[0], args.data(), environ);
    _exit(127);
  }
  // The parent's copies of the child's ends must go, or the reads below would never reach end of
  // file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Otherwise writing to a child that has already exited would kill the test process. The setting
  // stays in force after this call.
  signal(SIGPIPE, SIG_IGN);
  if (!options.stdin_text.empty()) {
    ssize_t ignored = write(in[1], options.stdin_text.data(), options.stdin_text.size());
    (void)ignored;
  }
  close(in[1]);
  Result result;
  // A negative signal_after counts as already signalled, so nothing is sent.
  bool out_open = true, err_open = true, signalled = options.signal_after < 0;
  auto start = std::chrono::steady_clock::now();
  while (out_open || err_open) {
    // poll skips an entry whose descriptor is -1, so a closed stream is not read again. The 20 ms
    // timeout keeps the signal time checked while the child is silent.
    pollfd fds[2] = {{out_open ? out[0] : -1, POLLIN, 0}, {err_open ? err[0] : -1, POLLIN, 0}};
    poll(fds, 2, 20);
    if (fds[0].revents) drain(out[0], result.out, out_open);
    if (fds[1].revents) drain(err[0], result.err, err_open);
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!signalled && elapsed >= options.signal_after) {
      // The child is not reaped until waitpid below, so its pid cannot have passed to another
      // process.
      for (int i = 0; i < options.signal_count; ++i) kill(pid, options.signal);
      signalled = true;
    }
  }
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by SIGTERM (15), for example, gives 143.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pelbrix-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so `pattern` then holds the real path.
  if (!mkdtemp(pattern.data())) std::abort();
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // With an error code the call reports failure without throwing, which a destructor must not do.
  std::filesystem::remove_all(path_, ignored);
}

Xvfb::Xvfb(const std::string& log) {
  int ready[2];
  if (pipe(ready) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    int null = open("/dev/null", O_RDONLY);
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(null, 0), dup2(out, 1), dup2(out, 2);
    std::string fd = std::to_string(ready[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr);
    _exit(127);
  }
  // If the server fails to start, the read below ends only because no writing end is left open
  // here.
  close(ready[1]);
  char number[16] = "";
  ssize_t n = read(ready[0], number, sizeof number - 1);  // written once the server listens
  close(ready[0]);
  // The zero-filled buffer is read one byte short, so atoi finds a terminator; "12\n" becomes
  // ":12".
  if (n > 0) display_ = ":" + std::to_string(std::atoi(number));
}

Xvfb::~Xvfb() { stop(); }

void Xvfb::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  // Makes a second call, such as the destructor's after an explicit stop, do nothing.
  pid_ = -1;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

bool exists(const std::string& path) { return std::filesystem::exists(path); }

// Gives bare names, without subfolders' contents and in no particular order; throws if the folder
// cannot be opened.
std::vector<std::string> list(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

}  // namespace testproc
