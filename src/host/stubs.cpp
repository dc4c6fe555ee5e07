// stubs.cpp -- the front ends that this build does not have yet.
#include <cstdlib>

#include "host.h"

namespace host {

std::unique_ptr<pc::FrontEnd> make_terminal(const pc::Plan&, std::string& why_not) {
  why_not = "this build has no terminal front end";
  return nullptr;
}

void emergency_restore() {}

}  // namespace host
