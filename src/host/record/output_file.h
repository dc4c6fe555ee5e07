// output_file.h -- a recording's output file: every failure becomes an error that names it.
#pragma once

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

#include "shown.h"

namespace host {

// An output file that turns every failure into std::runtime_error "cannot write 'name': reason".
// Writes are buffered and go out through the descriptor whole: one cut short by a signal goes
// on where it stopped. Closing without close() (on an error path) writes out what is buffered
// and discards errors.
class OutputFile {
 public:
  // Creates (or empties) the file at path. A break can cut the open short (of a FIFO that no
  // one reads): it then fails with "Interrupted system call".
  OutputFile(const std::string& path, std::string name)
      : fd_(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)), name_(std::move(name)) {
    if (fd_ < 0) fail(std::strerror(errno));
    buffer_.reserve(buffer_bytes);
  }
  // Takes over an open descriptor (a staged file made by the caller).
  OutputFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) { buffer_.reserve(buffer_bytes); }
  ~OutputFile() {
    if (fd_ < 0) return;
    flush();
    ::close(fd_);
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Appends size bytes; false if that failed (the reason is kept for fail()).
  bool try_write(const void* data, std::size_t size) noexcept {
    if (failed_) return false;
    const char* bytes = static_cast<const char*>(data);
    if (buffer_.size() + size > buffer_bytes && !flush()) return false;
    if (size >= buffer_bytes) return put(bytes, size);
    buffer_.insert(buffer_.end(), bytes, bytes + size);
    return true;
  }
  void write(const void* data, std::size_t size) {
    if (!try_write(data, size)) fail(reason());
  }
  // Writes out what is buffered; false if that failed.
  bool flush() noexcept {
    bool ok = put(buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok;
  }
  // Whether write_at can work: a file, not a pipe or a FIFO.
  bool seekable() const { return lseek(fd_, 0, SEEK_CUR) >= 0; }
  // Overwrites size bytes at offset, after writing out what is buffered; later writes append.
  void write_at(off_t offset, const void* data, std::size_t size) {
    if (!flush()) fail(reason());
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
      ssize_t n = pwrite(fd_, bytes, size, offset);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) fail(n < 0 ? std::strerror(errno) : "write error");
      bytes += n, size -= static_cast<std::size_t>(n), offset += n;
    }
  }
  // Writes out and closes; throws if anything written so far failed to reach the file.
  void close() {
    flush();
    if (::close(fd_) != 0) keep_errno();
    fd_ = -1;
    if (failed_) fail(reason());
  }
  [[noreturn]] void fail(const std::string& why) const {
    throw std::runtime_error("cannot write '" + pc::shown_path(name_) + "': " + why);
  }
  bool failed() const { return failed_; }
  // The reason of the first failed write, or a generic one.
  std::string reason() const { return errno_ ? std::strerror(errno_) : "write error"; }

 private:
  static constexpr std::size_t buffer_bytes = 1 << 16;

  // Writes all of data, going on after a signal cut a write short.
  bool put(const char* data, std::size_t size) noexcept {
    while (size > 0 && !failed_) {
      ssize_t n = ::write(fd_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0) errno = EIO;
        keep_errno();
        break;
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return !failed_;
  }
  void keep_errno() noexcept {
    if (!failed_) errno_ = errno;
    failed_ = true;
  }

  int fd_;
  std::string name_;
  std::vector<char> buffer_;
  bool failed_ = false;
  int errno_ = 0;
};

}  // namespace host
