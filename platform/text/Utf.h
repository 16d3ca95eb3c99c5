#pragma once
// UTF-8 <-> UTF-16 conversion. Malformed input becomes U+FFFD, never an error.
#include <string>
#include <string_view>

namespace platform::text {

std::u16string utf8ToUtf16(std::string_view utf8);
// The character that starts at utf8[i], with i moved past it. A malformed
// sequence answers U+FFFD and moves i past the bytes read so far (at least one).
char32_t nextUtf8(std::string_view utf8, size_t& i);
std::string utf16ToUtf8(std::u16string_view utf16);
// One code point (below 0x110000) appended as UTF-8.
void appendUtf8(std::string& out, char32_t cp);

}  // namespace platform::text
