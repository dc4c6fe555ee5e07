// bios_video.cpp -- the video BIOS's cursor, pixel, teletype, mode query and DAC register functions.
#include <cstring>

#include "bios_internal.h"
#include "font/font8x8.h"

namespace pc {

namespace {

constexpr int text_rows = 25;
constexpr int cell_size = 8;  // a character cell of mode 13h: 8 x 8 pixels, 40 x 25 on the screen

// The BIOS's beep: a tone of divisor 533h (about 896 Hz) for 125 ms; the call returns after it.
constexpr std::uint32_t beep_divisor = 0x533;
constexpr Nanos beep_length = 125 * ns_per_ms;

// Character c at text cell (column, row) of the mode-13h screen: the glyph's dots in colour,
// the rest of the cell 0. Cells off the screen are not drawn.
void draw_glyph(std::array<Byte, 65536>& memory, Byte c, int column, int row, Byte colour) {
  if (column >= screen_width / cell_size || row >= text_rows) return;
  for (int y = 0; y < cell_size; ++y) {
    Byte bits = font8x8[c][y];
    Byte* out = &memory[(row * cell_size + y) * screen_width + column * cell_size];
    for (int x = 0; x < cell_size; ++x) out[x] = bits & (0x80 >> x) ? colour : 0;
  }
}

// The mode-13h screen moves up a text row: 8 pixel rows, the bottom ones cleared to 0.
void scroll_up(std::array<Byte, 65536>& memory) {
  constexpr int row_bytes = cell_size * screen_width;
  std::memmove(memory.data(), memory.data() + row_bytes, screen_bytes - row_bytes);
  std::memset(memory.data() + screen_bytes - row_bytes, 0, row_bytes);
}

// Moves the cursor past c as the teletype does on a screen `columns` wide: CR to the left edge,
// BS one cell left (not past the edge), LF a row down, anything else a cell right and, past the
// last column, to the start of the next row. True when the cursor would leave the bottom row:
// the screen scrolls and the cursor stays on the bottom row.
bool advance(BiosData::Cursor& cursor, Byte c, int columns) {
  switch (c) {
    case '\r': cursor.column = 0; return false;
    case '\b':
      if (cursor.column > 0) --cursor.column;
      return false;
    case '\n': break;
    default:
      if (cursor.column + 1 < columns) {
        ++cursor.column;
        return false;
      }
      cursor.column = 0;
      break;
  }
  if (cursor.row + 1 < text_rows) {
    ++cursor.row;
    return false;
  }
  cursor.row = text_rows - 1;
  return true;
}

void beep(Machine& m) {
  m.speaker.divisor = beep_divisor;
  m.notify_tone();
  m.advance_to(m.clock.now + beep_length);
  m.speaker.divisor = 0;
  m.notify_tone();
}

// Function 0Eh: teletype output of AL. In mode 13h the character is drawn in colour BL at the
// cursor of page 0; in any other mode it goes to standard output. BH (the page) is not used.
void teletype(Machine& m, const REGS& r) {
  Byte c = r.h.al;
  BiosData::Cursor& cursor = m.bios.cursor[0];
  if (c == '\a') return beep(m);
  if (m.vga.mode != mode_graphics) {
    write_console(m, std::string_view(reinterpret_cast<const char*>(&c), 1));
    advance(cursor, c, text_columns(m.vga.mode));
    return;
  }
  if (c != '\r' && c != '\n' && c != '\b') draw_glyph(m.vga.memory, c, cursor.column, cursor.row, r.h.bl);
  if (advance(cursor, c, text_columns(mode_graphics))) scroll_up(m.vga.memory);
}

// Function 0Ch: the pixel at column CX, row DX takes colour AL, in mode 13h and on the screen
// only. BH (the page) is not used: mode 13h has one.
void write_pixel(Machine& m, const REGS& r) {
  if (m.vga.mode != mode_graphics || r.x.cx >= screen_width || r.x.dx >= screen_height) return;
  m.vga.memory[r.x.dx * screen_width + r.x.cx] = r.h.al;
}

// Function 1017h: CX registers from BL on (wrapping from 255 to 0) into ES:DX, three bytes each.
void read_dac_block(Machine& m, const REGS& r, Word es) {
  Byte index = r.h.bl;
  Word offset = r.x.dx;
  for (std::uint32_t n = 0; n < r.x.cx; ++n, ++index) {
    for (int c = 0; c < 3; ++c) m.write_data(es, offset++, m.dac_ports.get(index, c, m.vga.dac));
  }
}

void dac_function(Machine& m, REGS& r, Word es) {
  switch (r.h.al) {
    case 0x10: m.dac_ports.set(r.h.bl, r.h.dh, r.h.ch, r.h.cl); break;
    case 0x15:
      r.h.dh = m.dac_ports.get(r.h.bl, 0, m.vga.dac);
      r.h.ch = m.dac_ports.get(r.h.bl, 1, m.vga.dac);
      r.h.cl = m.dac_ports.get(r.h.bl, 2, m.vga.dac);
      break;
    case 0x17: read_dac_block(m, r, es); break;
    default: break;
  }
}

}  // namespace

void video_more(Machine& m, REGS& r, Segments& seg) {
  switch (r.h.ah) {
    case 0x02:
      if (r.h.bh < m.bios.cursor.size()) m.bios.cursor[r.h.bh] = {r.h.dh, r.h.dl};
      break;
    case 0x03: {
      BiosData::Cursor c = r.h.bh < m.bios.cursor.size() ? m.bios.cursor[r.h.bh] : BiosData::Cursor{};
      r.h.dh = c.row;
      r.h.dl = c.column;
      r.x.cx = 0x0607;  // the cursor's shape: scan lines 6 to 7 of the cell
      break;
    }
    case 0x0C: write_pixel(m, r); break;
    case 0x0E: teletype(m, r); break;
    case 0x0F:
      r.h.al = m.vga.mode;
      r.h.ah = text_columns(m.vga.mode);
      r.h.bh = 0;
      break;
    case 0x10: dac_function(m, r, seg.es); break;
    default: break;
  }
}

}  // namespace pc
