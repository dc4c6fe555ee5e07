// keys.cpp -- fuzzes the terminal's key decoder: any bytes, in any pieces, at any times.
//
// The input is a byte stream and, after it, how to cut it into reads and when each read comes.
// Every key that comes out must be one a PC keyboard has (a character below 128, an extended key
// from the one table of PC keys, or a Ctrl+F key of the run's own); the same bytes cut into other pieces with no time passing
// must give the same keys; and once the Esc timeout passed nothing may be left undecided.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "controls.h"
#include "keys.h"
#include "terminal_keys.h"

#include "check.h"

namespace {

using host::term::KeyDecoder;

// A key a PC keyboard has: a character below 128, an extended key of the table, or one of the
// keys with Ctrl that are the run's own.
bool IsPcKey(const pc::Key& key) {
  if (!key.extended) return key.code < 0x80 && key.code != 0x7F;
  for (const pc::NamedKey& named : pc::named_keys) {
    if (named.key == key) return true;
  }
  return pc::control_of(key).has_value();
}

// The keys of the bytes fed in the given pieces (cut at the given lengths) at times 0.
std::vector<pc::Key> FedInPieces(const std::string& bytes, const std::vector<std::size_t>& cuts) {
  KeyDecoder decoder;
  std::vector<pc::Key> keys;
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    std::size_t length = std::min(cut, bytes.size() - at);
    decoder.feed(std::string_view(bytes).substr(at, length), 0, keys);
    at += length;
  }
  decoder.feed(std::string_view(bytes).substr(at), 0, keys);
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  std::string bytes = provider.ConsumeRandomLengthString(1 << 16);
  std::vector<std::size_t> cuts;
  while (provider.remaining_bytes() > 0 && cuts.size() < 256) cuts.push_back(provider.ConsumeIntegralInRange<std::size_t>(0, 64));

  std::vector<pc::Key> whole = FedInPieces(bytes, {});
  for (const pc::Key& key : whole) CHECK(IsPcKey(key));
  CHECK(FedInPieces(bytes, cuts) == whole);

  // The same pieces at times that advance, with the timeout looked at between them: keys, all
  // of them PC keys, and nothing pending once the timeout passed after the last read.
  KeyDecoder decoder;
  std::vector<pc::Key> keys;
  std::int64_t now = 0;
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    std::size_t length = std::min(cut, bytes.size() - at);
    decoder.feed(std::string_view(bytes).substr(at, length), now, keys);
    at += length;
    now += static_cast<std::int64_t>(cut) * KeyDecoder::escape_timeout / 32;
    decoder.tick(now, keys);
  }
  decoder.feed(std::string_view(bytes).substr(at), now, keys);
  for (int i = 0; i < 64; ++i) decoder.tick(now += KeyDecoder::escape_timeout, keys);
  std::size_t decided = keys.size();
  decoder.tick(now += KeyDecoder::escape_timeout, keys);
  CHECK(keys.size() == decided);
  for (const pc::Key& key : keys) CHECK(IsPcKey(key));
  return 0;
}
