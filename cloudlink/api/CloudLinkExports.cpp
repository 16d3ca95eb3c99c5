// The 24 C exports of libcloudlink.so. Each names itself in the log, then
// hands its request to the accessor or reads an object handle. No exception
// crosses this boundary.
#include "cloudlink/base/CloudLink.h"
#include "cloudlink/base/Log.h"
#include "cloudlink/frame/NimboAccessor.h"
#include "platform/client/ObjectExports.h"

using cloudlink::Log;
using cloudlink::NimboAccessor;

namespace {

// Names the accessor type and the log once for all exports below, and returns the result of
// requestExport unchanged. Being noexcept, it would end the process rather than let an exception
// unwind into a C caller.
template <typename Run>
int32_t request(const char* name, Run&& run) noexcept {
  return platform::client::requestExport<NimboAccessor>(Log(), name, run);
}

}  // namespace

extern "C" {

// __func__ is taken outside the lambda, where it is the export's name; inside, it would name the
// lambda's call operator. The lambda captures the parameters by reference, so it has to run before
// the export returns and must not be stored. The same holds for the other exports.
CLOUDLINK_EXPORT int32_t CLOUDLINK_Initialize(const char* appId, const char* userAgent, const char* language,
                                              CLOUDLINK_ServerConfig server, const CLOUDLINK_ConnectSetting* setting,
                                              const CLOUDLINK_ProxyCredential* proxy, CLOUDLINK_Callbacks callbacks) {
  return request(__func__, [&](NimboAccessor& a) { return a.Initialize(appId, userAgent, language, server, setting, proxy, callbacks); });
}
// The callbacks are passed by value, so the caller's own struct need not outlive the call; what
// its members point to is another matter.
CLOUDLINK_EXPORT int32_t CLOUDLINK_GetServiceList(CLOUDLINK_Callbacks callbacks) {
  return request(__func__, [&](NimboAccessor& a) { return a.GetServiceList(callbacks); });
}
CLOUDLINK_EXPORT int32_t CLOUDLINK_GetContent(const char* serviceId, const char* entryId, const char* outputPath,
                                              CLOUDLINK_Callbacks callbacks) {
  return request(__func__, [&](NimboAccessor& a) { return a.GetContent(serviceId, entryId, outputPath, callbacks); });
}
CLOUDLINK_EXPORT int32_t CLOUDLINK_PostContent(const char* serviceId, const char* entryId, const char* fileName,
                                               const char* folderPath, CLOUDLINK_Callbacks callbacks) {
  return request(__func__, [&](NimboAccessor& a) { return a.PostContent(serviceId, entryId, fileName, folderPath, callbacks); });
}
CLOUDLINK_EXPORT int32_t CLOUDLINK_MakeFolder(const char* serviceId, const char* entryId, const char* name,
                                              CLOUDLINK_Callbacks callbacks) {
  return request(__func__, [&](NimboAccessor& a) { return a.MakeFolder(serviceId, entryId, name, callbacks); });
}
// page and count go on as given, with no range check at this level.
CLOUDLINK_EXPORT int32_t CLOUDLINK_GetContentsList(const char* serviceId, const char* entryId, int32_t page,
                                                   int32_t count, CLOUDLINK_Callbacks callbacks) {
  return request(__func__, [&](NimboAccessor& a) { return a.GetContentsList(serviceId, entryId, page, count, callbacks); });
}
CLOUDLINK_EXPORT int32_t CLOUDLINK_Logout(const char* serviceId, CLOUDLINK_Callbacks callbacks) {
  return request(__func__, [&](NimboAccessor& a) { return a.Logout(serviceId, callbacks); });
}
CLOUDLINK_EXPORT int32_t CLOUDLINK_GetUserId(const char* serviceId, CLOUDLINK_Callbacks callbacks) {
  return request(__func__, [&](NimboAccessor& a) { return a.GetUserId(serviceId, callbacks); });
}
// Takes neither a service nor callbacks, so it cannot be aimed at one request from here, and the
// return value is all this signature hands back.
CLOUDLINK_EXPORT int32_t CLOUDLINK_Cancel() {
  return request(__func__, [&](NimboAccessor& a) { return a.Cancel(); });
}
CLOUDLINK_EXPORT int32_t CLOUDLINK_Authorize(const char* serviceId, const char* callbackUrl, CLOUDLINK_Callbacks callbacks) {
  return request(__func__, [&](NimboAccessor& a) { return a.Authorize(serviceId, callbackUrl, callbacks); });
}
// maxItemCount is text, not a number, and is passed on without being parsed here.
CLOUDLINK_EXPORT int32_t CLOUDLINK_GetFilePicker(const char* pickerApiUrl, const char* maxItemCount,
                                                 CLOUDLINK_Callbacks callbacks) {
  return request(__func__, [&](NimboAccessor& a) { return a.GetFilePicker(pickerApiUrl, maxItemCount, callbacks); });
}

// Adds the exports that read object handles. It has to stay inside the extern "C" block for its
// functions to get C linkage like those above. Log() and the Converter are macro arguments, so
// they are pasted as expressions and evaluated where the macro places them, not once at this line.
PLATFORM_CLIENT_OBJECT_EXPORTS(CLOUDLINK, CLOUDLINK_EXPORT, Log(), cloudlink::Converter())

}  // extern "C"
