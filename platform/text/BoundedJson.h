#pragma once
// JSON texts read with a bound on their nesting. The parser itself keeps its
// stack on the heap, but copying, writing and comparing a parsed value recurse
// once per level, so a text of a hundred thousand nested arrays would end a
// worker thread on its stack. Every JSON text the libraries read passes here.
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform::text {

// Arrays and objects open at once; far beyond any real work, command or
// settings file.
inline constexpr size_t kMaxJsonDepth = 512;

// False when more than `limit` arrays and objects are open at one point of
// the text (brackets inside strings do not count). Linear, allocates nothing;
// a malformed text may pass, for its parser to refuse.
bool isJsonDepthWithin(std::string_view text, size_t limit = kMaxJsonDepth);

// nlohmann::json::parse without exceptions: a discarded value for a text that
// does not parse or is nested deeper than kMaxJsonDepth.
nlohmann::json parseJson(std::string_view text);

// A text from a service or a downloaded list: many times the largest answer a
// service sends, and far below what would exhaust the process.
inline constexpr size_t kMaxAnswerJsonBytes = size_t{16} << 20;

// As parseJson, and a text longer than `maxBytes` is refused unread; with
// `why`, the reason for a discarded value (the parser's message for a text
// that is no JSON).
nlohmann::json parseJson(std::string_view text, size_t maxBytes, std::string* why = nullptr);

// A service's answer or a downloaded list, bounded by kMaxAnswerJsonBytes.
inline nlohmann::json parseAnswerJson(std::string_view text, std::string* why = nullptr) {
  return parseJson(text, kMaxAnswerJsonBytes, why);
}

}  // namespace platform::text
