# PublicHeaders.cmake -- the headers a program of one's own includes, in one list. Installed they
# are include/pelbrix/NAME.h; in the build tree build/include/pelbrix/NAME.h forwards to each, so
# that `#include <pelbrix/grafix.h>` works in the tree as it does installed, while programs in
# the tree (and installed ones, which also get include/pelbrix) may write `#include "grafix.h"`.
set(PELBRIX_PUBLIC_HEADERS src/pc/pc.h src/grafix/grafix.h src/grafmath/grafmath.h)
set(PELBRIX_FORWARD_DIR ${PROJECT_BINARY_DIR}/include)

foreach(header IN LISTS PELBRIX_PUBLIC_HEADERS)
  get_filename_component(name ${header} NAME)
  file(CONFIGURE OUTPUT ${PELBRIX_FORWARD_DIR}/pelbrix/${name}
       CONTENT "// ${name} -- forwards to the header in the source tree (made by cmake/PublicHeaders.cmake).\n#include \"${PROJECT_SOURCE_DIR}/${header}\"\n")
endforeach()
foreach(target pc_machine grafix grafmath)
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${PELBRIX_FORWARD_DIR}>)
endforeach()
