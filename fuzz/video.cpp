// video.cpp -- fuzzes the BIOS services and the ports: any register blocks, segments, tables,
// mode sets, port accesses, memory reads, keys and mouse events, in any order.
//
// A program written on our modules can hand int86/int86x, inp/outp and peek anything. Each input
// is a sequence of such calls with random registers (every function number of interrupts 10h,
// 16h, 1Ah and 33h, and any other interrupt), random ports and values, DAC loads from and reads
// into random tables and segments, stores into video memory, keys typed and read and mouse
// events. Beside the machine the fuzzer keeps a model of what pc.h's contract says: the DAC's
// registers as written, the DAC ports' indices and counter, the key queue, the placed tables.
// After every step the machine must agree with it and still be whole: DAC components within 6
// bits, the cursor and the mouse within their ranges, nothing outside video memory, the DAC, the
// placements or the queue touched (ASan and the library's bounds checks turn any such access
// into a crash).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "machine.h"

#include "check.h"

// The checks are not the code under test, so they carry no coverage hooks.
#define UNCOVERED __attribute__((no_sanitize("coverage")))

namespace {

// A queued code as the model keeps it: the code getch returns and the key the BIOS reports.
struct Code {
  Byte code, scan;
  pc::Keyboard::Part part;
};

// What the contract says the machine holds.
struct Model {
  std::array<Byte, 768> dac;  // the registers as written (what a program reads back)
  Byte write_index = 0, read_index = 0, component = 0, state = 0;
  std::array<Byte, 3> latch{};
  std::deque<Code> keys;

  void mode_set(Byte mode) {
    dac = pc::standard_palette(mode);
    write_index = read_index = component = state = 0;
    latch = {};
  }
  void type(Byte code) { keys.push_back({code, pc::scan_code_of(code), pc::Keyboard::Whole}); }
  void type_extended(Byte scan) {
    keys.push_back({0, scan, pc::Keyboard::ExtendedHead});
    keys.push_back({scan, scan, pc::Keyboard::ExtendedTail});
  }
  // The key the keyboard service reports (and, with take, removes).
  Word key(bool take) {
    Code front = keys.front();
    Word ax = static_cast<Word>(front.scan << 8 | (front.part == pc::Keyboard::Whole ? front.code : 0));
    if (!take) return ax;
    keys.pop_front();
    if (front.part == pc::Keyboard::ExtendedHead && !keys.empty()) keys.pop_front();
    return ax;
  }
};

Model* model = nullptr;

UNCOVERED void CheckDevices(const pc::Machine& m) {
  for (Byte component : m.vga.dac) CHECK(component <= 63);
  for (int i = 0; i < 768; ++i) {
    Byte as_written = m.dac_ports.dirty[i / 3] ? m.dac_ports.pending[i] : m.vga.dac[i];
    CHECK(as_written == model->dac[i]);
  }
  CHECK(m.keyboard.head <= m.keyboard.codes.size() && m.keyboard.keys.size() == m.keyboard.codes.size());
  CHECK(m.keyboard.pending() == m.keyboard.codes.size() - m.keyboard.head);
  CHECK(m.keyboard.pending() == model->keys.size());
  const pc::Mouse& mouse = m.mouse;
  CHECK(mouse.min_x <= mouse.x && mouse.x <= mouse.max_x && mouse.min_y <= mouse.y && mouse.y <= mouse.max_y);
  CHECK(mouse.x >= -32768 && mouse.x <= 32767 && mouse.y >= -32768 && mouse.y <= 32767);
  CHECK(mouse.cursor <= 0 && mouse.held < 8);
}

// Keys that arrive while the program waits: typed at retraces, a few at a time, as a window
// front end would; also checks the machine at every retrace a call runs into, where everything
// written to the DAC shows.
class Typist : public pc::FrontEnd {
 public:
  Typist(const pc::Machine& machine, FuzzedDataProvider& data) : machine_(machine), data_(data) {}
  void retrace(const pc::View&, pc::Input& input) override {
    CheckDevices(machine_);
    CHECK(!machine_.dac_ports.any_dirty && machine_.vga.dac == model->dac);
    if (budget_ == 0) return;
    int keys = data_.ConsumeIntegralInRange(1, 3);
    for (int i = 0; i < keys && budget_ > 0; ++i, --budget_) {
      Byte code = data_.ConsumeIntegral<Byte>();
      input.type(pc::character(code));
      model->type(code);
    }
  }
  bool can_deliver_keys() const override { return budget_ > 0; }

