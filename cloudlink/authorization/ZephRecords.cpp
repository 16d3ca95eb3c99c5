/*
 * Carries a device credential through its whole round: the registration JSON fills it,
 * GetProperties seals it for storage, the property form of Parse opens it again, and
 * GetAuthorization joins it for the token request. JSON members that are absent or of the wrong
 * type end in kParseJson, while property values that are absent or decrypt to nothing end in
 * kEmptyRecord. The credential and the token drop their former content before reading, so a failed
 * parse leaves no old values behind.
 */
#include "cloudlink/authorization/ZephRecords.h"

#include <cmath>
#include <limits>

#include "cloudlink/authorization/ZephTypes.h"
#include "platform/crypto/Base64.h"

namespace libkelp {
namespace {

constexpr char kCredentialParse[] = "libkelp::ZephDeviceCredential::Parse";

// The text member `name`, or code 702 after the line "[<where>] JSON parse fail".
std::string textMember(const nlohmann::json& json, const char* name, const char* where) {
  if (json.is_object()) {
    const auto found = json.find(name);
    // Nothing is converted: a number such as 5 is refused, but an empty string passes, which is
    // why GetProperties tests Complete() again.
    if (found != json.end() && found->is_string()) return found->get<std::string>();
  }
  Log().LogError("[%s] JSON parse fail", where);
  throw ZephException(codes::kParseJson, std::string("[json.exception.type_error] \"") + name +
                                             "\" is missing or not a string");
}

}  // namespace

void ZephClientSecret::Parse(const nlohmann::json& json) {
  secret = textMember(json, "client_secret", "libkelp::ZephClientSecret::Parse");
}

// When client_secret is missing, clientId is already filled, but the cleared secret keeps
// Complete() false.
void ZephDeviceCredential::Parse(const nlohmann::json& json) {
  Clear();
  clientId = textMember(json, "client_id", kCredentialParse);
  secret.Parse(json);
}

void ZephDeviceCredential::Parse(const PropertySet& properties) {
  Clear();
  if (properties.empty()) Raise(kCredentialParse, codes::kEmptyRecord, "property is empty.");
  const auto id = properties.find("client_id");
  const auto sealed = properties.find("client_secret");
  if (id == properties.end() || sealed == properties.end())
    Raise(kCredentialParse, codes::kEmptyRecord, "client_id or client_secret is empty.");
  const ZephCipher cipher;
  // Both values are opened into locals and moved in together at the end, so a failure on either
  // leaves the credential empty, not half filled.
  std::string plainId = cipher.Decrypt(id->second);
  if (plainId.empty()) Raise(kCredentialParse, codes::kEmptyRecord, "decryptClientId is empty.");
  std::string plainSecret = cipher.Decrypt(sealed->second);
  if (plainSecret.empty()) Raise(kCredentialParse, codes::kEmptyRecord, "decryptSecret is empty.");
  clientId = std::move(plainId);
  secret.secret = std::move(plainSecret);
}

PropertySet ZephDeviceCredential::GetProperties() const {
  if (!Complete())
    Raise("libkelp::ZephDeviceCredential::GetProperties", codes::kEmptyRecord, "client_id or client_secret is empty.");
  const ZephCipher cipher;
  PropertySet set;
  set["client_id"] = cipher.Encrypt(clientId);
  set["client_secret"] = cipher.Encrypt(secret.secret);
  return set;
}

// For id "abc" and secret "xyz" the joined text is abc:xyz, which encodes to YWJjOnh5eg==.
std::string ZephDeviceCredential::GetAuthorization() const {
  if (!Complete()) return {};
  return platform::crypto::base64Encode(clientId + ":" + secret.secret);
}

void ZephDeviceCredential::Clear() {
  clientId.clear();
  secret.secret.clear();
}

void ZephAccessToken::Parse(const nlohmann::json& json) {
  constexpr char kWhere[] = "libkelp::ZephAccessToken::Parse";
  accessToken.clear();
  tokenType.clear();
  expiresIn = 0;
  scope.clear();
  accessToken = textMember(json, "access_token", kWhere);
  tokenType = textMember(json, "token_type", kWhere);
  // The text members read above have already proved json to be an object.
  const auto expires = json.find("expires_in");
  if (expires == json.end() || !(expires->is_number() || expires->is_boolean())) {
    Log().LogError("[%s] JSON parse fail", kWhere);
    throw ZephException(codes::kParseJson, "[json.exception.type_error] \"expires_in\" is missing or not a number");
  }
  if (expires->is_boolean()) {
    expiresIn = expires->get<bool>() ? 1 : 0;
  } else {
    // Cut towards zero, and held to what the member can carry.
    const double seconds = std::trunc(expires->get<double>());
    // The bounds are tested before the cast, since converting an out-of-range double to int32_t is
    // undefined: 3599.9 gives 3599, 5e9 gives 2147483647.
    expiresIn = seconds >= std::numeric_limits<int32_t>::max()   ? std::numeric_limits<int32_t>::max()
                : seconds <= std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::min()
                                                                  : static_cast<int32_t>(seconds);
  }
  scope = textMember(json, "scope", kWhere);
}

}  // namespace libkelp
