// The 19 C exports of libcontentlink.so. Each names itself in the log, then
// hands its request to the accessor or reads an object handle. No exception
// crosses this boundary.
#include "contentlink/access/KavoAccessor.h"
#include "contentlink/base/ContentLink.h"
#include "contentlink/base/Log.h"
#include "contentlink/base/Objects.h"
#include "platform/client/ObjectExports.h"

using contentlink::KavoAccessor;
using contentlink::Log;
using platform::exports::guarded;

namespace {

// Common path of the exports that need no log line of their own: run receives the accessor and
// makes the one call. Being noexcept, it would end the process rather than let an exception unwind
// into a C caller.
template <typename Run>
int32_t request(const char* name, Run&& run) noexcept {
  return platform::client::requestExport<KavoAccessor>(Log(), name, run);
}

}  // namespace

extern "C" {

CONTENTLINK_EXPORT int32_t CONTENTLINK_Initialize(const char* serverUrl, const char* userAgent, const char* appVersion,
                                                  const char* listName, const char* region, const char* area,
                                                  const char* language, const CONTENTLINK_ConnectSetting* setting,
                                                  const CONTENTLINK_ProxyCredential* proxy,
                                                  CONTENTLINK_Callbacks callbacks) {
  // __func__ is evaluated here, outside the lambda, so it holds the export's name; inside the
  // lambda it would be the name of the call operator. The lambda captures by reference and is
  // valid only until this export returns.
  return request(__func__, [&](KavoAccessor& a) {
    return a.Initialize(serverUrl, userAgent, appVersion, listName, region, area, language, setting, proxy, callbacks);
  });
}
CONTENTLINK_EXPORT int32_t CONTENTLINK_GetContentsList(const char* listType, int64_t lastUpdate,
                                                       CONTENTLINK_Callbacks callbacks) {
  return request(__func__, [&](KavoAccessor& a) { return a.GetContentsList(listType, lastUpdate, callbacks); });
}
CONTENTLINK_EXPORT int32_t CONTENTLINK_GetThumbnails(const char* url, const char* outputPath,
                                                     CONTENTLINK_Callbacks callbacks) {
  return request(__func__, [&](KavoAccessor& a) { return a.GetThumbnails(url, outputPath, callbacks); });
}
CONTENTLINK_EXPORT int32_t CONTENTLINK_GetContent(const char* url, const char* outputPath,
                                                  CONTENTLINK_Callbacks callbacks) {
  return request(__func__, [&](KavoAccessor& a) { return a.GetContent(url, outputPath, callbacks); });
}
CONTENTLINK_EXPORT int32_t CONTENTLINK_GetContentsAdditionalList(const char* listType, int64_t lastUpdate,
                                                                 CONTENTLINK_Callbacks callbacks) {
  // Calls guarded directly instead of request(), so that the log line can include listType. A null
  // listType is replaced only for the log; the accessor still receives the original pointer.
  return guarded<int32_t>(0, [&] {
    Log().LogDebug("[%s] API Call. listType: %s", __func__, listType ? listType : "");
    return KavoAccessor::GetInstance().GetContentsAdditionalList(listType, lastUpdate, callbacks);
  });
}
// Takes no callbacks, because the accessor only pushes a cancel code and fills no slot.
CONTENTLINK_EXPORT int32_t CONTENTLINK_Cancel() {
  return request(__func__, [&](KavoAccessor& a) { return a.Cancel(); });
}

// Expands to the object and array readers and the release function declared in ContentLink.h. They
// are given the converter and not the accessor, since they work on handles an earlier answer
// delivered.
PLATFORM_CLIENT_OBJECT_EXPORTS(CONTENTLINK, CONTENTLINK_EXPORT, Log(), contentlink::Converter())

}  // extern "C"
