// run.cpp -- pc::run in the browser: the page's options, the machine with the page as its screen.
//
// The web build links this in place of the command-line runner (src/pc/runner.cpp). A program's
// main is the same: it hands its entry to pc::run. The options come from the page's query
// (keys, speed); the key script is parsed by the same grammar as --keys and played by the same
// player, on the emulated clock.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "../../pc/options.h"
#include "../../pc/script.h"
#include "page.h"
#include "screen.h"

namespace pc {

namespace {

// "N" (a positive factor up to 1e6) or "max" as --speed takes them: the factor, 0 for max.
std::optional<double> parse_speed(const std::string& text) {
  if (text == "max") return 0.0;
  char* end = nullptr;
  double speed = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end || !std::isfinite(speed) || speed <= 0 || speed > 1e6) return std::nullopt;
  return speed;
}

// The page's options onto the machine: its pace and the key script. A message if one is wrong.
std::optional<std::string> set_up(Machine& machine) {
  double speed = 1;
  if (auto text = host::web::page_option("speed")) {
    auto parsed = parse_speed(*text);
    if (!parsed) return "?speed: '" + *text + "' is not a positive number or max";
    speed = *parsed;
  }
  machine.pace = speed == 0 ? Pace::Max : Pace::RealTime;
  machine.set_speed(speed == 0 ? 1e6 : speed);
  machine.sleep = host::web::yield_to_page;
  if (auto keys = host::web::page_option("keys")) {
    std::vector<ScriptItem> script;
    if (auto why = parse_script(*keys, script, nullptr)) return "?keys: " + *why;
    machine.attach(std::make_unique<ScriptPlayer>(std::move(script)));
  }
  machine.attach(host::web::make_page_screen());
  return std::nullopt;
}

// Runs the program to its end and returns its status.
int run_entry(Entry entry) {
  try {
    int status = entry();
    std::fflush(stdout);
    return status;
  } catch (const Exit& exit) {
    return exit.status;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "pelbrix: %s\n", error.what());
    return 4;
  }
}

int run_on(Machine& machine, Entry entry) {
  if (auto usage = set_up(machine)) {
    std::fprintf(stderr, "pelbrix: %s\n", usage->c_str());
    return 2;
  }
  int status = run_entry(entry);
  try {
    machine.finish(status);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "pelbrix: %s\n", error.what());
    if (status == 0) status = 4;
  }
  return status;
}

}  // namespace

int run(int, char**, Entry entry) {
  Machine machine;
  Attach attach(machine);
  int status = run_on(machine, entry);
  host::web::page_finished(status);
  return status;
}

}  // namespace pc
