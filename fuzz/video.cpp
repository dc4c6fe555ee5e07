// video.cpp -- fuzzes the video BIOS: any register blocks, segments, tables and mode sets.
//
// A program written on our modules can hand int86/int86x anything. Each input is a sequence of
// service calls with random registers (every function number), random mode sets, DAC loads from
// random tables and segments, stores into video memory and keys typed and read. After every call
// the machine must still be whole: DAC components within 6 bits, the outputs the contract names,
// the key queue in order, nothing outside video memory, the DAC or the queue touched (ASan and
// the library's bounds checks turn any such access into a crash).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "machine.h"

#include "check.h"

namespace {

// Stops the fuzzer with a message when an invariant does not hold.
// Keys that arrive while the program waits: typed at retraces, a few at a time, as a window
// front end would; also checks the machine at every retrace a service call runs into.
class Typist : public pc::FrontEnd {
 public:
  Typist(const pc::Machine& machine, FuzzedDataProvider& data, std::deque<Byte>& typed)
      : machine_(machine), data_(data), typed_(typed) {}
  void retrace(const pc::View&, pc::Input& input) override {
    CheckDevices(machine_);
    if (budget_ == 0) return;
    int keys = data_.ConsumeIntegralInRange(1, 3);
    for (int i = 0; i < keys && budget_ > 0; ++i, --budget_) {
      Byte code = data_.ConsumeIntegral<Byte>();
      input.type(pc::character(code));
      typed_.push_back(code);
    }
  }
  bool can_deliver_keys() const override { return budget_ > 0; }
  static void CheckDevices(const pc::Machine& machine) {
    for (Byte component : machine.vga.dac) CHECK(component <= 63);
    CHECK(machine.keyboard.head <= machine.keyboard.codes.size());
    CHECK(machine.keyboard.pending() == machine.keyboard.codes.size() - machine.keyboard.head);
  }

 private:
  const pc::Machine& machine_;
  FuzzedDataProvider& data_;
  std::deque<Byte>& typed_;
  int budget_ = 64;
};

REGS RandomRegisters(FuzzedDataProvider& data) {
  REGS r;
  std::vector<Byte> bytes = data.ConsumeBytes<Byte>(sizeof r);
  bytes.resize(sizeof r);
  std::memcpy(&r, bytes.data(), sizeof r);
  // Aim most calls at the served functions; the rest keep whatever AH the input gave.
  switch (data.ConsumeIntegralInRange(0, 3)) {
    case 0: r.h.ah = 0x00; break;
    case 1: r.h.ah = 0x0D; break;
    case 2: r.x.ax = 0x1012; break;
    default: break;
  }
  return r;
}

// The byte at offset of a DAC table's segment, from what the contract says: video memory at
// A000h, the placed tables in the data segment, 0 elsewhere.
struct Segment {
  Word es;
  const std::array<Byte, 65536>* video;
  struct Table {
    Word offset;
    std::vector<Byte> bytes;
  };
  std::vector<Table> tables;
  bool overlapping = false;  // placed past the segment's end; the map is then not exact

