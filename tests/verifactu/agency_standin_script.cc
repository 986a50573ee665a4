#include "tests/verifactu/agency_standin_script.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <utility>

namespace torvane::standin {
namespace {

bool ParseNumber(std::string_view text, long long* number) {
  if (text.empty() || text.size() > 12) return false;
  long long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  *number = value;
  return true;
}

bool ParseSeconds(std::string_view text, double* seconds) {
  const std::string copy(text);
  char* end = nullptr;
  *seconds = std::strtod(copy.c_str(), &end);
  return !copy.empty() && end == copy.c_str() + copy.size() && *seconds >= 0;
}

}  // namespace

std::vector<std::string> SplitText(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find(separator, start), text.size());
    if (end > start) parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool ParseScript(std::string_view script, std::vector<ScriptLine>* lines, std::string* why) {
  static const std::map<std::string, ScriptLine::Action, std::less<>> kActions = {
      {"accept", ScriptLine::Action::kAccept},
      {"reject", ScriptLine::Action::kReject},
      {"errors", ScriptLine::Action::kErrors},
      {"fault-client", ScriptLine::Action::kFaultClient},
      {"fault-server", ScriptLine::Action::kFaultServer},
      {"unauthorized", ScriptLine::Action::kUnauthorized},
      {"status", ScriptLine::Action::kStatus},
      {"drop-before", ScriptLine::Action::kDropBefore},
      {"drop-after", ScriptLine::Action::kDropAfter},
  };
  int line_number = 0;
  for (const std::string& raw : SplitText(script, '\n')) {
    ++line_number;
    std::string_view rest = raw;
    while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' ')) rest.remove_suffix(1);
    const auto next_word = [&rest]() {
      const size_t start = rest.find_first_not_of(" \t");
      if (start == std::string_view::npos) {
        rest = {};
        return std::string_view();
      }
      rest.remove_prefix(start);
      const size_t end = std::min(rest.find_first_of(" \t"), rest.size());
      const std::string_view word = rest.substr(0, end);
      rest.remove_prefix(end);
      return word;
    };
    const auto fail = [&](const std::string& what) {
      *why = "script line " + std::to_string(line_number) + ": " + what;
      return false;
    };
    const std::string_view which = next_word();
    if (which.empty() || which[0] == '#') continue;
    ScriptLine line;
    const size_t dash = which.find('-');
    if (which == "*") {
      line.every = true;
    } else if (!ParseNumber(which.substr(0, dash), &line.first) ||
               !ParseNumber(dash == std::string_view::npos ? which : which.substr(dash + 1),
                            &line.last) ||
               line.first < 1 || line.last < line.first) {
      return fail("requests must be N, N-M or *");
    }
    const auto action = kActions.find(next_word());
    if (action == kActions.end()) return fail("unknown action");
    line.action = action->second;
    for (std::string_view word = next_word(); !word.empty(); word = next_word()) {
      const size_t equals = word.find('=');
      const std::string_view key = word.substr(0, equals);
      const std::string_view value =
          equals == std::string_view::npos ? std::string_view() : word.substr(equals + 1);
      long long number = 0;
      if (key == "text") {
        line.text = std::string(value) + std::string(rest);
        break;
      } else if (key == "code" && ParseNumber(value, &number) && number < 100000) {
        line.code = static_cast<int>(number);
      } else if (key == "wait" && ParseNumber(value, &number) && number <= 9999) {
        line.wait_seconds = static_cast<int>(number);
      } else if (key == "delay" && ParseSeconds(value, &line.delay_seconds)) {
      } else if (key == "invoices" && !value.empty()) {
        line.invoices = SplitText(value, ',');
      } else {
        return fail("bad option " + std::string(word));
      }
    }
    lines->push_back(std::move(line));
  }
  return true;
}

}  // namespace torvane::standin
