// pc.h -- the PC platform services a mode-13h program calls: register-block BIOS calls (video,
// keyboard, timer, mouse), port I/O, memory reads, the VGA frame buffer, the console keyboard,
// timer, speaker, text console and process exit.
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

// Software interrupt intno with the registers from *in; all eight words of *out then hold the
// service's outputs (in and out may be the same block). Returns the AX returned. Each call costs
// 10 us of emulated time (at --speed 1). The flags word comes back as 0202h (carry clear), with
// the zero flag (0040h) set where a function below says so. Any register value is safe: a
// function never reaches outside the machine's memory, and an unknown interrupt, function or
// subfunction changes no register and nothing else. What each function does with its inputs:
//
//   10h video. AH = function:
//     00h  set mode AL (bit 7 keeps video memory, else it is cleared; any mode number is taken,
//          13h shows graphics, every other one is a text mode); the standard colours show at
//          once and the cursors go home.
//     02h  cursor of page BH (0-7; others ignored) to row DH, column DL (any values; see 0Eh).
//     03h  DH, DL = row, column of page BH's cursor (0, 0 for pages past 7); CX = 0607h.
//     0Ch  pixel column CX, row DX = colour AL, in mode 13h only; off the screen (CX >= 320 or
//          DX >= 200) nothing is written. BH (the page) is ignored.
//     0Dh  AL = the byte at offset (DX x 320 + CX) mod 65536 of video memory.
//     0Eh  teletype AL. Mode 13h: drawn with the 8 x 8 font in colour BL (the rest of the cell
//          0) at page 0's cursor on a 40 x 25 grid; CR goes to column 0, LF a row down, BS a
//          column left (not past column 0), BEL beeps (about 896 Hz for 125 ms; the call
//          returns after it); past column 39 the cursor goes to the next row, past row 24 the
//          screen scrolls up 8 pixel rows (the bottom ones cleared to 0). A cursor set off the
//          grid draws nothing and comes back at the next row change. Other modes: the byte goes
//          to standard output (BEL beeps instead), as pc::printf writes. BH is ignored.
//     0Fh  AL = mode, AH = text columns (40 in modes 0, 1, 4, 5, 0Dh and 13h, else 80), BH = 0.
//     10h  AL = 10h: DAC register BL = DH red, CH green, CL blue (6 bits each, higher bits
//               dropped), shown from the next retrace on; the call returns at once.
//          AL = 12h: CX registers from BL on (wrapping 255 to 0; counts past 256 write again)
//               from three bytes each at ES:DX (the offset wraps at 64 KiB); the load shows and
//               the call returns at the next vertical retrace.
//          AL = 15h: DH, CH, CL = register BL as last written (a write pending for the next
//               retrace included).
//          AL = 17h: CX registers from BL on into ES:DX, three bytes each (wrapping as 12h);
//               stores go only into video memory (ES = A000h) or a placement made from a
//               non-const pointer, the rest are dropped.
//   16h keyboard. AH = 00h or 10h: wait for a key, AH = its scan code, AL = its character (0
//     for extended keys: cursor keys, F1 ...); 01h or 11h: if a key waits, AX = it and the zero
//     flag clear, the key left queued; else the zero flag set, AX unchanged. 02h: AL = 0 (no
//     shift key down); 12h: AX = 0. A key getch half read (the 0 of an extended key) reads
//     as the rest of that key.
//   1Ah timer. AH = 00h: CX:DX = timer ticks (1 193 182 / 65 536 Hz, 18.2 a second) since the
//     machine started, back to 0 at each midnight (1 573 040 ticks); AL = 1 if a midnight
//     passed since the last such call, else 0.
//   33h mouse. AX = function; positions are 0-639 across (a pixel of mode 13h counts 2), 0-199
//     down, coordinates in CX and DX signed words:
//     0000h reset: AX = FFFFh (a driver is there), BX = 3 buttons; centred, hidden, limits the
//           whole screen, counts cleared.  0001h show, 0002h hide: the driver's counter (the
//           cursor shows at 0; show stops at 0, hide counts down). The cursor is not drawn.
//     0003h BX = buttons down (bit 0 left, 1 right, 2 middle), CX, DX = position.
//     0004h position = CX, DX, kept within the limits.
//     0005h/0006h for button BX (0-2): AX = buttons down, BX = presses (releases) since the
//           last such call, then cleared, CX, DX = where the last one was; BX = CX = DX = 0
//           for any other button.
//     0007h/0008h horizontal/vertical limits CX .. DX (either order); the position is kept
//           within them.
int int86(int intno, REGS* in, REGS* out);
// As int86, with ES and DS loaded from *seg and stored back into it as the service left them;
// seg->cs, seg->ss untouched.
int int86x(int intno, REGS* in, REGS* out, SREGS* seg);
// Stores the current ES, CS, SS and DS.
void segread(SREGS* seg);

