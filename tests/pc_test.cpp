// pc_test.cpp -- the emulated PC: register blocks, the video BIOS, keyboard, clock and speaker.
#include <gtest/gtest.h>

#include <cstring>

#include "machine.h"

namespace {

// A fresh machine, current for the test, in mode 13h.
class MachineTest : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order, so the attachment ends while the machine it refers to
  // still exists.
  pc::Machine machine;
  pc::Attach attach{machine};
  REGS r{};

  void SetUp() override {
    r.x.ax = 0x0013;
    int86(0x10, &r, &r);
  }
  // Loads `count` DAC registers from `first` on from a host table through int86x.
  void load(const Byte* table, std::size_t bytes, Word first, Word count) {
    SREGS s{};
    segread(&s);
    // The table is passed as ES:DX, and data_offset gives an offset in the data segment, so ES
    // must equal DS.
    s.es = s.ds;
    r.x.ax = 0x1012;
    r.x.bx = first;
    r.x.cx = count;
    // The table has to be placed after any other BIOS call, since the next call drops the
    // placement.
    r.x.dx = pc::data_offset(table, bytes);
    int86x(0x10, &r, &r, &s);
  }
  // Overwrites AX, CX and DX of the shared block `r`, so a test must set its own registers again
  // afterwards.
  Byte read_pixel(Word column, Word row) {
    r.x.ax = 0x0D00;
    r.x.cx = column;
    r.x.dx = row;
    int86(0x10, &r, &r);
    return r.h.al;
  }
};

TEST(Registers, ByteViewIsLowAndHighByteOfEachWord) {
  REGS r{};
  r.x.ax = 0x1234;
  r.x.dx = 0xABCD;
  EXPECT_EQ(r.h.al, 0x34);
  EXPECT_EQ(r.h.ah, 0x12);
  EXPECT_EQ(r.h.dl, 0xCD);
  EXPECT_EQ(r.h.dh, 0xAB);
}

TEST_F(MachineTest, ModeSetClearsVideoMemoryAndLoadsStandardColours) {
  // SetUp has already set this mode, so without the two fills the test would pass even if the
  // second mode set did nothing.
  machine.vga.memory.fill(77);
  machine.vga.dac.fill(1);
  r.x.ax = 0x0013;
  int86(0x10, &r, &r);
  EXPECT_EQ(machine.vga.mode, pc::mode_graphics);
  for (Byte b : machine.vga.memory) ASSERT_EQ(b, 0);
  EXPECT_EQ(machine.vga.dac, pc::standard_palette(pc::mode_graphics));
  EXPECT_EQ(read_pixel(319, 199), 0);
  // Colour 15 is bright white, 32 pure blue, 40 pure red in the standard colours.
  const auto& dac = machine.vga.dac;
  // Each colour takes three DAC bytes, so colour 15 starts at 15 * 3 = 45, colour 32 at 96 and
  // colour 40 at 120.
  EXPECT_EQ(std::vector<int>(dac.begin() + 45, dac.begin() + 48), (std::vector<int>{63, 63, 63}));
  EXPECT_EQ(std::vector<int>(dac.begin() + 96, dac.begin() + 99), (std::vector<int>{0, 0, 63}));
  EXPECT_EQ(std::vector<int>(dac.begin() + 120, dac.begin() + 123), (std::vector<int>{63, 0, 0}));
}

TEST_F(MachineTest, ModeSetWithHighBitKeepsVideoMemory) {
  machine.vga.memory[5] = 9;
  // 0x93 is mode 0x13 with bit 7 set, the bit that asks the BIOS not to clear the screen.
  r.x.ax = 0x0093;
  int86(0x10, &r, &r);
  EXPECT_EQ(machine.vga.mode, pc::mode_graphics);
  EXPECT_EQ(machine.vga.memory[5], 9);
}

