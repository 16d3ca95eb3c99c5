/*
 * Shortens a JSON-like text for logging and masks values in a single left-to-right pass, without a
 * parser, so broken or truncated text still gives a result. The text is cut first, then scanned: a
 * string that isSecretName accepts sets lastKeySecret, a following colon turns that into
 * valueSecret, and the next string or bare value is replaced.
 */
#include "printkit/base/JsonExcerpt.h"

#include <algorithm>
#include <cctype>

namespace orvane::sdk::rendering::json {

namespace {

// Case, underscores and hyphens are dropped first, so "Access_Code" matches accesscode. Matching
// is by substring and errs towards masking: "mapping" contains pin and counts as secret.
bool isSecretName(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  lower.erase(std::remove_if(lower.begin(), lower.end(), [](char c) { return c == '_' || c == '-'; }),
              lower.end());
  for (std::string_view word : {"pass", "secret", "token", "accesscode", "key", "pin", "credential"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

std::string maskedExcerpt(std::string_view text, size_t limit) {
  bool cut = false;
  if (text.size() > limit) {
    size_t end = limit;
    // Do not split a UTF-8 sequence.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text = text.substr(0, end);
    cut = true;
  }
  std::string out;
  bool lastKeySecret = false;  // the last string read names a secret
  bool valueSecret = false;    // a ':' followed it: the next value is masked
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      size_t j = i + 1;
      while (j < text.size() && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
      // An escape steps over two characters, so a backslash at the very end leaves j one past the
      // text; the clamp also covers an unclosed string.
      const size_t stop = std::min(j, text.size());
      if (valueSecret) {
        out += "\"***\"";
        valueSecret = false;
        lastKeySecret = false;
      } else {
        out.append(text.substr(i, std::min(stop + 1, text.size()) - i));
        lastKeySecret = isSecretName(text.substr(i + 1, stop - i - 1));
      }
      i = stop + 1;
      continue;
    }
    if (c == ':') {
      valueSecret = lastKeySecret;
      lastKeySecret = false;
      out += c;
      ++i;
      continue;
    }
    if (valueSecret && !std::isspace(static_cast<unsigned char>(c))) {
      // A bare value (number, literal) of a secret key.
      while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ']') ++i;
      out += "***";
      valueSecret = false;
      continue;
    }
    if (!std::isspace(static_cast<unsigned char>(c))) lastKeySecret = false;
    out += c;
    ++i;
  }
  if (cut) out += "...";
  return out;
}

}  // namespace orvane::sdk::rendering::json
