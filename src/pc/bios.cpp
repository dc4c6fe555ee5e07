// bios.cpp -- the video BIOS (interrupt 10h) and the register-block calls that reach every service.
#include <algorithm>
#include <cstring>

#include "bios_internal.h"

namespace pc {

namespace {

// Function 00h: set the video mode in AL; bit 7 keeps video memory, as on a VGA BIOS. The
// standard colours show at once, and the cursors go home.
void set_mode(Machine& m, REGS& r) {
  Byte mode = r.h.al & 0x7F;
  if (!(r.h.al & 0x80)) m.vga.memory.fill(0);
  m.vga.mode = mode;
  m.vga.dac = standard_palette(mode);
  m.dac_ports.reset();
  m.bios.cursor = {};
  m.notify_mode_set();
}

// Function 0Dh: AL = the colour index at column CX, row DX, the offset formed in 16 bits.
void read_pixel(Machine& m, REGS& r) {
  Word offset = static_cast<Word>(r.x.dx * screen_width + r.x.cx);
  r.h.al = m.vga.memory[offset];
}

// Function 1012h: load CX DAC registers from BX on, three bytes each from ES:DX. The write index
// wraps from 255 to 0 as the DAC's does; each component keeps its low 6 bits. The load takes
// effect at the next vertical retrace, and the call returns then; the table is read at that
// moment (nothing of the program runs in between). What the program wrote to the registers it
// loads before (through the ports or 1010h) no longer shows.
void load_dac(Machine& m, REGS& r, Word es) {
  m.wait_for_retrace();
  std::uint32_t first = r.h.bl, count = r.x.cx;
  if (m.dac_ports.any_dirty) {
    for (std::uint32_t n = 0; n < std::min<std::uint32_t>(count, 256); ++n) m.dac_ports.forget(static_cast<Byte>(first + n));
  }
  // The usual whole-table load from one placement: one pass that the compiler vectorises.
  if (const Byte* table = m.data_span(es, r.x.dx, 3 * count); table && first + count <= 256) {
    Byte* dac = &m.vga.dac[first * 3];
    for (std::uint32_t i = 0; i < 3 * count; ++i) dac[i] = table[i] & 0x3F;
    return;
  }
  Byte index = static_cast<Byte>(first);
  Word offset = r.x.dx;
  for (std::uint32_t n = 0; n < count; ++n, ++index) {
    for (int c = 0; c < 3; ++c) m.vga.dac[index * 3 + c] = m.read_data(es, offset++) & 0x3F;
  }
}

void video_service(Machine& m, REGS& r, Segments& seg) {
  switch (r.h.ah) {
    case 0x00: set_mode(m, r); break;
    case 0x0D: read_pixel(m, r); break;
    case 0x10:
      if (r.h.al == 0x12) load_dac(m, r, seg.es);
      else video_more(m, r, seg);
      break;
    default: video_more(m, r, seg); break;
  }
}

int serve(int intno, REGS* in, REGS* out, Segments& seg) {
  Machine& m = *current;
  REGS r = *in;
  m.spend(m.clock.service_cost);
  r.x.cflag = 0;
  r.x.flags = flags_after_service;
  switch (intno) {
    case 0x10: video_service(m, r, seg); break;
    case 0x16: keyboard_service(m, r); break;
    case 0x1A: timer_service(m, r); break;
    case 0x33: mouse_service(m, r); break;
    default: break;
  }
  m.placements.clear();
  m.next_offset = 0x100;
  *out = r;
  return r.x.ax;
}

}  // namespace

namespace {

Word place(const Byte* table, Byte* writable, size_t bytes) {
  Machine& m = *current;
  auto size = static_cast<std::uint32_t>(std::min<size_t>(bytes, 0x10000 - m.next_offset));
  Word offset = m.next_offset;
  m.placements.push_back({table, offset, size, writable});
  m.next_offset = static_cast<Word>(std::min<std::uint32_t>(0xFFF0, (offset + size + 15) & ~15u));
  return offset;
}

}  // namespace

Word data_offset(const void* table, size_t bytes) { return place(static_cast<const Byte*>(table), nullptr, bytes); }

Word data_offset(void* buffer, size_t bytes) {
  return place(static_cast<const Byte*>(buffer), static_cast<Byte*>(buffer), bytes);
}

// The host bytes of segment:offset .. offset + bytes - 1 if one placement holds them all.
const Byte* Machine::data_span(Word segment, Word offset, std::uint32_t bytes) const {
  if (segment != data_segment) return nullptr;
  for (const Placement& p : placements) {
    if (offset >= p.offset && offset - p.offset + bytes <= p.size) return p.host + (offset - p.offset);
  }
  return nullptr;
}

// One byte of segment:offset as a service reads it: video memory, a placement, or 0.
Byte Machine::read_data(Word segment, Word offset) const {
  if (segment == video_segment) return vga.memory[offset];
  if (segment != data_segment) return 0;
  for (const Placement& p : placements) {
    if (offset >= p.offset && std::uint32_t(offset - p.offset) < p.size) return p.host[offset - p.offset];
  }
  return 0;
}

void Machine::write_data(Word segment, Word offset, Byte value) {
  if (segment == video_segment) {
    vga.memory[offset] = value;
    return;
  }
  if (segment != data_segment) return;
  for (const Placement& p : placements) {
    if (offset >= p.offset && std::uint32_t(offset - p.offset) < p.size) {
      if (p.writable) p.writable[offset - p.offset] = value;
      return;
    }
  }
}

std::array<Byte, dac_bytes> standard_palette(Byte mode) {
  std::array<Byte, dac_bytes> dac{};
  // The sixteen colours of the text attributes, then (in mode 13h) greys and hue rings.
  static constexpr Byte ega[16][3] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
      {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) std::memcpy(&dac[i * 3], ega[i], 3);
  if (mode != mode_graphics) return dac;
  static constexpr Byte greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) dac[(16 + i) * 3] = dac[(16 + i) * 3 + 1] = dac[(16 + i) * 3 + 2] = greys[i];
  // Nine rings of 24 hues: three intensities, each at three saturations. Each ring is given by
  // five levels from its low to its high value; the hue walks blue, magenta, red, yellow, green, cyan.
  static constexpr Byte levels[9][5] = {
      {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  for (int ring = 0; ring < 9; ++ring) {
    for (int h = 0; h < 24; ++h) {
      // Each channel's level over the 24 steps: rise 4, hold 8 high, fall 4, hold 8 low.
      auto level = [&](int shift) {
        int p = (h + shift) % 24;
        int step = p < 4 ? p : p < 12 ? 4 : p < 16 ? 16 - p : 0;
        return levels[ring][step];
      };
      Byte* e = &dac[(32 + ring * 24 + h) * 3];
      e[0] = level(0);   // red rises first, from blue to magenta
      e[1] = level(16);  // green rises from red to yellow
      e[2] = level(8);   // blue falls from magenta to red, rises from green to cyan
    }
  }
  return dac;
}

}  // namespace pc

int int86(int intno, REGS* in, REGS* out) {
  // ES as the program's start-up left it; the services that take ES take it from int86x
  pc::Segments seg{pc::data_segment, pc::data_segment};
  return pc::serve(intno, in, out, seg);
}

int int86x(int intno, REGS* in, REGS* out, SREGS* seg) {
  pc::Segments loaded{seg->es, seg->ds};
  int ax = pc::serve(intno, in, out, loaded);
  seg->es = loaded.es;
  seg->ds = loaded.ds;
  return ax;
}

void segread(SREGS* seg) {
  seg->es = pc::data_segment;
  seg->cs = pc::code_segment;
  seg->ss = pc::data_segment;
  seg->ds = pc::data_segment;
}
