#pragma once
// Text between UTF-8 (every text the library keeps) and UTF-16, and the MIME
// type an upload announces for a file-name extension.
#include <string>

namespace cloudlink {

// Whole Unicode both ways (pairs of surrogates outside the Basic Multilingual
// Plane); malformed input throws std::range_error.
std::u16string Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::u16string& text);

// The MIME type of an extension with its dot (".jpg"), matched without case;
// "" for NULL and for an extension the table does not know.
std::string GetMimeType(const char* extension);

}  // namespace cloudlink
