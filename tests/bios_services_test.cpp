// bios_services_test.cpp -- the keyboard, timer and mouse services, memory reads, the mouse's key
// script items, and what every service does with a function it does not have.
#include "bios_fixture.h"

#include <cstring>

#include "script.h"

namespace {

using Services = BiosTest;

// Characters that share a key share its scan code, so 'a', 'A' and code 1 (Ctrl+A) all give 0x1E.
// Code 0 counts as Ctrl+2 and gives that key's 0x03, and 127 gives the backspace key's 0x0E. The
// codes tried above 127 have no key and give 0.
TEST(ScanCodes, OfCharactersAsAUsKeyboardTypesThem) {
  struct Case {
    Byte character, scan;
  } cases[] = {{'a', 0x1E}, {'A', 0x1E}, {1, 0x1E}, {'z', 0x2C}, {'m', 0x32}, {'1', 0x02}, {'!', 0x02},
               {'0', 0x0B}, {')', 0x0B}, {'-', 0x0C}, {'=', 0x0D}, {'[', 0x1A}, {'}', 0x1B},
               {';', 0x27}, {'"', 0x28}, {'`', 0x29}, {'~', 0x29}, {'\\', 0x2B}, {',', 0x33},
               {'>', 0x34}, {'?', 0x35}, {' ', 0x39}, {27, 0x01}, {8, 0x0E}, {9, 0x0F}, {13, 0x1C},
               {0, 0x03}, {127, 0x0E}, {128, 0x00}, {255, 0x00}};
  for (const Case& c : cases) EXPECT_EQ(pc::scan_code_of(c.character), c.scan) << int(c.character);
}

TEST_F(Services, KeyboardWaitGivesScanCodeAndCharacter) {
  for (Byte code : {Byte('a'), Byte('A'), Byte(27), Byte(13), Byte(0xE9)}) machine.keyboard.type(code);
  machine.keyboard.type_extended(72);
  machine.keyboard.type_extended(134);  // F12
  std::vector<Word> keys;
  for (Word function : {0x0000, 0x1000, 0x0000, 0x1000, 0x0000, 0x0000, 0x1000}) keys.push_back(Call(0x16, function).x.ax);
  // The scan code is in the high byte and the character in the low one: 0x1E61 is scan 0x1E with
  // 'a' (0x61). 0xE9 has no key, so its high byte is 0. An extended key is its code over a zero
  // character: 72 is 0x48, hence 0x4800.
  EXPECT_EQ(keys, (std::vector<Word>{0x1E61, 0x1E41, 0x011B, 0x1C0D, 0x00E9, 0x4800, 0x8600}));
  EXPECT_EQ(kbhit(), 0);
  // With the queue empty and no script to fill it, a wait could never end; the machine throws Exit
  // with status 3 instead of hanging.
  try {
    Call(0x16, 0x0000);
    FAIL() << "the wait returned with no key to come";
  } catch (const pc::Exit& e) {
    EXPECT_EQ(e.status, 3);
  }
}

TEST_F(Services, KeyboardTestSetsTheZeroFlagOrShowsTheKeyAndLeavesIt) {
  // Flag bit 0x40 is the zero flag: set means no key is waiting, and AX then comes back as it was
  // passed.
  REGS none = Call(0x16, 0x0100);
  EXPECT_TRUE(none.x.flags & 0x40);
  EXPECT_EQ(none.x.ax, 0x0100);
  machine.keyboard.type('q');
  for (Word function : {0x0100, 0x1100}) {
    REGS hit = Call(0x16, function);
    EXPECT_FALSE(hit.x.flags & 0x40);
    EXPECT_EQ(hit.x.ax, 0x1071);
  }
  EXPECT_EQ(getch(), 'q');  // still queued for getch
  EXPECT_EQ(Call(0x16, 0x0200).h.al, 0);
  // The 0xFF passed in AL must be overwritten too, so the whole of AX is checked, not AL alone.
  EXPECT_EQ(Call(0x16, 0x12FF).x.ax, 0);
}

TEST_F(Services, GetchAndTheKeyboardServiceShareOneQueue) {
  machine.keyboard.type_extended(75);
  machine.keyboard.type('x');
  // getch gives an extended key in two reads, 0 and then the code. Between them the service still
  // reports the whole key, 75 being 0x4B, and taking it there uses up the second half, so that the
  // next getch gets 'x'.
  EXPECT_EQ(getch(), 0);                       // half of the left arrow ...
  EXPECT_EQ(Call(0x16, 0x0100).x.ax, 0x4B00);  // ... the service sees the rest of it
  EXPECT_EQ(Call(0x16, 0x0000).x.ax, 0x4B00);
  EXPECT_EQ(getch(), 'x');
  EXPECT_EQ(machine.keyboard.pending(), 0u);
}

// Ticks are t * 1193182 / (65536 * 10^9), rounded down. One tick lasts a little over 54 925 401
// ns, so that time still gives 0 and the next nanosecond gives 1. In the last case the plain
// product would not fit in 64 bits.
TEST(TimerTicks, At1193182Over65536Hz) {
  struct Case {
    pc::Nanos t;
    std::int64_t ticks;
  } cases[] = {{0, 0}, {54'925'401, 0}, {54'925'402, 1}, {pc::ns_per_s, 18}, {3600 * pc::ns_per_s, 65543},
               {86'400 * pc::ns_per_s, 1'573'042}, {9'000'000'000'000'000'000, 163'858'612'060}};
  for (const Case& c : cases) EXPECT_EQ(pc::timer_ticks(c.t), c.ticks) << c.t;
}

// A machine with nothing attached, for runs of hours: no front end, no idle limit.
class LongRun : public ::testing::Test {
 protected:
  pc::Machine machine;
  // Declared after the machine, so it is destroyed first and never outlives the machine it refers
  // to.
  pc::Attach attach{machine};
  void SetUp() override {
    machine.idle_limit = 0;
    REGS r{};
    r.x.ax = 0x0013;
    int86(0x10, &r, &r);
  }
  REGS Call(int intno, Word ax) {
    REGS r{};
    r.x.ax = ax;
    int86(intno, &r, &r);
    return r;
  }
};

TEST_F(LongRun, TickCountFromTheTimerServiceAndTheBiosDataArea) {
  machine.advance_to(3600 * pc::ns_per_s);  // 65543 ticks: 0001:0007
  REGS r = Call(0x1A, 0x0000);
  EXPECT_EQ(r.x.cx, 1);
  EXPECT_EQ(r.x.dx, 7);
  EXPECT_EQ(r.h.al, 0);
  EXPECT_EQ(peek(0x40, 0x6C), 7);
  EXPECT_EQ(peek(0x40, 0x6E), 1);
  // Segment 0x40 starts at 0x40 * 16 = 0x400, and adding 0x6C gives 0x46C.
  EXPECT_EQ(peek(0x0000, 0x046C), 7);  // the same bytes by another segment
  EXPECT_EQ(peekb(0x40, 0x49), 0x13);
  EXPECT_EQ(peek(0x40, 0x4A), 40);
}

TEST_F(LongRun, TheCountGoesBackToZeroAtMidnightAndTheFlagIsSetOnce) {
  // The count starts again after 1 573 040 ticks, so tick 1 573 060 reads as 20.
  machine.advance_to(86'400'951'539'665);  // the first nanosecond of tick 1 573 060, 20 past midnight
  // Looking at the flag in memory leaves it set; the service call below reports it in AL and
  // clears it, so the peek has to come first.
  EXPECT_EQ(peekb(0x40, 0x70), 1);
  REGS first = Call(0x1A, 0x0000);
  EXPECT_EQ(first.h.al, 1);
  EXPECT_EQ(first.x.cx, 0);
  EXPECT_EQ(first.x.dx, 20);
  EXPECT_EQ(Call(0x1A, 0x0000).h.al, 0);
  EXPECT_EQ(peekb(0x40, 0x70), 0);
}

TEST_F(Services, MemoryReadsOfVideoMemoryPlacementsAndNothing) {
  machine.vga.memory[0xFFFF] = 0x12;
  machine.vga.memory[0] = 0x34;
  // The low byte comes from offset 0xFFFF (0x12) and the high byte from offset 0 (0x34), not from
  // the next segment.
  EXPECT_EQ(peek(0xA000, 0xFFFF), 0x3412);  // the offset wraps within the segment
  EXPECT_EQ(peekb(0xA000, 0x10000), 0x34);  // offsets are 16 bits
  const Byte table[2] = {0xAB, 0xCD};
  // The two bytes placed here read back low byte first; the byte after them belongs to nothing and
  // reads as 0.
  Word offset = pc::data_offset(table, 2);
  EXPECT_EQ(peek(pc::data_segment, offset), 0xCDAB);
  EXPECT_EQ(peekb(pc::data_segment, offset + 2), 0);
  for (unsigned segment : {0x0000u, 0x0050u, 0xB800u, 0xF000u, 0xFFFFu, 0x12345u}) EXPECT_EQ(peek(segment, 0x10), 0) << segment;
}

TEST_F(Services, MouseResetPositionAndLimits) {
  machine.mouse.move(50, 60);
  REGS reset = Call(0x33, 0x0000);
  EXPECT_EQ(reset.x.ax, 0xFFFF);
  EXPECT_EQ(reset.x.bx, 3);
  // The service counts columns 0 to 639 across the 320 pixels, so x is doubled: the centre, 160,
  // reads as 320.
  EXPECT_EQ(Call(0x33, 0x0003).x.cx, 320);  // centred
  struct Case {
    int x, y;
    // 1 << 30 doubled would overflow a 32-bit int, so the last case also checks that huge moves
    // end at the limits.
    Word cx, dx;
  } moves[] = {{100, 50, 200, 50}, {319, 199, 638, 199}, {-5, 500, 0, 199}, {1 << 30, -(1 << 30), 639, 0}};
  for (const Case& c : moves) {
    machine.mouse.move(c.x, c.y);
    REGS at = Call(0x33, 0x0003);
    EXPECT_EQ(at.x.cx, c.cx) << c.x;
    EXPECT_EQ(at.x.dx, c.dx) << c.y;
  }
  Call(0x33, 0x0007, Registers(0, 500, 100));  // either order
  Call(0x33, 0x0008, Registers(0, 0xFFF6, 20));  // -10 .. 20
  // New limits pull the pointer in at once: x goes from 639 to 500, the larger bound, while y = 0
  // already lies within -10 to 20.
  REGS kept = Call(0x33, 0x0003);
  EXPECT_EQ(kept.x.cx, 500);
  EXPECT_EQ(kept.x.dx, 0);
  Call(0x33, 0x0004, Registers(0, 0x8000, 0xFFFF));  // -32768, -1
  kept = Call(0x33, 0x0003);
  // Positions are signed: -32768 is raised to the lower limit 100, but -1 is within the vertical
  // limits and stays, read back as 0xFFFF.
  EXPECT_EQ(kept.x.cx, 100);
  EXPECT_EQ(kept.x.dx, 0xFFFF);
}

TEST_F(Services, MouseButtonsAndTheirPressAndReleaseCounts) {
  machine.mouse.move(10, 20);
  machine.mouse.button(0, true);
  machine.mouse.button(0, true);  // still down: not a second press
  machine.mouse.move(30, 40);
  machine.mouse.button(2, true);
  machine.mouse.button(0, false);
  machine.mouse.button(3, true);   // no such button
  machine.mouse.button(-1, true);
  // Bit n stands for button n, so 4 is button 2 alone, button 0 having been released.
  EXPECT_EQ(Call(0x33, 0x0003).x.bx, 4);
  REGS left = Call(0x33, 0x0005, Registers(0, 0, 0));
  EXPECT_EQ(left.x.ax, 4);
  EXPECT_EQ(left.x.bx, 1);
  // The position is that of the press at (10, 20), with x doubled, not the pointer's present
  // place; the release below gives 30 * 2 = 60.
  EXPECT_EQ(left.x.cx, 20);
  EXPECT_EQ(left.x.dx, 20);
  EXPECT_EQ(Call(0x33, 0x0005, Registers(0, 0, 0)).x.bx, 0);  // counted once
  REGS released = Call(0x33, 0x0006, Registers(0, 0, 0));
  EXPECT_EQ(released.x.bx, 1);
  EXPECT_EQ(released.x.cx, 60);
  // A button that does not exist gives zeros, not the 7, 5, 5 passed in.
  REGS none = Call(0x33, 0x0005, Registers(7, 5, 5));
  EXPECT_EQ(none.x.bx, 0);
  EXPECT_EQ(none.x.cx, 0);
  EXPECT_EQ(none.x.dx, 0);
}

TEST_F(Services, MouseCursorCounter) {
  EXPECT_FALSE(machine.mouse.shown());
  Call(0x33, 0x0001);
  EXPECT_TRUE(machine.mouse.shown());
  Call(0x33, 0x0001);  // show stops at 0 ...
  Call(0x33, 0x0002);
  EXPECT_FALSE(machine.mouse.shown());
  Call(0x33, 0x0002);  // ... hide counts down: two shows to undo two hides
  // Two hides from 0 leave the counter at -2, so this show reaches only -1 and the cursor stays
  // hidden.
  Call(0x33, 0x0001);
  EXPECT_FALSE(machine.mouse.shown());
  Call(0x33, 0x0001);
  EXPECT_TRUE(machine.mouse.shown());
}

TEST(MouseScript, ItemsAndTheirMistakes) {
  std::vector<host::ScriptItem> items;
  ASSERT_FALSE(host::parse_script("mouse:0,0 100ms mouse:319,199 press:left click:middle release:right a", items));
  // Seven words give seven items: 100ms only moves the time on, and a click makes two, a press and
  // a release.
  ASSERT_EQ(items.size(), 7u);
  EXPECT_EQ(items[1].kind, host::ScriptItem::MouseMove);
  EXPECT_EQ(items[1].x, 319);
  EXPECT_EQ(items[1].y, 199);
  EXPECT_EQ(items[2].kind, host::ScriptItem::MousePress);
  // For button items x holds the button's number: 0 left, 1 right, 2 middle.
  EXPECT_EQ(items[3].x, 2);
  EXPECT_EQ(items[4].kind, host::ScriptItem::MouseRelease);
  EXPECT_EQ(items[4].time, items[3].time + 50 * pc::ns_per_ms);  // a click holds the button 50 ms
  EXPECT_EQ(items[5].x, 1);
  // The click moves the script's time on to its release, so what follows is not played while the
  // button is held.
  EXPECT_EQ(items[6].time, items[4].time);
  for (const char* bad : {"mouse:320,0", "mouse:0,200", "mouse:-1,5", "mouse:5", "mouse:1,2,3", "mouse:a,b",
                          "mouse:", "press:", "press:up", "click:LEFT", "release:left,"}) {
    std::vector<host::ScriptItem> none;
    auto why = host::parse_script(bad, none);
    ASSERT_TRUE(why) << bad;
    EXPECT_NE(why->find(bad), std::string::npos) << *why;
  }
}

TEST_F(Services, TheScriptMovesTheMouseAndPressesItsButtons) {
  std::vector<host::ScriptItem> items;
  ASSERT_FALSE(host::parse_script("10ms mouse:100,20 click:right 10ms", items));
  machine.attach(std::make_unique<host::ScriptPlayer>(items, nullptr));
  // The click presses at 10 ms and releases at 60 ms: 20 ms falls while the button is held, and
  // the further 50 ms passes the release.
  pc::delay(20);
  EXPECT_EQ(machine.mouse.x, 200);
  EXPECT_EQ(machine.mouse.held, 2);
  pc::delay(50);
  EXPECT_EQ(machine.mouse.held, 0);
  EXPECT_EQ(Call(0x33, 0x0005, Registers(1, 0, 0)).x.bx, 1);
  try {
    getch();  // mouse items deliver no key
    FAIL() << "getch returned";
  } catch (const pc::Exit& e) {
    EXPECT_EQ(e.status, 3);
  }
}

TEST_F(Services, UnknownInterruptsAndFunctionsChangeNothing) {
  struct Case {
    int intno;
    Word ax;
  } cases[] = {{0x10, 0x0100}, {0x10, 0x0500}, {0x10, 0x1000}, {0x10, 0x1011}, {0x10, 0x10FF}, {0x10, 0x1100},
               {0x10, 0xFF00}, {0x16, 0x0300}, {0x16, 0x0500}, {0x16, 0xFF00}, {0x1A, 0x0100}, {0x1A, 0xFF00},
               {0x33, 0x0009}, {0x33, 0x0100}, {0x33, 0xFFFF}, {0x00, 0x0000}, {0x21, 0x4C00}, {-1, 0}, {0x1000, 0}};
  // The waiting key and the patterned screen are there to be disturbed: a function that wrongly
  // took a key or cleared memory would show in the checks after the loop.
  machine.keyboard.type('k');
  for (int i = 0; i < 64000; ++i) machine.vga.memory[i] = static_cast<Byte>(i);
  auto memory = machine.vga.memory;
  auto dac = machine.vga.dac;
  for (const Case& c : cases) {
    REGS in{};
    in.x.ax = c.ax;
    in.x.bx = 0x1234;
    in.x.cx = 0x5678;
    in.x.dx = 0x9ABC;
    in.x.si = 1;
    in.x.di = 2;
    SREGS s{0x1111, 0x2222, 0x3333, 0x4444};
    REGS out{};
    int86x(c.intno, &in, &out, &s);
    // The returned flags are the one expected difference from the input, so they are set here
    // before the blocks are compared whole.
    in.x.flags = 0x0202;
    EXPECT_EQ(std::memcmp(&in, &out, sizeof in), 0) << std::hex << c.intno << " " << c.ax;
    EXPECT_EQ(s.es, 0x1111);
    EXPECT_EQ(s.ds, 0x4444);  // the service's DS comes back, as loaded
  }
  EXPECT_EQ(machine.vga.memory, memory);
  EXPECT_EQ(machine.vga.dac, dac);
  EXPECT_EQ(getch(), 'k');
}

TEST_F(Services, DelayAndSoundTakeA16BitCount) {
  pc::Nanos start = machine.now();
  pc::delay(65786);  // 65786 - 65536
  EXPECT_EQ(machine.now() - start, 250 * pc::ns_per_ms);
  pc::delay(65536);
  EXPECT_EQ(machine.now() - start, 250 * pc::ns_per_ms);
  pc::sound(65536 + 1000);
  // 66536 is cut to 1000 Hz, and 1193182 / 1000 rounds down to 1193.
  EXPECT_EQ(machine.speaker.divisor, 1193u);
  pc::sound(65536);  // as sound(0): the lowest tone
  EXPECT_EQ(machine.speaker.divisor, 65536u);
}

}  // namespace