  __attribute__((no_sanitize("coverage"))) Byte at(Word offset) const {
    if (es == pc::video_segment) return (*video)[offset];
    if (es != pc::data_segment) return 0;
    for (const Table& t : tables) {
      if (offset >= t.offset && std::size_t(offset - t.offset) < t.bytes.size()) return t.bytes[offset - t.offset];
    }
    return 0;
  }
};

// Places up to three tables in the data segment and picks ES and DX.
void PlaceTables(FuzzedDataProvider& data, Segment& segment, REGS& r) {
  int count = data.ConsumeIntegralInRange(0, 3);
  std::uint32_t end = pc::current->next_offset;
  for (int i = 0; i < count; ++i) {
    std::size_t size = data.ConsumeBool() ? 768 : data.ConsumeIntegralInRange<std::size_t>(0, 70000);
    std::vector<Byte> bytes = data.ConsumeBytes<Byte>(std::min<std::size_t>(size, data.remaining_bytes()));
    bytes.resize(size, static_cast<Byte>(i * 37 + 1));
    Word offset = pc::data_offset(bytes.data(), bytes.size());
    if (offset < end) segment.overlapping = true;
    bytes.resize(std::min<std::size_t>(bytes.size(), 0x10000 - offset));
    end = offset + bytes.size();
    if (data.ConsumeBool()) r.x.dx = offset;
    segment.tables.push_back({offset, std::move(bytes)});
  }
  switch (data.ConsumeIntegralInRange(0, 3)) {
    case 0: segment.es = pc::data_segment; break;
    case 1: segment.es = pc::video_segment; break;
    case 2: segment.es = data.ConsumeIntegral<Word>(); break;
    default: segment.es = pc::data_segment; r.x.dx = data.ConsumeIntegral<Word>(); break;
  }
}

// What the served functions must leave: the outputs and effects of pc.h's contract. The checks
// are not the code under test, so they carry no coverage hooks.
__attribute__((no_sanitize("coverage"))) void CheckCall(const pc::Machine& m, const REGS& in, const REGS& out, int ax, const std::array<Byte, 65536>& memory,
               const std::array<Byte, 768>& dac, const Segment& segment, int intno) {
  CHECK(ax == out.x.ax);
  CHECK(out.x.cflag == 0 || out.x.cflag == 1);
  CHECK(out.x.bx == in.x.bx && out.x.cx == in.x.cx && out.x.dx == in.x.dx);
  CHECK(out.x.si == in.x.si && out.x.di == in.x.di);
  bool mode_set = intno == 0x10 && in.h.ah == 0x00;
  bool dac_load = intno == 0x10 && in.x.ax == 0x1012;
  if (!mode_set) CHECK(m.vga.memory == memory);  // nothing else writes video memory
  if (!mode_set && !dac_load) CHECK(m.vga.dac == dac);
  if (mode_set) {
    CHECK(m.vga.mode == (in.h.al & 0x7F));
    CHECK(m.vga.dac == pc::standard_palette(m.vga.mode));
    if (!(in.h.al & 0x80)) CHECK(std::all_of(m.vga.memory.begin(), m.vga.memory.end(), [](Byte b) { return b == 0; }));
    if (in.h.al & 0x80) CHECK(m.vga.memory == memory);
    return;
  }
  if (intno == 0x10 && in.h.ah == 0x0D) CHECK(out.h.al == memory[static_cast<Word>(in.x.dx * pc::screen_width + in.x.cx)]);
  if (!dac_load || segment.overlapping) return;
  // Register (BX + n) mod 256 takes the table's bytes 3n .. 3n + 2 (the last write wins).
  std::array<Byte, 768> expected = dac;
  Word offset = in.x.dx;
  for (std::uint32_t n = 0; n < in.x.cx; ++n) {
    for (int c = 0; c < 3; ++c) expected[((in.h.bl + n) % 256) * 3 + c] = segment.at(offset++) & 0x3F;
  }
  CHECK(m.vga.dac == expected);
}

void ServiceCall(FuzzedDataProvider& data, pc::Machine& m, bool extended) {
  int intno = data.ConsumeIntegralInRange(0, 7) ? 0x10 : data.ConsumeIntegral<Byte>();
  REGS in = RandomRegisters(data);
  // Mostly loads of up to a palette or so; now and then any count up to 65 535.
  if (in.x.ax == 0x1012 && data.ConsumeIntegralInRange(0, 7)) in.x.cx = data.ConsumeIntegralInRange<Word>(0, 300);
  Segment segment{pc::data_segment, &m.vga.memory, {}};
  SREGS seg{};
  if (extended) {
    segread(&seg);
    seg.cs = data.ConsumeIntegral<Word>();
    seg.ss = data.ConsumeIntegral<Word>();
    PlaceTables(data, segment, in);
    seg.es = segment.es;
  }
  auto memory = m.vga.memory;
  auto dac = m.vga.dac;
  REGS out;
  bool same_block = data.ConsumeBool();
  REGS* out_block = same_block ? &in : &out;
  REGS before = in;
  SREGS seg_before = seg;
  int ax = extended ? int86x(intno, &in, out_block, &seg) : int86(intno, &in, out_block);
  CheckCall(m, before, *out_block, ax, memory, dac, segment, intno);
  if (extended) {
    CHECK(seg.cs == seg_before.cs && seg.ss == seg_before.ss);
    CHECK(seg.es == seg_before.es && seg.ds == pc::data_segment);
  }
  CHECK(m.placements.empty());
}

void Keys(FuzzedDataProvider& data, pc::Machine& m, std::deque<Byte>& typed) {
  switch (data.ConsumeIntegralInRange(0, 3)) {
    case 0: {
      Byte code = data.ConsumeIntegral<Byte>();
      m.keyboard.type(code);
      typed.push_back(code);
      break;
    }
    case 1: {
      Byte scan = data.ConsumeIntegral<Byte>();
      m.keyboard.type(pc::extended(scan));
      typed.push_back(0);
      typed.push_back(scan);
      break;
    }
    case 2: {
      bool hit = kbhit() != 0;  // may run a retrace that types more
      CHECK(hit == !typed.empty());
      break;
    }
    default: {
      int code = getch();  // may wait for the typist, or end the run with pc::Exit
      CHECK(!typed.empty() && code == typed.front());
      typed.pop_front();
      break;
    }
  }
  CHECK(m.keyboard.pending() == typed.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  pc::Machine m;
  m.idle_limit = 0;  // the run never ends for want of a key script
  pc::Attach attach(m);
  std::deque<Byte> typed;
  m.attach(std::make_unique<Typist>(m, data, typed));
  try {
    for (int step = 0; step < 200 && data.remaining_bytes() > 0; ++step) {
      switch (data.ConsumeIntegralInRange(0, 4)) {
        case 0: ServiceCall(data, m, false); break;
        case 1: ServiceCall(data, m, true); break;
        case 2: {  // a mode set between the other calls
          REGS r{};
          r.h.al = data.ConsumeIntegral<Byte>();
          int86(0x10, &r, &r);
          CHECK(m.vga.mode == (r.h.al & 0x7F));
          break;
        }
        case 3: Keys(data, m, typed); break;
        default: pc::video_memory[data.ConsumeIntegral<Word>()] = data.ConsumeIntegral<Byte>(); break;
      }
      Typist::CheckDevices(m);
    }
  } catch (const pc::Exit& exit) {
    CHECK(exit.status == 3);  // a getch that no key can ever answer
  }
  Typist::CheckDevices(m);
  return 0;
}
