// platform.cpp -- the console keyboard, timer, speaker, text console and process calls of pc.h.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "bios_internal.h"
#include "breaks.h"

// The hot path: a countdown and a look at the queue; the time is added up when the machine is
// next entered.
int kbhit() {
  pc::Machine& m = *pc::current;
  if (--m.clock.key_tests_left == 0) m.poll();
  return m.keyboard.waiting() ? -1 : 0;
}

int getch() {
  pc::Machine& m = *pc::current;
  m.spend(m.clock.key_test_cost);
  pc::wait_for_key(m);
  return m.keyboard.read();
}

void nosound() {
  pc::Machine& m = *pc::current;
  m.speaker.divisor = 0;
  m.notify_tone();
}

void textcolor(int colour) {
  pc::Console& c = pc::current->console;
  c.attribute = static_cast<Byte>((c.attribute & 0x70) | (colour & 0x0F));
}

void textbackground(int colour) {
  pc::Console& c = pc::current->console;
  c.attribute = static_cast<Byte>((c.attribute & 0x8F) | ((colour & 0x07) << 4));
}

void clrscr() {
  pc::Machine& m = *pc::current;
  m.spend(m.clock.service_cost);
  m.notify_clear();
}

namespace pc {

void wait_for_key(Machine& m) {
  while (!m.keyboard.waiting()) {
    if (!m.can_deliver_keys())
      throw Exit{3, "the program waits for a key that will never come (the key script is used up)"};
    m.advance_to(m.clock.deadline);
  }
}

void write_console(Machine& m, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  m.notify_text(text);
}

// Both take a 16-bit count, as the DOS compilers' did: higher bits are dropped.
void delay(unsigned milliseconds) {
  Machine& m = *current;
  m.advance_to(m.now() + static_cast<Nanos>(milliseconds & 0xFFFF) * ns_per_ms);
}

void sound(unsigned frequency) {
  Machine& m = *current;
  frequency &= 0xFFFF;
  // The timer's 16-bit divisor; 0 stands for 65 536, the lowest tone (about 18 Hz).
  std::uint32_t divisor = frequency ? timer_hz / frequency : 65536;
  m.speaker.divisor = std::clamp<std::uint32_t>(divisor, 1, 65536);
  m.notify_tone();
}

int printf(const char* format, ...) {
  // A break noted meanwhile ends the program here rather than after a write that may wait for
  // ever (a terminal that stopped reading).
  if (current && pending_break()) current->poll();
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length < 0) {
    va_end(args);
    return length;
  }
  std::vector<char> text(static_cast<size_t>(length) + 1);
  std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  std::string_view written(text.data(), static_cast<size_t>(length));
  if (current) write_console(*current, written);
  else std::fwrite(written.data(), 1, written.size(), stdout);
  return length;
}

void exit(int status) {
  std::fflush(stdout);
  throw Exit{status};
}

}  // namespace pc
