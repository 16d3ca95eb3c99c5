/*
 * Looks up and changes single values in a settings file. Each call reads the file anew, so edits
 * made outside are seen and nothing is cached. A write replaces or inserts one line in the list
 * and then saves the whole list, which keeps comments and unknown lines in place. The whole flag
 * set by readLines decides whether that save may happen.
 */
#include "usagebeacon/base/IniFile.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "platform/fs/AtomicFile.h"
#include "platform/fs/RegularFile.h"
#include "platform/text/Utf.h"

namespace usagebeacon {
namespace {

// Counted in UTF-16 units; see cut.
constexpr size_t kMaxText = 511;
// A settings file is a few lines; one past these bounds is read as far as
// they go and never written back, so nothing beyond them is lost.
constexpr size_t kMaxLines = 10000;
constexpr uint64_t kMaxFileBytes = 1 << 20;

// The sizes are compared first because std::equal would run past the end of a shorter b. The casts
// are needed because tolower is undefined for negative char values.
bool sameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string trim(std::string s) {
  const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
  // base() of the reverse iterator points just past the last non-space character. A text of spaces
  // alone is already empty by now, and this erases nothing.
  s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
  return s;
}

struct Lines {
  std::vector<std::string> lines;
  bool whole = true;  // false when the file went past a bound
};

Lines readLines(const std::string& file) {
  Lines read;
  platform::fs::RegularFile in;
  if (!in.open(file)) {
    // Only a missing file may be made: anything else in its place that
    // cannot be read as a file (a FIFO, a folder, no access) stays as it is.
    read.whole = in.missing();
    return read;
  }
  // A file of exactly the limit still counts as whole. A larger one is read up to the limit, but
  // whole is false, which blocks writing.
  read.whole = in.size() <= kMaxFileBytes;
  std::string bytes(static_cast<size_t>(std::min(in.size(), kMaxFileBytes)), '\0');
  const long long got = in.readAt(0, bytes.data(), bytes.size());
  // What could not be read is never written over.
  if (got < 0) read.whole = false;
  // Drops the zero filler behind a short read, which would otherwise be parsed as text.
  bytes.resize(got < 0 ? 0 : static_cast<size_t>(got));
  std::istringstream text(bytes);
  std::string line;
  while (std::getline(text, line)) {
    // Tested when a further line has been found, so a file of exactly 10,000 lines stays whole and
    // the next line clears the flag.
    if (read.lines.size() == kMaxLines) {
      read.whole = false;
      break;
    }
    // getline removes the line feed alone. A carriage return left here would be doubled when
    // writeIniText adds its own ending.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    read.lines.push_back(line);
  }
  return read;
}

// Gives "Main" for "[ Main ]".
std::string sectionOf(const std::string& line) {
  const std::string t = trim(line);
  if (t.size() >= 2 && t.front() == '[' && t.back() == ']') return trim(t.substr(1, t.size() - 2));
  return {};
}
// Needed beside sectionOf, whose empty result can mean either "[]" or a line that is no header.
bool isSection(const std::string& line) {
  const std::string t = trim(line);
  return t.size() >= 2 && t.front() == '[' && t.back() == ']';
}

// The value of `key` in the line, when the line holds it.
bool valueOf(const std::string& line, const std::string& key, std::string& value) {
  // The first equals sign splits the line, so "a = b=c" has the value "b=c".
  const size_t eq = line.find('=');
  if (eq == std::string::npos || !sameText(trim(line.substr(0, eq)), key)) return false;
  value = trim(line.substr(eq + 1));
  // Takes off one matching pair of quotes after trimming, so spaces inside the quotes survive. The
  // size test keeps a lone quote from counting as both ends.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return true;
}

// Goes through UTF-16 so that the limit counts units and not UTF-8 bytes.
std::string cut(const std::string& text) {
  std::u16string wide = platform::text::utf8ToUtf16(text);
  if (wide.size() > kMaxText) wide.resize(kMaxText);
  return platform::text::utf16ToUtf8(wide);
}

}  // namespace

// The first match wins, and a section name that appears twice is searched in both places. A key
// present with an empty value returns that empty text, not the fallback.
std::string readIniText(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& fallback) {
  bool inSection = false;
  for (const std::string& line : readLines(file).lines) {
    if (isSection(line)) {
      inSection = sameText(sectionOf(line), section);
      continue;
    }
    std::string value;
    if (inSection && valueOf(line, key, value)) return cut(value);
  }
  return fallback;
}

// An empty value counts as absent here and gives the fallback. Otherwise the leading digits
// decide: "12abc" is 12, and "abc" is 0.
int readIniInt(const std::string& file, const std::string& section, const std::string& key, int fallback) {
  const std::string text = readIniText(file, section, key, "");
  if (text.empty()) return fallback;
  return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

bool writeIniText(const std::string& file, const std::string& section, const std::string& key,
                  const std::string& value) {
  // A line break in the value would end its line early and let the rest be read as another key or
  // section.
  if (value.find_first_of("\r\n") != std::string::npos) return false;
  Lines read = readLines(file);
  if (!read.whole) return false;
  std::vector<std::string>& lines = read.lines;
  bool inSection = false;
  // npos means the section has not been found; otherwise this is the index where a new key goes.
  size_t sectionEnd = std::string::npos;
  bool written = false;
  for (size_t i = 0; i < lines.size() && !written; ++i) {
    if (isSection(lines[i])) {
      if (inSection) {
        sectionEnd = i;
        break;
      }
      inSection = sameText(sectionOf(lines[i]), section);
      // Assumes the section runs to the end of the file until another header shows otherwise.
      if (inSection) sectionEnd = lines.size();
      continue;
    }
    std::string old;
    if (inSection && valueOf(lines[i], key, old)) {
      // The line is rebuilt, so the key takes the caller's spelling and old quotes or spacing are
      // lost.
      lines[i] = key + "=" + value;
      written = true;
    }
  }
  if (!written) {
    if (sectionEnd == std::string::npos) {
      lines.push_back("[" + section + "]");
      lines.push_back(key + "=" + value);
    } else {
      // With "[A]", "x=1", "[B]", a new key for A goes in at index 2, just before "[B]".
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), key + "=" + value);
    }
  }
  std::ostringstream out;
  // Each line gets a CRLF ending, even if the file used plain line feeds before.
  for (const auto& l : lines) out << l << "\r\n";
  return platform::fs::writeFileAtomic(file, out.str());
}

}  // namespace usagebeacon
