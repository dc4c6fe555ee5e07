// bios_video_test.cpp -- the video BIOS's cursor, pixel, teletype, mode query and DAC register
// functions, with the inputs a program should not pass.
#include "bios_fixture.h"

#include <algorithm>
#include <cstring>

#include "font/font8x8.h"

namespace {

using Video = BiosTest;

TEST_F(Video, WritePixelOnTheScreenInMode13hOnly) {
  struct Case {
    Word column, row;
    bool written;
  } cases[] = {{0, 0, true}, {319, 199, true}, {320, 0, false}, {0, 200, false}, {0xFFFF, 0xFFFF, false}, {0x8000, 5, false}};
  for (const Case& c : cases) {
    auto memory = machine.vga.memory;
    REGS r = Registers(0x0700, c.column, c.row);  // page 7 in BH: ignored
    Call(0x10, 0x0C2A, r);
    if (c.written) memory[c.row * 320 + c.column] = 0x2A;
    EXPECT_EQ(machine.vga.memory, memory) << c.column << ", " << c.row;
  }
  Call(0x10, 0x0083);  // text mode, video memory kept
  Call(0x10, 0x0C2B, Registers(0, 1, 1));
  EXPECT_EQ(machine.vga.memory[321], 0);
}

TEST_F(Video, CurrentModeAndColumns) {
  struct Case {
    Byte mode;
    Word ax;
  } cases[] = {{0x13, 0x2813}, {0x03, 0x5003}, {0x0D, 0x280D}, {0x7F, 0x507F}};
  for (const Case& c : cases) {
    Call(0x10, c.mode);
    REGS out = Call(0x10, 0x0F00, Registers(0x0500, 0, 0));
    EXPECT_EQ(out.x.ax, c.ax) << int(c.mode);
    EXPECT_EQ(out.h.bh, 0);
  }
}

TEST_F(Video, CursorOfEachPageAndOfNone) {
  Call(0x10, 0x0200, Registers(0x0000, 0, 0x0507));  // page 0: row 5, column 7
  Call(0x10, 0x0200, Registers(0x0700, 0, 0xFFFF));  // page 7: any values are kept
  Call(0x10, 0x0200, Registers(0x0800, 0, 0x0101));  // no page 8: ignored
  EXPECT_EQ(Call(0x10, 0x0300, Registers(0x0000, 0, 0)).x.dx, 0x0507);
  EXPECT_EQ(Call(0x10, 0x0300, Registers(0x0700, 0, 0)).x.dx, 0xFFFF);
  REGS none = Call(0x10, 0x0300, Registers(0xFF00, 0, 0x1234));
  EXPECT_EQ(none.x.dx, 0);
  EXPECT_EQ(none.x.cx, 0x0607);
  EXPECT_EQ(peek(0x40, 0x50), 0x0507);  // the BIOS data area keeps column, then row
  Call(0x10, 0x0013);                   // a mode set sends the cursors home
  EXPECT_EQ(Call(0x10, 0x0300, Registers(0x0700, 0, 0)).x.dx, 0);
}

// The cell at text column, row as the glyph it should show in colour on 0.
void ExpectGlyph(const pc::Machine& m, Byte c, int column, int row, Byte colour) {
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      Byte expected = pc::font8x8[c][y] & (0x80 >> x) ? colour : 0;
      ASSERT_EQ(m.vga.memory[(row * 8 + y) * 320 + column * 8 + x], expected) << c << " at " << x << ", " << y;
    }
  }
}

class Teletype : public Video {
 protected:
  void Put(const std::string& text, Byte colour = 15) {
    for (char c : text) Call(0x10, static_cast<Word>(0x0E00 | static_cast<Byte>(c)), Registers(colour, 0, 0));
  }
  Word Cursor() { return Call(0x10, 0x0300).x.dx; }
  void SetCursor(Byte row, Byte column) { Call(0x10, 0x0200, Registers(0, 0, static_cast<Word>(row << 8 | column))); }
};

TEST(Font, EveryPrintableCharacterHasItsOwnGlyphWithinTheCell) {
  for (int c = 33; c < 127; ++c) {
    int dots = 0;
    for (Byte row : pc::font8x8[c]) dots += __builtin_popcount(row);
    EXPECT_GT(dots, 0) << char(c);
    for (int d = 33; d < c; ++d) EXPECT_NE(std::memcmp(pc::font8x8[c], pc::font8x8[d], 8), 0) << char(c) << char(d);
  }
  for (Byte row : pc::font8x8[' ']) EXPECT_EQ(row, 0);
}

TEST_F(Teletype, DrawsAtTheCursorInColourBLAndMovesOn) {
  machine.vga.memory.fill(9);
  Put("Hi", 14);
  ExpectGlyph(machine, 'H', 0, 0, 14);
  ExpectGlyph(machine, 'i', 1, 0, 14);
  EXPECT_EQ(machine.vga.memory[16], 9);  // the next cell is untouched
  EXPECT_EQ(Cursor(), 0x0002);
  Put("\b\b\b");  // back to column 0, and no further
  EXPECT_EQ(Cursor(), 0x0000);
  Put("ab\r\n\n");
  EXPECT_EQ(Cursor(), 0x0200);
  ExpectGlyph(machine, 'a', 0, 0, 15);  // control characters draw nothing
  SetCursor(3, 38);
  Put("xyz");  // past column 39 to the next row
  ExpectGlyph(machine, 'y', 39, 3, 15);
  ExpectGlyph(machine, 'z', 0, 4, 15);
  EXPECT_EQ(Cursor(), 0x0401);
}

