#pragma once
// Text conversions between UTF-8, UTF-16 and the ANSI code page (UTF-8 here),
// and the comma lists the SDK keeps in files.
#include <string>
#include <vector>

namespace orvane::sdk::rendering::util {

bool ConvertUtf8ToWide(const std::string& utf8, std::u16string& wide);
std::u16string ToWideString(const std::string& utf8);

class StringUtil {
 public:
  static std::u16string Utf8ToWide(const char* utf8);
  static bool WideToUtf8(const std::u16string& wide, std::string& utf8);
  static std::string ToUtf8String(const std::u16string& wide);
  static std::string WideCharToUtf8(const char16_t* wide);
  static bool WideToAnsi(const std::u16string& wide, std::string& ansi);
  static std::string ToAnsiString(const std::u16string& wide);
  // Pieces between commas, empty ones included; "" gives no pieces.
  static std::vector<std::string> Split(const std::string& text);
};

}  // namespace orvane::sdk::rendering::util
