/*
 * Makes random UUIDs and writes them as text. The text is a malloc block that passes to the caller
 * and comes back through RpcStringFreeA, so allocation and release must stay a matching pair.
 */
#include "platform/win32/WinRpc.h"

#include <cstdio>
#include <cstdlib>

#include "platform/crypto/Digest.h"

namespace platform::win32 {

RPC_STATUS UuidCreate(UUID* Uuid) {
  if (Uuid == nullptr) return RPC_S_INVALID_ARG;
  BYTE raw[16];
  if (!platform::crypto::randomBytes(raw, sizeof raw)) return RPC_S_UUID_NO_ADDRESS;
  // The high half of byte 6 becomes the version, 4, and the top two bits of byte 8 the variant,
  // binary 10: 0xAB turns into 0x4B, and 0xFF into 0xBF.
  raw[6] = static_cast<BYTE>((raw[6] & 0x0F) | 0x40);
  raw[8] = static_cast<BYTE>((raw[8] & 0x3F) | 0x80);
  Uuid->Data1 = (DWORD{raw[0]} << 24) | (DWORD{raw[1]} << 16) | (DWORD{raw[2]} << 8) | raw[3];
  Uuid->Data2 = static_cast<WORD>((raw[4] << 8) | raw[5]);
  Uuid->Data3 = static_cast<WORD>((raw[6] << 8) | raw[7]);
  for (int i = 0; i < 8; ++i) Uuid->Data4[i] = raw[8 + i];
  return RPC_S_OK;
}

RPC_STATUS UuidToStringA(const UUID* Uuid, RPC_CSTR* StringUuid) {
  if (StringUuid == nullptr) return RPC_S_INVALID_ARG;
  const UUID nil{};
  const UUID& u = Uuid != nullptr ? *Uuid : nil;  // a null UUID is the nil UUID
  auto* text = static_cast<unsigned char*>(std::malloc(37));
  if (text == nullptr) return RPC_S_OUT_OF_MEMORY;
  std::snprintf(reinterpret_cast<char*>(text), 37,
                "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", u.Data1, u.Data2, u.Data3,
                u.Data4[0], u.Data4[1], u.Data4[2], u.Data4[3], u.Data4[4], u.Data4[5], u.Data4[6],
                u.Data4[7]);
  *StringUuid = text;
  return RPC_S_OK;
}

RPC_STATUS RpcStringFreeA(RPC_CSTR* String) {
  if (String == nullptr) return RPC_S_INVALID_ARG;
  // Freeing null does nothing, and the pointer is cleared afterwards, so a repeated call with the
  // same variable still succeeds.
  std::free(*String);
  *String = nullptr;
  return RPC_S_OK;
}

}  // namespace platform::win32
