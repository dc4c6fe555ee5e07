// terminal_test.cpp -- the terminal front end's key decoder and cell renderer, in process.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "machine.h"
#include "terminal_keys.h"
#include "terminal_render.h"

namespace {

using host::term::Key;
using host::term::KeyDecoder;
using host::term::Layout;
using host::term::Renderer;

constexpr std::int64_t ms = 1'000'000;

std::vector<Key> Decode(const std::string& bytes) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  decoder.feed(bytes, 0, keys);
  return keys;
}

Key Ext(Byte scan) { return {true, scan}; }
Key Chr(Byte code) { return {false, code}; }

TEST(KeyDecoder, SequencesOfTheCommonTerminalsBecomePcKeys) {
  struct Case {
    std::string bytes;
    std::vector<Key> keys;
  } cases[] = {
      {"a1+-", {Chr('a'), Chr('1'), Chr('+'), Chr('-')}},
      {"\r", {Chr(13)}}, {"\t", {Chr(9)}}, {"\x7f", {Chr(8)}}, {"\b", {Chr(8)}},
      {"\x1b[A", {Ext(72)}}, {"\x1b[B", {Ext(80)}}, {"\x1b[C", {Ext(77)}}, {"\x1b[D", {Ext(75)}},
      {"\x1bOA", {Ext(72)}}, {"\x1bOD", {Ext(75)}}, {"\x1b[1;5A", {Ext(72)}},
      {"\x1b[H", {Ext(71)}}, {"\x1b[F", {Ext(79)}}, {"\x1bOH", {Ext(71)}}, {"\x1bOF", {Ext(79)}},
      {"\x1b[1~", {Ext(71)}}, {"\x1b[4~", {Ext(79)}}, {"\x1b[7~", {Ext(71)}}, {"\x1b[8~", {Ext(79)}},
      {"\x1b[2~", {Ext(82)}}, {"\x1b[3~", {Ext(83)}}, {"\x1b[3;2~", {Ext(83)}},
      {"\x1b[5~", {Ext(73)}}, {"\x1b[6~", {Ext(81)}},
      {"\x1bOP", {Ext(59)}}, {"\x1bOS", {Ext(62)}}, {"\x1b[1;2P", {Ext(59)}},
      {"\x1b[11~", {Ext(59)}}, {"\x1b[15~", {Ext(63)}}, {"\x1b[17~", {Ext(64)}}, {"\x1b[21~", {Ext(68)}},
      {"\x1b[23~", {Ext(133)}}, {"\x1b[24~", {Ext(134)}},
      {"\x1b[[A", {Ext(59)}}, {"\x1b[[E", {Ext(63)}},
      // Ctrl on F7, F8, F10, F11, F12 (xterm, tmux; rxvt's ^) gives the PC's codes with Ctrl,
      // the run's own keys; other modifiers, and Ctrl on other keys, are ignored as ever.
      {"\x1b[18;5~", {Ext(100)}}, {"\x1b[19;5~", {Ext(101)}}, {"\x1b[21;5~", {Ext(103)}},
      {"\x1b[23;5~", {Ext(137)}}, {"\x1b[24;5~", {Ext(138)}}, {"\x1b[24^", {Ext(138)}},
      {"\x1b[15;5~", {Ext(63)}}, {"\x1b[24;3~", {Ext(134)}}, {"\x1b[24;6~", {Ext(134)}}, {"\x1b[15^z", {Chr('z')}},
      {"\x10", {Chr(16)}},
      // The terminal's replies to queries (device control strings) are no keys, however they end.
      {"\x1bP>|tmux 3.3a\x1b\\z", {Chr('z')}}, {"\x1bP1+r5463\x1b\\z", {Chr('z')}},
      {"\x1bP0+r\x07z", {Chr('z')}}, {"\x1bP1$r48:2::1:2:3m\x1b[Az", {Ext(72), Chr('z')}},
      {"\x1bPz", {Chr(27), Chr('P'), Chr('z')}},
      // Keys that follow one another in one read, Alt+key, and what is dropped.
      {"\x1b[Aq\x1b[B", {Ext(72), Chr('q'), Ext(80)}},
      {"\x1bx", {Chr(27), Chr('x')}},
      {"\x1b\x1b[A", {Chr(27), Ext(72)}},
      {"\x1b[99~z", {Chr('z')}},
      {"\x1b[?1;2cz", {Chr('z')}},
      {"\x1b[<0;3;4Mz", {Chr('z')}},
      {"\xc3\xa9z", {Chr('z')}},
      // Long parameters saturate and name no key; a sequence too long for any key is dropped whole.
      {"\x1b[99999999999~z", {Chr('z')}},
      {"\x1b[99999999999;99999999999Az", {Ext(72), Chr('z')}},
      {"\x1b[" + std::string(5000, '1') + "~z", {Chr('z')}},
      {"\x1b[" + std::string(40, ';') + "\x1b[Az", {Ext(72), Chr('z')}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << "bytes: " << testing::PrintToString(c.bytes);
}

TEST(KeyDecoder, AnOverlongSequenceInManyReadsIsDroppedToItsFinalByte) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  decoder.feed("\x1b[", 0, keys);
  for (int i = 0; i < 10000; ++i) decoder.feed("12345678;", 0, keys);  // 90 kB of one sequence
  decoder.feed("~a\x1b[B", 0, keys);
  EXPECT_EQ(keys, (std::vector<Key>{Chr('a'), Ext(80)}));
}

TEST(KeyDecoder, ARepliesBytesNeverBecomeKeysInWhateverReadsTheyCome) {
  struct Case {
    const char* what;
    std::vector<std::string> reads;  // 10 ms apart
    std::vector<Key> keys;
  } cases[] = {
      {"a reply in pieces", {"\x1bP", "1+r52", "4742\x1b", "\\a"}, {Chr('a')}},
      {"a reply of 100 kB", {"\x1bP>|" + std::string(100'000, 'v'), "\x1b\\a\x1b[B"}, {Chr('a'), Ext(80)}},
      {"one of 100 kB ended by BEL", {"\x1bP>|" + std::string(100'000, 'v'), "\x07" "a"}, {Chr('a')}},
      {"one of 100 kB cut off by a key", {"\x1bP>|" + std::string(100'000, 'v') + "\x1b", "[Aa"}, {Ext(72), Chr('a')}},
  };
  for (const Case& c : cases) {
    KeyDecoder decoder;
    std::vector<Key> keys;
    std::int64_t now = 0;
    for (const std::string& read : c.reads) {
      decoder.feed(read, now, keys);
      decoder.tick(now += 10 * ms, keys);
    }
    decoder.tick(now + KeyDecoder::escape_timeout, keys);
    EXPECT_EQ(keys, c.keys) << c.what;
  }
  // A reply cut off for longer than the timeout is dropped; what comes next is keys again.
  KeyDecoder decoder;
  std::vector<Key> keys;
  decoder.feed("\x1bP>|tmux", 0, keys);
  decoder.tick(KeyDecoder::escape_timeout, keys);
  decoder.feed("x", KeyDecoder::escape_timeout + ms, keys);
  EXPECT_EQ(keys, std::vector<Key>{Chr('x')});
}

// SGR mouse reports are the mouse's, never keys: presses, moves with a button held, releases,
// among keys and in pieces; a malformed one is dropped. (The old X10 form, which the terminal
// front end never asks for, is not a report: its three bytes after CSI M read as keys.)
TEST(KeyDecoder, SgrMouseReportsAreTheMouseAndNotKeys) {
  using host::term::MouseReport;
  KeyDecoder decoder;
  std::vector<Key> keys;
  decoder.feed("a\x1b[<0;12;7Mb\x1b[<32;99999;3M\x1b[<", 0, keys);
  decoder.feed("2;1;1m\x1b[M !!\x1b[<0;5Mc", 0, keys);
  std::vector<MouseReport> mice;
  decoder.take_mouse(mice);
  EXPECT_EQ(mice, (std::vector<MouseReport>{{0, 12, 7, false}, {32, 9999, 3, false}, {2, 1, 1, true}}));
  EXPECT_EQ(keys, (std::vector<Key>{Chr('a'), Chr('b'), Chr(' '), Chr('!'), Chr('!'), Chr('c')}));
  mice.clear();
  decoder.take_mouse(mice);
  EXPECT_TRUE(mice.empty());
}

TEST(KeyDecoder, ALoneEscIsTheEscKeyOnlyOnceTheTimeoutPassed) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  decoder.feed("\x1b", 0, keys);
  decoder.tick(KeyDecoder::escape_timeout - 1, keys);
  EXPECT_TRUE(keys.empty());
  decoder.tick(KeyDecoder::escape_timeout, keys);
  EXPECT_EQ(keys, std::vector<Key>{Chr(27)});

  // A sequence that comes in two reads within the timeout is one key.
  keys.clear();
  decoder.feed("\x1b[", 100 * ms, keys);
  decoder.tick(120 * ms, keys);
  decoder.feed("6~", 130 * ms, keys);
  EXPECT_EQ(keys, std::vector<Key>{Ext(81)});

  // Esc and '[' typed with nothing after: Esc, then the bracket.
  keys.clear();
  decoder.feed("\x1b[", 200 * ms, keys);
  decoder.tick(200 * ms + KeyDecoder::escape_timeout, keys);
  EXPECT_EQ(keys, (std::vector<Key>{Chr(27), Chr('[')}));
}

TEST(Fit, ThePictureFitsIsCentredAndShows4To3) {
  struct Case {
    int columns, rows;
    double cell_aspect;
  } cases[] = {{160, 50, 2}, {80, 24, 2}, {100, 100, 2}, {400, 60, 2}, {1000, 300, 2}, {120, 40, 2.4}, {20, 5, 2}};
  for (const Case& c : cases) {
    Layout l = host::term::fit(c.columns, c.rows, c.cell_aspect);
    SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows);
    EXPECT_GE(l.left, 0);
    EXPECT_GE(l.top, 0);
    EXPECT_LE(l.left + l.width, c.columns);
    EXPECT_LE(l.top + l.height, c.rows);
    EXPECT_LE(std::abs(2 * l.left + l.width - c.columns), 1);
    EXPECT_LE(std::abs(2 * l.top + l.height - c.rows), 1);
    // Width over height on the screen, in units of a cell's width.
    double shown = l.width / (l.height * c.cell_aspect);
    EXPECT_NEAR(shown, 4.0 / 3.0, 4.0 / 3.0 * (1.5 / l.width + 1.5 / l.height));
    // It fills the terminal one way, or reaches the 320 x 240 dots of the VGA picture.
    EXPECT_TRUE(l.width >= c.columns - 1 || l.height >= c.rows - 1 || l.width == 320 || l.height == 120);
  }
  Layout tmux = host::term::fit(160, 50, 2);
  EXPECT_EQ(tmux, (Layout{160, 50, 13, 0, 133, 50}));
}

TEST(Nearest256, CubeAndGreyRamp) {
  struct Case {
    Byte r, g, b, index;
  } cases[] = {{0, 0, 0, 16},    {255, 255, 255, 231}, {255, 0, 0, 196},   {0, 0, 255, 21},
               {95, 135, 175, 67}, {128, 128, 128, 244}, {8, 8, 8, 232},    {238, 238, 238, 255},
               {126, 170, 255, 111}};
  for (const Case& c : cases) {
    EXPECT_EQ(host::term::nearest_256(c.r, c.g, c.b), c.index) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

// A terminal just capable enough to show what the renderer sends: cursor moves (CUP, CUF),
// 24-bit and 256-colour SGR, blanks and the three block characters.
struct FakeTerminal {
  struct Cell {
    std::uint32_t top = 0xFFFFFFFF, bottom = 0xFFFFFFFF;
  };
  int columns, rows, row = 0, column = 0;
  std::uint32_t fg = 0xFFFFFFFF, bg = 0xFFFFFFFF;
  std::vector<Cell> cells;
  FakeTerminal(int c, int r) : columns(c), rows(r), cells(static_cast<std::size_t>(c * r)) {}

  void sgr(const std::vector<int>& p) {
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
      if (p[i] != 38 && p[i] != 48) continue;
      std::uint32_t colour = p[i + 1] == 2 ? std::uint32_t(p[i + 2] << 16 | p[i + 3] << 8 | p[i + 4]) : std::uint32_t(p[i + 2]);
      (p[i] == 38 ? fg : bg) = colour;
      i += p[i + 1] == 2 ? 4 : 2;
    }
  }
  void put(std::uint32_t top, std::uint32_t bottom) {
    ASSERT_LT(column, columns);
    cells[static_cast<std::size_t>(row * columns + column)] = {top, bottom};
    column = std::min(column + 1, columns - 1);
  }
  void feed(const std::string& out) {
    for (std::size_t i = 0; i < out.size();) {
      if (out[i] == '\x1b') {
        std::size_t end = out.find_first_of("HCm", i);
        std::vector<int> p{0};
        for (std::size_t j = i + 2; j < end; ++j) out[j] == ';' ? p.push_back(0) : void(p.back() = p.back() * 10 + out[j] - '0');
        if (out[end] == 'H') row = p[0] - 1, column = p[1] - 1;
        if (out[end] == 'C') column += p[0];
        if (out[end] == 'm') sgr(p);
        i = end + 1;
      } else if (out[i] == ' ') {
        put(bg, bg), ++i;
      } else {
        std::string glyph = out.substr(i, 3);
        if (glyph == "\xE2\x96\x80") put(fg, bg);
        else if (glyph == "\xE2\x96\x84") put(bg, fg);
        else if (glyph == "\xE2\x96\x88") put(fg, fg);
        else ADD_FAILURE() << "unexpected byte " << int(out[i]);
        i += 3;
      }
    }
  }
};

// A screen with a walk-like scatter of indices and a palette where index i is (i/4, i/4, i/4+1).
struct Screen {
  std::array<Byte, pc::screen_bytes> pixels{};
  std::array<Byte, 768> dac{};
  Screen() {
    for (int i = 0; i < 256; ++i) dac[3 * i] = dac[3 * i + 1] = Byte(i / 4), dac[3 * i + 2] = Byte(i / 4 + 1) & 63;
  }
};

TEST(Renderer, TheTerminalShowsEveryFrameAndOnlyChangedCellsAreSent) {
  Layout layout = host::term::fit(40, 12, 2);
  for (auto colours : {host::term::Colours::TrueColour, host::term::Colours::Cube256}) {
    Renderer renderer(colours);
    renderer.set_layout(layout);
    FakeTerminal terminal(layout.columns, layout.rows);
    Screen screen;
    std::mt19937 random(7);
    for (int frame = 0; frame < 8; ++frame) {
      std::string out;
      int sent = renderer.render(screen.pixels.data(), screen.dac.data(), out);
      terminal.feed(out);
      // Every picture cell shows the pixels at the centres of its two halves.
      for (int row = 0; row < layout.height; ++row) {
        for (int column = 0; column < layout.width; ++column) {
          int x = (2 * column + 1) * 320 / (2 * layout.width);
          auto colour = [&](int dot_row) {
            int y = (2 * dot_row + 1) * 200 / (4 * layout.height);
            const Byte* c = &screen.dac[3 * screen.pixels[y * 320 + x]];
            Byte r = pc::dac_to_8bit(c[0]), g = pc::dac_to_8bit(c[1]), b = pc::dac_to_8bit(c[2]);
            return colours == host::term::Colours::TrueColour ? std::uint32_t(r << 16 | g << 8 | b)
                                                               : host::term::nearest_256(r, g, b);
          };
          auto cell = terminal.cells[static_cast<std::size_t>((layout.top + row) * layout.columns + layout.left + column)];
          ASSERT_EQ(cell.top, colour(2 * row)) << "frame " << frame << " cell " << column << "," << row;
          ASSERT_EQ(cell.bottom, colour(2 * row + 1)) << "frame " << frame << " cell " << column << "," << row;
        }
      }
      int expected_sent = frame == 0 ? layout.width * layout.height : frame == 1 ? 0 : frame == 2 ? 1 : sent;
      EXPECT_EQ(sent, expected_sent) << "frame " << frame << ": all cells, none for the same frame, one for one pixel";
      if (frame == 1) {
        EXPECT_EQ(out, "");
      }
      // Next: nothing; one pixel; then scatters of new pixels.
      if (frame == 1) screen.pixels[(200 / (4 * layout.height)) * 320 + 320 / (2 * layout.width)] = 200;
      if (frame >= 2) {
        for (int n = 0; n < 3000; ++n) screen.pixels[random() % pc::screen_bytes] = Byte(random());
      }
    }
    // A palette change is a change of every cell that shows the changed index.
    std::string out;
    screen.dac[0] = 63;
    int sent = renderer.render(screen.pixels.data(), screen.dac.data(), out);
    EXPECT_GT(sent, layout.width * layout.height / 4);
    terminal.feed(out);
  }
}

TEST(Renderer, ReservedRowsAreLeftAloneAndDrawnAgainOnceFreed) {
  Layout layout{20, 6, 0, 0, 20, 6};
  Renderer renderer(host::term::Colours::TrueColour);
  renderer.set_layout(layout);
  Screen screen;
  std::string out;
  renderer.reserve_rows_from(4);
  EXPECT_EQ(renderer.render(screen.pixels.data(), screen.dac.data(), out), 20 * 4);
  EXPECT_EQ(out.find("\x1b[5;"), std::string::npos) << "row 5 is reserved";
  renderer.reserve_rows_from(6);
  out.clear();
  EXPECT_EQ(renderer.render(screen.pixels.data(), screen.dac.data(), out), 20 * 2);
}

}  // namespace
