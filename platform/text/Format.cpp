/*
 * Formats in two passes, one to measure and one to write, then cuts the text to the limit.
 */
#include "platform/text/Format.h"

#include <cstdio>
#include <vector>

namespace platform::text {

std::string vformat(const char* format, va_list args, size_t limit) {
  // Measuring uses up its argument list, so it works on a copy and args stays fresh for the second
  // pass.
  va_list measure;
  va_copy(measure, args);
  const int n = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (n <= 0) return "";
  const size_t whole = static_cast<size_t>(n);
  // The mark comes on top of the limit: "abcdefgh" with limit 5 gives "abcde ...".
  const size_t kept = limit > 0 && whole > limit ? limit : whole;
  std::vector<char> buffer(whole + 1);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  std::string out(buffer.data(), kept);
  if (kept < whole) out += " ...";
  return out;
}

}  // namespace platform::text
