// mouse.cpp -- the mouse and its driver (interrupt 33h): position, buttons, limits, counts.
#include <algorithm>
#include <utility>

#include "bios_internal.h"

namespace pc {

namespace {

// A register as the driver reads a coordinate: a signed 16-bit number.
int coordinate(Word value) { return static_cast<std::int16_t>(value); }

}  // namespace

void Mouse::move(int screen_x, int screen_y) {
  // Far-off values are brought near first so that doubling cannot overflow.
  set_position(std::clamp(screen_x, -40000, 40000) * 2, std::clamp(screen_y, -80000, 80000));
}

void Mouse::button(int index, bool down) {
  if (index < 0 || index >= button_count) return;
  Byte bit = static_cast<Byte>(1 << index);
  if (bool(held & bit) == down) return;
  held = static_cast<Byte>(down ? held | bit : held & ~bit);
  Event& event = (down ? presses : releases)[index];
  ++event.count;
  event.x = x;
  event.y = y;
}

void Mouse::reset() {
  Byte still_held = held;
  *this = Mouse{};
  held = still_held;  // the buttons are where the hand left them
}

void Mouse::set_position(int px, int py) {
  x = std::clamp(px, min_x, max_x);
  y = std::clamp(py, min_y, max_y);
}

void Mouse::set_horizontal_limits(int a, int b) {
  std::tie(min_x, max_x) = std::minmax(a, b);
  set_position(x, y);
}

void Mouse::set_vertical_limits(int a, int b) {
  std::tie(min_y, max_y) = std::minmax(a, b);
  set_position(x, y);
}

Mouse::Event Mouse::take(std::array<Event, button_count>& events, int index) {
  if (index < 0 || index >= button_count) return {};
  return std::exchange(events[index], Event{0, events[index].x, events[index].y});
}

// Interrupt 33h, the function in AX (see pc.h). Coordinates in CX and DX are signed words.
void mouse_service(Machine& m, REGS& r) {
  Mouse& mouse = m.mouse;
  switch (r.x.ax) {
    case 0x00:
      mouse.reset();
      r.x.ax = 0xFFFF;
      r.x.bx = Mouse::button_count;
      break;
    case 0x01: mouse.show(); break;
    case 0x02: mouse.hide(); break;
    case 0x03:
      r.x.bx = mouse.held;
      r.x.cx = static_cast<Word>(mouse.x);
      r.x.dx = static_cast<Word>(mouse.y);
      break;
    case 0x04: mouse.set_position(coordinate(r.x.cx), coordinate(r.x.dx)); break;
    case 0x05:
    case 0x06: {
      Mouse::Event event = mouse.take(r.x.ax == 0x05 ? mouse.presses : mouse.releases, r.x.bx);
      r.x.ax = mouse.held;
      r.x.bx = event.count;
      r.x.cx = static_cast<Word>(event.x);
      r.x.dx = static_cast<Word>(event.y);
      break;
    }
    case 0x07: mouse.set_horizontal_limits(coordinate(r.x.cx), coordinate(r.x.dx)); break;
    case 0x08: mouse.set_vertical_limits(coordinate(r.x.cx), coordinate(r.x.dx)); break;
    default: break;
  }
}

}  // namespace pc
