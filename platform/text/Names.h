#pragma once
// Rules for names: how Windows compares them, which outside names may name
// one folder or file below a root of ours, and which read as what they hold.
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

// Valid UTF-8 without control characters (C0, DEL, C1) or the bidirectional
// embeddings, overrides and isolates (U+202A-U+202E, U+2066-U+2069). A line
// feed splits every list or log line the name is written into; an override
// shows the name's characters in another order than the one stored, so a
// folder would not be what its name seems to say.
bool isPlainText(const std::string& text);

// A single name that is also plain text: what a user's name of a thing of
// ours must be before it names a folder or file.
inline bool isPlainSingleName(const std::string& name) { return isSingleName(name) && isPlainText(name); }

}  // namespace platform::text
