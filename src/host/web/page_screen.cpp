// page_screen.cpp -- the browser page as the machine's screen, keyboard, mouse, speaker and console.
#include "page_screen.h"

#include "page.h"
#include "png_stored.h"

namespace host::web {

namespace {

// The page gets control at least this often, whatever the pace: about one display refresh.
constexpr pc::Nanos longest_hold = pc::ns_per_s / 60;

pc::Nanos last_yield = 0;  // wall-clock time the page last had control

double seconds(pc::Nanos t) { return double(t) / pc::ns_per_s; }

class PageScreen final : public pc::FrontEnd {
 public:
  void retrace(const pc::View& view, pc::Input& input) override {
    take_keys(input);
    take_mouse(input);
    page_retrace(seconds(view.now()));
    if (view.graphics()) {
      to_rgba(view.memory(), view.dac(), frame_);
      page_draw(frame_.data());
    }
    if (pc::wall_now() - last_yield > longest_hold) yield_to_page(0);
  }

  void tone(const pc::View& view, std::uint32_t divisor) override {
    page_tone(seconds(view.now()), divisor ? double(pc::timer_hz) / divisor : 0.0);
  }

  void mode_set(const pc::View& view) override {
    if (!view.graphics()) page_blank();
  }

  void text(const pc::View&, std::string_view text) override { page_text(text); }

  bool can_deliver_keys() const override { return true; }

 private:
  // Keys reach the program once a frame, in the order they were typed; the page sends an
  // extended key as 0 and its scan code, which may fall into two batches.
  void take_keys(pc::Input& input) {
    Byte codes[64];
    while (std::size_t taken = page_take_keys(codes, sizeof codes)) {
      for (std::size_t i = 0; i < taken; ++i) {
        if (extended_) {
          input.type(pc::extended(codes[i]));
          extended_ = false;
        } else if (codes[i] == 0) {
          extended_ = true;
        } else {
          input.type(pc::character(codes[i]));
        }
      }
      if (taken < sizeof codes) break;
    }
  }

  static void take_mouse(pc::Input& input) {
    int events[3 * 32];
    while (std::size_t taken = page_take_mouse(events, std::size(events))) {
      for (std::size_t i = 0; i + 2 < taken; i += 3) {
        if (events[i] == 0) input.mouse_move(events[i + 1], events[i + 2]);
        if (events[i] == 1) input.mouse_button(events[i + 1], events[i + 2] != 0);
      }
      if (taken < std::size(events)) break;
    }
  }

  Rgba frame_{};
  bool extended_ = false;  // the 0 of an extended key came; its scan code is next
};

}  // namespace

void to_rgba(const Byte* screen, const Byte* dac, Rgba& out) {
  auto palette = pc::palette_8bit(dac);
  std::uint32_t colours[256];
  for (int i = 0; i < 256; ++i) {
    colours[i] = palette[i].red | std::uint32_t{palette[i].green} << 8 | std::uint32_t{palette[i].blue} << 16 |
                 0xFF000000u;
  }
  for (int i = 0; i < pc::screen_bytes; ++i) out[i] = colours[screen[i]];
}

std::unique_ptr<pc::FrontEnd> make_page_screen() { return std::make_unique<PageScreen>(); }

void shoot(const std::string& name, const pc::View& view) { page_shot(name, encode_png(view.memory(), view.dac())); }

void yield_to_page(pc::Nanos duration) {
  page_yield(double(duration) / pc::ns_per_ms);
  last_yield = pc::wall_now();
}

}  // namespace host::web
