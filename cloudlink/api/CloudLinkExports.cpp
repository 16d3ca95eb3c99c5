// The 24 C exports of libcloudlink.so. Each names itself in the log, then
// hands its request to the accessor or reads an object handle. No exception
// crosses this boundary.
#include "cloudlink/base/CloudLink.h"
#include "cloudlink/base/Log.h"
#include "cloudlink/frame/NimboAccessor.h"
#include "platform/client/ObjectHandles.h"
#include "platform/exports/ExportFrame.h"

using cloudlink::Converter;
using cloudlink::Log;
using cloudlink::NimboAccessor;
using platform::client::ArrayHandle;
using platform::client::ObjectHandle;
using platform::exports::guarded;

namespace {

template <typename Run>
int32_t request(const char* name, Run&& run) noexcept {
  return guarded<int32_t>(0, [&] {
    Log().LogDebug("[%s] API Call", name);
    return run(NimboAccessor::GetInstance());
  });
}

template <typename Result, typename Run>
Result read(const char* name, Result failed, Run&& run) noexcept {
  return guarded<Result>(failed, [&] {
    Log().LogDebug("[%s] API Call", name);
    return run(Converter());
  });
}

ObjectHandle object(CLOUDLINK_Object o) { return static_cast<ObjectHandle>(o); }
ArrayHandle array(CLOUDLINK_Array a) { return static_cast<ArrayHandle>(a); }

}  // namespace

extern "C" {

CLOUDLINK_EXPORT int32_t CLOUDLINK_Initialize(const char* appId, const char* userAgent, const char* language,
                                              CLOUDLINK_ServerConfig server, const CLOUDLINK_ConnectSetting* setting,
                                              const CLOUDLINK_ProxyCredential* proxy, CLOUDLINK_Callbacks callbacks) {
  return request(__func__, [&](NimboAccessor& a) { return a.Initialize(appId, userAgent, language, server, setting, proxy, callbacks); });
}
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
CLOUDLINK_EXPORT int32_t CLOUDLINK_Cancel() {
  return request(__func__, [&](NimboAccessor& a) { return a.Cancel(); });
}
CLOUDLINK_EXPORT int32_t CLOUDLINK_Authorize(const char* serviceId, const char* callbackUrl, CLOUDLINK_Callbacks callbacks) {
  return request(__func__, [&](NimboAccessor& a) { return a.Authorize(serviceId, callbackUrl, callbacks); });
}
CLOUDLINK_EXPORT int32_t CLOUDLINK_GetFilePicker(const char* pickerApiUrl, const char* maxItemCount,
                                                 CLOUDLINK_Callbacks callbacks) {
  return request(__func__, [&](NimboAccessor& a) { return a.GetFilePicker(pickerApiUrl, maxItemCount, callbacks); });
}

CLOUDLINK_EXPORT const char* CLOUDLINK_GetKeyFromObject(CLOUDLINK_Object o, int32_t index) {
  return read<const char*>(__func__, "", [&](auto& c) { return c.GetKeyFromObject(object(o), index); });
}
CLOUDLINK_EXPORT int32_t CLOUDLINK_GetNumberOfKeysFromObject(CLOUDLINK_Object o) {
  return read<int32_t>(__func__, 0, [&](auto& c) { return c.GetNumberOfKeysFromObject(object(o)); });
}
CLOUDLINK_EXPORT const char* CLOUDLINK_GetStringFromObject(CLOUDLINK_Object o, const char* key) {
  return read<const char*>(__func__, nullptr, [&](auto& c) { return c.GetStringFromObject(object(o), key); });
}
CLOUDLINK_EXPORT int32_t CLOUDLINK_GetNumberFromObject(CLOUDLINK_Object o, const char* key) {
  return read<int32_t>(__func__, 0, [&](auto& c) { return c.GetNumberFromObject(object(o), key); });
}
CLOUDLINK_EXPORT bool CLOUDLINK_GetBooleanFromObject(CLOUDLINK_Object o, const char* key) {
  return read<bool>(__func__, false, [&](auto& c) { return c.GetBooleanFromObject(object(o), key); });
}
CLOUDLINK_EXPORT CLOUDLINK_Object CLOUDLINK_GetObjectFromObject(CLOUDLINK_Object o, const char* key) {
  return read<CLOUDLINK_Object>(__func__, nullptr, [&](auto& c) { return c.GetObjectFromObject(object(o), key); });
}
CLOUDLINK_EXPORT CLOUDLINK_Array CLOUDLINK_GetArrayFromObject(CLOUDLINK_Object o, const char* key) {
  return read<CLOUDLINK_Array>(__func__, nullptr, [&](auto& c) { return c.GetArrayFromObject(object(o), key); });
}
CLOUDLINK_EXPORT int32_t CLOUDLINK_GetNumberOfArray(CLOUDLINK_Array a) {
  return read<int32_t>(__func__, 0, [&](auto& c) { return c.GetNumberOfArray(array(a)); });
}
CLOUDLINK_EXPORT const char* CLOUDLINK_GetStringFromArray(CLOUDLINK_Array a, int32_t index) {
  return read<const char*>(__func__, nullptr, [&](auto& c) { return c.GetStringFromArray(array(a), index); });
}
CLOUDLINK_EXPORT int32_t CLOUDLINK_GetNumberFromArray(CLOUDLINK_Array a, int32_t index) {
  return read<int32_t>(__func__, 0, [&](auto& c) { return c.GetNumberFromArray(array(a), index); });
}
CLOUDLINK_EXPORT bool CLOUDLINK_GetBooleanFromArray(CLOUDLINK_Array a, int32_t index) {
  return read<bool>(__func__, false, [&](auto& c) { return c.GetBooleanFromArray(array(a), index); });
}
CLOUDLINK_EXPORT CLOUDLINK_Object CLOUDLINK_GetObjectFromArray(CLOUDLINK_Array a, int32_t index) {
  return read<CLOUDLINK_Object>(__func__, nullptr, [&](auto& c) { return c.GetObjectFromArray(array(a), index); });
}
CLOUDLINK_EXPORT void CLOUDLINK_ReleaseObject(CLOUDLINK_Object o) {
  guarded<int>(0, [&] {
    Log().LogDebug("[%s] API Call", "CLOUDLINK_ReleaseObject");
    Converter().ReleaseObject(object(o));
    return 0;
  });
}

}  // extern "C"
