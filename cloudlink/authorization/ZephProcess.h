#pragma once
// The account service's two requests on one frame: the address, headers and
// body come from the derived request, the attempts (bounded by the retry
// count, with a pause after 502 and 504 answers and after a failed attempt)
// and the reading of the answer and of its two error forms from here. Once
// the settings' cancel check answers true, the request ends with code 1003:
// no further attempt, no pause.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloudlink/authorization/ZephRecords.h"
#include "cloudlink/authorization/ZephTypes.h"
#include "platform/client/RetryPause.h"

namespace libkelp {

// The pause between two attempts, ended early once `cancel` (may be empty)
// answers true; tests replace it for the scope of one object.
using RetryPause = std::function<void(int32_t milliseconds, const std::function<bool()>& cancel)>;
RetryPause& CurrentRetryPause();
using ScopedRetryPause = platform::client::ScopedFunction<RetryPause, &CurrentRetryPause>;

class ZephAbstractVrelProcess;

class ZephURLConnectionResponse {
 public:
  // Evaluates the answer; a ZephException of the answer object passes through.
  ZephURLConnectionResponse(ZephAbstractVrelProcess& owner, int32_t status, std::string body);
  bool Success() const { return success_; }
  ZephException GetError() const { return error_; }
  std::unique_ptr<ZephIVrelObject> TakeObject() { return std::move(object_); }

 private:
  void Initialize();

  ZephAbstractVrelProcess& owner_;
  int32_t status_;
  std::string body_;
  bool success_ = false;
  ZephException error_{0};
  std::unique_ptr<ZephIVrelObject> object_;
};

class ZephAbstractVrelProcess {
 public:
  explicit ZephAbstractVrelProcess(ZephProxyCredential proxy);
  virtual ~ZephAbstractVrelProcess() = default;
  virtual std::unique_ptr<ZephIVrelObject> CreateResponseObject(const nlohmann::json& answer) = 0;
  virtual std::string GetRequestUrl() = 0;
  virtual std::string GetRequestPath() = 0;
  virtual std::map<std::string, std::string> GetRequestHeader() { return {}; }
  virtual std::string GetRequestBody() { return {}; }
  virtual std::string GetDigestUser() { return {}; }
  virtual std::string GetDigestPassword() { return {}; }

  // The parsed answer object, or a ZephException.
  std::unique_ptr<ZephIVrelObject> ProcessStart();
  bool IsRequestRetry(int32_t limit, int32_t executed);
  std::unique_ptr<ZephURLConnectionResponse> ExecuteRequest();
  // The server address, the path, and "?realm=" with the realm percent-encoded.
  std::string MakeRequestUrl(const std::string& server, const std::string& realm);

 protected:
  const ZephSettings& Settings() const { return settings_; }

 private:
  ZephProxyCredential proxy_;
  ZephSettings settings_;
};

// Percent-encodes every byte outside the unreserved characters of RFC 3986.
std::string PercentEncode(const std::string& text);

class ZephJSONDeviceRegistrationRequest {
 public:
  ZephJSONDeviceRegistrationRequest(std::string deviceId, ZephRegistrationParam param)
      : deviceId_(std::move(deviceId)), param_(std::move(param)) {}
  std::string EncodeJSON() const;

 private:
  std::string deviceId_;
  ZephRegistrationParam param_;
};

class ZephVrelDeviceRegistration : public ZephAbstractVrelProcess {
 public:
  ZephVrelDeviceRegistration(std::string deviceId, ZephRegistrationParam param, std::string digestUser,
                             std::string digestPassword, ZephProxyCredential proxy);
  std::unique_ptr<ZephIVrelObject> CreateResponseObject(const nlohmann::json& answer) override;
  std::string GetRequestUrl() override;
  std::string GetRequestPath() override { return "/auth/oauth2/clients"; }
  std::map<std::string, std::string> GetRequestHeader() override;
  std::string GetRequestBody() override;
  std::string GetDigestUser() override { return digestUser_; }
  std::string GetDigestPassword() override { return digestPassword_; }

 private:
  std::string deviceId_;
  ZephRegistrationParam param_;
  std::string digestUser_;
  std::string digestPassword_;
};

class ZephVrelTokenClientCredentials : public ZephAbstractVrelProcess {
 public:
  // An empty authorization is refused with code 103.
  ZephVrelTokenClientCredentials(std::string authorization, std::vector<std::string> scopes,
                                 ZephProxyCredential proxy, std::string realm);
  std::unique_ptr<ZephIVrelObject> CreateResponseObject(const nlohmann::json& answer) override;
  std::string GetRequestUrl() override;
  std::string GetRequestPath() override { return "/auth/oauth2/access_token"; }
  std::map<std::string, std::string> GetRequestHeader() override;
  std::string GetRequestBody() override;

 private:
  std::string authorization_;
  std::vector<std::string> scopes_;
  std::string realm_;
};

}  // namespace libkelp
