// walk_rate.h -- how fast the demo's walk went in a recorded run, against a headless run of it
// at the normal speed. The walk is the same every run and takes one key test a step, so a run's
// screen at any moment is the reference run's screen at some moment: where it stands on the
// reference's clock, sample by sample, tells the speed it ran at.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "gif_samples.h"

namespace testwalk {

using Samples = std::vector<std::shared_ptr<const testgif::Picture>>;

inline std::size_t Differing(const testgif::Picture& a, const testgif::Picture& b) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size(); i += 3) n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
  return n;
}

// For each sample of `run` (a GIF's samples during the walk), the sample of `reference` that it
// is nearest to: fewest pixels differing, looked for a little behind and ahead of the last one
// found (the walk only goes on). -1 where the reference has none near.
inline std::vector<long> Places(const Samples& run, const Samples& reference, long most_per_sample = 8) {
  std::vector<long> places;
  long last = 0;
  for (const auto& sample : run) {
    long best = -1;
    std::size_t fewest = sample->size();
    for (long j = std::max(0L, last - 2); j <= last + most_per_sample && j < long(reference.size()); ++j) {
      std::size_t d = Differing(*sample, *reference[j]);
      if (d < fewest) fewest = d, best = j;
    }
    places.push_back(best);
    if (best >= 0) last = best;
  }
  return places;
}

// The reference samples passed per sample of the run from sample `from` to sample `to`.
inline double Rate(const std::vector<long>& places, std::size_t from, std::size_t to) {
  if (to >= places.size() || from >= to || places[from] < 0 || places[to] < 0) return 0;
  return double(places[to] - places[from]) / double(to - from);
}

}  // namespace testwalk
