// png_stored.cpp -- the screen as an indexed PNG in memory, with no library: deflate's stored blocks.
#include "png_stored.h"

#include <array>
#include <cstdint>

namespace host::web {

namespace {

// The CRC-32 of PNG chunks (polynomial 0xEDB88320, reflected), one table entry per byte value.
constexpr std::array<std::uint32_t, 256> crc_table = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}();

std::uint32_t crc32(const Byte* data, std::size_t size) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) c = crc_table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// zlib's checksum of the uncompressed data.
std::uint32_t adler32(const std::vector<Byte>& data) {
  std::uint32_t a = 1, b = 0;
  for (Byte byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

void put32(std::vector<Byte>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<Byte>(value >> shift));
}

// Appends one chunk: length, type, data, and the CRC of type and data.
void put_chunk(std::vector<Byte>& out, const char (&type)[5], const std::vector<Byte>& data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(out, crc32(out.data() + start, out.size() - start));
}

// Each row is its filter type (0, none) and its indices.
std::vector<Byte> scanlines(const Byte* pixels) {
  std::vector<Byte> raw;
  raw.reserve(pc::screen_height * (pc::screen_width + 1));
  for (int y = 0; y < pc::screen_height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), pixels + y * pc::screen_width, pixels + (y + 1) * pc::screen_width);
  }
  return raw;
}

// A zlib stream holding the data as one final stored block, which takes at most 65 535 bytes.
std::vector<Byte> zlib_stored(const std::vector<Byte>& raw) {
  auto size = static_cast<std::uint16_t>(raw.size());
  auto check = static_cast<std::uint16_t>(~size);  // the length's one's complement
  std::vector<Byte> out{0x78, 0x01,  // deflate, 32 KiB window, no dictionary; a multiple of 31
                        0x01,        // the final block, stored
                        static_cast<Byte>(size), static_cast<Byte>(size >> 8),
                        static_cast<Byte>(check), static_cast<Byte>(check >> 8)};
  out.insert(out.end(), raw.begin(), raw.end());
  put32(out, adler32(raw));
  return out;
}

}  // namespace

std::vector<Byte> encode_png(const Byte* pixels, const Byte* dac) {
  static_assert(pc::screen_height * (pc::screen_width + 1) <= 65535, "the screen fits one stored block");
  std::vector<Byte> header;
  put32(header, pc::screen_width);
  put32(header, pc::screen_height);
  header.insert(header.end(), {8, 3, 0, 0, 0});  // 8 bits, palette, deflate, no filter choice, no interlace
  std::vector<Byte> palette(768);
  for (int i = 0; i < 768; ++i) palette[i] = pc::dac_to_8bit(dac[i]);

  std::vector<Byte> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  put_chunk(png, "IHDR", header);
  put_chunk(png, "PLTE", palette);
  put_chunk(png, "IDAT", zlib_stored(scanlines(pixels)));
  put_chunk(png, "IEND", {});
  return png;
}

}  // namespace host::web
