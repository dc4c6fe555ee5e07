// breaks.h -- breaks from outside the program (signals), noted by the runner, acted on by the machine.
//
// The runner's signal handlers note a break here; the machine acts on it at its next event and
// wakes from a pacing sleep at once. Everything a handler calls is async-signal-safe: plain
// atomics, clock_gettime and a write to a pipe.
#pragma once

#include "devices.h"

namespace pc {

// Clears any noted break and readies the wake-up of pacing sleeps; the runner calls it before
// it installs its handlers.
void reset_breaks();
// Notes a break by that signal; true if it is the first one (a later one is only remembered as
// having come). Async-signal-safe.
bool note_break(int signal);
// The signal of the first break noted, or 0.
int pending_break();
// Host time since the first break was noted (0 if none), for the runner's grace period.
Nanos break_age();
// Sleeps for that long, or less if a break is noted meanwhile.
void sleep_unless_break(Nanos duration);

// Host time that the process spent stopped (Ctrl+Z until fg) is left out of wall_now(), so that
// neither the pacing nor a clock following the wall clock counts it: the runner adds it here.
// Async-signal-safe.
void exclude_from_wall_clock(Nanos stopped);
// The monotonic host clock with nothing left out, in nanoseconds. Async-signal-safe.
Nanos host_now();

}  // namespace pc
