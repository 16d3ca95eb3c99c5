#pragma once
// Small text helpers shared by the data manager: UTF-16 conversion, Base64 and
// data URL prefixes, new identifiers, splitting, joining and trimming.
#include <cstddef>
#include <string>
#include <vector>

namespace orvane::workshelf {

// Up to the first zero byte; malformed input becomes U+FFFD.
std::u16string utf8ToWide(const std::string& utf8);
// Up to the first zero unit; an unpaired surrogate becomes U+FFFD.
std::string wideToUtf8(const std::u16string& wide);

// Appends Base64 with a CR LF after every 64 characters and after the last line.
void toBase64(std::string& out, const void* bytes, size_t size);
// "jpeg"/"jpg", "png" (exact, case-sensitive), else octet-stream.
std::string getDataUrlPrefix(const std::string& imageType);

// A new random GUID: 36 upper-case characters, no braces. Throws when the
// random generator fails.
std::string createGuidString();
std::string createId();

// Appends the pieces between delimiters; an empty text appends nothing.
void splitString(const std::string& text, std::vector<std::string>& out, const std::string& delimiter);
// Appends the elements joined by a one-character delimiter.
void joinStrings(std::string& out, const std::vector<std::string>& list, const std::string& delimiter);
// Without leading and trailing ASCII white space.
std::string trimString(const std::string& text);
// Every occurrence replaced left to right; the replacement is not searched
// again. An empty `what` changes nothing.
std::string replaceAll(const std::string& text, const std::string& what, const std::string& replacement);

}  // namespace orvane::workshelf
