// pc.h -- the PC platform services a mode-13h program calls: register-block video BIOS calls,
// the VGA frame buffer, the console keyboard, timer, speaker, text console and process exit.
//
// Everything here runs on the one emulated machine that pc::run builds. Names follow the DOS
// compilers of the period; where such a name collides with the C or POSIX library (delay, sound,
// exit, printf) it lives in namespace pc.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef uint8_t Byte;
typedef uint16_t Word;

// The word view of the processor registers, as int86 takes and returns them.
struct WORDREGS {
  Word ax, bx, cx, dx, si, di, cflag, flags;
};

// The byte view of the same storage: al/ah are the low/high byte of ax, and so on.
struct BYTEREGS {
  Byte al, ah, bl, bh, cl, ch, dl, dh;
};

union REGS {
  WORDREGS x;
  BYTEREGS h;
};

struct SREGS {
  Word es, cs, ss, ds;
};

// Software interrupt intno (only 10h, the video BIOS, is served) with the registers from *in;
// all eight words of *out then hold the service's outputs. Returns the AX returned.
int int86(int intno, REGS* in, REGS* out);
// As int86, with ES and DS loaded from *seg and stored back into it; seg->cs, seg->ss untouched.
int int86x(int intno, REGS* in, REGS* out, SREGS* seg);
// Stores the current ES, CS, SS and DS.
void segread(SREGS* seg);

// Nonzero (all bits set) if a key is waiting; never waits, leaves the key queued.
int kbhit();
// Waits for a key and returns its code 0..255 without echo; an extended key reads as 0, then its
// PC scan code.
int getch();

// Text console: the current text attribute and the screen clear.
void textcolor(int colour);
void textbackground(int colour);
void clrscr();
void nosound();

namespace pc {

// Waits the given number of milliseconds of emulated time.
void delay(unsigned milliseconds);
// Starts a continuous speaker tone of about that many hertz (the timer divides 1 193 182 Hz).
void sound(unsigned frequency);
// Writes to standard output (unbuffered on a terminal, buffered otherwise) and lets the front
// ends show it. Formats like std::printf.
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Flushes standard output and ends the program with that status; recordings are finalised and
// the terminal restored on the way out. Does not return.
[[noreturn]] void exit(int status);

// The mode-13h frame buffer, segment A000h: 65 536 bytes of which 64 000 are on the screen, the
// pixel (x, y) at offset y * 320 + x. Stores show at once; no call is needed.
extern Byte* video_memory;

// The data segment that segread reports in DS. A service that reads DS:offset (or ES:offset
// with ES = DS) reads host memory only through this map: data_offset places `bytes` bytes at
// `table` in the segment and returns their offset. The placement lasts until the next int86 or
// int86x call returns; bytes of the segment that nothing is placed at read as 0. The segment
// holds 64 KiB: a placement that does not fit is cut to what does, and once it is full, further
// placements before the next call all share its last 16 bytes.
Word data_offset(const void* table, size_t bytes);

// The program's entry, the DOS program's main: one that takes no arguments, or one that takes
// the program's own arguments as main does (argv[0] the program's name, argv[argc] null).
using Entry = int (*)();
using EntryWithArguments = int (*)(int argc, char** argv);

// What a program says of itself to pc::run; each field may be left out (null).
struct Program {
  // The window's and the terminal's title, --version, the start of every message, and the
  // window's screenshots (NAME-NNNN.png). Left out: the base name of argv[0].
  const char* name = nullptr;
  // Shown by --version after the name.
  const char* version = nullptr;
  // One line for --help on the program's own arguments, e.g. "FILE  the picture to show".
  const char* args = nullptr;
  // For --help, after the first line: what the program does and its keys, lines ending in \n.
  const char* about = nullptr;
};

// Owns the process: parses the common options (--video, --speed, --keys, --record, --wav, ...),
// builds the machine and its front ends, runs entry and returns the exit status. However the run
// ends (entry returning, pc::exit, a break), recordings are finalised and the terminal restored.
//
// An entry without arguments takes none: any argument but the common options is a usage error.
// An entry with arguments gets every other argument, in order, and all that follows "--"; only a
// near miss of a common option before "--" (--vidoe, -video) is still a usage error.
int run(int argc, char** argv, Entry entry, const Program& program = {});
int run(int argc, char** argv, EntryWithArguments entry, const Program& program = {});

}  // namespace pc
