#pragma once
// HTTP Digest answers of the registration: the challenge's parameters read
// as RFC 7616 writes them (tokens and quoted strings, in any order), and
// the Authorization value computed over the UTF-8 bytes of its texts.
//
// A challenge is answered only when it names a nonce, a realm and the qop
// "auth", and when none of the values that go back into our header (nonce,
// realm, opaque, and our user name) holds a quotation mark, a backslash or
// a control character: such a value would change our header, so it is
// refused rather than passed on.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace libkelp {

enum class DigestAlgorithm { Md5, Sha256, Sha512 };

struct DigestChallenge {
  std::string realm;
  std::string nonce;
  std::string qop;  // "auth", chosen from the challenge's list
  std::string opaque;
  DigestAlgorithm algorithm = DigestAlgorithm::Sha256;
};

// The first Digest challenge of a WWW-Authenticate value; nullopt when there
// is none that can be answered.
std::optional<DigestChallenge> ParseDigestChallenge(std::string_view header);
// The algorithm a challenge's "algorithm" value asks for: one naming MD5,
// SHA-256 or SHA-512 (SHA-512-256 included) in that order; SHA-256 otherwise.
DigestAlgorithm GetDigestAlgorithm(std::string_view algorithm);
const char* DigestAlgorithmName(DigestAlgorithm algorithm);
// 128 bits of the system's random generator, as 32 hex digits.
std::string MakeClientNonce();
std::string HashToHex(DigestAlgorithm algorithm, std::string_view text);

struct DigestAnswer {
  std::string user;
  std::string password;
  std::string method;  // "POST"
  std::string uri;     // path with query, as sent
  uint32_t nonceCount = 1;
  std::string clientNonce;
};
// "Digest username=..., ..." in the order of the registration's header;
// nullopt when a value cannot be written into it or a digest fails.
std::optional<std::string> MakeDigestHeader(const DigestChallenge& challenge, const DigestAnswer& answer);

}  // namespace libkelp