TEST_F(MachineTest, EveryFieldHoldsTheOutputsAndUnsetRegistersPassThrough) {
  r.x.ax = 0x0D00;
  r.x.bx = 0x0500;  // page 5 in BH, as the block holds it
  r.x.cx = 319;
  r.x.dx = 199;
  r.x.si = 0x1111;
  r.x.di = 0x2222;
  // Set beforehand so that the 0 expected below must come from the call and not from a block that
  // was zero anyway.
  r.x.cflag = 1;
  machine.vga.memory[199 * 320 + 319] = 200;
  REGS out{};
  int ax = int86(0x10, &r, &out);
  EXPECT_EQ(out.h.al, 200);
  EXPECT_EQ(ax, out.x.ax);
  EXPECT_EQ(out.x.bx, 0x0500);
  EXPECT_EQ(out.x.si, 0x1111);
  EXPECT_EQ(out.x.di, 0x2222);
  EXPECT_EQ(out.x.cflag, 0);
}

TEST_F(MachineTest, ReadPixelFormsTheOffsetIn16Bits) {
  machine.vga.memory[0xFFFF] = 3;
  // Modulo 65536 this is -320 - 1 = -321, which is offset 65215.
  machine.vga.memory[(0xFFFF * 320 + 0xFFFF) & 0xFFFF] = 4;
  EXPECT_EQ(read_pixel(0xFFFF, 0), 3);  // column -1 on row 0 wraps to the last byte
  EXPECT_EQ(read_pixel(0xFFFF, 0xFFFF), 4);
}

TEST_F(MachineTest, DacLoadTakesSixBitsAndLeavesVideoMemoryAlone) {
  std::array<Byte, 768> table;
  // The products go past 63 and wrap past 255, so many entries have their top two bits set: entry
  // 10 is 70 and must arrive as 70 & 0x3F = 6.
  for (int i = 0; i < 768; ++i) table[i] = static_cast<Byte>(i * 7);
  machine.vga.memory[1234] = 42;
  load(table.data(), table.size(), 0, 256);
  for (int i = 0; i < 768; ++i) ASSERT_EQ(machine.vga.dac[i], table[i] & 0x3F) << i;
  EXPECT_EQ(machine.vga.memory[1234], 42);
}

TEST_F(MachineTest, DacLoadWrapsItsIndexAndReadsOnlyTheTable) {
  std::array<Byte, 6> table = {1, 2, 3, 4, 5, 6};
  auto before = machine.vga.dac;
  load(table.data(), table.size(), 255, 3);  // registers 255, 0, 1; the third reads past the table
  EXPECT_EQ(machine.vga.dac[765], 1);
  EXPECT_EQ(machine.vga.dac[767], 3);
  EXPECT_EQ(machine.vga.dac[0], 4);
  EXPECT_EQ(machine.vga.dac[2], 6);
  EXPECT_EQ(machine.vga.dac[3], 0);  // bytes past the placed table read as 0
  // Index 6 is the first byte of register 2, one past the three registers loaded, so it must keep
  // its old value.
  EXPECT_EQ(machine.vga.dac[6], before[6]);
  load(table.data(), table.size(), 0, 0xFFFF);  // the largest count stays inside the DAC
}

TEST_F(MachineTest, DacLoadReturnsAtTheNextRetrace) {
  std::array<Byte, 768> table{};
  // Five nanoseconds past retrace 10, the first load must wait for retrace 11. The second then
  // starts exactly on retrace 11 and must still wait a whole period, to 12, and not return at
  // once.
  machine.clock.now = pc::retrace_time(10) + 5;
  machine.poll();
  load(table.data(), table.size(), 0, 256);
  EXPECT_EQ(machine.now(), pc::retrace_time(11));
  load(table.data(), table.size(), 0, 256);
  EXPECT_EQ(machine.now(), pc::retrace_time(12));
}

