/*
 * Converts text between UTF-8 and UTF-16 through the platform's converters and cuts comma lists
 * into pieces. The two functions that take a raw pointer turn null into an empty string and pass
 * the rest to the string versions. The ANSI functions go through the UTF-8 path, so both give the
 * same bytes.
 */
#include "printkit/base/StringUtil.h"

#include "platform/text/Utf.h"

namespace orvane::sdk::rendering::util {

bool ConvertUtf8ToWide(const std::string& utf8, std::u16string& wide) {
  wide = platform::text::utf8ToUtf16(utf8);
  return true;
}

std::u16string ToWideString(const std::string& utf8) {
  std::u16string wide;
  ConvertUtf8ToWide(utf8, wide);
  return wide;
}

std::u16string StringUtil::Utf8ToWide(const char* utf8) {
  return utf8 == nullptr ? std::u16string() : ToWideString(utf8);
}

bool StringUtil::WideToUtf8(const std::u16string& wide, std::string& utf8) {
  // Up to the first NUL, as a wide C string would be read.
  utf8 = platform::text::utf16ToUtf8(std::u16string_view(wide.c_str()));
  return true;
}

std::string StringUtil::ToUtf8String(const std::u16string& wide) {
  std::string utf8;
  WideToUtf8(wide, utf8);
  return utf8;
}

std::string StringUtil::WideCharToUtf8(const char16_t* wide) {
  return wide == nullptr ? std::string() : ToUtf8String(wide);
}

bool StringUtil::WideToAnsi(const std::u16string& wide, std::string& ansi) {
  return WideToUtf8(wide, ansi);
}

std::string StringUtil::ToAnsiString(const std::u16string& wide) { return ToUtf8String(wide); }

// Each comma ends one piece, so "a,,b" gives "a", "" and "b", and "a," gives "a" and a last empty
// piece.
std::vector<std::string> StringUtil::Split(const std::string& text) {
  std::vector<std::string> pieces;
  if (text.empty()) return pieces;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    if (comma == std::string::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
}

}  // namespace orvane::sdk::rendering::util
