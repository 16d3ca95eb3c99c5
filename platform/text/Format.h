#pragma once
// printf-style formatting into a std::string.
#include <cstdarg>
#include <cstddef>
#include <string>

namespace platform::text {

// With a limit above zero the text is cut after `limit` bytes and " ..." marks
// the cut; with zero it is kept whole.
std::string vformat(const char* format, va_list args, size_t limit = 0);

}  // namespace platform::text