TEST_F(MachineTest, PlacementsLastOnlyUntilTheNextCall) {
  Byte table[3] = {10, 20, 30};
  Word offset = pc::data_offset(table, sizeof table);
  EXPECT_EQ(machine.read_data(pc::data_segment, offset + 1), 20);
  // Any BIOS call would do here; the pixel itself does not matter.
  read_pixel(0, 0);
  EXPECT_EQ(machine.read_data(pc::data_segment, offset + 1), 0);
}

TEST_F(MachineTest, SegreadReportsTheDataSegmentAndInt86xKeepsCsSs) {
  SREGS s{};
  segread(&s);
  EXPECT_EQ(s.ds, pc::data_segment);
  EXPECT_EQ(s.ss, pc::data_segment);
  // Made-up values, with SS no longer the data segment, so a call that reloaded the segment
  // registers would be noticed.
  s.cs = 0x1234;
  s.ss = 0x5678;
  r.x.ax = 0x0D00;
  int86x(0x10, &r, &r, &s);
  EXPECT_EQ(s.cs, 0x1234);
  EXPECT_EQ(s.ss, 0x5678);
}

TEST_F(MachineTest, KeyboardKeepsOrderAndExtendedKeysReadAsTwoCodes) {
  EXPECT_EQ(kbhit(), 0);
  machine.keyboard.type('a');
  // One typed key, but two reads: getch gives 0 first and the scan code 72 on the next call.
  machine.keyboard.type(pc::extended(pc::scan::Up));
  machine.keyboard.type(27);
  EXPECT_EQ(kbhit(), -1);
  EXPECT_EQ(kbhit(), -1);  // testing leaves the key waiting
  EXPECT_EQ(getch(), 'a');
  EXPECT_EQ(getch(), 0);
  EXPECT_EQ(getch(), 72);
  EXPECT_EQ(getch(), 27);
  EXPECT_EQ(kbhit(), 0);
}

