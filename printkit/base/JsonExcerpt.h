#pragma once
#include <string>
#include <string_view>

namespace orvane::sdk::rendering::json {

// The first bytes of a JSON-like text for a log line, cut on a character
// boundary, with the values of secret-bearing keys (password, access code,
// key, token, ...) replaced by "***" even when the text is malformed.
std::string maskedExcerpt(std::string_view text, size_t limit = 64);

}  // namespace orvane::sdk::rendering::json
