#pragma once
// Message digests and random identifiers.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::crypto {

std::array<uint8_t, 16> md5(const void* data, size_t size);
// Lower-case hex of the digest.
std::string md5Hex(std::string_view bytes);
std::string toHex(const void* data, size_t size, bool upper = false);

// A random version-4 UUID as 36 upper-case characters, without braces.
std::string newGuidString();
// Cryptographically random bytes; false when the generator fails.
bool randomBytes(void* out, size_t size);

}  // namespace platform::crypto
