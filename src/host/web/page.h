// page.h -- the calls from the program's side to the page that hosts it (web/page.js).
//
// The only way the C++ side reaches the browser. Each call goes to the page object that the
// page hands the program's module when it starts it; times are seconds on the emulated clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc.h"

namespace host::web {

// A query parameter of the page (keys, speed, program), or nothing if it has none.
std::optional<std::string> page_option(const char* name);

// A retrace at that emulated time: the page counts it and keeps its sound in step.
void page_retrace(double seconds);
// Shows a 320 x 200 frame, four bytes (red, green, blue, 255) a pixel, row by row.
void page_draw(const std::uint32_t* rgba);
// Shows black: the screen is in text mode, whose text goes to the console.
void page_blank();

// Moves up to capacity key codes that the page has queued into codes; returns how many.
std::size_t page_take_keys(Byte* codes, std::size_t capacity);

// Moves up to capacity numbers of the mouse events the page has queued into events, three a
// event: 0, x, y (over screen pixel x, y) or 1, button, down (1 pressed, 0 released); returns how
// many numbers.
std::size_t page_take_mouse(int* events, std::size_t capacity);

// The speaker at that emulated time: a square wave of that frequency, or silence for 0.
void page_tone(double seconds, double hertz);

// Text the program wrote to standard output, as bytes.
void page_text(std::string_view text);

// Adds a screenshot to the page under that name: the bytes of a PNG.
void page_shot(const std::string& name, const std::vector<Byte>& png);

// Gives the browser control for that many milliseconds (0: just long enough to draw and take
// input), or until the page is shown again if it is hidden. The program resumes where it was.
void page_yield(double milliseconds);

// The program has ended with that status.
void page_finished(int status);

}  // namespace host::web
