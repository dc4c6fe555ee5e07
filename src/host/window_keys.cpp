// window_keys.cpp -- SDL key events as the codes a PC keyboard gives getch.
#include "window_parts.h"

namespace host {

namespace {

struct KeyCode {
  SDL_Scancode key;
  bool extended;
  Byte code;  // the character code, or the scan code of an extended key
};

constexpr KeyCode key_codes[] = {
    {SDL_SCANCODE_ESCAPE, false, 27},   {SDL_SCANCODE_RETURN, false, 13},  {SDL_SCANCODE_KP_ENTER, false, 13},
    {SDL_SCANCODE_BACKSPACE, false, 8}, {SDL_SCANCODE_TAB, false, 9},
    {SDL_SCANCODE_F1, true, 59},        {SDL_SCANCODE_F2, true, 60},       {SDL_SCANCODE_F3, true, 61},
    {SDL_SCANCODE_F4, true, 62},        {SDL_SCANCODE_F5, true, 63},       {SDL_SCANCODE_F6, true, 64},
    {SDL_SCANCODE_F7, true, 65},        {SDL_SCANCODE_F8, true, 66},       {SDL_SCANCODE_F9, true, 67},
    {SDL_SCANCODE_F10, true, 68},       {SDL_SCANCODE_F11, true, 133},     {SDL_SCANCODE_F12, true, 134},
    {SDL_SCANCODE_HOME, true, 71},      {SDL_SCANCODE_UP, true, 72},       {SDL_SCANCODE_PAGEUP, true, 73},
    {SDL_SCANCODE_LEFT, true, 75},      {SDL_SCANCODE_RIGHT, true, 77},    {SDL_SCANCODE_END, true, 79},
    {SDL_SCANCODE_DOWN, true, 80},      {SDL_SCANCODE_PAGEDOWN, true, 81}, {SDL_SCANCODE_INSERT, true, 82},
    {SDL_SCANCODE_DELETE, true, 83},
};

// The keypad without Num Lock: its digits and point are the cursor and editing keys (5 gives nothing).
constexpr KeyCode keypad_codes[] = {
    {SDL_SCANCODE_KP_7, true, 71}, {SDL_SCANCODE_KP_8, true, 72}, {SDL_SCANCODE_KP_9, true, 73},
    {SDL_SCANCODE_KP_4, true, 75}, {SDL_SCANCODE_KP_6, true, 77}, {SDL_SCANCODE_KP_1, true, 79},
    {SDL_SCANCODE_KP_2, true, 80}, {SDL_SCANCODE_KP_3, true, 81}, {SDL_SCANCODE_KP_0, true, 82},
    {SDL_SCANCODE_KP_PERIOD, true, 83},
};

const KeyCode* find(const KeyCode* begin, const KeyCode* end, SDL_Scancode key) {
  for (const KeyCode* k = begin; k != end; ++k) {
    if (k->key == key) return k;
  }
  return nullptr;
}

}  // namespace

bool type_key(const SDL_Keysym& key, pc::Keyboard& keyboard) {
  const KeyCode* found = find(std::begin(key_codes), std::end(key_codes), key.scancode);
  if (!found && !(key.mod & KMOD_NUM)) found = find(std::begin(keypad_codes), std::end(keypad_codes), key.scancode);
  if (!found) return false;
  if (found->extended) {
    keyboard.type_extended(found->code);
  } else {
    keyboard.type(found->code);
  }
  return true;
}

void type_text(const char* utf8, pc::Keyboard& keyboard) {
  for (const char* c = utf8; *c; ++c) {
    auto byte = static_cast<unsigned char>(*c);
    if (byte < 0x80) keyboard.type(byte);  // bytes of longer UTF-8 sequences are all 0x80 and up
  }
}

}  // namespace host
