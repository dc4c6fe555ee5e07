// script.h -- the key script as a front end: types keys and takes screenshots on the clock.
#pragma once

#include <vector>

#include "options.h"

namespace pc {

class ScriptPlayer : public FrontEnd {
 public:
  explicit ScriptPlayer(std::vector<ScriptItem> items) : items_(std::move(items)) {}
  Nanos wake_time() const override;
  void wake(Machine& machine) override;
  bool can_deliver_keys() const override;

 private:
  std::vector<ScriptItem> items_;
  std::size_t next_ = 0;
};

}  // namespace pc
