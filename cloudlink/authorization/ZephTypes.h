#pragma once
// The shared types of the authorization library: its settings, the proxy
// record, its one exception type with the codes it raises, and the result
// records through which the two flows answer.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/client/ClientLog.h"

namespace libkelp {

namespace codes {
constexpr int32_t kOk = 0;
constexpr int32_t kAnswerError = 1;   // the service answered with an error
constexpr int32_t kStepFailed = 2;    // a step of the exchange failed
constexpr int32_t kInput = 100;       // realm empty; property file without file or set
constexpr int32_t kSerialCheck = 101; // no device identifier; Base64 failures
constexpr int32_t kNoAnswer = 102;    // no file of the file manager; no answer or answer object
constexpr int32_t kNoAuthorization = 103;
// The deployment's authorization settings are missing or cannot be deciphered.
constexpr int32_t kSettingsRefused = 104;
constexpr int32_t kNoSerial = 105;
constexpr int32_t kEmptyRecord = 106;
constexpr int32_t kCipher = 400;
constexpr int32_t kEncodeJson = 700;
constexpr int32_t kParseJson = 702;
constexpr int32_t kBuildBody = 803;
constexpr int32_t kNoFolder = 1000;
constexpr int32_t kNoFileName = 1001;
constexpr int32_t kOpenFile = 1002;
constexpr int32_t kCanceled = 1003;  // the caller gave up while an exchange ran
constexpr int32_t kWriteFile = 1004;
constexpr int32_t kEmptySet = 1005;
constexpr int32_t kRemoveFile = 1099;
// A failure of another kind (memory, a text that cannot be converted).
constexpr int32_t kUnexpected = 1100;
}  // namespace codes

// The library's own log: ERROR lines, on standard output (nothing sets its
// level or folder). No line holds a secret, a token or a Digest text.
platform::client::ClientLog& Log();

struct ZephException {
  int32_t code = 0;
  int32_t status = 0;
  std::string errorText;
  std::string messageText;
  bool proxy = false;

  explicit ZephException(int32_t c) : code(c) {}
  ZephException(int32_t c, std::string message) : code(c), messageText(std::move(message)) {}
  // The status only tells whether a proxy wanted authentication.
  ZephException(int32_t c, int32_t httpStatus, std::string error)
      : code(c), errorText(std::move(error)), proxy(httpStatus == 407) {}
  ZephException(int32_t c, std::string error, std::string message)
      : code(c), errorText(std::move(error)), messageText(std::move(message)) {}
};

// Throws after writing "[<where>] <message>" to the log.
[[noreturn]] void Raise(const char* where, int32_t code, const std::string& message);

struct ZephProxyCredential {
  std::string text;
  int32_t number = 0;
  std::string userName;
  std::string password;
};

// The deployment's values: where the account service is, its realm and the
// Digest credentials of the registration. The program holds none of them:
// they come from the authorization settings file, the last three sealed
// with the installation's key. An installer that cannot seal may write any
// of the three as {"plain": "<text>"} in a file of the user's own with mode
// 0600 (no link): the first read seals them in place, the file replaced
// whole. A plain value in any other file is refused.
struct DeploymentValues {
  std::string serverAddress;
  std::string realm;
  std::string digestUser;
  std::string digestPassword;
  // Why the values could not be read; empty when they were.
  std::string refusal;
};
DeploymentValues ReadDeploymentValues();
// <Orvane folder>/authorization.json, or the layer setting "authorizationSettings".
std::string DeploymentSettingsPath();
// <Orvane folder>/keys/authorization.key, or the layer setting "authorizationKey".
std::string InstallationKeyPath();

struct ZephSettings {
  int32_t retryCount = 3;
  int32_t retryInterval = 1000;       // milliseconds between two attempts
  int32_t connectionTimeout = 5000;   // milliseconds
  int32_t secondTimeout = 5000;       // carried, read by nothing
  std::string userAgent = "Windows";
  std::string registrationServer;
  std::string tokenServer;
  std::string digestPassword;
  std::string digestUser;
  // Set when the deployment values could not be read: both flows refuse with it.
  std::string refusal;
  // Not a deployment value: asked while an exchange waits, and true ends it
  // at once with code 1003 (the caller gave up). Empty: never.
  std::function<bool()> cancel;

  // Takes the server address and the Digest credentials from the deployment.
  ZephSettings();
};

struct ZephRegistrationParam {
  std::string clientName;
  std::string clientDescription;
  std::vector<std::string> scopes;
  std::vector<std::string> defaultScopes;
  std::string realm;  // the deployment's realm
  std::string applicationId;

  ZephRegistrationParam();
};

struct ZephResult {
  int32_t code = 0;
  int32_t status = 0;
  std::string message;
  std::string detail;
};

struct ZephTokenResult {
  int32_t code = 0;
  int32_t status = 0;
  std::string message;
  std::string detail;
  std::string accessToken;
  std::string tokenType;
  int32_t expiresIn = 0;
  std::string scope;
};

// What a caller of the flows sees of a failure.
ZephResult ResultFromException(const ZephException& e);

}  // namespace libkelp
