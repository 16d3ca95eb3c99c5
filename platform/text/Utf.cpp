/*
 * Converts between the encodings one code point at a time: nextUtf8 feeds appendUtf16 in one
 * direction, and utf16ToUtf8 joins surrogate pairs and feeds appendUtf8 in the other. Both
 * directions replace malformed input with U+FFFD before encoding, because the encoders check
 * nothing themselves.
 */
#include "platform/text/Utf.h"

namespace platform::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendUtf16(std::u16string& out, char32_t cp) {
  if (cp >= 0x10000) {
    // U+1F600 leaves 0xF600, whose top bits 0x3D and low ten bits 0x200 give the pair D83D DE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

}  // namespace

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Reads in[i] unchecked, so i must be below in.size().
char32_t nextUtf8(std::string_view in, size_t& i) {
  const size_t n = in.size();
  const auto b0 = static_cast<unsigned char>(in[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len;
  char32_t cp;
  // The smallest code point that needs this length. C0 80 decodes to 0, below 0x80, and is refused
  // as overlong.
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2; cp = b0 & 0x1F; min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3; cp = b0 & 0x0F; min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4; cp = b0 & 0x07; min = 0x10000;
  } else {
    // A stray continuation byte or F8 and above; moving on by one keeps the caller's loop from
    // standing still.
    ++i;
    return kReplacement;
  }
  // A truncated or broken sequence yields one U+FFFD for the bytes read so far.
  int got = 1;
  // Stops before a byte that does not continue the sequence and leaves it for the next call: E2 82
  // 41 gives one U+FFFD, then "A".
  while (got < len && i + got < n && (static_cast<unsigned char>(in[i + got]) & 0xC0) == 0x80) {
    cp = (cp << 6) | (static_cast<unsigned char>(in[i + got]) & 0x3F);
    ++got;
  }
  i += got;
  if (got < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  return cp;
}

std::u16string utf8ToUtf16(std::string_view in) {
  std::u16string out;
  // Enough for the whole result: a code point never takes more UTF-16 units than it had UTF-8
  // bytes.
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) appendUtf16(out, nextUtf8(in, i));
  return out;
}

std::string utf16ToUtf8(std::u16string_view in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    char32_t c = in[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
        ++i;
      } else {
        // Only this unit is replaced; the one after it is read on its own in the next round.
        c = kReplacement;
      }
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      c = kReplacement;
    }
    appendUtf8(out, c);
  }
  return out;
}

}  // namespace platform::text