TEST_F(Teletype, PastTheBottomRowTheScreenScrollsUpEightRows) {
  for (int y = 0; y < 200; ++y) machine.vga.memory[y * 320 + 100] = static_cast<Byte>(y);
  machine.vga.memory[64000] = 77;  // past the screen: not part of the scroll
  SetCursor(24, 39);
  Put("Q", 3);
  EXPECT_EQ(Cursor(), 0x1800);
  for (int y = 0; y < 192; ++y) ASSERT_EQ(machine.vga.memory[y * 320 + 100], y + 8) << y;
  ExpectGlyph(machine, 'Q', 39, 23, 3);  // drawn on the bottom row, then moved up with it
  for (int i = 192 * 320; i < 64000; ++i) ASSERT_EQ(machine.vga.memory[i], 0) << i;
  EXPECT_EQ(machine.vga.memory[64000], 77);
  Put("\n");  // a line feed on the bottom row scrolls too
  ExpectGlyph(machine, 'Q', 39, 22, 3);
}

TEST_F(Teletype, ACursorOffTheGridDrawsNothingAndComesBack) {
  auto memory = machine.vga.memory;
  SetCursor(0xFF, 0xFF);
  Put("A");
  EXPECT_EQ(machine.vga.memory, memory);  // the scroll moved only zeros
  EXPECT_EQ(Cursor(), 0x1800);
  SetCursor(3, 200);
  Put("B");
  EXPECT_EQ(Cursor(), 0x0400);
}

TEST_F(Teletype, BellBeepsAndReturnsAfterIt) {
  auto memory = machine.vga.memory;
  pc::Nanos start = machine.now();
  Put("\a");
  EXPECT_EQ(seen.tones, (std::vector<std::uint32_t>{0x533, 0}));
  EXPECT_EQ(seen.tone_times[1] - seen.tone_times[0], 125 * pc::ns_per_ms);
  EXPECT_GE(machine.now() - start, 125 * pc::ns_per_ms);
  EXPECT_EQ(machine.vga.memory, memory);
  EXPECT_EQ(Cursor(), 0);
}

TEST_F(Teletype, InTextModeTheCharactersGoToStandardOutput) {
  Call(0x10, 0x0003);
  auto memory = machine.vga.memory;
  testing::internal::CaptureStdout();
  Put("ok\r\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ok\r\n");
  EXPECT_EQ(seen.printed, "ok\r\n");
  EXPECT_EQ(machine.vga.memory, memory);
  EXPECT_EQ(Cursor(), 0x0100);
}

TEST_F(Video, SetAndReadOneDacRegister) {
  RunRetrace();
  auto standard = Shown(0x2C);
  Call(0x10, 0x1010, Registers(0x012C, 0xFF40, 0x7F00));  // BL = 2Ch; 6 bits of each component
  REGS back = Call(0x10, 0x1015, Registers(0x002C, 0, 0));
  EXPECT_EQ(back.h.dh, 0x3F);
  EXPECT_EQ(back.h.ch, 0x3F);
  EXPECT_EQ(back.h.cl, 0x00);
  EXPECT_EQ(Shown(0x2C), standard);  // shown from the next retrace on
  RunRetrace();
  EXPECT_EQ(Shown(0x2C), (std::array<Byte, 3>{0x3F, 0x3F, 0x00}));
}

class ReadDacBlock : public Video {
 protected:
  void Read(Word es, Word first, Word count, Word offset) {
    SREGS s{};
    segread(&s);
    s.es = es;
    REGS r = Registers(first, count, offset);
    r.x.ax = 0x1017;
    int86x(0x10, &r, &r, &s);
  }
};

TEST_F(ReadDacBlock, TheWholeDacAndCountsPast256) {
  std::vector<Byte> buffer(900, 0xEE);
  Read(pc::data_segment, 0, 300, pc::data_offset(buffer.data(), buffer.size()));
  EXPECT_TRUE(std::equal(machine.vga.dac.begin(), machine.vga.dac.end(), buffer.begin()));
  EXPECT_TRUE(std::equal(buffer.begin() + 768, buffer.end(), machine.vga.dac.begin()));  // 256 wraps to 0
}

TEST_F(ReadDacBlock, StoresOnlyIntoWhatWasPlacedToBeWritten) {
  std::vector<Byte> buffer(20, 0xEE);
  Word offset = pc::data_offset(buffer.data(), 10);
  Read(pc::data_segment, 1, 256, offset);  // 768 bytes into a placement of 10
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 10, machine.vga.dac.begin() + 3));
  EXPECT_EQ(std::count(buffer.begin() + 10, buffer.end(), 0xEE), 10);
  const std::vector<Byte> table(768, 0xEE);
  Read(pc::data_segment, 0, 256, pc::data_offset(table.data(), table.size()));  // read-only
  EXPECT_EQ(std::count(table.begin(), table.end(), 0xEE), 768);
  Read(0x1234, 0, 256, 0);  // a segment nothing is placed in
}

TEST_F(ReadDacBlock, IntoVideoMemoryTheOffsetWrapsAt64KiB) {
  auto memory = machine.vga.memory;
  Read(pc::video_segment, 255, 2, 0xFFFD);  // registers 255 and 0 at FFFDh .. 0002h
  EXPECT_EQ(machine.vga.memory[0xFFFD], machine.vga.dac[765]);
  EXPECT_EQ(machine.vga.memory[0xFFFF], machine.vga.dac[767]);
  EXPECT_EQ(machine.vga.memory[0x0000], machine.vga.dac[0]);
  EXPECT_EQ(machine.vga.memory[0x0002], machine.vga.dac[2]);
  EXPECT_EQ(machine.vga.memory[0x0003], memory[3]);
}

}  // namespace
