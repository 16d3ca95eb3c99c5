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

// The hash of an "algorithm" value, and whether it is a session variant
// ("-sess": HA1 covers the nonce and the client nonce as well).
struct NamedAlgorithm {
  DigestAlgorithm hash = DigestAlgorithm::Sha256;
  bool session = false;
};

struct DigestChallenge {
  std::string realm;
  std::string nonce;
  std::string qop;  // "auth", chosen from the challenge's list
  std::string opaque;
  DigestAlgorithm algorithm = DigestAlgorithm::Sha256;
  bool session = false;
};

// The first Digest challenge of a WWW-Authenticate value; nullopt when there
// is none that can be answered. A challenge without "algorithm" is answered
// with SHA-256.
std::optional<DigestChallenge> ParseDigestChallenge(std::string_view header);
// What a challenge's "algorithm" value names, in any case: MD5, SHA-256 or
// SHA-512 (SHA-512-256 answered as SHA-512), each also with "-sess"; nullopt
// for any other value, which is never answered.
std::optional<NamedAlgorithm> GetDigestAlgorithm(std::string_view algorithm);
const char* DigestAlgorithmName(DigestAlgorithm algorithm);
// The "algorithm" value of our answer: the hash's name, and "-sess" for a session variant.
std::string DigestAlgorithmLabel(const DigestChallenge& challenge);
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
