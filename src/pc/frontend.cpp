// frontend.cpp -- what every front end links: the default wake time (the wall clock: breaks.cpp).
#include "frontend.h"

#include <limits>

namespace pc {

Nanos FrontEnd::wake_time() const { return std::numeric_limits<Nanos>::max(); }

}  // namespace pc
