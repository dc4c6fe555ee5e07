// shot.cpp -- a key script's shot in the browser: the screenshot goes onto the page, not a file.
//
// The web build links this in place of the libpng writer (src/host/png.cpp), so the key script
// player is the same as everywhere; the shot's path is the name the page shows it under.
#include "../record.h"
#include "page.h"
#include "png_stored.h"

namespace host {

void write_png(const std::string& path, const Byte* pixels, const Byte* dac) {
  web::page_shot(path, web::encode_png(pixels, dac));
}

}  // namespace host
