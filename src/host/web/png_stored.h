// png_stored.h -- the screen as an indexed PNG in memory, with no library: deflate's stored blocks.
#pragma once

#include <vector>

#include "screen.h"

namespace host::web {

// The 320 x 200 8-bit indexed PNG of a screen: pixels are its 64 000 colour indices row by row,
// dac the 768 six-bit DAC components, shown through pc::dac_to_8bit. The image data is a zlib
// stream of one stored (uncompressed) deflate block, so the file is about 65 kB; any decoder
// reads it, and its indices and palette are those that the native screenshots carry.
std::vector<Byte> encode_png(const Byte* pixels, const Byte* dac);

}  // namespace host::web
