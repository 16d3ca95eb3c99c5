/*
 * Small text helpers without shared state: UTF conversion, Base64, ids, splitting, joining,
 * trimming and replacing. toBase64, splitString and joinStrings append to the caller's output and
 * do not clear it first.
 */
#include "workshelf/base/TextUtil.h"

#include <cstring>

#include "platform/crypto/Base64.h"
#include "platform/crypto/Digest.h"
#include "platform/text/Utf.h"

namespace orvane::workshelf {

std::u16string utf8ToWide(const std::string& utf8) {
  // strlen ends the text at the first NUL, so anything after an embedded NUL is dropped.
  return platform::text::utf8ToUtf16(std::string_view(utf8.c_str(), std::strlen(utf8.c_str())));
}

std::string wideToUtf8(const std::u16string& wide) {
  return platform::text::utf16ToUtf8(std::u16string_view(wide.c_str()));
}

void toBase64(std::string& out, const void* bytes, size_t size) {
  if (size == 0) return;
  const std::string b64 = platform::crypto::base64Encode(bytes, size);
  // Each line holds up to 64 characters and the last one also ends in CRLF: 60 bytes encode to 80
  // characters, written as lines of 64 and 16.
  for (size_t pos = 0; pos < b64.size(); pos += 64) {
    out.append(b64, pos, 64);
    out += "\r\n";
  }
}

std::string getDataUrlPrefix(const std::string& imageType) {
  if (imageType == "jpeg" || imageType == "jpg") return "data:image/jpeg;base64,";
  if (imageType == "png") return "data:image/png;base64,";
  return "data:application/octet-stream;base64,";
}

std::string createGuidString() { return platform::crypto::newGuidString(); }

std::string createId() { return createGuidString(); }

void splitString(const std::string& text, std::vector<std::string>& out, const std::string& delimiter) {
  if (text.empty() || delimiter.empty()) return;
  size_t start = 0;
  for (;;) {
    const size_t hit = text.find(delimiter, start);
    if (hit == std::string::npos) {
      // The rest is added even when empty, so "a,,b" split at "," gives "a", "", "b" and "a,"
      // gives "a", "".
      out.push_back(text.substr(start));
      return;
    }
    out.push_back(text.substr(start, hit - start));
    start = hit + delimiter.size();
  }
}

void joinStrings(std::string& out, const std::vector<std::string>& list, const std::string& delimiter) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += delimiter;
    out += list[i];
  }
}

std::string trimString(const std::string& text) {
  static constexpr const char* kWhite = " \t\n\v\f\r";
  const size_t first = text.find_first_not_of(kWhite);
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(kWhite);
  return text.substr(first, last - first + 1);
}

std::string replaceAll(const std::string& text, const std::string& what, const std::string& replacement) {
  // An empty pattern matches at every position without moving forward, so the loop below would not
  // end.
  if (what.empty()) return text;
  std::string out;
  size_t from = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, from)) {
    out.append(text, from, at - from);
    out += replacement;
    // The search goes on after the match in the original text, so inserted text is never searched
    // again: replacing "a" with "aa" in "aba" gives "aabaa".
    from = at + what.size();
  }
  out.append(text, from, std::string::npos);
  return out;
}

}  // namespace orvane::workshelf
