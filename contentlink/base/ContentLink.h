#pragma once
// The C interface of libcontentlink.so, as its callers bind it by name. Every
// request function returns 0 at once; its answer comes through the callbacks,
// on the library's worker thread (a BUSY refusal on its queue thread). Texts
// are NUL-terminated UTF-8; the library copies everything it is given.
#include <cstdint>

#define CONTENTLINK_EXPORT __attribute__((visibility("default")))

extern "C" {

struct CONTENTLINK_ConnectSetting {
  int32_t retryCount;        // send attempts of a request after the first
  int32_t retryInterval;     // milliseconds between attempts
  int32_t timeout;           // connect time-out in milliseconds
  int32_t logLevel;          // 0 errors, 1 also INFO, 2 also DEBUG and dumps
  const char* logDirectory;  // folder of the log, with its separator; "": console
  bool useDecompression;     // ask for gzip answers
};

struct CONTENTLINK_ProxyCredential {
  const char* userName;
  const char* password;
};

// onSuccess takes what its request answers: the server information text
// (Initialize), an object handle and the list's update time (the lists), or
// nothing (the downloads); it is stored untyped and called in that form.
typedef void (*CONTENTLINK_ProgressCallback)(int32_t percent);
typedef void (*CONTENTLINK_ErrorCallback)(int32_t code, const char* message);
typedef void* CONTENTLINK_Object;
typedef void* CONTENTLINK_Array;
typedef void (*CONTENTLINK_TextSuccess)(const char* text);
typedef void (*CONTENTLINK_ListSuccess)(CONTENTLINK_Object list, int64_t updateTime);
typedef void (*CONTENTLINK_PlainSuccess)();

struct CONTENTLINK_Callbacks {
  void* onSuccess;
  CONTENTLINK_ProgressCallback onProgress;
  CONTENTLINK_ErrorCallback onError;
};

CONTENTLINK_EXPORT int32_t CONTENTLINK_Initialize(const char* serverUrl, const char* userAgent, const char* appVersion,
                                                  const char* listName, const char* region, const char* area,
                                                  const char* language, const CONTENTLINK_ConnectSetting* setting,
                                                  const CONTENTLINK_ProxyCredential* proxy,
                                                  CONTENTLINK_Callbacks callbacks);
CONTENTLINK_EXPORT int32_t CONTENTLINK_GetContentsList(const char* listType, int64_t lastUpdate,
                                                       CONTENTLINK_Callbacks callbacks);
CONTENTLINK_EXPORT int32_t CONTENTLINK_GetThumbnails(const char* url, const char* outputPath,
                                                     CONTENTLINK_Callbacks callbacks);
CONTENTLINK_EXPORT int32_t CONTENTLINK_GetContent(const char* url, const char* outputPath,
                                                  CONTENTLINK_Callbacks callbacks);
CONTENTLINK_EXPORT int32_t CONTENTLINK_GetContentsAdditionalList(const char* listType, int64_t lastUpdate,
                                                                 CONTENTLINK_Callbacks callbacks);
CONTENTLINK_EXPORT int32_t CONTENTLINK_Cancel();

CONTENTLINK_EXPORT const char* CONTENTLINK_GetKeyFromObject(CONTENTLINK_Object object, int32_t index);
CONTENTLINK_EXPORT int32_t CONTENTLINK_GetNumberOfKeysFromObject(CONTENTLINK_Object object);
CONTENTLINK_EXPORT const char* CONTENTLINK_GetStringFromObject(CONTENTLINK_Object object, const char* key);
CONTENTLINK_EXPORT int32_t CONTENTLINK_GetNumberFromObject(CONTENTLINK_Object object, const char* key);
CONTENTLINK_EXPORT bool CONTENTLINK_GetBooleanFromObject(CONTENTLINK_Object object, const char* key);
CONTENTLINK_EXPORT CONTENTLINK_Object CONTENTLINK_GetObjectFromObject(CONTENTLINK_Object object, const char* key);
CONTENTLINK_EXPORT CONTENTLINK_Array CONTENTLINK_GetArrayFromObject(CONTENTLINK_Object object, const char* key);
CONTENTLINK_EXPORT int32_t CONTENTLINK_GetNumberOfArray(CONTENTLINK_Array array);
CONTENTLINK_EXPORT const char* CONTENTLINK_GetStringFromArray(CONTENTLINK_Array array, int32_t index);
CONTENTLINK_EXPORT int32_t CONTENTLINK_GetNumberFromArray(CONTENTLINK_Array array, int32_t index);
CONTENTLINK_EXPORT bool CONTENTLINK_GetBooleanFromArray(CONTENTLINK_Array array, int32_t index);
CONTENTLINK_EXPORT CONTENTLINK_Object CONTENTLINK_GetObjectFromArray(CONTENTLINK_Array array, int32_t index);
CONTENTLINK_EXPORT void CONTENTLINK_ReleaseObject(CONTENTLINK_Object object);

}  // extern "C"
