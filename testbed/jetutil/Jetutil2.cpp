// The stand-in of the second printer utility library: a handle is set up
// (interface, printer name, port path) and then carries one channel of the
// printer, the device id's or the commands'. Results are 0 on success. A
// read answers at once with what the printer has; every call ends within the
// library's own time-out.
#include <cstring>

#include "testbed/jetutil/ChannelTable.h"

namespace w32 = platform::win32;
using testbed::jetutil::Channel;
using testbed::jetutil::kCallTimeoutMs;
using testbed::jetutil::within;
using testbed::printer::Op;
using Stream = platform::ipc::UnixStream;

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
// Kept apart from kFailed so that a caller can tell an unknown or closed handle from a refused
// operation.
constexpr int kNoHandle = 2;

testbed::jetutil::ChannelTable& channels() {
  static testbed::jetutil::ChannelTable table;
  return table;
}

}  // namespace

// The channel starts unconnected; jetutil2SetUrl makes the connection.
JETUTIL_EXPORT w32::DWORD jetutil2Open() { return channels().add(std::make_unique<Channel>()); }

JETUTIL_EXPORT int jetutil2SetIF(w32::DWORD handle, int interfaceKind) {
  if (channels().find(handle) == nullptr) return kNoHandle;
  return interfaceKind == 1 ? kOk : kFailed;
}

// Must come before jetutil2SetUrl, which finds the printer's socket by this name. A null or empty
// name fails, yet still replaces the stored one.
JETUTIL_EXPORT int jetutil2SetPrinterName(w32::DWORD handle, const w32::WCHAR* printerName) {
  Channel* c = channels().find(handle);
  if (c == nullptr) return kNoHandle;
  c->printerName = testbed::jetutil::text(printerName);
  return c->printerName.empty() ? kFailed : kOk;
}

JETUTIL_EXPORT int jetutil2SetUrl(w32::DWORD handle, const w32::WCHAR* portPath) {
  Channel* c = channels().find(handle);
  if (c == nullptr) return kNoHandle;
  const std::string url = testbed::jetutil::text(portPath);
  const char* which = url == "/orvane/wj/command1/port1"   ? testbed::printer::kChannelDeviceId
                      : url == "/orvane/wj/command2/port1" ? testbed::printer::kChannelCommands
                                                           : nullptr;
  // An open channel keeps its connection and refuses a second path. Once a failed exchange has
  // closed the stream, the same handle can be connected again.
  if (which == nullptr || c->stream.isOpen()) return kFailed;
  return testbed::jetutil::openChannel(*c, which) ? kOk : kFailed;
}

JETUTIL_EXPORT int jetutil2SetMasterPortOption(w32::DWORD handle, int) {
  return channels().find(handle) != nullptr ? kOk : kNoHandle;
}

JETUTIL_EXPORT int jetutil2Write(w32::DWORD handle, const w32::BYTE* data, w32::DWORD size, w32::DWORD) {
  Channel* c = channels().find(handle);
  if (c == nullptr) return kNoHandle;
  // Null data is accepted with size 0, which sends a request of just its header.
  if (!c->stream.isOpen() || (data == nullptr && size > 0)) return kFailed;
  const auto reply =
      within(*c, kCallTimeoutMs, [&](Stream& s) { return testbed::printer::exchange(s, Op::Write, data, size); });
  return reply.status == 0 ? kOk : kFailed;
}

// `size` holds the buffer's room on entry and the bytes copied on success; a failure leaves it
// unchanged.
JETUTIL_EXPORT int jetutil2Read(w32::DWORD handle, w32::BYTE* buffer, w32::DWORD* size, int* more) {
  Channel* c = channels().find(handle);
  if (c == nullptr) return kNoHandle;
  if (!c->stream.isOpen() || buffer == nullptr || size == nullptr) return kFailed;
  // No wait is sent, so a printer with nothing to give answers at once, and an empty success sets
  // the size to 0.
  const auto reply =
      within(*c, kCallTimeoutMs, [&](Stream& s) { return testbed::printer::exchangeRoom(s, Op::Read, *size); });
  if (reply.status != 0) return kFailed;
  // The smaller count bounds the copy even if the reply exceeds the room: with room 64, a reply of
  // 20 bytes copies 20 and one of 80 copies 64.
  const size_t n = std::min<size_t>(reply.bytes.size(), *size);
  std::memcpy(buffer, reply.bytes.data(), n);
  *size = static_cast<w32::DWORD>(n);
  if (more != nullptr) *more = reply.more ? 1 : 0;
  return kOk;
}

JETUTIL_EXPORT int jetutil2Close(w32::DWORD handle) {
  // Removal comes first, so the handle is gone even when the printer's reply to Close is a
  // failure.
  std::unique_ptr<Channel> c = channels().remove(handle);
  if (c == nullptr) return kNoHandle;
  // Without a connection, because none was made or a failed exchange closed it, there is no peer
  // to notify and closing succeeds.
  if (!c->stream.isOpen()) return kOk;
  const auto reply =
      within(*c, kCallTimeoutMs, [](Stream& s) { return testbed::printer::exchange(s, Op::Close, nullptr, 0); });
  return reply.status == 0 ? kOk : kFailed;
}
