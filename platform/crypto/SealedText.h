#pragma once
// Secrets kept on disk: a random key of the installation in a file of its
// own (mode 0600, in a folder of mode 0700), and texts sealed with it as
// lower-case hex of a random 12-byte nonce, the AES-256-GCM ciphertext and
// its 16-byte tag. A fresh nonce for every value, so equal texts never give
// equal ciphertexts, and a changed or foreign value is refused, never
// deciphered to garbage.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::crypto {

using SecretKey = std::array<uint8_t, 32>;

// The key kept at `path`; made (and kept) when the file does not exist. Two
// processes that ask at once get the same key. nullopt with `error` set when
// the file cannot be made or read, is not a key file, or is open to others.
std::optional<SecretKey> installationKey(const std::string& path, std::string* error = nullptr);
// The key at `path` only when it exists already.
std::optional<SecretKey> existingKey(const std::string& path, std::string* error = nullptr);

// nullopt only when the random generator or the cipher fails.
std::optional<std::string> sealText(const SecretKey& key, std::string_view plain);
// nullopt for anything that is not a text sealed with this key.
std::optional<std::string> openSealedText(const SecretKey& key, std::string_view sealed);

// Lower-case or upper-case hex digits, an even count; nullopt otherwise.
std::optional<std::vector<uint8_t>> fromHex(std::string_view hex);

}  // namespace platform::crypto
