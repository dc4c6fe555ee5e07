// terminal_render.cpp -- frames as half-block cells in 24-bit or 256-colour escape sequences.
#include "terminal_render.h"

#include <algorithm>
#include <charconv>
#include <cmath>


namespace host::term {

namespace {

// Turns a frame of palette indices into escape sequences, two pixels to a cell. fit picks the
// picture's place, set_layout maps its dots to source pixels, and each render converts the
// palette, then compares every cell outside the reserved rows with what was last sent. Changed
// cells go through draw, which moves the cursor and sets colours against a pen that mirrors the
// terminal's state. Output must therefore reach the terminal whole and in order, and forget must
// be called once something else has overwritten the picture.
constexpr const char* upper_half = "\xE2\x96\x80";  // U+2580, the upper pixel in the foreground
constexpr const char* lower_half = "\xE2\x96\x84";  // U+2584, the lower pixel in the foreground
constexpr const char* full_block = "\xE2\x96\x88";  // U+2588
constexpr int max_dots_wide = 320, max_dots_tall = 240;

void append_number(std::string& out, int n) {
  char digits[12];
  auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

constexpr std::uint32_t rgb(Byte r, Byte g, Byte b) { return std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b; }

// The xterm cube's level nearest to an 8-bit component: 0, 95, 135, 175, 215, 255.
int cube_step(int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; }
int cube_level(int step) { return step == 0 ? 0 : 55 + 40 * step; }
int square(int v) { return v * v; }

}  // namespace

// Height is tried first, and width limits it only when the result is too wide. With cell_aspect 2,
// 80 x 25 gives 50 dots tall and 67 wide, so left is 6; 40 x 25 is cut to 40 wide, 30 dots tall,
// so 15 rows from top 5.
Layout fit(int columns, int rows, double cell_aspect) {
  Layout l;
  l.columns = std::max(columns, 1);
  l.rows = std::max(rows, 1);
  // Written as a negated range so that NaN, which fails both comparisons, also falls back to 2.
  if (!(cell_aspect > 0.25 && cell_aspect < 8)) cell_aspect = 2;
  // A dot is a cell wide and half a cell tall; the picture is 4 wide for 3 tall.
  int dots_tall = std::min(2 * l.rows, max_dots_tall);
  int wide = static_cast<int>(std::lround(dots_tall * cell_aspect * 2 / 3));
  if (wide > std::min(l.columns, max_dots_wide)) {
    wide = std::min(l.columns, max_dots_wide);
    dots_tall = static_cast<int>(std::lround(wide * 3 / (cell_aspect * 2)));
  }
  l.width = std::max(wide, 1);
  // An odd number of dots rounds up to a whole cell, since a cell always holds two.
  l.height = std::clamp((dots_tall + 1) / 2, 1, l.rows);
  l.left = (l.columns - l.width) / 2;
  l.top = (l.rows - l.height) / 2;
  return l;
}

// Compares squared errors of the best cube colour and the best grey; a tie goes to the cube. For
// 128, 128, 128 the cube offers 135 (error 147) and the ramp exactly 128 at step 12, so the result
// is 244.
Byte nearest_256(Byte red, Byte green, Byte blue) {
  int r = cube_step(red), g = cube_step(green), b = cube_step(blue);
  int cube_error = square(cube_level(r) - red) + square(cube_level(g) - green) + square(cube_level(b) - blue);
  int grey = std::clamp((red + green + blue) / 3, 8, 238);
  int step = (grey - 8 + 5) / 10;
  int level = 8 + 10 * std::min(step, 23);
  int grey_error = square(level - red) + square(level - green) + square(level - blue);
  if (grey_error < cube_error) return static_cast<Byte>(232 + std::min(step, 23));
  return static_cast<Byte>(16 + 36 * r + 6 * g + b);
}

void Renderer::set_layout(const Layout& layout) {
  layout_ = layout;
  int dots_wide = layout.width, dots_tall = 2 * layout.height;
  source_x_.resize(dots_wide);
  source_y_.resize(dots_tall);
  // Each dot shows the pixel at its centre.
  for (int x = 0; x < dots_wide; ++x) source_x_[x] = static_cast<std::uint16_t>(pc::nearest_centre(x, pc::screen_width, dots_wide));
  for (int y = 0; y < dots_tall; ++y) source_y_[y] = static_cast<std::uint16_t>(pc::nearest_centre(y, pc::screen_height, dots_tall));
  // Unknown equals no real colour, neither a packed 24-bit value nor an index, so the next render
  // sends every cell it may draw.
  shown_.assign(static_cast<std::size_t>(layout.width) * layout.height, Cell{});
  pen_ = {};
}

void Renderer::forget() {
  std::fill(shown_.begin(), shown_.end(), Cell{});
  pen_ = {};
}

void Renderer::reserve_rows_from(int row) { reserved_from_ = row; }

void Renderer::palette(const Byte* dac) {
  auto colours = pc::palette_8bit(dac);
  for (int i = 0; i < 256; ++i) {
    auto [r, g, b] = colours[i];
    colour_[i] = colours_ == Colours::TrueColour ? rgb(r, g, b) : nearest_256(r, g, b);
  }
}

int Renderer::render(const Byte* pixels, const Byte* dac, std::string& out) {
  // Cells are compared by colour, not by pixel index: a palette change alone redraws the cells it
  // affects, and two indices of one colour count as the same.
  palette(dac);
  // Other output may have come between frames, so the first cell sent positions the cursor
  // absolutely and sets its colours afresh.
  pen_ = {};
  int sent = 0;
  for (int row = 0; row < layout_.height; ++row) {
    int terminal_row = layout_.top + row;
    const Byte* upper = pixels + source_y_[2 * row] * pc::screen_width;
    const Byte* lower = pixels + source_y_[2 * row + 1] * pc::screen_width;
    Cell* shown = &shown_[static_cast<std::size_t>(row) * layout_.width];
    if (terminal_row >= reserved_from_) {
      // Marked unknown while covered, so that these cells are sent again once the row is freed,
      // even if the picture has not changed.
      std::fill(shown, shown + layout_.width, Cell{});
      continue;
    }
    for (int column = 0; column < layout_.width; ++column) {
      Cell cell{colour_[upper[source_x_[column]]], colour_[lower[source_x_[column]]]};
      if (cell == shown[column]) continue;
      draw(terminal_row, layout_.left + column, cell, out);
      shown[column] = cell;
      ++sent;
    }
  }
  return sent;
}

// Draws one cell with the fewest colour changes: a blank or a full block for one colour, the
// upper or the lower half block for two.
void Renderer::draw(int row, int column, Cell cell, std::string& out) {
  move(row, column, out);
  const char* glyph;
  if (cell.top == cell.bottom) {
    if (pen_.bg == cell.top) {
      glyph = " ";
    } else if (pen_.fg == cell.top) {
      glyph = full_block;
    } else {
      // Passing the pen's own foreground changes only the background, as a blank shows nothing
      // else.
      set_colours(pen_.fg, cell.top, out);
      glyph = " ";
    }
  } else {
    // With the pen at red on blue, a cell of blue over red costs 2 as an upper half but 0 as a
    // lower half, so it needs no colour sequence.
    int upper_cost = (pen_.fg != cell.top) + (pen_.bg != cell.bottom);
    int lower_cost = (pen_.fg != cell.bottom) + (pen_.bg != cell.top);
    bool upper = upper_cost <= lower_cost;
    set_colours(upper ? cell.top : cell.bottom, upper ? cell.bottom : cell.top, out);
    glyph = upper ? upper_half : lower_half;
  }
  out += glyph;
  // After the last column the cursor stays put with a wrap pending: take it as unknown.
  pen_.column = column + 1 < layout_.columns ? column + 1 : -1;
}

void Renderer::move(int row, int column, std::string& out) {
  if (pen_.row == row && pen_.column == column) return;
  // A forward skip within the row is sent as a relative move, 4 columns as ESC [ 4 C; a column of
  // -1 or a move back needs the absolute form, which counts from 1.
  if (pen_.row == row && pen_.column >= 0 && column > pen_.column) {
    out += "\x1b[";
    append_number(out, column - pen_.column);
    out += 'C';
  } else {
    out += "\x1b[";
    append_number(out, row + 1);
    out += ';';
    append_number(out, column + 1);
    out += 'H';
  }
  pen_.row = row;
  pen_.column = column;
}

void Renderer::set_colours(std::uint32_t fg, std::uint32_t bg, std::string& out) {
  bool new_fg = fg != pen_.fg && fg != unknown, new_bg = bg != pen_.bg;
  if (!new_fg && !new_bg) return;
  out += "\x1b[";
  if (new_fg) append_colour(Layer::Foreground, fg, out);
  if (new_fg && new_bg) out += ';';
  if (new_bg) append_colour(Layer::Background, bg, out);
  out += 'm';
  if (new_fg) pen_.fg = fg;
  pen_.bg = bg;
}

// Appends the parameters alone, so that set_colours can join both layers in one sequence.
void Renderer::append_colour(Layer layer, std::uint32_t colour, std::string& out) const {
  out += layer == Layer::Background ? "48;" : "38;";
  if (colours_ == Colours::Cube256) {
    out += "5;";
    append_number(out, static_cast<int>(colour));
    return;
  }
  out += "2;";
  append_number(out, static_cast<int>(colour >> 16));
  out += ';';
  append_number(out, static_cast<int>(colour >> 8 & 0xFF));
  out += ';';
  append_number(out, static_cast<int>(colour & 0xFF));
}

}  // namespace host::term
