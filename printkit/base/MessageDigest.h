#pragma once
#include <string>

namespace orvane::sdk::rendering::util {

class MessageDigest {
 public:
  // 32 lower-case hex digits of the MD5 of the text's bytes, computed through
  // the replaceable Win32 wrapper; false (out untouched) when a step fails.
  static bool GetMD5String(const std::string& source, std::string& out);
};

}  // namespace orvane::sdk::rendering::util
