// window_keys.cpp -- SDL key events as the codes a PC keyboard gives getch.
#include "window_parts.h"

namespace host {

namespace {

using pc::character;
using pc::extended;
namespace scan = pc::scan;
namespace code = pc::code;

// An SDL key and the PC key it gives.
struct KeyCode {
  SDL_Scancode key;
  pc::Key pc_key;
};

// Keys are matched by scancode, the place on the keyboard, so the user's layout does not matter
// here. A printable key must stay out of this table: it would be typed twice, once from its key
// press and again from SDL_TEXTINPUT.
constexpr KeyCode key_codes[] = {
    {SDL_SCANCODE_ESCAPE, character(code::Esc)},      {SDL_SCANCODE_RETURN, character(code::Enter)},
    {SDL_SCANCODE_KP_ENTER, character(code::Enter)},  {SDL_SCANCODE_BACKSPACE, character(code::Backspace)},
    {SDL_SCANCODE_TAB, character(code::Tab)},
    {SDL_SCANCODE_F1, extended(scan::F1)},   {SDL_SCANCODE_F2, extended(scan::F2)},   {SDL_SCANCODE_F3, extended(scan::F3)},
    {SDL_SCANCODE_F4, extended(scan::F4)},   {SDL_SCANCODE_F5, extended(scan::F5)},   {SDL_SCANCODE_F6, extended(scan::F6)},
    {SDL_SCANCODE_F7, extended(scan::F7)},   {SDL_SCANCODE_F8, extended(scan::F8)},   {SDL_SCANCODE_F9, extended(scan::F9)},
    {SDL_SCANCODE_F10, extended(scan::F10)}, {SDL_SCANCODE_F11, extended(scan::F11)}, {SDL_SCANCODE_F12, extended(scan::F12)},
    {SDL_SCANCODE_HOME, extended(scan::Home)},   {SDL_SCANCODE_UP, extended(scan::Up)},
    {SDL_SCANCODE_PAGEUP, extended(scan::PgUp)}, {SDL_SCANCODE_LEFT, extended(scan::Left)},
    {SDL_SCANCODE_RIGHT, extended(scan::Right)}, {SDL_SCANCODE_END, extended(scan::End)},
    {SDL_SCANCODE_DOWN, extended(scan::Down)},   {SDL_SCANCODE_PAGEDOWN, extended(scan::PgDn)},
    {SDL_SCANCODE_INSERT, extended(scan::Ins)},  {SDL_SCANCODE_DELETE, extended(scan::Del)},
};

// The keypad without Num Lock: its digits and point are the cursor and editing keys (5 gives nothing).
constexpr KeyCode keypad_codes[] = {
    {SDL_SCANCODE_KP_7, extended(scan::Home)}, {SDL_SCANCODE_KP_8, extended(scan::Up)},
    {SDL_SCANCODE_KP_9, extended(scan::PgUp)}, {SDL_SCANCODE_KP_4, extended(scan::Left)},
    {SDL_SCANCODE_KP_6, extended(scan::Right)}, {SDL_SCANCODE_KP_1, extended(scan::End)},
    {SDL_SCANCODE_KP_2, extended(scan::Down)}, {SDL_SCANCODE_KP_3, extended(scan::PgDn)},
    {SDL_SCANCODE_KP_0, extended(scan::Ins)},  {SDL_SCANCODE_KP_PERIOD, extended(scan::Del)},
};

// Scans the half-open range in order, so the first entry for a key wins. The result points into
// the table passed in, and is nullptr when the key is not there.
const KeyCode* find(const KeyCode* begin, const KeyCode* end, SDL_Scancode key) {
  for (const KeyCode* k = begin; k != end; ++k) {
    if (k->key == key) return k;
  }
  return nullptr;
}

// The run's own keys with Ctrl held.
constexpr struct {
  SDL_Scancode key;
  pc::Control control;
} ctrl_controls[] = {
    {SDL_SCANCODE_P, pc::Control::Pause},          {SDL_SCANCODE_F7, pc::Control::CaptureVideo},
    {SDL_SCANCODE_F8, pc::Control::CaptureSound},  {SDL_SCANCODE_F10, pc::Control::MaxSpeed},
    {SDL_SCANCODE_F11, pc::Control::Slower},       {SDL_SCANCODE_F12, pc::Control::Faster},
};

}  // namespace

std::optional<pc::Control> control_key(const SDL_Keysym& key) {
  // Tested before the modifiers, so Pause works with or without Ctrl.
  if (key.scancode == SDL_SCANCODE_PAUSE) return pc::Control::Pause;
  // KMOD_CTRL covers both Ctrl keys. Without this test a plain F7 would be taken as a control and
  // never reach type_key.
  if (!(key.mod & KMOD_CTRL)) return std::nullopt;
  for (auto c : ctrl_controls) {
    if (c.key == key.scancode) return c.control;
  }
  return std::nullopt;
}

// Auto-repeated presses are typed too, so a held cursor key keeps filling the queue.
bool type_key(const SDL_Keysym& key, pc::Input& input) {
  const KeyCode* found = find(std::begin(key_codes), std::end(key_codes), key.scancode);
  // With Num Lock on, the keypad digits arrive as SDL_TEXTINPUT, so giving them a code here as
  // well would type them twice. Keypad Enter is in the first table and works either way.
  if (!found && !(key.mod & KMOD_NUM)) found = find(std::begin(keypad_codes), std::end(keypad_codes), key.scancode);
  if (!found) return false;
  input.type(found->pc_key);
  return true;
}

void type_text(const char* utf8, pc::Input& input) {
  for (const char* c = utf8; *c; ++c) {
    // Where char is signed, a byte such as 0xC3 would be negative and pass the test below. As
    // unsigned, "aé" (61 C3 A9) types only the a.
    auto byte = static_cast<unsigned char>(*c);
    if (byte < 0x80) input.type(character(byte));  // bytes of longer UTF-8 sequences are all 0x80 and up
  }
}

}  // namespace host
