#include "platform/text/Names.h"

#include "platform/text/Utf.h"

namespace platform::text {

namespace {

bool isHidden(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

bool isPlainText(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    const char32_t cp = nextUtf8(text, i);
    // A malformed sequence decodes to U+FFFD, which encodes to other bytes.
    std::string again;
    appendUtf8(again, cp);
    if (isHidden(cp) || text.compare(start, i - start, again) != 0) return false;
  }
  return true;
}

}  // namespace platform::text
