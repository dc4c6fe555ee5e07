// bios_fixture.h -- a fresh emulated machine in mode 13h for tests of the services and ports, and
// a front end that records what it is shown.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "machine.h"

// Records the retraces (with the DAC each one showed) and the tones and text it is shown.
struct Recorder : pc::FrontEnd {
  std::vector<std::array<Byte, 768>> dacs;
  std::vector<pc::Nanos> retrace_times;
  std::vector<std::uint32_t> tones;
  std::vector<pc::Nanos> tone_times;
  std::string printed;
  void retrace(const pc::View& view, pc::Input&) override {
    dacs.emplace_back();
    std::copy(view.dac(), view.dac() + 768, dacs.back().begin());
    retrace_times.push_back(view.now());
  }
  void tone(const pc::View& view, std::uint32_t divisor) override {
    tones.push_back(divisor);
    tone_times.push_back(view.now());
  }
  void text(const pc::View&, std::string_view s) override { printed += s; }
};

// The machine is current for the test and in mode 13h; `seen` watches it.
class BiosTest : public ::testing::Test {
 protected:
  pc::Machine machine;
  pc::Attach attach{machine};
  Recorder& seen = machine.attach(std::make_unique<Recorder>());

  void SetUp() override { Call(0x10, 0x0013); }

  // Interrupt intno with AX = ax and the other registers from `in`; returns the block it gave.
  REGS Call(int intno, Word ax, REGS in = {}) {
    in.x.ax = ax;
    REGS out{};
    int86(intno, &in, &out);
    return out;
  }
  // Lets the clock run to the next retrace and runs it.
  void RunRetrace() {
    machine.advance_to(pc::retrace_time(machine.clock.next_retrace));
    machine.poll();
  }
  // Register i of the DAC as it shows.
  std::array<Byte, 3> Shown(int i) const {
    return {machine.vga.dac[i * 3], machine.vga.dac[i * 3 + 1], machine.vga.dac[i * 3 + 2]};
  }
};

inline REGS Registers(Word bx, Word cx, Word dx) {
  REGS r{};
  r.x.bx = bx;
  r.x.cx = cx;
  r.x.dx = dx;
  return r;
}
