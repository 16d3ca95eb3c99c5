/*
 * Runs one request to the service, with retries, and turns its JSON answer into an object.
 * ProcessStart calls ExecuteRequest, which drives ZephHttp through a whole exchange for each
 * attempt and wraps the answer in a ZephURLConnectionResponse; that parses the body and asks the
 * owning process for the matching object. The registration and token subclasses supply the URL,
 * headers, body and object type through hooks. Failures travel as ZephException, and a cancel ends
 * the retries.
 */
#include "cloudlink/authorization/ZephProcess.h"

#include "cloudlink/authorization/ZephHttp.h"
#include "cloudlink/authorization/ZephSystem.h"
#include "platform/text/BoundedJson.h"

namespace libkelp {
namespace {

constexpr char kProcessStart[] = "libkelp::ZephAbstractVrelProcess::ProcessStart";
// The escaped scope text is held to this many characters.
constexpr size_t kMaxScopeText = 1023;

ZephException canceledRequest() {
  return ZephException(codes::kCanceled, std::string("request canceled"), std::string());
}

}  // namespace

RetryPause& CurrentRetryPause() {
  // Returned by reference, so assigning to it replaces the wait of later retries everywhere. The
  // assignment is not synchronized and must not overlap a running request.
  static RetryPause pause = platform::client::WaitOrCancel;
  return pause;
}

std::string PercentEncode(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that c >> 4 stays an index from 0 to 15. A space gives %20, and the two UTF-8
  // bytes C3 A9 give %C3%A9.
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

ZephURLConnectionResponse::ZephURLConnectionResponse(ZephAbstractVrelProcess& owner, int32_t status, std::string body)
    : owner_(owner), status_(status), body_(std::move(body)) {
  // Runs inside the constructor, so a ZephException from CreateResponseObject leaves no response
  // and lands in ExecuteRequest's catch, where it counts as a failed attempt.
  Initialize();
}

void ZephURLConnectionResponse::Initialize() {
  // Only 200 counts; any other status, 201 too, has its body read as an error.
  success_ = status_ == 200;
  const nlohmann::json answer = platform::text::parseAnswerJson(body_);
  if (answer.is_discarded()) {
    Log().LogError("[%s] JSON parse fail.", "libkelp::ZephURLConnectionResponse::Initialize");
    error_ = ZephException(codes::kAnswerError, std::string(), std::string());
    return;
  }
  if (success_) {
    object_ = owner_.CreateResponseObject(answer);
    return;
  }
  std::string errorText, messageText;
  // The pointer leads into answer, and is null for a missing name or for JSON that is no object.
  const auto member = [&](const char* name) -> const nlohmann::json* {
    if (!answer.is_object()) return nullptr;
    const auto found = answer.find(name);
    return found == answer.end() ? nullptr : &*found;
  };
  const auto* code = member("code");
  const auto* message = member("message");
  // {"code": 5, "message": "x"} gives the texts 5 and x. With a code but no message text, 5 stands
  // until an "error" text replaces it, so {"code": 5, "error": "e"} gives e.
  if (code && code->is_number() && message && message->is_string()) {
    errorText = std::to_string(code->get<int64_t>());
    messageText = message->get<std::string>();
  } else {
    // The second form, read until its first member that is missing or no text.
    if (code && code->is_number()) errorText = std::to_string(code->get<int64_t>());
    const auto* error = member("error");
    if (error && error->is_string()) {
      errorText = error->get<std::string>();
      const auto* description = member("error_description");
      if (description && description->is_string()) messageText = description->get<std::string>();
    }
  }
  if (errorText.empty()) error_ = ZephException(codes::kStepFailed, std::string("can't get json error."), std::string());
  else error_ = ZephException(codes::kAnswerError, errorText, messageText);
}

ZephAbstractVrelProcess::ZephAbstractVrelProcess(ZephProxyCredential proxy)
    : proxy_(std::move(proxy)), settings_(ZephWinZephSystem::GetInstance()->GetSettings()) {}

std::string ZephAbstractVrelProcess::MakeRequestUrl(const std::string& server, const std::string& realm) {
  // The realm starts the query, so server and path must not hold one already. A realm of "a b"
  // adds ?realm=a%20b.
  std::string url = server + GetRequestPath();
  if (!realm.empty()) url += "?realm=" + PercentEncode(realm);
  return url;
}

bool ZephAbstractVrelProcess::IsRequestRetry(int32_t limit, int32_t executed) {
  // ExecuteRequest passes the last index as limit and the zero-based attempt that just failed:
  // with three attempts, 0 and 1 go on and 2 stops.
  if (executed >= limit) {
    Log().LogError("[%s] retry limit over", "libkelp::ZephAbstractVrelProcess::IsRequestRetry");
    return false;
  }
  return true;
}

std::unique_ptr<ZephURLConnectionResponse> ZephAbstractVrelProcess::ExecuteRequest() {
  const int32_t attempts = settings_.retryCount;
  const int32_t interval = settings_.retryInterval;
  const std::function<bool()>& cancel = settings_.cancel;
  const auto isCanceled = [&] { return cancel && cancel(); };
  const auto pause = [&](int32_t milliseconds) { CurrentRetryPause()(milliseconds, cancel); };
  // One client serves all attempts; CloseHandles between them drops session and request but keeps
  // the credentials and the nonce count.
  ZephHttp http(settings_, proxy_);
  http.SetDigestCredential(GetDigestUser(), GetDigestPassword());
  // A canceled step reaches the catch below as any failed one does.
  auto check = [](const ZephResult& r) {
    if (r.code != codes::kOk) throw ZephException(r.code, r.message);
  };
  for (int32_t attempt = 0; attempt < attempts; ++attempt) {
    // Outside the try, so the catch cannot take it for a failed attempt. A cancel during a pause
    // is noticed here.
    if (isCanceled()) throw canceledRequest();
    try {
      check(http.OpenSession(settings_.userAgent));
      // URL, headers and body are built anew for each attempt inside the try, so a ZephException
      // from building them is retried too.
      check(http.OpenConnect(GetRequestUrl()));
      check(http.OpenRequest(GetRequestHeader()));
      const ZephResult sent = http.SendRequest(GetRequestBody());
      // An error status is let through, because its body may hold the service's reason, which the
      // response parses.
      if (sent.code != codes::kOk && sent.code != codes::kAnswerError)
        throw ZephException(sent.code, sent.status, sent.message);
      // On the last attempt a 502 or 504 is read like any other answer, so the caller gets its
      // error.
      if ((sent.status == 502 || sent.status == 504) && attempt < attempts - 1) {
        http.CloseHandles();
        pause(interval);
        continue;
      }
      std::string body;
      check(http.ReadResponse(body));
      auto response = std::make_unique<ZephURLConnectionResponse>(*this, sent.status, std::move(body));
      http.CloseHandles();
      return response;
    } catch (const ZephException& e) {
      http.CloseHandles();
      // The caller gave up: nothing more is tried.
      if (e.code == codes::kCanceled || isCanceled()) throw canceledRequest();
      // The bare throw passes on the last failure with its own code and status.
      if (!IsRequestRetry(attempts - 1, attempt)) throw;
      pause(interval);
    }
  }
  // Reached only when retryCount is zero or less, as the last attempt returns or throws;
  // ProcessStart reports it as kNoAnswer.
  return nullptr;
}

std::unique_ptr<ZephIVrelObject> ZephAbstractVrelProcess::ProcessStart() {
  auto response = ExecuteRequest();
  if (!response) {
    Log().LogError("[%s] response null", kProcessStart);
    throw ZephException(codes::kNoAnswer, "vrel access.");
  }
  if (!response->Success()) {
    Log().LogError("[%s] response fail", kProcessStart);
    throw response->GetError();
  }
  auto object = response->TakeObject();
  if (!object) {
    Log().LogError("[%s] responseObj null", kProcessStart);
    throw ZephException(codes::kNoAnswer, "vrel response object.");
  }
  return object;
}

std::string ZephJSONDeviceRegistrationRequest::EncodeJSON() const {
  try {
    nlohmann::json body = {{"device_id", deviceId_},
                           {"application_id", param_.applicationId},
                           {"client_name", param_.clientName},
                           {"client_description", param_.clientDescription},
                           {"scopes", param_.scopes},
                           {"default_scopes", param_.defaultScopes}};
    // dump throws on text that is not valid UTF-8, and the catch turns that into kEncodeJson.
    return body.dump();
  } catch (const std::exception& e) {
    Log().LogError("[%s] encoding json fail.", "libkelp::ZephJSONDeviceRegistrationRequest::EncodeJSON");
    throw ZephException(codes::kEncodeJson, e.what());
  }
}

ZephVrelDeviceRegistration::ZephVrelDeviceRegistration(std::string deviceId, ZephRegistrationParam param,
                                                       std::string digestUser, std::string digestPassword,
                                                       ZephProxyCredential proxy)
    : ZephAbstractVrelProcess(std::move(proxy)),
      deviceId_(std::move(deviceId)),
      param_(std::move(param)),
      digestUser_(std::move(digestUser)),
      digestPassword_(std::move(digestPassword)) {}

std::unique_ptr<ZephIVrelObject> ZephVrelDeviceRegistration::CreateResponseObject(const nlohmann::json& answer) {
  auto credential = std::make_unique<ZephDeviceCredential>();
  credential->Parse(answer);
  return credential;
}

std::string ZephVrelDeviceRegistration::GetRequestUrl() {
  return MakeRequestUrl(Settings().registrationServer, param_.realm);
}

std::map<std::string, std::string> ZephVrelDeviceRegistration::GetRequestHeader() {
  return {{"Content-Type", "application/json;charset=UTF-8"}};
}

std::string ZephVrelDeviceRegistration::GetRequestBody() {
  return ZephJSONDeviceRegistrationRequest(deviceId_, param_).EncodeJSON();
}

ZephVrelTokenClientCredentials::ZephVrelTokenClientCredentials(std::string authorization,
                                                               std::vector<std::string> scopes,
                                                               ZephProxyCredential proxy, std::string realm)
    : ZephAbstractVrelProcess(std::move(proxy)),
      authorization_(std::move(authorization)),
      scopes_(std::move(scopes)),
      realm_(std::move(realm)) {
  // Tests the member, since the parameter has been moved from by now.
  if (authorization_.empty())
    Raise("libkelp::ZephVrelTokenClientCredentials::ZephVrelTokenClientCredentials", codes::kNoAuthorization,
          "authorization is empty.");
}

std::unique_ptr<ZephIVrelObject> ZephVrelTokenClientCredentials::CreateResponseObject(const nlohmann::json& answer) {
  auto token = std::make_unique<ZephAccessToken>();
  token->Parse(answer);
  return token;
}

std::string ZephVrelTokenClientCredentials::GetRequestUrl() {
  return MakeRequestUrl(Settings().tokenServer, realm_);
}

std::map<std::string, std::string> ZephVrelTokenClientCredentials::GetRequestHeader() {
  // The value goes out as given, so the caller passes it already in the Base64 form that Basic
  // asks for.
  return {{"Authorization", "Basic " + authorization_},
          {"Content-Type", "application/x-www-form-urlencoded;charset=UTF-8"}};
}

std::string ZephVrelTokenClientCredentials::GetRequestBody() {
  std::string joined;
  for (const std::string& scope : scopes_) {
    if (!joined.empty()) joined += " ";
    joined += scope;
  }
  // Each byte outside the unreserved set is encoded, "&" and "=" too, so a
  // scope can never add a field of its own.
  const std::string escaped = PercentEncode(joined);
  // The limit holds for the escaped text: the scopes read and write become read%20write, which
  // counts as 12. Exactly 1023 still passes, and longer text is refused rather than cut.
  if (escaped.size() > kMaxScopeText) throw ZephException(codes::kBuildBody, "the scope text is too long");
  return "grant_type=client_credentials&scope=" + escaped;
}

}  // namespace libkelp
