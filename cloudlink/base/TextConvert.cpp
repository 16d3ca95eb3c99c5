/*
 * Converts text between UTF-8 and UTF-16 and looks up MIME types. Each conversion runs its own
 * check over the whole input first, so malformed text throws before the platform converter, which
 * would mend it, sees any of it.
 */
#include "cloudlink/base/TextConvert.h"

#include <cctype>
#include <stdexcept>
#include <string_view>

#include "platform/text/Utf.h"

namespace cloudlink {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The converters of the platform mend malformed text; here it is refused,
// so a name that cannot be told right never reaches a file or a request.
void checkUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t at = i;
    // A decoded U+FFFD means either malformed input or that character really written in the text.
    // Only the three bytes EF BF BD at the start position tell the second case, which passes.
    if (platform::text::nextUtf8(text, i) == kReplacement && text.substr(at, 3) != "\xEF\xBF\xBD")
      throw std::range_error("malformed UTF-8 text");
  }
}

void checkUtf16(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // A high surrogate counts only with a low one right after it: D83D DE00 passes as one step,
    // while D83D at the end or DE00 alone throws.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      throw std::range_error("malformed UTF-16 text");
    }
  }
}

struct MimeEntry {
  const char* extension;
  const char* type;
};
constexpr MimeEntry kMimeTypes[] = {
    {".json", "application/json"}, {".jpg", "image/jpeg"},  {".jpeg", "image/jpeg"}, {".png", "image/png"},
    {".gif", "image/gif"},         {".bmp", "image/bmp"},   {".tif", "image/tiff"},  {".tiff", "image/tiff"},
    {".txt", "text/plain"},        {".htm", "text/html"},   {".html", "text/html"},  {".xml", "text/xml"},
    {".pdf", "application/pdf"},
};

}  // namespace

std::u16string Utf8ToWide(const std::string& text) {
  checkUtf8(text);
  return platform::text::utf8ToUtf16(text);
}

std::string WideToUtf8(const std::u16string& text) {
  checkUtf16(text);
  return platform::text::utf16ToUtf8(text);
}

std::string GetMimeType(const char* extension) {
  if (extension == nullptr) return {};
  std::string lowered(extension);
  // The cast matters because tolower is undefined for a negative char.
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const MimeEntry& e : kMimeTypes)
    if (lowered == e.extension) return e.type;
  return {};
}

}  // namespace cloudlink
