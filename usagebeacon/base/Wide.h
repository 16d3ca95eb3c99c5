#pragma once
// The library's texts are UTF-16, as its interface is; these are the few
// conversions it needs between them and the UTF-8 of files and the wire.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text/Utf.h"

namespace usagebeacon {

inline std::u16string wide(std::string_view utf8) { return platform::text::utf8ToUtf16(utf8); }
inline std::string narrow(std::u16string_view utf16) { return platform::text::utf16ToUtf8(utf16); }
inline std::u16string wideNumber(int64_t value) { return wide(std::to_string(value)); }
inline std::u16string orEmpty(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }

}  // namespace usagebeacon
