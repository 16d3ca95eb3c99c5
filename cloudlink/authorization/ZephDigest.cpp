/*
 * Turns a server's WWW-Authenticate value into the Authorization value that answers it.
 * ParseDigestChallenge walks the header with a Reader, picks out the Digest parameters and rejects
 * what cannot be answered; MakeDigestHeader then hashes the user's data together with that
 * challenge and writes the result. Nothing is kept between calls, so the caller supplies the nonce
 * count and a client nonce from MakeClientNonce. Failures come back as nullopt or as an empty
 * string, which MakeDigestHeader turns into nullopt.
 */
#include "cloudlink/authorization/ZephDigest.h"

#include <cctype>
#include <cstdio>
#include <map>

#include "platform/crypto/Digest.h"
#include "platform/crypto/Hash.h"

namespace libkelp {
namespace {

bool isTokenChar(char c) {
  // The cast matters because isalnum is undefined for a negative char. The string_view leaves out
  // the literal's closing NUL, so a NUL byte is no token character.
  return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool lowerEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Safe inside a quoted value of our own header.
bool writable(std::string_view value) {
  for (unsigned char c : value)
    if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') return false;
  return true;
}

// Holds a view, not a copy, so the header text must outlive it. Reads skip spaces and tabs first,
// so a failed take may still have moved past some.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  void skipSpace() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
  }
  bool done() const { return at_ >= text_.size(); }
  bool take(char c) {
    skipSpace();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  std::string token() {
    skipSpace();
    const size_t start = at_;
    while (at_ < text_.size() && isTokenChar(text_[at_])) ++at_;
    return std::string(text_.substr(start, at_ - start));
  }
  // A quoted string with its escapes undone, or a token; nullopt when unterminated.
  std::optional<std::string> value() {
    skipSpace();
    if (at_ >= text_.size() || text_[at_] != '"') return token();
    std::string out;
    for (++at_; at_ < text_.size(); ++at_) {
      const char c = text_[at_];
      if (c == '"') {
        ++at_;
        return out;
      }
      // A backslash steps onto the next character, which is copied as it stands, so an escaped
      // quotation mark does not end the value. A backslash at the very end of the text is copied
      // itself, and the loop then ends without a closing quote.
      if (c == '\\' && at_ + 1 < text_.size()) ++at_;
      out.push_back(text_[at_]);
    }
    return std::nullopt;
  }
  size_t position() const { return at_; }
  void seek(size_t at) { at_ = at; }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

// The parameters of the first challenge of scheme "Digest"; nullopt without one.
std::optional<std::map<std::string, std::string>> digestParameters(std::string_view header) {
  Reader r(header);
  // Each round takes one scheme with its parameters. For Basic realm="x", Digest realm="y" the
  // first round reads x, meets Digest with no "=" after it and drops Basic; the second round
  // starts at Digest.
  while (!r.done()) {
    const std::string scheme = r.token();
    if (scheme.empty()) return std::nullopt;
    std::map<std::string, std::string> params;
    // name=value pairs until the next scheme (a token not followed by "=").
    while (true) {
      while (r.take(',')) {
      }
      // Only reading on tells a parameter from the next scheme, so the place is kept and restored
      // for the outer loop.
      const size_t mark = r.position();
      std::string name = r.token();
      if (name.empty() || !r.take('=')) {
        r.seek(mark);
        break;
      }
      auto value = r.value();
      if (!value) return std::nullopt;
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // A name given twice makes the challenge ambiguous.
      if (!params.emplace(std::move(name), std::move(*value)).second) return std::nullopt;
    }
    if (lowerEquals(scheme, "Digest")) return params;
    if (r.position() == 0) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<NamedAlgorithm> GetDigestAlgorithm(std::string_view algorithm) {
  NamedAlgorithm named;
  constexpr std::string_view kSession = "-sess";
  // MD5-sess has eight characters, so its last five are cut and MD5 is left to match. A bare
  // "-sess" is not longer than the suffix, stays whole and matches no name.
  if (algorithm.size() > kSession.size() &&
      lowerEquals(algorithm.substr(algorithm.size() - kSession.size()), kSession)) {
    named.session = true;
    algorithm.remove_suffix(kSession.size());
  }
  if (lowerEquals(algorithm, "MD5")) named.hash = DigestAlgorithm::Md5;
  else if (lowerEquals(algorithm, "SHA-256")) named.hash = DigestAlgorithm::Sha256;
  else if (lowerEquals(algorithm, "SHA-512") || lowerEquals(algorithm, "SHA-512-256"))
    named.hash = DigestAlgorithm::Sha512;
  else return std::nullopt;
  return named;
}

const char* DigestAlgorithmName(DigestAlgorithm algorithm) {
  switch (algorithm) {
    case DigestAlgorithm::Md5: return "MD5";
    case DigestAlgorithm::Sha256: return "SHA-256";
    case DigestAlgorithm::Sha512: return "SHA-512";
  }
  return "SHA-256";
}

std::string DigestAlgorithmLabel(const DigestChallenge& challenge) {
  return std::string(DigestAlgorithmName(challenge.algorithm)) + (challenge.session ? "-sess" : "");
}

std::optional<DigestChallenge> ParseDigestChallenge(std::string_view header) {
  const auto params = digestParameters(header);
  if (!params) return std::nullopt;
  auto get = [&](const char* name) -> std::string {
    const auto found = params->find(name);
    return found == params->end() ? std::string() : found->second;
  };
  DigestChallenge c;
  c.realm = get("realm");
  c.nonce = get("nonce");
  c.opaque = get("opaque");
  // Tests for presence, not content: without the parameter the default hash stays, while an empty
  // one names no hash and is refused.
  if (params->count("algorithm")) {
    // An algorithm we cannot compute is not answered under another name.
    const auto named = GetDigestAlgorithm(get("algorithm"));
    if (!named) return std::nullopt;
    c.algorithm = named->hash;
    c.session = named->session;
  }
  // qop is a list; only "auth" is answered.
  const std::string qop = get("qop");
  // For "auth-int, auth" the first item ends at 8 and does not match; the second does once
  // trimmed, and at becomes 15, past the size of 14. An empty list gives one empty item.
  for (size_t at = 0; at <= qop.size();) {
    size_t end = qop.find(',', at);
    if (end == std::string::npos) end = qop.size();
    std::string_view item(qop.data() + at, end - at);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (item == "auth") c.qop = "auth";
    at = end + 1;
  }
  if (c.realm.empty() || c.nonce.empty() || c.qop.empty()) return std::nullopt;
  // The Reader has already undone escapes, so a realm sent with an escaped quotation mark holds a
  // bare one here and is refused.
  if (!writable(c.realm) || !writable(c.nonce) || !writable(c.opaque)) return std::nullopt;
  return c;
}

std::string MakeClientNonce() {
  uint8_t bytes[16];
  if (!platform::crypto::randomBytes(bytes, sizeof bytes)) return {};
  return platform::crypto::toHex(bytes, sizeof bytes);
}

std::string HashToHex(DigestAlgorithm algorithm, std::string_view text) {
  using platform::crypto::HashKind;
  const HashKind kind = algorithm == DigestAlgorithm::Md5      ? HashKind::Md5
                        : algorithm == DigestAlgorithm::Sha512 ? HashKind::Sha512
                                                               : HashKind::Sha256;
  return platform::crypto::hashHex(kind, text);
}

std::optional<std::string> MakeDigestHeader(const DigestChallenge& c, const DigestAnswer& a) {
  // The password is not checked, as it enters only the hash and never the header text.
  if (!writable(a.user) || !writable(a.uri) || a.clientNonce.empty()) return std::nullopt;
  char count[9];
  // Eight hex digits and the NUL fit even the largest 32-bit count; 1 gives 00000001. The same
  // text goes into the hash and the nc field, which must agree.
  std::snprintf(count, sizeof count, "%08X", a.nonceCount);
  // The session step below is skipped when this hash failed: hashing on from an empty ha1 could
  // give a digest that passes the final check.
  std::string ha1 = HashToHex(c.algorithm, a.user + ":" + c.realm + ":" + a.password);
  // RFC 7616's session variant: HA1 also binds this nonce and our client nonce.
  if (c.session && !ha1.empty()) ha1 = HashToHex(c.algorithm, ha1 + ":" + c.nonce + ":" + a.clientNonce);
  const std::string ha2 = HashToHex(c.algorithm, a.method + ":" + a.uri);
  const std::string response =
      HashToHex(c.algorithm, ha1 + ":" + c.nonce + ":" + count + ":" + a.clientNonce + ":" + c.qop + ":" + ha2);
  if (ha1.empty() || ha2.empty() || response.empty()) return std::nullopt;
  return "Digest username=\"" + a.user + "\", realm=\"" + c.realm + "\", nonce=\"" + c.nonce + "\", uri=\"" + a.uri +
         "\", cnonce=\"" + a.clientNonce + "\", response=\"" + response + "\", nc=" + count +
         ", algorithm=" + DigestAlgorithmLabel(c) + ", opaque=\"" + c.opaque + "\", qop=" + c.qop;
}

}  // namespace libkelp
