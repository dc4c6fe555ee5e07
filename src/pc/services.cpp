// services.cpp -- the keyboard BIOS (interrupt 16h) and the timer's tick count (interrupt 1Ah).
#include "bios_internal.h"

namespace pc {

Word Keyboard::peek_key() const {
  Entry key = keys[head];
  return static_cast<Word>(key.scan << 8 | (key.part == Whole ? codes[head] : 0));
}

Word Keyboard::read_key() {
  Word key = peek_key();
  bool pair = keys[head].part == ExtendedHead && queued > 1;
  read();
  if (pair) read();
  return key;
}

std::int64_t timer_ticks(Nanos t) {
  // t x 1 193 182 / (65 536 x 10^9), exactly, without overflowing 64 bits: whole seconds first.
  if (t <= 0) return 0;
  std::int64_t seconds = t / ns_per_s, rest = t % ns_per_s;
  std::int64_t whole = seconds * timer_hz;  // timer periods in the whole seconds
  return whole / 65536 + (whole % 65536 * ns_per_s + rest * timer_hz) / (65536 * ns_per_s);
}

// Interrupt 16h. AH 00h or 10h waits for a key and returns it in AX (the scan code in AH, the
// character in AL, 0 for an extended key); 01h or 11h returns the waiting key in AX with the
// zero flag clear and leaves it queued, or sets the zero flag (AX unchanged) when there is none;
// 02h gives the shift keys' state in AL (12h: in AX), always none. Other functions change nothing.
void keyboard_service(Machine& m, REGS& r) {
  switch (r.h.ah) {
    case 0x00:
    case 0x10:
      wait_for_key(m);
      r.x.ax = m.keyboard.read_key();
      break;
    case 0x01:
    case 0x11:
      if (!m.keyboard.waiting()) {
        r.x.flags |= zero_flag;
        break;
      }
      r.x.ax = m.keyboard.peek_key();
      break;
    case 0x02: r.h.al = 0; break;
    case 0x12: r.x.ax = 0; break;
    default: break;
  }
}

// Interrupt 1Ah, function 00h: the ticks since the machine started, counted as the BIOS counts
// them (back to 0 at midnight, every 1 573 040 ticks), in CX (high word) and DX (low word); AL is
// 1 when a midnight has passed since the last such call, else 0. Other functions change nothing.
void timer_service(Machine& m, REGS& r) {
  if (r.h.ah != 0x00) return;
  std::int64_t ticks = timer_ticks(m.clock.now), day = ticks / ticks_per_day, count = ticks % ticks_per_day;
  r.x.cx = static_cast<Word>(count >> 16);
  r.x.dx = static_cast<Word>(count);
  r.h.al = day > m.bios.day_read ? 1 : 0;
  m.bios.day_read = day;
}

}  // namespace pc
