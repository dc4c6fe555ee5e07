// ports.cpp -- port I/O (the DAC's ports, the input status register) and reads of the PC's memory.
//
// Each access is one bus cycle of emulated time (Clock::port_cost), so that a program polling a
// port or the BIOS tick count moves the clock and reaches the machine's retraces and front ends.
#include <algorithm>

#include "bios_internal.h"

namespace pc {

namespace {

// The display timing of mode 13h, 640 x 400 at 70 Hz (each of the 200 rows is scanned twice):
// a 25.175 MHz dot clock, 800 dots a line (640 shown, then 16 of front porch, 96 of horizontal
// sync, 48 of back porch), so 31.47 kHz; 449 lines a frame, counted from the first line of
// vertical sync, which is where retrace_time puts a retrace: 2 lines of sync, 35 of back porch,
// the 400 shown lines, 12 of front porch.
constexpr std::int64_t dots_per_line = 800, shown_dots = 640;
constexpr std::int64_t sync_lines = 2, first_shown_line = 37, shown_lines = 400;
constexpr Byte status_vertical_sync = 0x08, status_display_disabled = 0x01;

constexpr Word pixel_mask_port = 0x3C6, dac_read_index_port = 0x3C7, dac_write_index_port = 0x3C8,
               dac_data_port = 0x3C9, input_status_port = 0x3DA;

// Nanoseconds since the start of the latest retrace at the machine's time.
Nanos since_retrace(const Machine& m) {
  std::int64_t k = std::max<std::int64_t>(0, m.clock.next_retrace - 1);
  while (k > 0 && retrace_time(k) > m.clock.now) --k;
  while (retrace_time(k + 1) <= m.clock.now) ++k;
  return m.clock.now - retrace_time(k);
}

Byte read_port(Machine& m, Word port) {
  switch (port) {
    case pixel_mask_port:
    case dac_read_index_port:
    case dac_write_index_port:
    case dac_data_port: return m.dac_ports.read(port, m.vga.dac);
    case input_status_port: return input_status(since_retrace(m));
    default: return 0xFF;  // nothing answers
  }
}

void write_port(Machine& m, Word port, Byte value) {
  if (port >= dac_read_index_port && port <= dac_data_port) m.dac_ports.write(port, value);
}

Byte in_byte(unsigned port) {
  Machine& m = *current;
  m.spend_port();
  return read_port(m, static_cast<Word>(port));
}

void out_byte(unsigned port, unsigned value) {
  Machine& m = *current;
  m.spend_port();
  write_port(m, static_cast<Word>(port), static_cast<Byte>(value));
}

// A 16-bit access is the byte at the port, then the byte at the next one (the low byte first).
unsigned in_word(unsigned port) {
  unsigned low = in_byte(port);
  return low | in_byte(static_cast<Word>(port + 1)) << 8;
}

void out_word(unsigned port, unsigned value) {
  out_byte(port, value & 0xFF);
  out_byte(static_cast<Word>(port + 1), (value >> 8) & 0xFF);
}

// Byte `offset` of the BIOS data area (segment 0040h) as the services keep it.
Byte bios_data_byte(const Machine& m, Word offset) {
  std::int64_t count = timer_ticks(m.clock.now) % ticks_per_day;
  if (offset >= 0x50 && offset < 0x60) {
    const BiosData::Cursor& c = m.bios.cursor[(offset - 0x50) / 2];
    return offset % 2 ? c.row : c.column;
  }
  if (offset >= 0x6C && offset < 0x70) return static_cast<Byte>(count >> (8 * (offset - 0x6C)));
  switch (offset) {
    case 0x49: return m.vga.mode;
    case 0x4A: return text_columns(m.vga.mode);
    case 0x70: return timer_ticks(m.clock.now) / ticks_per_day > m.bios.day_read ? 1 : 0;
    case 0x84: return 24;  // rows on the screen, less one
    default: return 0;
  }
}

// The byte at a 20-bit address: the BIOS data area, the program's data segment (its
// placements), video memory; anything else reads 0.
Byte memory_byte(const Machine& m, std::uint32_t address) {
  constexpr std::uint32_t bios_data = 0x400, data = data_segment * 16u, video = video_segment * 16u;
  if (address >= bios_data && address < bios_data + 0x100) return bios_data_byte(m, static_cast<Word>(address - bios_data));
  if (address >= data && address < data + 0x10000) return m.read_data(data_segment, static_cast<Word>(address - data));
  if (address >= video && address < video + 0x10000) return m.vga.memory[address - video];
  return 0;
}

Byte memory_byte(const Machine& m, unsigned segment, unsigned offset) {
  return memory_byte(m, ((segment & 0xFFFF) * 16u + (offset & 0xFFFF)) & 0xFFFFF);
}

}  // namespace

Byte input_status(Nanos since) {
  since = std::clamp<Nanos>(since, 0, retrace_time(1) - 1);
  std::int64_t dots = since * 1007 / 40'000;  // 25.175 dots a microsecond
  std::int64_t line = dots / dots_per_line, dot = dots % dots_per_line;
  bool shown = line >= first_shown_line && line < first_shown_line + shown_lines && dot < shown_dots;
  return static_cast<Byte>((line < sync_lines ? status_vertical_sync : 0) | (shown ? 0 : status_display_disabled));
}

void DacPorts::write(Word port, Byte value) {
  if (port == dac_read_index_port || port == dac_write_index_port) {
    (port == dac_read_index_port ? read_index : write_index) = value;
    state = port == dac_read_index_port ? 3 : 0;
    component = 0;
    return;
  }
  if (port != dac_data_port) return;
  latch[component] = value & 0x3F;
  if (++component < 3) return;
  component = 0;
  set(write_index++, latch[0], latch[1], latch[2]);
}

Byte DacPorts::read(Word port, const std::array<Byte, 768>& shown) {
  switch (port) {
    case pixel_mask_port: return 0xFF;
    case dac_read_index_port: return state;
    case dac_write_index_port: return write_index;
    case dac_data_port: break;
    default: return 0xFF;
  }
  Byte value = get(read_index, component, shown);
  if (++component == 3) {
    component = 0;
    ++read_index;
  }
  return value;
}

Byte DacPorts::get(Byte index, int c, const std::array<Byte, 768>& shown) const {
  return (dirty[index] ? pending : shown)[index * 3 + c];
}

void DacPorts::set(Byte index, Byte red, Byte green, Byte blue) {
  pending[index * 3] = red & 0x3F;
  pending[index * 3 + 1] = green & 0x3F;
  pending[index * 3 + 2] = blue & 0x3F;
  dirty[index] = true;
  any_dirty = true;
}

void DacPorts::show(std::array<Byte, 768>& shown) {
  for (int i = 0; i < 256; ++i) {
    if (dirty[i]) std::copy_n(&pending[i * 3], 3, &shown[i * 3]);
  }
  dirty.fill(false);
  any_dirty = false;
}

void DacPorts::reset() { *this = DacPorts{}; }

}  // namespace pc

int inp(unsigned port) { return pc::in_byte(port); }
unsigned inpw(unsigned port) { return pc::in_word(port); }
int outp(unsigned port, int value) {
  pc::out_byte(port, static_cast<unsigned>(value));
  return value & 0xFF;
}
unsigned outpw(unsigned port, unsigned value) {
  pc::out_word(port, value);
  return value & 0xFFFF;
}

unsigned char inportb(int port) { return pc::in_byte(static_cast<unsigned>(port)); }
void outportb(int port, unsigned char value) { pc::out_byte(static_cast<unsigned>(port), value); }
int inport(int port) { return static_cast<int>(pc::in_word(static_cast<unsigned>(port))); }
void outport(int port, int value) { pc::out_word(static_cast<unsigned>(port), static_cast<unsigned>(value)); }

int peek(unsigned segment, unsigned offset) {
  pc::Machine& m = *pc::current;
  m.spend_port();
  return pc::memory_byte(m, segment, offset) | pc::memory_byte(m, segment, (offset + 1) & 0xFFFF) << 8;
}

char peekb(unsigned segment, unsigned offset) {
  pc::Machine& m = *pc::current;
  m.spend_port();
  return static_cast<char>(pc::memory_byte(m, segment, offset));
}
