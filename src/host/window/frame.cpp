// frame.cpp -- picture layout and nearest-neighbour drawing of the indexed screen.
#include "frame.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace host {

int default_scale(Size desktop, pc::Aspect aspect) {
  Size base = pc::display_size(aspect);
  int across = desktop.width * 4 / (5 * base.width);
  int down = desktop.height * 4 / (5 * base.height);
  return std::max(1, std::min(across, down));
}

Rect letterbox(Size target, pc::Aspect aspect) {
  Size base = pc::display_size(aspect);
  // Width limited by the target's width, or by its height: whichever is tighter.
  int width = target.width, height = target.width * base.height / base.width;
  if (height > target.height) {
    height = target.height;
    width = target.height * base.width / base.height;
  }
  return {(target.width - width) / 2, (target.height - height) / 2, width, height};
}

void FrameDrawer::layout(Size target, pc::Aspect aspect) {
  if (target.width == target_.width && target.height == target_.height && aspect == aspect_) return;
  target_ = target;
  aspect_ = aspect;
  picture_ = letterbox(target, aspect);
  columns_.resize(static_cast<std::size_t>(std::max(0, picture_.width)));
  rows_.resize(static_cast<std::size_t>(std::max(0, picture_.height)));
  // The centre of each target pixel decides which screen pixel it shows.
  repeat_ = picture_.width % pc::screen_width == 0 ? picture_.width / pc::screen_width : 0;
  for (int x = 0; x < picture_.width; ++x)
    columns_[x] = static_cast<std::uint16_t>(pc::nearest_centre(x, pc::screen_width, picture_.width));
  for (int y = 0; y < picture_.height; ++y)
    rows_[y] = static_cast<std::uint16_t>(pc::nearest_centre(y, pc::screen_height, picture_.height));
}

// Paints black what lies outside the picture.
void FrameDrawer::draw_bars(std::uint32_t black, Byte* pixels, int pitch) const {
  auto fill = [&](int x, int y, int width, int height) {
    for (int row = y; row < y + height; ++row) {
      auto* line = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(row) * pitch);
      std::fill(line + x, line + x + width, black);
    }
  };
  const Rect& p = picture_;
  fill(0, 0, target_.width, p.y);
  fill(0, p.y + p.height, target_.width, target_.height - p.y - p.height);
  fill(0, p.y, p.x, p.height);
  fill(p.x + p.width, p.y, target_.width - p.x - p.width, p.height);
}

namespace {

// The 256 DAC registers as pixels of the target's layout.
void to_pixels(const Byte* dac, const PixelLayout& format, std::uint32_t* colour) {
  auto palette = pc::palette_8bit(dac);
  for (int i = 0; i < 256; ++i) {
    colour[i] = format.opaque | std::uint32_t{palette[i].red} << format.red_shift |
                std::uint32_t{palette[i].green} << format.green_shift | std::uint32_t{palette[i].blue} << format.blue_shift;
  }
}

// One screen row of indices as colours, four at a time: as fast as SDL's own 8-to-32-bit blit,
// where a plain loop is not.
void to_colours(const Byte* source, const std::uint32_t* colour, std::uint32_t* row) {
  for (int x = 0; x < pc::screen_width; x += 4) {
    row[x] = colour[source[x]];
    row[x + 1] = colour[source[x + 1]];
    row[x + 2] = colour[source[x + 2]];
    row[x + 3] = colour[source[x + 3]];
  }
}

// Each colour of the row n times over, n known to the compiler for the common scales.
template <int n>
void repeat(const std::uint32_t* row, std::uint32_t* line) {
  for (int x = 0; x < pc::screen_width; ++x, line += n) {
    for (int k = 0; k < n; ++k) line[k] = row[x];
  }
}

}  // namespace

// One screen row in colours, spread over a picture row: by whole repeats where the picture is a
// whole multiple of the screen's width, by the column table otherwise.
void FrameDrawer::spread(const std::uint32_t* row, std::uint32_t* line) const {
  switch (repeat_) {
    case 2: return repeat<2>(row, line);
    case 3: return repeat<3>(row, line);
    case 4: return repeat<4>(row, line);
    default: break;
  }
  if (repeat_ > 0) {
    for (int x = 0; x < pc::screen_width; ++x, line += repeat_) std::fill_n(line, repeat_, row[x]);
  } else {
    for (std::size_t x = 0; x < columns_.size(); ++x) line[x] = row[columns_[x]];
  }
}

void FrameDrawer::draw(const Byte* screen, const Byte* dac, const PixelLayout& format, void* pixels,
                       int pitch) const {
  std::uint32_t colour[256];
  to_pixels(dac, format, colour);
  auto* bytes = static_cast<Byte*>(pixels);
  draw_bars(format.opaque, bytes, pitch);
  draw_picture_rows(screen, colour, bytes, pitch, 0, rows_.size());
}

Rect FrameDrawer::draw_rows(const Byte* screen, const Byte* dac, const PixelLayout& format, void* pixels, int pitch,
                            int first, int end) const {
  // Picture rows show screen rows in order: those showing first .. end - 1 lie together.
  auto from = std::lower_bound(rows_.begin(), rows_.end(), first) - rows_.begin();
  auto to = std::lower_bound(rows_.begin(), rows_.end(), end) - rows_.begin();
  if (from == to) return {picture_.x, picture_.y, 0, 0};
  std::uint32_t colour[256];
  to_pixels(dac, format, colour);
  draw_picture_rows(screen, colour, static_cast<Byte*>(pixels), pitch, static_cast<std::size_t>(from),
                    static_cast<std::size_t>(to));
  return {picture_.x, picture_.y + static_cast<int>(from), picture_.width, static_cast<int>(to - from)};
}

// Picture rows from .. to - 1, in colours already looked up.
void FrameDrawer::draw_picture_rows(const Byte* screen, const std::uint32_t* colour, Byte* bytes, int pitch,
                                    std::size_t from, std::size_t to) const {
  const std::uint32_t* previous = nullptr;
  int previous_row = -1;
  std::uint32_t row[pc::screen_width];
  for (std::size_t y = from; y < to; ++y) {
    auto* line = reinterpret_cast<std::uint32_t*>(bytes + static_cast<std::ptrdiff_t>(picture_.y + y) * pitch) +
                 picture_.x;
    if (rows_[y] == previous_row) {  // a screen row shown on several picture rows: copy it
      std::memcpy(line, previous, columns_.size() * sizeof *line);
      continue;
    }
    const Byte* source = screen + rows_[y] * pc::screen_width;
    if (repeat_ == 1) {
      to_colours(source, colour, line);
    } else {
      to_colours(source, colour, row);
      spread(row, line);
    }
    previous = line;
    previous_row = rows_[y];
  }
}

}  // namespace host
