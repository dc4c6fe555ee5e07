// ports_test.cpp -- port I/O: the DAC's ports and when what they write shows, the input status
// register's timing, the cost of an access, and ports that nothing answers.
#include "bios_fixture.h"

namespace {

using Ports = BiosTest;

// The first nanosecond at which the dot clock (25.175 MHz) has reached `dot` of line `line`,
// lines counted from the start of vertical sync.
pc::Nanos AtDot(std::int64_t line, std::int64_t dot) {
  std::int64_t dots = line * 800 + dot;
  return (dots * 40'000 + 1006) / 1007;
}

TEST_F(Ports, DacWritesTakeThreeSixBitComponentsAndWrapAt256) {
  outp(0x3C8, 254);
  for (int v : {1, 2, 3, 4, 5, 6, 0x47, 0x88, 0xFF}) outp(0x3C9, v);  // registers 254, 255, 0
  EXPECT_EQ(inp(0x3C8), 1);                                         // the write index went on past 0
  outp(0x3C7, 255);
  EXPECT_EQ(inp(0x3C7), 3);
  std::vector<int> read;
  for (int i = 0; i < 6; ++i) read.push_back(inp(0x3C9));  // registers 255 and 0, as written
  EXPECT_EQ(read, (std::vector<int>{4, 5, 6, 0x07, 0x08, 0x3F}));
  outp(0x3C8, 9);
  EXPECT_EQ(inp(0x3C7), 0);
}

TEST_F(Ports, AnIndexWriteStartsTheComponentsAgain) {
  auto before = Shown(5);
  outp(0x3C8, 5);
  outp(0x3C9, 10);
  outp(0x3C9, 11);  // two of three: register 5 is not written
  outp(0x3C8, 6);
  for (int v : {7, 8, 9}) outp(0x3C9, v);
  outp(0x3C7, 6);
  inp(0x3C9);  // one component read ...
  outp(0x3C7, 6);  // ... and the read starts again at red
  EXPECT_EQ(inp(0x3C9), 7);
  RunRetrace();
  EXPECT_EQ(Shown(5), before);
  EXPECT_EQ(Shown(6), (std::array<Byte, 3>{7, 8, 9}));
}

TEST_F(Ports, WrittenRegistersShowAtTheNextRetraceAndTheLaterWriteWins) {
  RunRetrace();
  auto standard = Shown(1);
  outp(0x3C8, 1);
  for (int v : {63, 0, 0}) outp(0x3C9, v);
  EXPECT_EQ(Shown(1), standard);  // not yet shown ...
  RunRetrace();
  EXPECT_EQ(seen.dacs.back()[3], 63);  // ... the front ends see it at the retrace
  // A port write, then a DAC load of the same register: the load is later and stays.
  outp(0x3C8, 2);
  for (int v : {1, 1, 1}) outp(0x3C9, v);
  std::array<Byte, 768> table{};
  SREGS s{};
  segread(&s);
  s.es = s.ds;
  REGS r = Registers(0, 256, pc::data_offset(table.data(), table.size()));
  r.x.ax = 0x1012;
  int86x(0x10, &r, &r, &s);
  RunRetrace();
  EXPECT_EQ(Shown(2), (std::array<Byte, 3>{0, 0, 0}));
  // A port write, then a mode set: the standard colours stay.
  outp(0x3C8, 3);
  for (int v : {9, 9, 9}) outp(0x3C9, v);
  Call(0x10, 0x0013);
  RunRetrace();
  EXPECT_EQ(machine.vga.dac, pc::standard_palette(pc::mode_graphics));
}

TEST(InputStatus, VgaTimingOf640x400At70Hz) {
  struct Case {
    std::int64_t line, dot;
    int status;
  } cases[] = {
      {0, 0, 0x09},   {1, 799, 0x09},  // vertical sync: 2 lines
      {2, 0, 0x01},   {36, 799, 0x01},  // back porch
      {37, 0, 0x00},  {37, 639, 0x00}, {37, 640, 0x01}, {37, 799, 0x01},  // the first shown line
      {38, 0, 0x00},  {436, 639, 0x00}, {436, 640, 0x01},  // the last shown line
      {437, 0, 0x01}, {448, 799, 0x01},  // front porch, to the next retrace
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::input_status(AtDot(c.line, c.dot)), c.status) << "line " << c.line << " dot " << c.dot;
  }
  EXPECT_EQ(pc::input_status(pc::retrace_time(1) - 1), 0x01);
  // 449 lines of 800 dots are one retrace period, to the nanosecond.
  EXPECT_NEAR(AtDot(449, 0), pc::retrace_time(1), 1);
}

TEST_F(Ports, PollingTheStatusWaitsForTheVeryStartOfTheNextRetrace) {
  machine.advance_to(pc::retrace_time(10) + 100);  // inside the sync of retrace 10
  while (inp(0x3DA) & 8) {
  }
  EXPECT_GE(machine.now(), pc::retrace_time(10) + AtDot(2, 0));
  EXPECT_LT(machine.now(), pc::retrace_time(10) + AtDot(2, 0) + 1000);
  outp(0x3C8, 7);
  for (int v : {1, 2, 3}) outp(0x3C9, v);
  std::size_t retraces = seen.dacs.size();
  while (!(inp(0x3DA) & 8)) {
  }
  EXPECT_EQ(machine.now(), pc::retrace_time(11));
  ASSERT_EQ(seen.dacs.size(), retraces + 1);  // the front ends saw retrace 11 ...
  EXPECT_EQ(seen.dacs.back()[21], 1);          // ... with the colour the loop wrote
}

TEST_F(Ports, EachByteCostsABusCycleAndSpeedShortensIt) {
  machine.advance_to(pc::retrace_time(3) + 1'000'000);
  pc::Nanos start = machine.now();
  for (int i = 0; i < 1000; ++i) inp(0x3DA);
  EXPECT_EQ(machine.now() - start, 1000 * 1'000);
  outpw(0x3C8, 0);
  inpw(0x3C8);
  peek(0x40, 0x6C);
  EXPECT_EQ(machine.now() - start, 1005 * 1'000);
  machine.set_speed({.factor = 4}, true);
  start = machine.now();
  inp(0x3DA);
  EXPECT_EQ(machine.now() - start, 250);
}

TEST_F(Ports, WordsAreTheLowByteAtThePortAndTheHighAtTheNextUnderBothNames) {
  EXPECT_EQ(outpw(0x3C8, 0x2A05), 0x2A05u);  // index 5, then red 2Ah at 3C9h
  outportb(0x3C9, 0x0B);
  outport(0x3C9, 0x0C);  // blue at 3C9h, and 00h to 3CAh, which nothing answers
  outp(0x3C7, 5);
  EXPECT_EQ(inportb(0x3C9), 0x2A);
  EXPECT_EQ(inport(0x3C9), 0x0B | 0xFF00);  // green, then 3CAh
  EXPECT_EQ(inpw(0x3C8), 0x0C06u);          // the write index, then blue of register 5
  EXPECT_EQ(outp(0x3C8, 0x1FF), 0xFF);      // a byte value keeps its low 8 bits
  EXPECT_EQ(inp(0x3C8), 0xFF);
}

TEST_F(Ports, PortsNothingAnswersReadFFAndTakeNoWrite) {
  outp(0x3C8, 200);
  outp(0x3C9, 1);
  pc::DacPorts ports = machine.dac_ports;
  auto memory = machine.vga.memory;
  auto dac = machine.vga.dac;
  auto known = [](unsigned p) { return (p >= 0x3C6 && p <= 0x3C9) || p == 0x3DA; };
  for (unsigned port = 0; port < 0x10000; ++port) {
    if (known(port)) continue;
    ASSERT_EQ(inp(port), 0xFF) << std::hex << port;
    outp(port, 0x5A);
    outpw(port, 0xFFFF);
  }
  outp(0x3C6, 0);
  EXPECT_EQ(inp(0x3C6), 0xFF);  // the pixel mask stays FFh
  outp(0x3DA, 0);               // the status register takes no write
  EXPECT_EQ(machine.dac_ports.write_index, ports.write_index);
  EXPECT_EQ(machine.dac_ports.component, ports.component);
  EXPECT_EQ(machine.dac_ports.pending, ports.pending);
  EXPECT_EQ(machine.vga.memory, memory);
  EXPECT_EQ(machine.vga.dac, dac);
  // Port numbers are 16 bits: 103C8h is 3C8h, -1 is FFFFh.
  outp(0x103C8, 17);
  EXPECT_EQ(inp(0x3C8), 17);
  EXPECT_EQ(inportb(-1), 0xFF);
}

}  // namespace
