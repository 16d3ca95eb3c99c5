// The stand-in account service: client registration behind a Digest
// challenge and client-credentials tokens behind Basic authentication. Its
// realm and Digest credentials are the deployment's, read from the same
// settings file and installation key as the client's. The next answers can
// be scripted through /account/mode (a status, headers and body to answer
// verbatim, a hold before answering), and /account/clients tells who
// registered and how many answers are held back right now.
#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/crypto/Base64.h"
#include "platform/crypto/Digest.h"
#include "platform/crypto/Hash.h"
#include "platform/crypto/SealedText.h"
#include "platform/settings/LayerSettings.h"
#include "testbed/services/ServiceHost.h"

namespace testbed::services {
namespace {

using nlohmann::json;
using platform::crypto::HashKind;

// Answers registration and token requests from one shared account state, which a test can steer
// and inspect through two more routes. A registration is first challenged with a fresh nonce, then
// checked against it, and yields a client id and secret; the token route accepts that pair. Both
// routes let a waiting scripted answer go first, before any check of the request. The handlers
// share gAccount, whose mutex guards what changes while they serve. The credentials are filled in
// before the routes are added. This limit caps how long a scripted answer can be held.
constexpr long kMaxHoldMs = 10000;

struct Scripted {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  long holdMs = 0;
};

// The mutex guards the algorithm, the script queue, the nonces, the clients and the counters.
// Realm, user and password are written once, before the routes exist, and some handlers read them
// without the lock; code that changed them later would have to lock there too.
struct Account {
  std::mutex mutex;
  std::string realm, user, password;
  std::string algorithm = "SHA-256";
  std::deque<Scripted> next;
  std::map<std::string, long> nonces;  // issued, and the last count seen
  struct Client {
    std::string deviceId, secret;
  };
  std::map<std::string, Client> clients;  // by client_id
  std::map<std::string, int> registrations;  // by device_id
  std::map<std::string, int> applications;   // registrations by application_id
  int tokens = 0;
  int holding = 0;  // scripted answers held back right now
} gAccount;

// Gives two characters a byte, so randomHex(16) is 32 characters long.
std::string randomHex(size_t bytes) {
  std::vector<uint8_t> b(bytes);
  platform::crypto::randomBytes(b.data(), b.size());
  return platform::crypto::toHex(b.data(), b.size());
}

void answerError(httplib::Response& res, int status, const std::string& error, const std::string& description) {
  res.status = status;
  res.set_content(json{{"error", error}, {"error_description", description}}.dump(), "application/json");
}

// A scripted answer in the route's place, when one is waiting.
bool scripted(httplib::Response& res) {
  // The answer is copied out and removed under the lock, so two requests at once never get the
  // same one. The lock is released before the sleep; otherwise one held answer would stall the
  // other handlers, /account/clients among them.
  Scripted s;
  {
    std::lock_guard<std::mutex> lock(gAccount.mutex);
    if (gAccount.next.empty()) return false;
    s = gAccount.next.front();
    gAccount.next.pop_front();
  }
  // The program ends at once on SIGTERM, so a hold never delays a shut-down.
  {
    // Counted before the sleep and uncounted after it, so a test can poll /account/clients until
    // the hold has begun.
    std::lock_guard<std::mutex> lock(gAccount.mutex);
    ++gAccount.holding;
  }
  // The hold is forced into range: -5 becomes 0 and 60000 becomes 10000.
  std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(s.holdMs, 0L, kMaxHoldMs)));
  {
    std::lock_guard<std::mutex> lock(gAccount.mutex);
    --gAccount.holding;
  }
  res.status = s.status;
  for (const auto& [name, value] : s.headers) res.set_header(name, value);
  res.set_content(s.body, "application/json");
  return true;
}

// On a mismatch it has already written the 400 answer, so the caller must return without touching
// the response.
bool realmOk(const httplib::Request& req, httplib::Response& res) {
  if (req.has_param("realm") && req.get_param_value("realm") == gAccount.realm) return true;
  answerError(res, 400, "invalid_realm", "the realm is not this service's");
  return false;
}

// The parameters of a Digest Authorization value (quoted or bare).
std::map<std::string, std::string> digestParams(const std::string& value) {
  // Starts after the scheme word and reads name=value pairs. From `Digest realm="a, b",
  // nc=00000001` come realm `a, b`, its comma kept by the quotes, and nc `00000001`, which runs to
  // the end. A name without "=" or a quote left open ends the reading with the pairs found so far.
  std::map<std::string, std::string> out;
  size_t at = value.find(' ');
  while (at != std::string::npos && at < value.size()) {
    while (at < value.size() && (value[at] == ' ' || value[at] == ',')) ++at;
    const size_t eq = value.find('=', at);
    if (eq == std::string::npos) break;
    const std::string name = value.substr(at, eq - at);
    at = eq + 1;
    std::string v;
    if (at < value.size() && value[at] == '"') {
      const size_t close = value.find('"', at + 1);
      if (close == std::string::npos) break;
      v = value.substr(at + 1, close - at - 1);
      at = close + 1;
    } else {
      const size_t comma = value.find(',', at);
      v = value.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
      at = comma;
    }
    out[name] = v;
  }
  return out;
}

