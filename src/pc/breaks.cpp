// breaks.cpp -- the noted break, the self-pipe that wakes a pacing sleep, and stopped time.
#include "breaks.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

namespace pc {

namespace {

std::atomic<int> first_signal{0};
std::atomic<Nanos> first_at{0};
std::atomic<Nanos> stopped_total{0};
// A byte is written to wake[1] when a break is noted; sleeps poll wake[0]. Made once.
int wake[2] = {-1, -1};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<Nanos>::is_always_lock_free,
              "signal handlers may only touch lock-free atomics");

}  // namespace

Nanos host_now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return Nanos{t.tv_sec} * ns_per_s + t.tv_nsec;
}

void reset_breaks() {
  if (wake[0] < 0 && pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) wake[0] = wake[1] = -1;
  char drained[64];
  while (wake[0] >= 0 && read(wake[0], drained, sizeof drained) > 0) {
  }
  first_signal = 0;
  first_at = 0;
}

bool note_break(int signal) {
  int none = 0;
  if (!first_signal.compare_exchange_strong(none, signal)) return false;
  first_at = host_now();
  if (wake[1] >= 0) {
    int saved = errno;
    char byte = 1;
    ssize_t ignored = write(wake[1], &byte, 1);
    (void)ignored;
    errno = saved;
  }
  return true;
}

int pending_break() { return first_signal.load(std::memory_order_relaxed); }

Nanos break_age() {
  Nanos at = first_at;
  return at ? host_now() - at : 0;
}

void sleep_unless_break(Nanos duration) {
  Nanos end = host_now() + duration;
  for (Nanos left = duration; left > 0 && !pending_break(); left = end - host_now()) {
    timespec wait{static_cast<time_t>(left / ns_per_s), static_cast<long>(left % ns_per_s)};
    if (wake[0] < 0) {
      nanosleep(&wait, nullptr);  // no pipe (no runner): a signal still cuts the sleep short
      continue;
    }
    pollfd woken{wake[0], POLLIN, 0};
#ifdef __EMSCRIPTEN__
    poll(&woken, 1, static_cast<int>((left + ns_per_ms - 1) / ns_per_ms));  // no ppoll there
#else
    ppoll(&woken, 1, &wait, nullptr);
#endif
  }
}

void exclude_from_wall_clock(Nanos stopped) { stopped_total.fetch_add(stopped); }

Nanos wall_now() { return host_now() - stopped_total.load(std::memory_order_relaxed); }

}  // namespace pc
