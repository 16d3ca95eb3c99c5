#pragma once
// Base64 (RFC 4648 alphabet, with padding) without line breaks; callers that
// need the line-broken form add the breaks themselves.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::crypto {

std::string base64Encode(const void* data, size_t size);
inline std::string base64Encode(std::string_view bytes) { return base64Encode(bytes.data(), bytes.size()); }
// Ignores whitespace; nullopt for any other character outside the alphabet or bad padding.
std::optional<std::vector<uint8_t>> base64Decode(std::string_view text);

}  // namespace platform::crypto
