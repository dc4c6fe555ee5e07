// output_file.h -- a recording's output file: every failure becomes an error that names it.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace host {

// An output file that turns every failure into std::runtime_error "cannot write 'name': reason".
// Closing without close() (on an error path) discards errors.
class OutputFile {
 public:
  OutputFile(const std::string& path, std::string name)
      : file_(std::fopen(path.c_str(), "wb")), name_(std::move(name)) {
    if (!file_) fail(std::strerror(errno));
  }
  ~OutputFile() {
    if (file_) std::fclose(file_);
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Appends size bytes; false if that failed (the reason is kept for fail()).
  bool try_write(const void* data, std::size_t size) noexcept {
    if (std::fwrite(data, 1, size, file_) == size) return true;
    keep_errno();
    return false;
  }
  void write(const void* data, std::size_t size) {
    if (!try_write(data, size)) fail(reason());
  }
  // Overwrites size bytes at offset, then goes back to the end for further writes.
  void write_at(long offset, const void* data, std::size_t size) {
    if (std::fseek(file_, offset, SEEK_SET) != 0) fail(std::strerror(errno));
    write(data, size);
    if (std::fseek(file_, 0, SEEK_END) != 0) fail(std::strerror(errno));
  }
  // Flushes and closes; throws if anything written so far failed to reach the file.
  void close() {
    if (std::fflush(file_) != 0 || std::ferror(file_)) keep_errno();
    if (std::fclose(file_) != 0) keep_errno();
    file_ = nullptr;
    if (failed_) fail(reason());
  }
  [[noreturn]] void fail(const std::string& why) const {
    throw std::runtime_error("cannot write '" + name_ + "': " + why);
  }
  bool failed() const { return failed_; }
  // The reason of the first failed write, or a generic one.
  std::string reason() const { return errno_ ? std::strerror(errno_) : "write error"; }

 private:
  void keep_errno() noexcept {
    if (!failed_) errno_ = errno;
    failed_ = true;
  }
  std::FILE* file_;
  std::string name_;
  bool failed_ = false;
  int errno_ = 0;
};


}  // namespace host