// The challenge names the algorithm verbatim; a "-sess" one binds the nonces into HA1 (RFC 7616).
bool isSession(const std::string& algorithm) {
  // The length test keeps a bare "-sess", with no algorithm before it, from counting as a session
  // form.
  return algorithm.size() > 5 && algorithm.compare(algorithm.size() - 5, 5, "-sess") == 0;
}
// The suffix is cut off before comparing, so "SHA-512-sess" hashes with the same kind as
// "SHA-512".
HashKind kindOf(const std::string& algorithm) {
  const std::string base = isSession(algorithm) ? algorithm.substr(0, algorithm.size() - 5) : algorithm;
  if (base == "MD5") return HashKind::Md5;
  if (base == "SHA-512") return HashKind::Sha512;
  return HashKind::Sha256;
}

// httplib hands header values over URL-decoded, so the uri is compared decoded too.
bool digestOk(const httplib::Request& req) {
  const std::string header = req.get_header_value("Authorization");
  if (header.rfind("Digest ", 0) != 0) return false;
  auto p = digestParams(header);
  // Held from the nonce look-up to the update of its count, so of two simultaneous requests with
  // the same count just one can pass.
  std::lock_guard<std::mutex> lock(gAccount.mutex);
  const auto nonce = gAccount.nonces.find(p["nonce"]);
  if (nonce == gAccount.nonces.end() || p["username"] != gAccount.user || p["realm"] != gAccount.realm ||
      p["uri"] != httplib::detail::decode_url(req.target, false) || p["qop"] != "auth" || p["algorithm"] != gAccount.algorithm)
    return false;
  // The count is hexadecimal, "0000000a" being 10. A fresh nonce stands at 0, so a missing count,
  // read as 0, is refused. Gaps are fine: after 1, a 3 passes, and a 2 after that does not.
  const long count = std::strtol(p["nc"].c_str(), nullptr, 16);
  if (count <= nonce->second) return false;  // a replayed answer
  const HashKind kind = kindOf(gAccount.algorithm);
  std::string ha1 = platform::crypto::hashHex(kind, gAccount.user + ":" + gAccount.realm + ":" + gAccount.password);
  if (isSession(gAccount.algorithm)) ha1 = platform::crypto::hashHex(kind, ha1 + ":" + p["nonce"] + ":" + p["cnonce"]);
  // Hashes the target as it came over the wire, as the client did. The uri parameter has been
  // decoded by now, so a %20 in it would be a space and give another hash.
  const std::string ha2 = platform::crypto::hashHex(kind, req.method + ":" + req.target);
  const std::string expected =
      platform::crypto::hashHex(kind, ha1 + ":" + p["nonce"] + ":" + p["nc"] + ":" + p["cnonce"] + ":auth:" + ha2);
  if (expected != p["response"]) return false;
  // Moved on after the response has matched, so a wrong answer does not use up its count.
  nonce->second = count;
  return true;
}

void challenge(httplib::Response& res) {
  const std::string nonce = randomHex(16);
  std::string algorithm;
  {
    std::lock_guard<std::mutex> lock(gAccount.mutex);
    // Stored before the answer leaves, so the client's next request finds its nonce known. The
    // algorithm is copied under the same lock because /account/mode may change it meanwhile.
    gAccount.nonces[nonce] = 0;
    algorithm = gAccount.algorithm;
  }
  res.status = 401;
  res.set_header("WWW-Authenticate", "Digest realm=\"" + gAccount.realm + "\", qop=\"auth\", algorithm=" + algorithm +
                                         ", nonce=\"" + nonce + "\", opaque=\"" + randomHex(8) + "\"");
  res.set_content(json{{"error", "unauthorized"}, {"error_description", "digest required"}}.dump(), "application/json");
}

// An unsigned first request gets the challenge, and the client repeats it with a Digest answer, so
// one registration normally takes two requests. A script is used up by request, not by
// registration: a single scripted answer goes to the unsigned first one.
void registerClient(const httplib::Request& req, httplib::Response& res) {
  if (scripted(res) || !realmOk(req, res)) return;
  if (!digestOk(req)) return challenge(res);
  // With exceptions turned off, bad JSON gives a discarded value, which is no object and so ends
  // in the 400 below.
  const json body = json::parse(req.body, nullptr, false);
  if (!body.is_object() || !body.contains("device_id") || !body["device_id"].is_string())
    return answerError(res, 400, "invalid_request", "no device_id");
  const std::string id = randomHex(16);
  const std::string secret = randomHex(32);
  {
    std::lock_guard<std::mutex> lock(gAccount.mutex);
    // Each registration makes a new client, even for a known device. A device that registers twice
    // has two working id and secret pairs and a count of 2.
    gAccount.clients[id] = {body["device_id"].get<std::string>(), secret};
    ++gAccount.registrations[body["device_id"].get<std::string>()];
    if (body.contains("application_id") && body["application_id"].is_string())
      ++gAccount.applications[body["application_id"].get<std::string>()];
  }
  res.set_content(json{{"client_id", id}, {"client_secret", secret}}.dump(), "application/json");
}

