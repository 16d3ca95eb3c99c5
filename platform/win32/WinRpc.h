#pragma once
// UUIDs and their text form, as the RPC run-time gives them.
#include "platform/win32/WinTypes.h"

namespace platform::win32 {

struct UUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
using RPC_STATUS = LONG;
using RPC_CSTR = unsigned char*;

inline constexpr RPC_STATUS RPC_S_OK = 0;
inline constexpr RPC_STATUS RPC_S_OUT_OF_MEMORY = 14;
inline constexpr RPC_STATUS RPC_S_INVALID_ARG = 87;
inline constexpr RPC_STATUS RPC_S_UUID_NO_ADDRESS = 1739;

// A random version-4 UUID.
RPC_STATUS UuidCreate(UUID* Uuid);
// 36 lower-case characters; the text is freed with RpcStringFreeA.
RPC_STATUS UuidToStringA(const UUID* Uuid, RPC_CSTR* StringUuid);
RPC_STATUS RpcStringFreeA(RPC_CSTR* String);

}  // namespace platform::win32
