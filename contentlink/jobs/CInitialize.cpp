/*
 * Fetches the server information that the list jobs later search, and tells its owner through
 * hooks whether that worked. Run opens the session, which StartGet does not do, and sends a GET
 * built from the slot's values. Continue collects the text and accepts it only as a JSON object,
 * after which Success or Error runs the hooks before the caller's callback.
 */
#include <nlohmann/json.hpp>

#include "contentlink/base/Log.h"
#include "contentlink/jobs/Jobs.h"
#include "platform/http/Http.h"
#include "platform/system/SystemInfo.h"
#include "platform/text/BoundedJson.h"

namespace contentlink {

void CInitialize::Clear() {
  Log().LogDebug("[%s] Call", "contentlink::CInitialize::Clear");
  slot_ = RequestSlot{};
  setInitialized_ = nullptr;
  resetInitialized_ = nullptr;
  setResult_ = nullptr;
  CJobBase::Clear();
}

void CInitialize::SetProperties(const RequestSlot& slot) {
  CJobBase::SetProperties(slot);
  slot_ = slot;
}

std::string CInitialize::GetOSVersion() {
  Log().LogInfo("[%s] Call", "contentlink::CInitialize::GetOSVersion");
  const std::string version = platform::system::osVersionString();
  for (const char* known : {"6.0", "6.1", "6.2", "6.3", "10.0"}) {
    Log().LogInfo("[%s] Call", "contentlink::CInitialize::checkOSVersion");
    // Only an exact match counts: "10.0" is returned as it is, while an unlisted version falls
    // through to an empty text.
    if (version == known) return known;
  }
  return {};
}

std::string CInitialize::RequestUrl() const {
  using platform::http::percentEncode;
  // A server URL that carries a query of its own gets the values after it.
  std::string url = slot_.serverUrl;
  url += url.find('?') == std::string::npos ? '?' : '&';
  // Gives "W10.0" for a known version and a bare "W" for an unlisted one. Empty values below
  // likewise keep their names in the query.
  url += "OSV=" + percentEncode("W" + GetOSVersion());
  url += "&FNC=" + percentEncode(slot_.listName);
  url += "&SFV=" + percentEncode(slot_.appVersion);
  url += "&RES=" + percentEncode(slot_.region);
  url += "&ARA=" + percentEncode(slot_.area);
  url += "&LNG=" + percentEncode(slot_.language);
  return url;
}

int32_t CInitialize::Run() {
  Log().LogDebug("[%s] Call", "contentlink::CInitialize::Run");
  switch (OpenSession(slot_.userAgent)) {
    case OPEN_OK: break;
    case OPEN_CANCELED: SetError(codes::kCanceled, "Open Session Canceled"); return CANCEL;
    default:
      CloseHandle();
      SetError(codes::kStepFailed, "Open Session Fail");
      return RESULT_ERROR;
  }
  return StartGet(RequestUrl(), kTextRequestTexts);
}

int32_t CInitialize::Continue() {
  const int32_t result = ContinueStringDownload();
  // Results other than RESULT_OK go back unchanged, so the check below sees only a finished text.
  if (result != RESULT_OK) return result;
  // An answer that is no JSON object is no server information: every list would fail on it.
  const nlohmann::json info = platform::text::parseAnswerJson(responseText_);
  if (info.is_discarded() || !info.is_object()) {
    Log().LogError("[%s] server information is not a JSON object", "contentlink::CInitialize::Continue");
    SetError(codes::kServerInformationInvalid, "Server Information Invalid");
    return RESULT_ERROR;
  }
  return RESULT_OK;
}

void CInitialize::Success() {
  Log().DumpDebugFile("Initialize.json", responseText_);
  // The result is handed over before the initialized hook runs, and both precede the callback, so
  // whoever reacts to either finds the text already delivered.
  if (setResult_) setResult_(responseText_);
  if (setInitialized_) setInitialized_();
  // The pointer refers to the job's own buffer: a callback that needs the text later must copy it.
  if (callbacks_.onSuccess) reinterpret_cast<CONTENTLINK_TextSuccess>(callbacks_.onSuccess)(responseText_.c_str());
}

void CInitialize::Error() {
  if (setResult_) setResult_(responseText_);
  if (setInitialized_) setInitialized_();
  // The reset hook runs after the set hook and so has the last word; the caller hears of the error
  // only after both.
  if (resetInitialized_) resetInitialized_();
  ErrorSend();
}

}  // namespace contentlink
