#pragma once
// The C interface of libcloudlink.so, as its callers bind it by name (the
// records stand lowest, for every layer of the library to use). Every
// request function returns 0 at once; its answer comes through the callbacks,
// on the library's worker thread (a BUSY refusal on its queue thread). Texts
// are NUL-terminated UTF-8; the library copies everything it is given.
#include <cstdint>

#define CLOUDLINK_EXPORT __attribute__((visibility("default")))

extern "C" {

struct CLOUDLINK_ConnectSetting {
  int32_t retryCount;            // send attempts of a request after the first
  int32_t retryInterval;         // milliseconds between attempts
  int32_t timeout;               // connect time-out in milliseconds
  int32_t logLevel;              // 0 errors, 1 also INFO, 2 also DEBUG and dumps
  const char* logDirectory;      // folder of the log, with its separator; "": console
  int32_t uploadStatusInterval;  // milliseconds between upload-status checks
  const char* workFolder;        // folder of the authorization library's files
  int32_t reserved1;
  int32_t reserved2;
};

struct CLOUDLINK_ServerConfig {
  const char* registrationUrl;
  const char* tokenUrl;
  const char* serviceUrl;
};

struct CLOUDLINK_ProxyCredential {
  const char* userName;
  const char* password;
};

// onSuccess takes what its request answers: nothing, an object handle or a
// URL text; it is stored untyped and called in the form of its request.
typedef void (*CLOUDLINK_ProgressCallback)(int32_t percent);
typedef void (*CLOUDLINK_ErrorCallback)(int32_t code, const char* message);

struct CLOUDLINK_Callbacks {
  void* onSuccess;
  CLOUDLINK_ProgressCallback onProgress;
  CLOUDLINK_ErrorCallback onError;
};

typedef void* CLOUDLINK_Object;
typedef void* CLOUDLINK_Array;

CLOUDLINK_EXPORT int32_t CLOUDLINK_Initialize(const char* appId, const char* userAgent, const char* language,
                                              CLOUDLINK_ServerConfig server, const CLOUDLINK_ConnectSetting* setting,
                                              const CLOUDLINK_ProxyCredential* proxy, CLOUDLINK_Callbacks callbacks);
CLOUDLINK_EXPORT int32_t CLOUDLINK_GetServiceList(CLOUDLINK_Callbacks callbacks);
CLOUDLINK_EXPORT int32_t CLOUDLINK_GetContent(const char* serviceId, const char* entryId, const char* outputPath,
                                              CLOUDLINK_Callbacks callbacks);
CLOUDLINK_EXPORT int32_t CLOUDLINK_PostContent(const char* serviceId, const char* entryId, const char* fileName,
                                               const char* folderPath, CLOUDLINK_Callbacks callbacks);
CLOUDLINK_EXPORT int32_t CLOUDLINK_MakeFolder(const char* serviceId, const char* entryId, const char* name,
                                              CLOUDLINK_Callbacks callbacks);
CLOUDLINK_EXPORT int32_t CLOUDLINK_GetContentsList(const char* serviceId, const char* entryId, int32_t page,
                                                   int32_t count, CLOUDLINK_Callbacks callbacks);
CLOUDLINK_EXPORT int32_t CLOUDLINK_Logout(const char* serviceId, CLOUDLINK_Callbacks callbacks);
CLOUDLINK_EXPORT int32_t CLOUDLINK_GetUserId(const char* serviceId, CLOUDLINK_Callbacks callbacks);
CLOUDLINK_EXPORT int32_t CLOUDLINK_Cancel();
CLOUDLINK_EXPORT int32_t CLOUDLINK_Authorize(const char* serviceId, const char* callbackUrl,
                                             CLOUDLINK_Callbacks callbacks);
CLOUDLINK_EXPORT int32_t CLOUDLINK_GetFilePicker(const char* pickerApiUrl, const char* maxItemCount,
                                                 CLOUDLINK_Callbacks callbacks);

CLOUDLINK_EXPORT const char* CLOUDLINK_GetKeyFromObject(CLOUDLINK_Object object, int32_t index);
CLOUDLINK_EXPORT int32_t CLOUDLINK_GetNumberOfKeysFromObject(CLOUDLINK_Object object);
CLOUDLINK_EXPORT const char* CLOUDLINK_GetStringFromObject(CLOUDLINK_Object object, const char* key);
CLOUDLINK_EXPORT int32_t CLOUDLINK_GetNumberFromObject(CLOUDLINK_Object object, const char* key);
CLOUDLINK_EXPORT bool CLOUDLINK_GetBooleanFromObject(CLOUDLINK_Object object, const char* key);
CLOUDLINK_EXPORT CLOUDLINK_Object CLOUDLINK_GetObjectFromObject(CLOUDLINK_Object object, const char* key);
CLOUDLINK_EXPORT CLOUDLINK_Array CLOUDLINK_GetArrayFromObject(CLOUDLINK_Object object, const char* key);
CLOUDLINK_EXPORT int32_t CLOUDLINK_GetNumberOfArray(CLOUDLINK_Array array);
CLOUDLINK_EXPORT const char* CLOUDLINK_GetStringFromArray(CLOUDLINK_Array array, int32_t index);
CLOUDLINK_EXPORT int32_t CLOUDLINK_GetNumberFromArray(CLOUDLINK_Array array, int32_t index);
CLOUDLINK_EXPORT bool CLOUDLINK_GetBooleanFromArray(CLOUDLINK_Array array, int32_t index);
CLOUDLINK_EXPORT CLOUDLINK_Object CLOUDLINK_GetObjectFromArray(CLOUDLINK_Array array, int32_t index);
CLOUDLINK_EXPORT void CLOUDLINK_ReleaseObject(CLOUDLINK_Object object);

}  // extern "C"
