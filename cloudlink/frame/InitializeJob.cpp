/*
 * Brings the library into its working state: it gets an access token, registering the device first
 * if need be, stores the token in the accessor and opens the session. Run does all of this through
 * Exchange, and Continue and Success merely close the job. The settings go to the authorization
 * library before its flows are called, and its instance is released when the exchange is over.
 */
#include "cloudlink/frame/ServiceJob.h"

#include <string>
#include <vector>

#include "cloudlink/authorization/ZephSystem.h"
#include "cloudlink/frame/NimboAccessor.h"

namespace cloudlink {
namespace {

using servicejob::call;

constexpr char kScope[] = "wjp.sse.nimbo";

class CInitialize : public CServiceJob {
 public:
  CInitialize() : CServiceJob("cloudlink::CInitialize") {}
  int32_t Run() override {
    call("cloudlink::CInitialize::Run");
    // Exchange returns from many places; holding its result here lets the release below run after
    // each of them.
    const int32_t result = Exchange();
    // The next initialisation builds the authorization state from fresh settings.
    libkelp::ZephWinZephSystem::ReleaseInstance();
    return result;
  }
  int32_t Continue() override {
    // Matches the contentLength_ of 1 set at the end of Exchange: there is no body to read, so one
    // unit out of one stands for the finished job.
    transferred_ = 1;
    return RESULT_OK;
  }
  void Success() override {
    Log().LogDebug("[%s] Call _resultString=%s", "cloudlink::CInitialize::Success", "");
    call("cloudlink::CInitialize::SetIsInitialize");
    SuccessNothing();
  }
  void Error() override {
    call("cloudlink::CInitialize::ResetIsInitialize");
    CServiceJob::Error();
  }

 private:
  // Tries for a token first and registers only if that fails, then tries once more. A device that
  // is already registered thus needs one call, and a second token failure ends the job instead of
  // looping.
  int32_t Exchange() {
    libkelp::ZephProxyCredential proxy;
    if (proxyCredential_) {
      proxy.userName = proxyCredential_->userName;
      proxy.password = proxyCredential_->password;
    }
    const std::string work = connectSetting_ ? connectSetting_->workFolder : std::string();
    libkelp::ZephSettings settings;
    const ServerConfig server = serverConfig_ ? *serverConfig_ : ServerConfig{};
    // The constructor of ZephSettings has already filled in the deployment's servers, so an empty
    // address from the caller leaves those in place.
    if (!server.registrationUrl.empty()) settings.registrationServer = server.registrationUrl;
    else Log().LogInfo("use default KELP server [%s] ", settings.registrationServer.c_str());
    if (!server.tokenUrl.empty()) settings.tokenServer = server.tokenUrl;
    settings.connectionTimeout = connectSetting_ ? connectSetting_->timeout : 5000;
    settings.userAgent = slot_.userAgent;
    // A cancel ends the account exchange in progress, so the library is not busy for a caller that gave up.
    settings.cancel = [this] { return IsCancel(); };
    libkelp::ZephWinZephSystem::GetInstance()->SetSettings(settings);

    const std::vector<std::string> scopes{kScope};
    libkelp::ZephTokenResult token;
    libkelp::getAccessToken(token, scopes, work, "", proxy);
    // Has to come before the test of the code: a canceled exchange ends with code 1003, which
    // would otherwise look like a missing registration and start one.
    if (IsCancel()) return Canceled();
    if (token.code != 0) {
      libkelp::ZephRegistrationParam param;
      param.clientName = "test";
      param.clientDescription = "test";
      param.scopes = scopes;
      param.defaultScopes = {""};
      param.applicationId = slot_.appId;
      libkelp::ZephResult registered;
      libkelp::registerDevice(registered, param, work, proxy);
      if (IsCancel()) return Canceled();
      if (registered.code != 0) return Refused(registered.code, registered.status, registered.message, registered.detail);
      // Starts from an empty record, so the code and messages of the first attempt cannot be
      // mistaken for those of the second.
      token = libkelp::ZephTokenResult{};
      libkelp::getAccessToken(token, scopes, work, "", proxy);
      if (IsCancel()) return Canceled();
      if (token.code != 0) return Refused(token.code, token.status, token.message, token.detail);
    }
    NimboAccessor::GetInstance().SetAccessToken(token.accessToken);
    switch (OpenSession(slot_.userAgent)) {
      case OPEN_FAILED:
        Log().LogError("[%s] ERROR", "cloudlink::CInitialize::Run");
        CloseAllHandle();
        SetError(codes::kStepFailed, "Open session failed.");
        return RESULT_ERROR;
      case OPEN_CANCELED: return Canceled();
      case OPEN_OK: break;
    }
    // Set to 1 so that Continue can report completion without a real body.
    contentLength_ = 1;
    return RESULT_CONTINUE;
  }
  int32_t Canceled() {
    Log().LogInfo("[%s] Cancelled", "cloudlink::CInitialize::Run");
    CloseAllHandle();
    SetError(codes::kCanceled, "Job was Cancelled.");
    return CANCEL;
  }
  // The caller learns why the service refused, not only that it did.
  int32_t Refused(int32_t code, int32_t status, const std::string& message, const std::string& detail) {
    const std::string text = "registerDevice error. code = " + std::to_string(code) + ", " + message + ", " + detail;
    Log().LogError("[%s] %s", "cloudlink::CInitialize::Run", text.c_str());
    // A status from the service takes precedence as the error code: 401 is passed on as 401, while
    // a status of 0 becomes kStepFailed.
    SetOwnError(status != 0 ? status : codes::kStepFailed, text);
    return RESULT_ERROR;
  }
};

}  // namespace

std::unique_ptr<CJobBase> MakeInitializeJob() { return std::make_unique<CInitialize>(); }

}  // namespace cloudlink
