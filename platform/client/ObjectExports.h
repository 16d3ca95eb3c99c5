/*
 * Puts a plain C face on the object converter and the accessor, with one frame around each call.
 * The list macro expands the helper macro once per reading operation; each function made that way
 * enters objectExport, which logs the name, runs the converter call and replaces a throw by that
 * operation's failure value. requestExport sends accessor calls through the same frame. Handles
 * cross the border as void* and get their type back from asObject and asArray.
 */
#pragma once
// The 13 C exports of a client library's object handles, written once, and
// the frame of its request exports (requestExport):
// PLATFORM_CLIENT_OBJECT_EXPORTS(PREFIX, VISIBILITY, LOG, CONVERTER) defines
// PREFIX_GetKeyFromObject ... PREFIX_ReleaseObject inside an extern "C" block.
// Each writes "[<its name>] API Call" (DEBUG) to LOG and asks CONVERTER (a
// platform::client::ObjectConverter&); no exception leaves it, a throw
// answers as an absent value does.
#include <cstdint>

#include "platform/client/ObjectHandles.h"
#include "platform/exports/ExportFrame.h"

namespace platform::client {

// Logging runs inside the guard as well, so a throw from it also answers `failed`. Result is named
// by the caller because a failure value such as nullptr or 0 does not tell the type.
template <typename Result, typename Run>
Result objectExport(ClientLog& log, const char* name, Result failed, Run&& run) noexcept {
  return platform::exports::guarded<Result>(failed, [&] {
    log.LogDebug("[%s] API Call", name);
    return run();
  });
}

// A request export: named in the log, handed to the library's one
// `Accessor`; a throw answers 0.
template <typename Accessor, typename Run>
int32_t requestExport(ClientLog& log, const char* name, Run&& run) noexcept {
  // GetInstance is called inside the guarded function, so a throw while the accessor is being made
  // also answers 0.
  return objectExport<int32_t>(log, name, 0, [&] { return run(Accessor::GetInstance()); });
}

// A void* carries no type and nothing is checked here: pass only what an export handed out as an
// object. NULL stays NULL, which the converter's reads treat as an absent value.
inline ObjectHandle asObject(void* handle) { return static_cast<ObjectHandle>(handle); }
// The same rule for arrays: an object handle passed here would be read as the wrong kind of node.
inline ArrayHandle asArray(void* handle) { return static_cast<ArrayHandle>(handle); }

}  // namespace platform::client

// PARAMS comes with its own parentheses, so its commas do not split the macro's arguments, and
// CALL uses the parameter names it declares. With PREFIX Foo and NAME GetNumberOfArray it defines
// Foo_GetNumberOfArray and logs that same name.
#define PLATFORM_CLIENT_OBJECT_EXPORT_(V, R, PREFIX, NAME, PARAMS, FAILED, CALL, LOG, CONVERTER)          \
  V R PREFIX##_##NAME PARAMS {                                                                            \
    return ::platform::client::objectExport<R>(LOG, #PREFIX "_" #NAME, FAILED, [&] { return CONVERTER.CALL; }); \
  }

// FAILED must match what the converter answers for a missing value: "" for a key, nullptr for
// other texts and for handles, 0 or false for the rest. A caller thus cannot tell a stored 0 from
// a failed read. ReleaseObject is written out because it returns void, while the frame needs a
// value; its int is dropped.
#define PLATFORM_CLIENT_OBJECT_EXPORTS(PREFIX, V, LOG, CONVERTER)                                                  \
  PLATFORM_CLIENT_OBJECT_EXPORT_(V, const char*, PREFIX, GetKeyFromObject, (void* o, int32_t index), "",           \
                                 GetKeyFromObject(::platform::client::asObject(o), index), LOG, CONVERTER)         \
  PLATFORM_CLIENT_OBJECT_EXPORT_(V, int32_t, PREFIX, GetNumberOfKeysFromObject, (void* o), 0,                      \
                                 GetNumberOfKeysFromObject(::platform::client::asObject(o)), LOG, CONVERTER)       \
  PLATFORM_CLIENT_OBJECT_EXPORT_(V, const char*, PREFIX, GetStringFromObject, (void* o, const char* key), nullptr, \
                                 GetStringFromObject(::platform::client::asObject(o), key), LOG, CONVERTER)        \
  PLATFORM_CLIENT_OBJECT_EXPORT_(V, int32_t, PREFIX, GetNumberFromObject, (void* o, const char* key), 0,           \
                                 GetNumberFromObject(::platform::client::asObject(o), key), LOG, CONVERTER)        \
  PLATFORM_CLIENT_OBJECT_EXPORT_(V, bool, PREFIX, GetBooleanFromObject, (void* o, const char* key), false,         \
                                 GetBooleanFromObject(::platform::client::asObject(o), key), LOG, CONVERTER)       \
  PLATFORM_CLIENT_OBJECT_EXPORT_(V, void*, PREFIX, GetObjectFromObject, (void* o, const char* key), nullptr,       \
                                 GetObjectFromObject(::platform::client::asObject(o), key), LOG, CONVERTER)        \
  PLATFORM_CLIENT_OBJECT_EXPORT_(V, void*, PREFIX, GetArrayFromObject, (void* o, const char* key), nullptr,        \
                                 GetArrayFromObject(::platform::client::asObject(o), key), LOG, CONVERTER)         \
  PLATFORM_CLIENT_OBJECT_EXPORT_(V, int32_t, PREFIX, GetNumberOfArray, (void* a), 0,                               \
                                 GetNumberOfArray(::platform::client::asArray(a)), LOG, CONVERTER)                 \
  PLATFORM_CLIENT_OBJECT_EXPORT_(V, const char*, PREFIX, GetStringFromArray, (void* a, int32_t index), nullptr,    \
                                 GetStringFromArray(::platform::client::asArray(a), index), LOG, CONVERTER)        \
  PLATFORM_CLIENT_OBJECT_EXPORT_(V, int32_t, PREFIX, GetNumberFromArray, (void* a, int32_t index), 0,              \
                                 GetNumberFromArray(::platform::client::asArray(a), index), LOG, CONVERTER)        \
  PLATFORM_CLIENT_OBJECT_EXPORT_(V, bool, PREFIX, GetBooleanFromArray, (void* a, int32_t index), false,            \
                                 GetBooleanFromArray(::platform::client::asArray(a), index), LOG, CONVERTER)       \
  PLATFORM_CLIENT_OBJECT_EXPORT_(V, void*, PREFIX, GetObjectFromArray, (void* a, int32_t index), nullptr,          \
                                 GetObjectFromArray(::platform::client::asArray(a), index), LOG, CONVERTER)        \
  V void PREFIX##_ReleaseObject(void* o) {                                                                         \
    ::platform::client::objectExport<int>(LOG, #PREFIX "_ReleaseObject", 0, [&] {                                  \
      CONVERTER.ReleaseObject(::platform::client::asObject(o));                                                    \
      return 0;                                                                                                    \
    });                                                                                                            \
  }
