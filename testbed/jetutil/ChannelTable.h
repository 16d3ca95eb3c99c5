#pragma once
// The open channels of a printer utility stand-in, by the handle the library
// hands out (never 0). Each channel is one connection to the simulated
// printer that serves the printer's port.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ipc/UnixSocket.h"
#include "platform/spooler/PrinterPort.h"
#include "platform/text/Utf.h"
#include "platform/win32/WinTypes.h"
#include "testbed/printer/ChannelProtocol.h"

namespace testbed::jetutil {

struct Channel {
  std::string printerName;
  platform::ipc::UnixStream stream;
};

class ChannelTable {
 public:
  uint32_t add(std::unique_ptr<Channel> channel) {
    std::lock_guard lock(mutex_);
    const uint32_t handle = next_++;
    channels_[handle] = std::move(channel);
    return handle;
  }
  // Null for a handle that is not open. Calls on one handle are not
  // interleaved by the SDK, so the channel is used outside the lock.
  Channel* find(uint32_t handle) {
    std::lock_guard lock(mutex_);
    const auto it = channels_.find(handle);
    return it == channels_.end() ? nullptr : it->second.get();
  }
  std::unique_ptr<Channel> remove(uint32_t handle) {
    std::lock_guard lock(mutex_);
    const auto it = channels_.find(handle);
    if (it == channels_.end()) return nullptr;
    std::unique_ptr<Channel> c = std::move(it->second);
    channels_.erase(it);
    return c;
  }

 private:
  std::mutex mutex_;
  std::map<uint32_t, std::unique_ptr<Channel>> channels_;
  uint32_t next_ = 1;
};

inline std::string text(const platform::win32::WCHAR* s) {
  if (s == nullptr) return "";
  std::u16string_view v(s);
  return platform::text::utf16ToUtf8(v);
}

// Connects to the printer's port and opens the named channel of the printer.
inline bool openChannel(Channel& c, const char* which) {
  const std::string socket = platform::spooler::printerSocketPath(c.printerName);
  if (socket.empty()) return false;
  c.stream = platform::ipc::UnixStream::connect(socket);
  if (!c.stream.isOpen()) return false;
  const std::string name = which;
  const auto reply = printer::exchange(c.stream, printer::Op::Open, name.data(), static_cast<uint32_t>(name.size()));
  if (reply.status != 0) c.stream.close();
  return c.stream.isOpen();
}

}  // namespace testbed::jetutil

#define JETUTIL_EXPORT extern "C" __attribute__((visibility("default")))