 private:
  const pc::Machine& machine_;
  FuzzedDataProvider& data_;
  int budget_ = 64;
};

REGS RandomRegisters(FuzzedDataProvider& data, int intno) {
  REGS r;
  std::vector<Byte> bytes = data.ConsumeBytes<Byte>(sizeof r);
  bytes.resize(sizeof r);
  std::memcpy(&r, bytes.data(), sizeof r);
  // Aim most calls at the served functions; the rest keep whatever AX the input gave. AL stays
  // random where it is an input (the mode, the colour, the character).
  static constexpr Word video[] = {0x0000, 0x0200, 0x0300, 0x0C00, 0x0D00, 0x0E00, 0x0F00, 0x1010, 0x1012, 0x1015, 0x1017};
  static constexpr Word keyboard[] = {0x0000, 0x0100, 0x0200, 0x1000, 0x1100, 0x1200};
  static constexpr Word mouse[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  if (!data.ConsumeIntegralInRange(0, 4)) return r;
  auto pick = [&](const auto& functions) { return functions[data.ConsumeIntegralInRange<std::size_t>(0, std::size(functions) - 1)]; };
  if (intno == 0x10) {
    Word f = pick(video);
    if (f >= 0x1000) r.x.ax = f;
    else r.h.ah = static_cast<Byte>(f >> 8);
  }
  if (intno == 0x16) r.h.ah = static_cast<Byte>(pick(keyboard) >> 8);
  if (intno == 0x1A) r.h.ah = 0;
  if (intno == 0x33) r.x.ax = pick(mouse);
  return r;
}

// The data segment's placed tables, and the byte at offset of a segment as the contract says: video
// memory at A000h, the placed tables in the data segment (the first one made wins), 0 elsewhere.
struct Segment {
  Word es;
  const std::array<Byte, 65536>* video;
  struct Table {
    Word offset;
    std::vector<Byte> bytes;     // placed: the service reads and writes these
    std::size_t placed;          // how many of them data_offset took
    std::vector<Byte> expected;  // what they must hold after the call
  };
  std::vector<Table> tables;

  UNCOVERED Table* holding(Word offset) {
    for (Table& t : tables) {
      if (offset >= t.offset && std::size_t(offset - t.offset) < t.placed) return &t;
    }
    return nullptr;
  }
  UNCOVERED Byte at(Word offset) {
    if (es == pc::video_segment) return (*video)[offset];
    if (es != pc::data_segment) return 0;
    Table* t = holding(offset);
    return t ? t->expected[offset - t->offset] : 0;
  }
};

// Places up to three tables in the data segment and picks ES and DX.
void PlaceTables(FuzzedDataProvider& data, Segment& segment, REGS& r) {
  int count = data.ConsumeIntegralInRange(0, 3);
  for (int i = 0; i < count; ++i) {
    std::size_t size = data.ConsumeBool() ? 768 : data.ConsumeIntegralInRange<std::size_t>(0, 70000);
    std::vector<Byte> bytes = data.ConsumeBytes<Byte>(std::min<std::size_t>(size, data.remaining_bytes()));
    bytes.resize(size, static_cast<Byte>(i * 37 + 1));
    Word offset = pc::data_offset(bytes.data(), bytes.size());  // writable: 1017h may store here
    std::size_t placed = std::min<std::size_t>(bytes.size(), 0x10000 - offset);
    if (data.ConsumeBool()) r.x.dx = offset;
    std::vector<Byte> expected = bytes;
    segment.tables.push_back({offset, std::move(bytes), placed, std::move(expected)});
  }
  switch (data.ConsumeIntegralInRange(0, 3)) {
    case 0: segment.es = pc::data_segment; break;
    case 1: segment.es = pc::video_segment; break;
    case 2: segment.es = data.ConsumeIntegral<Word>(); break;
    default: segment.es = pc::data_segment; r.x.dx = data.ConsumeIntegral<Word>(); break;
  }
}

// The state of things before a call, and what the call must leave.
struct Before {
  std::array<Byte, 65536> memory;
  Segment segment;
  pc::Nanos now;
  pc::Mouse mouse;
};

// Video memory and the placed tables as 1017h leaves them: register (BL + n) mod 256 into the
// bytes 3n .. 3n + 2 from DX on, where video memory or a table is.
UNCOVERED void StoreDacBlock(const REGS& in, Before& b) {
  Word offset = in.x.dx;
  for (std::uint32_t n = 0; n < in.x.cx; ++n) {
    for (int c = 0; c < 3; ++c, ++offset) {
      Byte value = model->dac[((in.h.bl + n) % 256) * 3 + c];
      if (b.segment.es == pc::video_segment) b.memory[offset] = value;
      if (b.segment.es != pc::data_segment) continue;
      if (Segment::Table* t = b.segment.holding(offset)) t->expected[offset - t->offset] = value;
    }
  }
}

void CheckDacFunction(const REGS& in, REGS& expected, Before& b);

// What the video functions must leave, as pc.h says; the model takes their effects.
UNCOVERED void CheckVideo(const pc::Machine& m, const REGS& in, REGS& expected, Before& b) {
  Byte ah = in.h.ah, al = in.h.al;
  if (ah == 0x00) {
    model->mode_set(al & 0x7F);
    CHECK(m.vga.mode == (al & 0x7F));
    if (!(al & 0x80)) b.memory.fill(0);
  }
  if (ah == 0x03) {
    expected.x.dx = in.h.bh < 8 ? static_cast<Word>(m.bios.cursor[in.h.bh].row << 8 | m.bios.cursor[in.h.bh].column) : 0;
    expected.x.cx = 0x0607;
  }
  if (ah == 0x02 && in.h.bh < 8) CHECK(m.bios.cursor[in.h.bh].row == in.h.dh && m.bios.cursor[in.h.bh].column == in.h.dl);
  if (ah == 0x0C && m.vga.mode == pc::mode_graphics && in.x.cx < 320 && in.x.dx < 200) b.memory[in.x.dx * 320 + in.x.cx] = al;
  if (ah == 0x0D) expected.h.al = b.memory[static_cast<Word>(in.x.dx * pc::screen_width + in.x.cx)];
  if (ah == 0x0F) {
    expected.h.al = m.vga.mode;
    expected.h.ah = m.vga.mode == 0x13 || m.vga.mode == 0x0D || m.vga.mode < 2 || m.vga.mode == 4 || m.vga.mode == 5 ? 40 : 80;
    expected.h.bh = 0;
  }
  if (ah == 0x0E && m.vga.mode == pc::mode_graphics) {
    // The teletype draws and scrolls within the screen only, and leaves the cursor on the grid
    // once it drew a glyph or moved down a row.
    CHECK(std::equal(m.vga.memory.begin() + 64000, m.vga.memory.end(), b.memory.begin() + 64000));
    if (al != '\r' && al != '\b' && al != '\a') CHECK(m.bios.cursor[0].row < 25 && m.bios.cursor[0].column < 40);
    b.memory = m.vga.memory;
  }
  if (ah == 0x10) CheckDacFunction(in, expected, b);
}

// The DAC functions of 10h: the model takes what they write; reads give what it holds.
UNCOVERED void CheckDacFunction(const REGS& in, REGS& expected, Before& b) {
  Byte al = in.h.al;
  if (al == 0x10) {
    Byte values[3] = {in.h.dh, in.h.ch, in.h.cl};
    for (int c = 0; c < 3; ++c) model->dac[in.h.bl * 3 + c] = values[c] & 0x3F;
  }
  if (al == 0x12) {  // register (BL + n) mod 256 takes the table's bytes 3n .. 3n + 2 (the last write wins)
    Word offset = in.x.dx;
    for (std::uint32_t n = 0; n < in.x.cx; ++n) {
      for (int c = 0; c < 3; ++c) model->dac[((in.h.bl + n) % 256) * 3 + c] = b.segment.at(offset++) & 0x3F;
    }
  }
  if (al == 0x15) {
    expected.h.dh = model->dac[in.h.bl * 3];
    expected.h.ch = model->dac[in.h.bl * 3 + 1];
    expected.h.cl = model->dac[in.h.bl * 3 + 2];
  }
  if (al == 0x17) StoreDacBlock(in, b);
}

// What the keyboard, timer and mouse services must leave.
UNCOVERED void CheckOthers(const pc::Machine& m, int intno, const REGS& in, REGS& expected, const Before& b) {
  Byte ah = in.h.ah;
  if (intno == 0x16 && (ah == 0x00 || ah == 0x10)) expected.x.ax = model->key(true);
  if (intno == 0x16 && (ah == 0x01 || ah == 0x11)) {
    if (model->keys.empty()) expected.x.flags |= 0x40;
    else expected.x.ax = model->key(false);
  }
  if (intno == 0x16 && ah == 0x02) expected.h.al = 0;
  if (intno == 0x16 && ah == 0x12) expected.x.ax = 0;
  if (intno == 0x1A && ah == 0x00) {
    std::int64_t count = pc::timer_ticks(m.clock.now) % pc::ticks_per_day;
    expected.x.cx = static_cast<Word>(count >> 16);
    expected.x.dx = static_cast<Word>(count);
    expected.h.al = 0;  // no fuzzed run reaches midnight
  }
  if (intno != 0x33) return;
  const pc::Mouse& mouse = m.mouse;
  switch (in.x.ax) {
    case 0: expected.x.ax = 0xFFFF; expected.x.bx = 3; CHECK(mouse.x == 320 && mouse.cursor == -1); break;
    case 3: expected.x.bx = mouse.held; expected.x.cx = static_cast<Word>(mouse.x); expected.x.dx = static_cast<Word>(mouse.y); break;
    case 5:
    case 6: {
      const auto& events = in.x.ax == 5 ? b.mouse.presses : b.mouse.releases;
      pc::Mouse::Event e = in.x.bx < 3 ? events[in.x.bx] : pc::Mouse::Event{};
      expected.x.ax = mouse.held;
      expected.x.bx = e.count;
      expected.x.cx = static_cast<Word>(e.x);
      expected.x.dx = static_cast<Word>(e.y);
      break;
    }
    default: break;
  }
}

void ServiceCall(FuzzedDataProvider& data, pc::Machine& m, bool extended) {
  static constexpr int served[] = {0x10, 0x10, 0x10, 0x16, 0x1A, 0x33};
  int intno = data.ConsumeIntegralInRange(0, 7) ? served[data.ConsumeIntegralInRange<std::size_t>(0, 5)] : data.ConsumeIntegral<Byte>();
  REGS in = RandomRegisters(data, intno);
  // Mostly loads and reads of up to a palette or so; now and then any count up to 65 535.
  if (intno == 0x10 && (in.x.ax == 0x1012 || in.x.ax == 0x1017) && data.ConsumeIntegralInRange(0, 7))
    in.x.cx = data.ConsumeIntegralInRange<Word>(0, 300);
  Before b{m.vga.memory, {pc::data_segment, &m.vga.memory, {}}, m.now(), m.mouse};
  SREGS seg{};
  if (extended) {
    segread(&seg);
    seg.cs = data.ConsumeIntegral<Word>();
    seg.ss = data.ConsumeIntegral<Word>();
    seg.ds = data.ConsumeIntegral<Word>();
    PlaceTables(data, b.segment, in);
    seg.es = b.segment.es;
  }
  REGS out;
  REGS* out_block = data.ConsumeBool() ? &in : &out;
  REGS before = in;
  SREGS seg_before = seg;
  int ax = extended ? int86x(intno, &in, out_block, &seg) : int86(intno, &in, out_block);
  REGS expected = before;
  expected.x.cflag = 0;
  expected.x.flags = 0x0202;
  if (intno == 0x10) CheckVideo(m, before, expected, b);
  CheckOthers(m, intno, before, expected, b);
  CHECK(std::memcmp(&expected, out_block, sizeof expected) == 0);
  CHECK(ax == out_block->x.ax);
  CHECK(m.vga.memory == b.memory);
  for (const Segment::Table& t : b.segment.tables) CHECK(t.bytes == t.expected);
  if (extended) CHECK(seg.cs == seg_before.cs && seg.ss == seg_before.ss && seg.es == seg_before.es && seg.ds == seg_before.ds);
  CHECK(m.placements.empty());
  CHECK(m.now() > b.now);
}

// One port access, byte or word, under either family of names; the model runs the DAC ports.
UNCOVERED Byte ModelRead(Word port) {
  Model& d = *model;
  switch (port) {
    case 0x3C6: return 0xFF;
    case 0x3C7: return d.state;
    case 0x3C8: return d.write_index;
    case 0x3C9: {
      Byte value = d.dac[d.read_index * 3 + d.component];
      if (++d.component == 3) d.component = 0, ++d.read_index;
      return value;
    }
    default: return 0xFF;
  }
}

UNCOVERED void ModelWrite(Word port, Byte value) {
  Model& d = *model;
  if (port == 0x3C7 || port == 0x3C8) {
    (port == 0x3C7 ? d.read_index : d.write_index) = value;
    d.state = port == 0x3C7 ? 3 : 0;
    d.component = 0;
  }
  if (port != 0x3C9) return;
  d.latch[d.component] = value & 0x3F;
  if (++d.component < 3) return;
  d.component = 0;
  std::copy(d.latch.begin(), d.latch.end(), &d.dac[d.write_index++ * 3]);
}

UNCOVERED void CheckRead(Word port, unsigned value) {
  if (port == 0x3DA) CHECK((value & ~0x09u) == 0);
  else CHECK(value == ModelRead(port));
}

void PortAccess(FuzzedDataProvider& data, pc::Machine& m) {
  static constexpr Word ports[] = {0x3C6, 0x3C7, 0x3C8, 0x3C9, 0x3C9, 0x3C9, 0x3DA, 0x3C5, 0x3CA, 0xFFFF};
  unsigned port = data.ConsumeBool() ? ports[data.ConsumeIntegralInRange<std::size_t>(0, std::size(ports) - 1)]
                                     : data.ConsumeIntegral<std::uint32_t>();
  unsigned value = data.ConsumeIntegral<std::uint32_t>();
  Word p = static_cast<Word>(port), next = static_cast<Word>(port + 1);
  pc::Nanos now = m.now();
  int bytes = 1;
  switch (data.ConsumeIntegralInRange(0, 7)) {
    case 0: CheckRead(p, static_cast<unsigned>(inp(port))); break;
    case 1: CheckRead(p, inportb(static_cast<int>(port))); break;
    case 2: CHECK(outp(port, static_cast<int>(value)) == static_cast<int>(value & 0xFF)); ModelWrite(p, static_cast<Byte>(value)); break;
    case 3: outportb(static_cast<int>(port), static_cast<unsigned char>(value)); ModelWrite(p, static_cast<Byte>(value)); break;
    case 4:
    case 5: {
      unsigned word = data.ConsumeBool() ? inpw(port) : static_cast<unsigned>(inport(static_cast<int>(port)));
      CHECK(word <= 0xFFFF);
      CheckRead(p, word & 0xFF);
      CheckRead(next, word >> 8);
      bytes = 2;
      break;
    }
    default:
      if (data.ConsumeBool()) CHECK(outpw(port, value) == (value & 0xFFFF));
      else outport(static_cast<int>(port), static_cast<int>(value));
      ModelWrite(p, static_cast<Byte>(value));
      ModelWrite(next, static_cast<Byte>(value >> 8));
      bytes = 2;
      break;
  }
  CHECK(m.now() > now && m.now() <= now + bytes * m.clock.port_cost);
}

void Keys(FuzzedDataProvider& data, pc::Machine& m) {
  switch (data.ConsumeIntegralInRange(0, 3)) {
    case 0: {
      Byte code = data.ConsumeIntegral<Byte>();
      m.keyboard.type(code);
      model->type(code);
      break;
    }
    case 1: {
      Byte scan = data.ConsumeIntegral<Byte>();
      m.keyboard.type(pc::extended(scan));
      model->type_extended(scan);
      break;
    }
    case 2: {
      bool hit = kbhit() != 0;  // may run a retrace that types more
      CHECK(hit == !model->keys.empty());
      break;
    }
    default: {
      int code = getch();  // may wait for the typist, or end the run with pc::Exit
      CHECK(!model->keys.empty() && code == model->keys.front().code);
      model->keys.pop_front();
      break;
    }
  }
}

// Mouse input from a front end, any values; and memory reads anywhere.
void MouseOrMemory(FuzzedDataProvider& data, pc::Machine& m) {
  switch (data.ConsumeIntegralInRange(0, 2)) {
    case 0: m.mouse.move(data.ConsumeIntegral<int>(), data.ConsumeIntegral<int>()); break;
    case 1: m.mouse.button(data.ConsumeIntegralInRange(-2, 4), data.ConsumeBool()); break;
    default: {
      unsigned segment = data.ConsumeBool() ? 0xA000 : data.ConsumeIntegral<std::uint32_t>();
      unsigned offset = data.ConsumeIntegral<std::uint32_t>();
      int word = peek(segment, offset);
      CHECK(word >= 0 && word <= 0xFFFF);
      if ((segment & 0xFFFF) == 0xA000) CHECK(word == (m.vga.memory[offset & 0xFFFF] | m.vga.memory[(offset + 1) & 0xFFFF] << 8));
      CHECK(static_cast<Byte>(peekb(segment, offset)) == (word & 0xFF));
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  Model the_model;
  the_model.mode_set(pc::mode_text);
  model = &the_model;
  pc::Machine m;
  m.idle_limit = 0;  // the run never ends for want of a key script
  pc::Attach attach(m);
  m.attach(std::make_unique<Typist>(m, data));
  try {
    for (int step = 0; step < 200 && data.remaining_bytes() > 0; ++step) {
      switch (data.ConsumeIntegralInRange(0, 7)) {
        case 0: ServiceCall(data, m, false); break;
        case 1: ServiceCall(data, m, true); break;
        case 2: {  // a mode set between the other calls
          REGS r{};
          r.h.al = data.ConsumeIntegral<Byte>();
          int86(0x10, &r, &r);
          model->mode_set(r.h.al & 0x7F);
          CHECK(m.vga.mode == (r.h.al & 0x7F));
          break;
        }
        case 3: Keys(data, m); break;
        case 4:
        case 5: PortAccess(data, m); break;
        case 6: MouseOrMemory(data, m); break;
        default: pc::video_memory[data.ConsumeIntegral<Word>()] = data.ConsumeIntegral<Byte>(); break;
      }
      CheckDevices(m);
    }
  } catch (const pc::Exit& exit) {
    CHECK(exit.status == 3);  // a wait for a key that no key can ever answer
  }
  CheckDevices(m);
  model = nullptr;
  return 0;
}
