// screen.cpp -- the browser page as the machine's screen, keyboard, speaker and console.
#include "screen.h"

#include "page.h"

namespace host::web {

namespace {

// The page gets control at least this often, whatever the pace: about one display refresh.
constexpr pc::Nanos longest_hold = pc::ns_per_s / 60;

pc::Nanos last_yield = 0;  // wall-clock time the page last had control

double seconds(pc::Nanos t) { return double(t) / pc::ns_per_s; }

class PageScreen final : public pc::FrontEnd {
 public:
  void retrace(pc::Machine& machine) override {
    take_keys(machine.keyboard);
    page_retrace(seconds(machine.clock.now));
    if (machine.vga.mode == pc::mode_graphics) {
      to_rgba(machine.vga.memory.data(), machine.vga.dac.data(), frame_);
      page_draw(frame_.data());
    }
    if (pc::wall_now() - last_yield > longest_hold) yield_to_page(0);
  }

  void tone(pc::Machine& machine, std::uint32_t divisor) override {
    page_tone(seconds(machine.clock.now), divisor ? double(pc::timer_hz) / divisor : 0.0);
  }

  void mode_set(pc::Machine& machine) override {
    if (machine.vga.mode != pc::mode_graphics) page_blank();
  }

  void text(pc::Machine&, std::string_view text) override { page_text(text); }

  bool can_deliver_keys() const override { return true; }

 private:
  // Keys reach the program once a frame, in the order they were typed.
  static void take_keys(pc::Keyboard& keyboard) {
    Byte codes[64];
    while (std::size_t taken = page_take_keys(codes, sizeof codes)) {
      for (std::size_t i = 0; i < taken; ++i) keyboard.type(codes[i]);
      if (taken < sizeof codes) break;
    }
  }

  Rgba frame_{};
};

}  // namespace

void to_rgba(const Byte* screen, const Byte* dac, Rgba& out) {
  std::uint32_t colours[256];
  for (int i = 0; i < 256; ++i) {
    colours[i] = pc::dac_to_8bit(dac[3 * i]) | pc::dac_to_8bit(dac[3 * i + 1]) << 8 |
                 pc::dac_to_8bit(dac[3 * i + 2]) << 16 | 0xFF000000u;
  }
  for (int i = 0; i < pc::screen_bytes; ++i) out[i] = colours[screen[i]];
}

std::unique_ptr<pc::FrontEnd> make_page_screen() { return std::make_unique<PageScreen>(); }

void yield_to_page(pc::Nanos duration) {
  page_yield(double(duration) / pc::ns_per_ms);
  last_yield = pc::wall_now();
}

}  // namespace host::web
