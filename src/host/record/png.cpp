// png.cpp -- screenshots: the screen's colour indices and the DAC as an indexed PNG, via libpng.
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "record.h"

namespace host {
namespace {

// A libpng write struct and its info struct, destroyed together.
class PngWriter {
 public:
  explicit PngWriter(std::string& error)
      : png_(png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_error, on_warning)),
        info_(png_ ? png_create_info_struct(png_) : nullptr) {
    if (!info_) {
      png_destroy_write_struct(&png_, nullptr);
      throw std::runtime_error("libpng: out of memory");
    }
  }
  ~PngWriter() { png_destroy_write_struct(&png_, &info_); }
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  // Keeps libpng's message for the caller and returns to the setjmp point in encode().
  [[noreturn]] static void on_error(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
  }
  static void on_warning(png_structp, png_const_charp) {}

  png_structp png_;
  png_infop info_;
};

// A fresh file of our own beside path, under a short name of fixed length (so that no name is
// too long for it), created exclusively: never a link followed, never a file that was there.
// Returns its descriptor, its path in `temporary`; -1 with errno if none can be made.
int create_beside(const std::string& path, std::string& temporary) {
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = ".pelbrix-";
    for (int i = 0; i < 8; ++i) name += letters[random() % (sizeof letters - 1)];
    temporary = folder + name + ".tmp";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// A file written under a temporary name beside its destination and renamed onto it by commit();
// removed if never committed. A destination that exists and is not a regular file (a device such
// as /dev/stdout, a pipe) is written in place: a rename would put a plain file in its stead.
class StagedFile {
 public:
  explicit StagedFile(const std::string& path) : path_(path) {
    if (special(path)) {
      file_ = std::make_unique<OutputFile>(path, path);
      return;
    }
    int fd = create_beside(path, temporary_);
    if (fd < 0) {
      int error = errno;
      temporary_.clear();
      OutputFile(-1, path).fail(std::strerror(error));
    }
    file_ = std::make_unique<OutputFile>(fd, path);
  }
  ~StagedFile() {
    if (!committed_ && !temporary_.empty()) unlink(temporary_.c_str());
  }
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  OutputFile& file() { return *file_; }
  void commit() {
    file_->close();
    if (!temporary_.empty() && std::rename(temporary_.c_str(), path_.c_str()) != 0) file_->fail(std::strerror(errno));
    committed_ = true;
  }

 private:
  static bool special(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
  }
  std::string path_;
  std::string temporary_;  // empty when written in place
  std::unique_ptr<OutputFile> file_;
  bool committed_ = false;
};

std::array<png_color, 256> palette_of(const Byte* dac) {
  std::array<png_color, 256> palette;
  auto colours = pc::palette_8bit(dac);
  for (int i = 0; i < 256; ++i) palette[i] = {colours[i].red, colours[i].green, colours[i].blue};
  return palette;
}

void write_bytes(png_structp png, png_bytep data, png_size_t size) {
  auto* file = static_cast<OutputFile*>(png_get_io_ptr(png));
  if (!file->try_write(data, size)) png_error(png, "write failed");  // the file keeps the reason
}

void flush_nothing(png_structp) {}

// Encodes the image through the writer; false (libpng's message in the writer's error string)
// if libpng failed. Holds nothing that needs destroying, as libpng leaves it by longjmp.
bool encode(const PngWriter& writer, OutputFile& file, const Byte* pixels,
            const png_color* palette) {
  png_structp png = writer.png();
  png_infop info = writer.info();
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &file, write_bytes, flush_nothing);
  png_set_IHDR(png, info, pc::screen_width, pc::screen_height, 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, 256);
  png_write_info(png, info);
  for (int y = 0; y < pc::screen_height; ++y) png_write_row(png, pixels + y * pc::screen_width);
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

void write_png(const std::string& path, const Byte* pixels, const Byte* dac) {
  StagedFile staged(path);
  std::string error;
  PngWriter writer(error);
  auto palette = palette_of(dac);
  if (!encode(writer, staged.file(), pixels, palette.data())) {
    staged.file().fail(staged.file().failed() ? staged.file().reason() : "libpng: " + error);
  }
  staged.commit();
}

}  // namespace host
