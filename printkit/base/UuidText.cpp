/*
 * Makes a UUID and writes it as text through the Windows RPC calls, telling "no UUID" apart from
 * "no text".
 */
#include "printkit/base/UuidText.h"

#include "platform/win32/WinRpc.h"
#include "printkit/host/Win32APIWrapper.h"

namespace orvane::sdk::rendering::util {

namespace w32 = ::platform::win32;

std::optional<std::string> NewUuidText() {
  w32::UUID uuid{};
  if (w32::UuidCreate(&uuid) == w32::RPC_S_UUID_NO_ADDRESS) return std::nullopt;
  std::string text;
  w32::RPC_CSTR written = nullptr;
  if (wrapper::CWin32APIWrapper::getInstance()->UuidToStringA(&uuid, &written) == w32::RPC_S_OK && written != nullptr) {
    text = reinterpret_cast<const char*>(written);
    // The RPC runtime allocated this string, so it is given back once copied into `text`.
    w32::RpcStringFreeA(&written);
  }
  return text;
}

}  // namespace orvane::sdk::rendering::util
