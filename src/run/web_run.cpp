// web_run.cpp -- pc::run in the browser: the page's options, the machine with the page as its
// screen.
//
// The web build links this in place of the command-line runner (runner.cpp). A program's main is
// the same: it hands its entry to pc::run. The options come from the page's query (keys, speed);
// the key script is parsed by the same grammar as --keys and played by the same player, on the
// emulated clock, its shots going onto the page.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "machine.h"
#include "page.h"
#include "page_screen.h"
#include "script.h"

namespace pc {

namespace {

// "N" (a factor from 0.01 to 1000, as --speed takes it) or "max".
std::optional<Speed> parse_speed(const std::string& text) {
  if (text == "max") return Speed{.max = true};
  char* end = nullptr;
  double factor = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end || !std::isfinite(factor) || factor < 0.01 || factor > 1000) return std::nullopt;
  return Speed{.factor = factor};
}

// The page's options onto the machine: its pace and the key script. A message if one is wrong.
std::optional<std::string> set_up(Machine& machine) {
  Speed speed;
  if (auto text = host::web::page_option("speed")) {
    auto parsed = parse_speed(*text);
    if (!parsed) return "?speed: '" + *text + "' is not a number from 0.01 to 1000 or max";
    speed = *parsed;
  }
  machine.set_speed(speed, false);
  machine.sleep = host::web::yield_to_page;
  if (auto keys = host::web::page_option("keys")) {
    std::vector<host::ScriptItem> script;
    if (auto why = host::parse_script(*keys, script)) return "?keys: " + *why;
    machine.attach(std::make_unique<host::ScriptPlayer>(std::move(script), host::web::shoot));
  }
  machine.attach(host::web::make_page_screen());
  return std::nullopt;
}

// Runs the program to its end and returns its status.
template <class Call>
int run_entry(const std::string& name, Call call) {
  try {
    int status = call();
    std::fflush(stdout);
    return status;
  } catch (const Exit& exit) {
    if (!exit.reason.empty()) std::fprintf(stderr, "%s: %s\n", name.c_str(), exit.reason.c_str());
    return exit.status;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), error.what());
    return 4;
  }
}

template <class Call>
int run_page(const Program& program, Call call) {
  std::string name = program.name ? program.name : "pelbrix";
  Machine machine;
  Attach attach(machine);
  int status = 2;
  if (auto usage = set_up(machine)) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), usage->c_str());
  } else {
    status = run_entry(name, call);
    try {
      machine.finish(status);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), error.what());
      if (status == 0) status = 4;
    }
  }
  host::web::page_finished(status);
  return status;
}

}  // namespace

int run(int, char**, Entry entry, const Program& program) { return run_page(program, entry); }

// A page has no command line: the program gets its name alone.
int run(int, char** argv, EntryWithArguments entry, const Program& program) {
  char* words[] = {argv && argv[0] ? argv[0] : const_cast<char*>("pelbrix"), nullptr};
  return run_page(program, [&] { return entry(1, words); });
}

}  // namespace pc