// Port I/O, under both families of DOS compiler names. A port number is taken to 16 bits, a
// byte value to 8; a 16-bit access is the byte at port, then the byte at port + 1 (the low byte
// first, port + 1 wrapping to 0). Each byte access costs 1 us of emulated time (at --speed 1),
// and one that would pass the start of a vertical retrace ends at that start, so
//   while (inp(0x3DA) & 8) {}  while (!(inp(0x3DA) & 8)) {}
// returns at the very start of the next retrace. The ports:
//   3C6h  pixel mask: reads FFh, writes ignored.
//   3C7h  write: the DAC read index; read: the DAC state, 3 after a write here, 0 after one to 3C8h.
//   3C8h  write: the DAC write index; read: the write index.
//   3C9h  DAC data, three 6-bit components (red, green, blue; higher bits dropped) a register:
//         writes go to the register at the write index, reads come from the register at the
//         read index, which advances (255 wraps to 0) after the third. One component counter
//         serves both; a write to 3C7h or 3C8h resets it. Written registers show from the next
//         vertical retrace on; they read back at once.
//   3DAh  input status (the display timing of 640 x 400 at 70.086 Hz, 449 lines of 31.78 us):
//         bit 3 during the 2 lines of vertical sync, which begin at each retrace; bit 0 while
//         the display is disabled: the last 160 of each line's 800 dots and the 49 lines
//         outside the 400 shown. Other bits 0. Writes ignored.
//   Every other port reads FFh and ignores writes.
int inp(unsigned port);
unsigned inpw(unsigned port);
int outp(unsigned port, int value);  // returns the byte written
unsigned outpw(unsigned port, unsigned value);  // returns the word written
unsigned char inportb(int port);
void outportb(int port, unsigned char value);
int inport(int port);
void outport(int port, int value);

// Reads of the PC's memory at segment:offset (a 20-bit address, so 0000:046C is 0040:006C): the
// word (low byte first, 0..65535) or the byte there. Each costs 1 us, as a port read does, so a
// loop may wait on the tick count. What is there: video memory at A000h; the data segment's
// placements (pc::data_offset); the BIOS data area at 0040h: 0049h the mode, 004Ah the text
// columns, 0050h-005Fh the cursors (column, row) of pages 0-7, 006Ch-006Fh the tick count of
// 1Ah, 0070h the midnight flag, 0084h the rows less one (24). Everything else reads 0.
int peek(unsigned segment, unsigned offset);
char peekb(unsigned segment, unsigned offset);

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

// Waits the given number of milliseconds of emulated time. The count is 16 bits, as the DOS
// compilers took it: higher bits are dropped (delay(65786) waits 250 ms).
void delay(unsigned milliseconds);
// Starts a continuous speaker tone of about that many hertz (the timer divides 1 193 182 Hz);
// the frequency is taken to 16 bits as delay's count, 0 giving the lowest tone (about 18 Hz).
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
// placements before the next call all share its last 16 bytes. A service that stores into the
// segment (1017h) stores only into placements made from a non-const pointer, and only within
// their `bytes`; a const one is read-only. Where placements overlap, the first one made wins.
Word data_offset(const void* table, size_t bytes);
Word data_offset(void* buffer, size_t bytes);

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
