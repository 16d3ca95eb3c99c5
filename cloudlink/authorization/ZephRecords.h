#pragma once
// The account service's answers as records: the device credential (client
// identifier and secret) with its sealed property form and its Basic
// authorization, and the access token.
#include <string>

#include <nlohmann/json.hpp>

#include "cloudlink/authorization/ZephFiles.h"

namespace libkelp {

class ZephIVrelObject {
 public:
  virtual void Parse(const nlohmann::json& json) = 0;
  virtual ~ZephIVrelObject() = default;
};

class ZephClientSecret : public ZephIVrelObject {
 public:
  void Parse(const nlohmann::json& json) override;
  std::string secret;
};

class ZephDeviceCredential : public ZephIVrelObject {
 public:
  // The registration answer {"client_id", "client_secret"}.
  void Parse(const nlohmann::json& json) override;
  // The credential file's sealed values.
  void Parse(const PropertySet& properties);
  PropertySet GetProperties() const;
  // Base64 of "id:secret" without line breaks; "" for an incomplete credential.
  std::string GetAuthorization() const;
  void Clear();
  bool Complete() const { return !clientId.empty() && !secret.secret.empty(); }

  std::string clientId;
  ZephClientSecret secret;
};

class ZephAccessToken : public ZephIVrelObject {
 public:
  void Parse(const nlohmann::json& json) override;
  std::string accessToken;
  std::string tokenType;
  int32_t expiresIn = 0;
  std::string scope;
};

}  // namespace libkelp
