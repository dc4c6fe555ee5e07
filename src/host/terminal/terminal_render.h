// terminal_render.h -- the 320 x 200 screen as terminal cells: two pixels a cell, changes only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screen.h"

namespace host::term {

// Where the picture goes in a terminal of columns x rows cells. The picture is width x height
// cells, each cell two pixels stacked (the upper and the lower half), from cell (left, top),
// counted from 0.
struct Layout {
  int columns = 0, rows = 0;
  int left = 0, top = 0;
  int width = 0, height = 0;
  bool operator==(const Layout&) const = default;
};

// The largest picture that fits the terminal and shows 4:3 on it, centred. cell_aspect is the
// height of a cell over its width (about 2 on most terminals). Never more pixels than 320 x 240,
// the screen as a VGA monitor shows it.
Layout fit(int columns, int rows, double cell_aspect);

enum class Colours { TrueColour, Cube256 };

// The xterm 256-colour index nearest to an 8-bit red, green, blue: one of the 6 x 6 x 6 cube
// (16..231) or the grey ramp (232..255).
Byte nearest_256(Byte red, Byte green, Byte blue);

// Renders frames into escape sequences for a terminal that shows what the previous render sent.
// Each render sends only the cells whose two colours changed, moving the cursor past the rest,
// and sets a colour only when it differs from the one in force. The output starts with the
// colours and the cursor position unknown and leaves them as the last cell drew them.
class Renderer {
 public:
  explicit Renderer(Colours colours) : colours_(colours) {}

  // A new place and size; forgets what the terminal shows (the caller clears it).
  void set_layout(const Layout& layout);
  const Layout& layout() const { return layout_; }
  // The terminal no longer shows the picture: the next render draws every cell.
  void forget();
  // Leaves the terminal rows from `row` (0-based) on to the caller; they are drawn again once freed.
  void reserve_rows_from(int row);

  // Appends to out what turns the last frame into this one: pixels are the 64 000 colour indices
  // of the screen, dac the 768 six-bit DAC components. Returns the number of cells sent.
  int render(const Byte* pixels, const Byte* dac, std::string& out);

 private:
  static constexpr std::uint32_t unknown = 0xFFFFFFFF;
  struct Cell {
    std::uint32_t top = unknown, bottom = unknown;
    bool operator==(const Cell&) const = default;
  };
  struct Pen {  // the terminal's cursor and colours as the output so far leaves them
    int row = -1, column = -1;
    std::uint32_t fg = unknown, bg = unknown;
  };

  void palette(const Byte* dac);
  void move(int row, int column, std::string& out);
  void set_colours(std::uint32_t fg, std::uint32_t bg, std::string& out);
  enum class Layer { Foreground, Background };
  void append_colour(Layer layer, std::uint32_t colour, std::string& out) const;
  void draw(int row, int column, Cell cell, std::string& out);

  Colours colours_;
  Layout layout_;
  int reserved_from_ = 1 << 30;
  std::vector<std::uint16_t> source_x_, source_y_;  // the pixel each dot column and dot row shows
  std::vector<Cell> shown_;                         // width x height cells, row by row
  std::uint32_t colour_[256] = {};                  // this frame's colour of each index
  Pen pen_;
};

}  // namespace host::term
