// frontend.cpp -- what every front end links: the default wake time and the host's wall clock.
#include "frontend.h"

#include <chrono>
#include <limits>

namespace pc {

Nanos FrontEnd::wake_time() const { return std::numeric_limits<Nanos>::max(); }

Nanos wall_now() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace pc