TEST_F(MachineTest, KeyTestsCostEmulatedTimeAndSpeedShortensThem) {
  pc::Nanos start = machine.now();
  for (int i = 0; i < 1000; ++i) kbhit();
  // A test costs 40 microseconds at normal speed, so 1000 of them take 40 ms of emulated time. At
  // factor 4 each costs 10 microseconds. Only differences are compared, so the time at which the
  // test starts does not matter.
  EXPECT_EQ(machine.now() - start, 1000 * 40'000);
  machine.set_speed({.factor = 4}, true);
  start = machine.now();
  for (int i = 0; i < 1000; ++i) kbhit();
  EXPECT_EQ(machine.now() - start, 1000 * 10'000);
}

TEST_F(MachineTest, GetchWithNoKeyToComeEndsTheRunWithStatus3) {
  // The end of a run arrives as a thrown pc::Exit, caught here by hand so that its status can be
  // checked.
  try {
    getch();
    FAIL() << "getch returned";
  } catch (const pc::Exit& e) {
    EXPECT_EQ(e.status, 3);
  }
}

TEST_F(MachineTest, HeadlessRunEndsAfterTheIdleLimit) {
  // The limit is in emulated time. At 40 microseconds a test, the endless loop below reaches one
  // second after about 25,000 calls, and the millisecond of slack in the last check leaves room
  // for the final steps.
  machine.idle_limit = pc::ns_per_s;
  try {
    while (true) kbhit();
  } catch (const pc::Exit& e) {
    EXPECT_EQ(e.status, 3);
    EXPECT_GE(machine.now(), pc::ns_per_s);
    EXPECT_LT(machine.now(), pc::ns_per_s + pc::ns_per_ms);
  }
}

// Counts what a front end is shown.
struct Watcher : pc::FrontEnd {
  int retraces = 0, modes = 0;
  std::vector<std::uint32_t> tones;
  std::vector<pc::Nanos> tone_times;
  std::string printed;
  void retrace(const pc::View&, pc::Input&) override { ++retraces; }
  void mode_set(const pc::View&) override { ++modes; }
  // Both vectors grow together, so tones[i] was heard at tone_times[i].
  void tone(const pc::View& view, std::uint32_t divisor) override {
    tones.push_back(divisor);
    tone_times.push_back(view.now());
  }
  void text(const pc::View&, std::string_view s) override { printed += s; }
};

TEST_F(MachineTest, DelayRunsEveryRetraceOnTheWay) {
  // The machine takes ownership of the watcher; the returned reference is valid only as long as
  // the machine.
  auto& w = machine.attach(std::make_unique<Watcher>());
  pc::Nanos start = machine.now();
  pc::delay(1000);
  EXPECT_EQ(machine.now(), start + pc::ns_per_s);
  // At about 70.09 retraces a second, the number falling within one second depends on where in a
  // period the delay starts, hence the tolerance of 1.
  EXPECT_NEAR(w.retraces, 70, 1);
}

TEST_F(MachineTest, SoundUsesTheTimerDivisorAndFrontEndsHearIt) {
  auto& w = machine.attach(std::make_unique<Watcher>());
  pc::sound(1000);
  // The timer runs at 1,193,182 Hz; divided by 1000 and cut to a whole number that is 1193, which
  // sounds at 1193182 / 1193 = 1000.15 Hz.
  EXPECT_EQ(machine.speaker.divisor, 1193u);
  EXPECT_NEAR(machine.speaker.frequency(), 1000.15, 0.01);
  pc::delay(500);
  nosound();
  // Front ends are told of silence as divisor 0.
  EXPECT_EQ(w.tones, (std::vector<std::uint32_t>{1193, 0}));
  EXPECT_EQ(w.tone_times[1] - w.tone_times[0], 500 * pc::ns_per_ms);
  // Frequency 0 must not divide by zero: it gives the largest divisor, 65536, the lowest tone the
  // timer can make.
  pc::sound(0);
  EXPECT_EQ(machine.speaker.divisor, 65536u);
}

TEST_F(MachineTest, TextAttributeFromColoursWhateverItWas) {
  machine.console.attribute = 0xC7;  // blinking, red background
  textcolor(14);
  textbackground(1);
  // Background 1 in the high four bits and foreground 14 in the low four: 1 * 16 + 14 = 0x1E.
  // Nothing of the old value may remain, the blink bit included.
  EXPECT_EQ(machine.console.attribute, 0x1E);
}

TEST_F(MachineTest, PrintfReachesTheFrontEnds) {
  auto& w = machine.attach(std::make_unique<Watcher>());
  // Capturing covers the real standard output; the watcher shows that the same text also went to
  // the front ends.
  testing::internal::CaptureStdout();
  pc::printf("%s %d\n", "line", 7);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "line 7\n");
  EXPECT_EQ(w.printed, "line 7\n");
}

TEST(RetraceTime, Is70HzWithoutDrift) {
  EXPECT_EQ(pc::retrace_time(0), 0);
  // A period is 449 lines of 800 dots at 25.175 MHz, or 14,268,123.138 ns. Adding up the rounded
  // period would fall 17,375 ns short after 125,875 retraces, so each time has to be worked out
  // from the retrace number.
  EXPECT_EQ(pc::retrace_time(1), 14'268'123);
  // 125 875 retraces are exactly 1796 seconds.
  EXPECT_EQ(pc::retrace_time(125'875), 1796 * pc::ns_per_s);
}

TEST(DacColours, SixBitsToEightByTheOneRule) {
  EXPECT_EQ(pc::dac_to_8bit(0), 0);
  // 32 * 255 / 63 is 129.5, rounded up to 130. Merely multiplying by 4 would give 128 here and
  // leave full brightness at 252.
  EXPECT_EQ(pc::dac_to_8bit(32), 130);
  EXPECT_EQ(pc::dac_to_8bit(63), 255);
}

}  // namespace
