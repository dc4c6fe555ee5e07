// bios_internal.h -- what the BIOS services, the ports and the platform calls share inside src/pc.
#pragma once

#include <string_view>

#include "machine.h"

namespace pc {

// The segment registers a service call sees and may change; int86x stores them back.
struct Segments {
  Word es, ds;
};

// The flags a service returns: interrupts enabled, carry clear; the zero flag is bit 6.
constexpr Word flags_after_service = 0x0202;
constexpr Word zero_flag = 0x0040;

// Text columns of a display mode, as function 0Fh and the BIOS data area report them.
constexpr Byte text_columns(Byte mode) {
  switch (mode) {
    case 0x00: case 0x01: case 0x04: case 0x05: case 0x0D: case 0x13: return 40;
    default: return 80;
  }
}

// Waits, on the emulated clock, until a key is queued; ends the run with status 3 if no front
// end can ever deliver one (getch and the keyboard service's wait).
void wait_for_key(Machine& m);
// Writes text to standard output and shows it to the front ends (pc::printf, teletype in text mode).
void write_console(Machine& m, std::string_view text);

// The services besides the video BIOS's first functions: each reads and writes the register
// block as interrupt intno would.
void video_more(Machine& m, REGS& r, Segments& seg);  // 10h: 02h, 03h, 0Ch, 0Eh, 0Fh, 1010h, 1015h, 1017h
void keyboard_service(Machine& m, REGS& r);          // 16h
void timer_service(Machine& m, REGS& r);             // 1Ah
void mouse_service(Machine& m, REGS& r);             // 33h

}  // namespace pc
