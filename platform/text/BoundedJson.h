#pragma once
// JSON texts read with a bound on their nesting. The parser itself keeps its
// stack on the heap, but copying, writing and comparing a parsed value recurse
// once per level, so a text of a hundred thousand nested arrays would end a
// worker thread on its stack. Every JSON text the libraries read passes here.
#include <cstddef>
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

}  // namespace platform::text
