#pragma once
// Digests written as lower-case hex, for the protocols that exchange them so.
#include <string>
#include <string_view>

namespace platform::crypto {

enum class HashKind { Md5, Sha256, Sha512 };

// 32, 64 or 128 hex digits; "" when the digest cannot be made.
std::string hashHex(HashKind kind, std::string_view bytes);

}  // namespace platform::crypto
