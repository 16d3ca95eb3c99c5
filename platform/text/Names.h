#pragma once
// Rules for names: how Windows compares them, and which outside names may
// name one folder or file below a root of ours.
#include <string>

namespace platform::text {

// Names that Windows compares without regard to case (registry keys, printer
// names): ASCII letters only, as the callers' names are.
inline bool equalsIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// One name, joined to a folder, stays in that folder: not empty, not "." or
// "..", and no "/", "\", ":" or zero byte.
inline bool isSingleName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

}  // namespace platform::text
