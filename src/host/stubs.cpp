// stubs.cpp -- the front ends that this build does not have yet.
#include <cstdlib>

#include "host.h"

namespace host {

}  // namespace host
