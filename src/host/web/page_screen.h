// page_screen.h -- the browser page as the machine's screen, keyboard, mouse, speaker and console.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "frontend.h"

namespace host::web {

// The 320 x 200 screen as the page draws it: indices through the DAC (pc::palette_8bit), four
// bytes a pixel in memory order red, green, blue, 255.
using Rgba = std::array<std::uint32_t, pc::screen_bytes>;
void to_rgba(const Byte* screen, const Byte* dac, Rgba& out);

// The front end of a page: at every retrace it takes the keys and mouse events of the page and
// draws the frame (in the graphics mode), so every emulated frame is drawn once; it hands the
// page the speaker's tones and the program's text. Keys can always come, so a key wait never
// ends a run.
std::unique_ptr<pc::FrontEnd> make_page_screen();

// A key script's shot in the browser: the indexed PNG of the view goes onto the page under that
// name, in place of a file.
void shoot(const std::string& name, const pc::View& view);

// The machine's sleep in the browser: it yields to the page for that long, so that the page can
// draw, play and take keys meanwhile. Also called by the screen when the program has kept the
// page waiting for more than a display refresh (running flat out, or on a slow computer).
void yield_to_page(pc::Nanos duration);

}  // namespace host::web
