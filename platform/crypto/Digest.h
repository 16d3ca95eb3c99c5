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
// Cryptographically random bytes from the kernel's generator, which keeps no
// state in the process (so any thread may draw while the process exits);
// false when the generator fails.
bool randomBytes(void* out, size_t size);

// Sets the digest provider up now rather than on first use. Its clean-up at
// exit is registered then, so it runs after the end of any static made after
// this call: such a static may still digest, and talk TLS, while it ends.
void setUpProvider();

}  // namespace platform::crypto
