/*
 * Screens a JSON text by size, then by nesting, and only then hands it to the nlohmann parser.
 * Each refusal, like a parse error, comes back as a discarded value, so a caller has to test the
 * result before using it.
 */
#include "platform/text/BoundedJson.h"

namespace platform::text {

bool isJsonDepthWithin(std::string_view text, size_t limit) {
  size_t depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Steps over the escaped character, so the quote in \" does not end the string.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"': inString = true; break;
      case '[':
      case '{':
        if (++depth > limit) return false;
        break;
      case ']':
      case '}':
        // A stray closer must not wrap depth: "]" and then limit + 1 openers would count as only
        // limit and pass.
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return true;
}

nlohmann::json parseJson(std::string_view text) { return parseJson(text, text.size()); }

nlohmann::json parseJson(std::string_view text, size_t maxBytes, std::string* why) {
  const auto refused = [why](std::string reason) {
    if (why != nullptr) *why = std::move(reason);
    return nlohmann::json(nlohmann::json::value_t::discarded);
  };
  if (text.size() > maxBytes)
    return refused("JSON text of " + std::to_string(text.size()) + " bytes, more than " + std::to_string(maxBytes));
  if (!isJsonDepthWithin(text))
    return refused("JSON text nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  // The throwing parse below is needed only for its message.
  if (why == nullptr) return nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    return refused(e.what());
  }
}

}  // namespace platform::text
