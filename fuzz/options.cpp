// options.cpp -- fuzzes the command line and the key script: random text gives a run plan or a
// usage error, never a crash, an exception or a hang.
//
// The input is split at NUL bytes into the arguments after the program name, parsed for a program
// without arguments of its own and for one with them. The whole input is also parsed as one key
// script, and read once more as the recipe of a script made of the script's own kinds of word
// (durations of any length, keys, shots, mouse items), which reaches the number parsing far faster than raw
// bytes do. Parsing only looks at paths (it creates no file), so random --record, --wav and
// shot: paths are safe to try.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "options.h"

#include "check.h"

namespace {

// A script's items come in time order, from time 0 on.
void CheckScript(const std::vector<host::ScriptItem>& items) {
  pc::Nanos previous = 0;
  for (const host::ScriptItem& item : items) {
    CHECK(item.time >= previous);
    CHECK(item.kind == host::ScriptItem::Shot ? !item.path.empty() : item.path.empty());
    if (item.kind == host::ScriptItem::MouseMove) CHECK(item.x >= 0 && item.x < 320 && item.y >= 0 && item.y < 200);
    if (item.kind == host::ScriptItem::MousePress || item.kind == host::ScriptItem::MouseRelease) CHECK(item.x >= 0 && item.x < 3);
    previous = item.time;
  }
}

// A key script of well-formed and nearly well-formed words.
std::string MadeScript(FuzzedDataProvider& data) {
  static const char* const keys[] = {"<esc>", "<enter>", "<up>", "<f12>", "<nokey>", "<>", "<esc"};
  static const char* const mouse[] = {"mouse:", "press:", "release:", "click:"};
  static const char* const buttons[] = {"left", "right", "middle", "up", ""};
  std::string script;
  while (data.remaining_bytes() > 0 && script.size() < 20000) {
    switch (data.ConsumeIntegralInRange(0, 5)) {
      case 0: {  // a duration: digits, maybe a point, a unit
        int digits = data.ConsumeIntegralInRange(0, 3) ? data.ConsumeIntegralInRange(1, 12) : data.ConsumeIntegralInRange(1, 400);
        char digit = static_cast<char>('0' + data.ConsumeIntegralInRange(0, 9));
        std::string number(static_cast<std::size_t>(digits), digit);
        if (data.ConsumeBool()) number.insert(data.ConsumeIntegralInRange<std::size_t>(0, number.size()), ".");
        script += number + (data.ConsumeBool() ? "s" : "ms");
        break;
      }
      case 1: script += static_cast<char>(data.ConsumeIntegral<unsigned char>()); break;
      case 2: script += keys[data.ConsumeIntegralInRange<std::size_t>(0, std::size(keys) - 1)]; break;
      case 3: script += "shot:" + data.ConsumeRandomLengthString(16); break;
      case 4: {  // a mouse item: a pixel, a button or anything after the verb
        std::string verb = mouse[data.ConsumeIntegralInRange<std::size_t>(0, std::size(mouse) - 1)];
        if (verb == "mouse:")
          script += verb + std::to_string(data.ConsumeIntegralInRange(-5, 400)) + "," + std::to_string(data.ConsumeIntegralInRange(-5, 250));
        else
          script += verb + (data.ConsumeBool() ? buttons[data.ConsumeIntegralInRange<std::size_t>(0, std::size(buttons) - 1)]
                                               : data.ConsumeRandomLengthString(8));
        break;
      }
      default: script += data.ConsumeRandomLengthString(8); break;
    }
    script += ' ';
  }
  return script;
}

void ParseScript(const std::string& text) {
  std::vector<host::ScriptItem> items;
  auto why = host::parse_script(text, items);
  if (why) CHECK(!why->empty());
  else CheckScript(items);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::string text(reinterpret_cast<const char*>(bytes), size);

  ParseScript(text);
  FuzzedDataProvider data(bytes, size);
  ParseScript(MadeScript(data));

  std::vector<std::string> arguments{"pelbrix"};
  for (std::size_t start = 0; start <= text.size() && arguments.size() < 32;) {
    std::size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    arguments.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (size == 0) arguments.pop_back();
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Once for a program that takes no arguments, once for one that takes them.
  for (bool takes_arguments : {false, true}) {
    pc::Program program{"own", nullptr, takes_arguments ? "[ARG]..." : nullptr};
    pc::Parsed parsed = pc::parse_options(static_cast<int>(arguments.size()), argv.data(), program, takes_arguments);
    if (parsed.status) {
      CHECK(*parsed.status == 0 || *parsed.status == 2 || *parsed.status == 4);  // 4: help to a closed stdout
      continue;
    }
    const pc::Plan& plan = parsed.plan;
    CHECK(plan.program == "own");
    CHECK(takes_arguments || plan.args.empty());
    CHECK(plan.args.size() < arguments.size());
    CHECK(plan.speed.max || (plan.speed.factor >= pc::Speed::least_factor && plan.speed.factor <= pc::Speed::most_factor));
    CHECK(plan.scale >= 0 && plan.scale <= 16);
    CHECK(plan.has_script || plan.script.empty());
    CheckScript(plan.script);
  }
  return 0;
}