void accessToken(const httplib::Request& req, httplib::Response& res) {
  if (scripted(res) || !realmOk(req, res)) return;
  const std::string header = req.get_header_value("Authorization");
  std::string pair;
  if (header.rfind("Basic ", 0) == 0) {
    // Text that does not decode leaves the pair empty; without a colon it is then treated as an
    // unknown client.
    if (auto bytes = platform::crypto::base64Decode(header.substr(6))) pair.assign(bytes->begin(), bytes->end());
  }
  // Splits at the first colon, so a secret may hold more of them: "ab:c:d" is client "ab" with
  // secret "c:d".
  const size_t colon = pair.find(':');
  bool known = false;
  if (colon != std::string::npos) {
    std::lock_guard<std::mutex> lock(gAccount.mutex);
    const auto client = gAccount.clients.find(pair.substr(0, colon));
    known = client != gAccount.clients.end() && client->second.secret == pair.substr(colon + 1);
  }
  if (!known) {
    res.set_header("WWW-Authenticate", "Basic realm=\"" + gAccount.realm + "\"");
    return answerError(res, 401, "invalid_client", "unknown client or wrong secret");
  }
  if (req.get_param_value("grant_type") != "client_credentials")
    return answerError(res, 400, "unsupported_grant_type", "client_credentials only");
  {
    std::lock_guard<std::mutex> lock(gAccount.mutex);
    // Counts tokens made here; scripted answers returned earlier and are not included. The token
    // itself is not kept.
    ++gAccount.tokens;
  }
  res.set_content(json{{"access_token", randomHex(20)},
                       {"token_type", "Bearer"},
                       {"expires_in", 3600},
                       {"scope", req.get_param_value("scope")}}
                      .dump(),
                  "application/json");
}

// {"algorithm": "MD5"|"SHA-256"|"SHA-512" (each also with "-sess"; any other name is only challenged with),
//  "next": [{"status", "headers": {..}, "body", "holdMs"}]}
void mode(const httplib::Request& req, httplib::Response& res) {
  const json body = json::parse(req.body, nullptr, false);
  if (!body.is_object()) return answerError(res, 400, "invalid_request", "a JSON object");
  std::lock_guard<std::mutex> lock(gAccount.mutex);
  if (body.contains("algorithm")) gAccount.algorithm = body.value("algorithm", "SHA-256");
  // Every accepted call replaces the whole script, so a body of {} drops the answers still
  // waiting. The algorithm stays as it was unless the body names one.
  gAccount.next.clear();
  for (const json& n : body.value("next", json::array())) {
    Scripted s;
    s.status = n.value("status", 200);
    // Kept in a variable because items() merely refers to its object; called on the temporary, it
    // would leave the loop reading a destroyed value.
    const json headers = n.value("headers", json::object());
    for (const auto& [name, value] : headers.items())
      s.headers.emplace_back(name, value.get<std::string>());
    s.body = n.value("body", "");
    s.holdMs = n.value("holdMs", 0L);
    gAccount.next.push_back(std::move(s));
  }
  res.set_content("{}", "application/json");
}

void clients(const httplib::Request&, httplib::Response& res) {
  // One lock over all four values makes them a picture of a single moment.
  std::lock_guard<std::mutex> lock(gAccount.mutex);
  res.set_content(json{{"registrations", gAccount.registrations},
                       {"applications", gAccount.applications},
                       {"tokens", gAccount.tokens},
                       {"holding", gAccount.holding}}
                      .dump(),
                  "application/json");
}

}  // namespace

// Reads the settings and the key, deciphers the three credentials and adds the routes last, so a
// failure leaves the host without any of them. `error` must not be null, since each failure writes
// to it.
bool addAccountRoutes(ServiceHost& host, const std::string& settingsFile, const std::string& keyFile,
                      std::string* error) {
  const json settings = platform::settings::readJsonFile(settingsFile);
  std::string keyError;
  const auto key = platform::crypto::existingKey(keyFile, &keyError);
  if (!settings.is_object() || !key) {
    *error = settings.is_object() ? keyError : "cannot read " + settingsFile;
    return false;
  }
  // Writes the target when deciphering succeeds and leaves it alone otherwise; the chain below
  // stops at the first setting that fails.
  auto open = [&](const char* name, std::string& into) {
    const auto plain = platform::crypto::openSealedText(*key, settings.value(name, ""));
    if (plain) into = *plain;
    return plain.has_value();
  };
  if (!open("realm", gAccount.realm) || !open("digestUser", gAccount.user) || !open("digestPassword", gAccount.password)) {
    *error = "the account settings cannot be deciphered with " + keyFile;
    return false;
  }
  using Verb = ServiceHost::Verb;
  host.add(Verb::Post, "/auth/oauth2/clients", registerClient);
  host.add(Verb::Post, "/auth/oauth2/access_token", accessToken);
  host.add(Verb::Post, "/account/mode", mode);
  host.add(Verb::Get, "/account/clients", clients);
  return true;
}

}  // namespace testbed::services
