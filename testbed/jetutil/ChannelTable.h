#pragma once
// The open channels of a printer utility stand-in, by the handle the library
// hands out (never 0). Each channel is one connection to the simulated
// printer that serves the printer's port. Every call ends within its
// time-out, as the real library's do, whatever the peer does.
#include <algorithm>
#include <chrono>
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

// What a call without a time-out of its own waits at most; the printer
// answers far sooner.
inline constexpr uint32_t kCallTimeoutMs = 2000;
// Beyond a read's own time-out, for the printer's late answer to travel.
inline constexpr uint32_t kAnswerMarginMs = 500;

// One exchange over the channel that ends within `timeoutMs`. A peer that
// does not answer in time leaves the channel closed: its late answer would
// be taken for the next one's.
template <typename Exchange>
printer::Reply within(Channel& c, uint32_t timeoutMs, Exchange&& exchange) {
  if (!c.stream.isOpen()) return {};
  c.stream.setTimeout(std::chrono::milliseconds(timeoutMs));
  printer::Reply reply = exchange(c.stream);
  if (reply.status < 0) c.stream.close();
  return reply;
}

inline std::string text(const platform::win32::WCHAR* s) {
  if (s == nullptr) return "";
  std::u16string_view v(s);
  return platform::text::utf16ToUtf8(v);
}

// Connects to the printer's port and opens the named channel of the printer.
inline bool openChannel(Channel& c, const char* which) {
  const std::string socket = platform::spooler::printerSocketPath(c.printerName);
  if (socket.empty()) return false;
  c.stream = platform::ipc::UnixStream::connect(
      socket, platform::ipc::UnixStream::Clock::now() + std::chrono::milliseconds(kCallTimeoutMs));
  const std::string name = which;
  const auto reply = within(c, kCallTimeoutMs, [&](platform::ipc::UnixStream& s) {
    return printer::exchange(s, printer::Op::Open, name.data(), static_cast<uint32_t>(name.size()));
  });
  if (reply.status != 0) c.stream.close();
  return c.stream.isOpen();
}

}  // namespace testbed::jetutil

#define JETUTIL_EXPORT extern "C" __attribute__((visibility("default")))
