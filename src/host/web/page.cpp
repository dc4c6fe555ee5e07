// page.cpp -- the calls from the program's side to the page that hosts it, as JavaScript imports.
//
// Each body hands its arguments to the page object (web/page.js), as views of the program's
// memory where they are buffers; the page keeps no pointer into that memory past the call.
#include "page.h"

#include <emscripten.h>

#include "page_screen.h"

namespace host::web {

namespace {

// clang-format off
EM_JS(int, js_option_length, (const char* name), {
  var value = Module.page.option(UTF8ToString(name));
  return value === null ? -1 : lengthBytesUTF8(value);
});
// capacity counts the terminating zero: stringToUTF8 writes at most that many bytes with the zero
// among them, and cuts a longer value short.
EM_JS(void, js_option_copy, (const char* name, char* out, int capacity), {
  stringToUTF8(Module.page.option(UTF8ToString(name)), out, capacity);
});
EM_JS(void, js_retrace, (double seconds), { Module.page.retrace(seconds); });
// The pointer arrives as a byte address, so it indexes HEAPU8 directly; subarray makes a view and
// copies no pixels.
EM_JS(void, js_draw, (const void* rgba, int bytes), { Module.page.draw(HEAPU8.subarray(rgba, rgba + bytes)); });
EM_JS(void, js_blank, (), { Module.page.blank(); });
// set copies the whole of taken whatever its length, so takeKeys must keep to capacity or bytes
// after the buffer are overwritten.
EM_JS(int, js_take_keys, (Byte* codes, int capacity), {
  var taken = Module.page.takeKeys(capacity);
  HEAPU8.set(taken, codes);
  return taken.length;
});
// HEAP32 is indexed in 32-bit elements, hence the shift: byte address 4096 is element 1024.
// capacity counts ints, not bytes.
EM_JS(int, js_take_mouse, (int* events, int capacity), {
  var taken = Module.page.takeMouse(capacity);
  HEAP32.set(taken, events >> 2);
  return taken.length;
});
EM_JS(void, js_tone, (double seconds, double hertz), { Module.page.tone(seconds, hertz); });
EM_JS(void, js_text, (const char* text, int bytes), { Module.page.text(HEAPU8.subarray(text, text + bytes)); });
// slice copies the bytes, where subarray would not, so the image outlives the caller's vector.
EM_JS(void, js_shot, (const char* name, const Byte* png, int bytes), {
  Module.page.shot(UTF8ToString(name), HEAPU8.slice(png, png + bytes));
});
// The C++ stack is suspended until the promise settles, so the caller's locals are intact when it
// returns.
EM_ASYNC_JS(void, js_yield, (double milliseconds), { await Module.page.yield(milliseconds); });
EM_JS(void, js_finished, (int status), { Module.page.finished(status); });
// clang-format on

}  // namespace

std::optional<std::string> page_option(const char* name) {
  int length = js_option_length(name);
  // Only a negative length means absent; an option present but empty has length 0 and comes back
  // as an empty string.
  if (length < 0) return std::nullopt;
  // One byte more than the text, for the terminating zero: "max" needs 4, and the resize below
  // cuts it back to 3.
  std::string value(static_cast<std::size_t>(length) + 1, '\0');
  js_option_copy(name, value.data(), length + 1);
  value.resize(static_cast<std::size_t>(length));
  return value;
}

void page_retrace(double seconds) { js_retrace(seconds); }
void page_draw(const std::uint32_t* rgba) { js_draw(rgba, pc::screen_bytes * 4); }
void page_blank() { js_blank(); }

std::size_t page_take_keys(Byte* codes, std::size_t capacity) {
  return static_cast<std::size_t>(js_take_keys(codes, static_cast<int>(capacity)));
}

std::size_t page_take_mouse(int* events, std::size_t capacity) {
  return static_cast<std::size_t>(js_take_mouse(events, static_cast<int>(capacity)));
}

void page_tone(double seconds, double hertz) { js_tone(seconds, hertz); }
// The length goes along because a string_view need not end in a zero.
void page_text(std::string_view text) { js_text(text.data(), static_cast<int>(text.size())); }

void page_shot(const std::string& name, const std::vector<Byte>& png) {
  js_shot(name.c_str(), png.data(), static_cast<int>(png.size()));
}

void page_yield(double milliseconds) { js_yield(milliseconds); }
void page_finished(int status) { js_finished(status); }

}  // namespace host::web
