// The stand-in of the first printer utility library: a channel to the
// printer by its spooler name. A read waits up to its time-out for the
// printer's bytes, a write up to its time-out for the printer to take them.
#include <cstring>

#include "testbed/jetutil/ChannelTable.h"

namespace w32 = platform::win32;
using testbed::jetutil::Channel;
using testbed::jetutil::kAnswerMarginMs;
using testbed::jetutil::kCallTimeoutMs;
using testbed::jetutil::within;
using testbed::printer::Op;
using Stream = platform::ipc::UnixStream;

namespace {
testbed::jetutil::ChannelTable& channels() {
  static testbed::jetutil::ChannelTable table;
  return table;
}

// A time-out of 0 is the library's own.
uint32_t timeoutOf(w32::DWORD timeoutMs) { return timeoutMs == 0 ? kCallTimeoutMs : timeoutMs; }

// One request that asks for bytes, copied into the caller's buffer; the
// printer may wait up to `waitMs` before it answers with nothing.
w32::BOOL fetch(w32::DWORD handle, Op op, void* buffer, w32::DWORD size, w32::DWORD* count, uint32_t waitMs) {
  Channel* c = channels().find(handle);
  if (c == nullptr || buffer == nullptr) return 0;
  const auto reply = within(*c, (waitMs > 0 ? waitMs : kCallTimeoutMs) + kAnswerMarginMs,
                            [&](Stream& s) { return testbed::printer::exchangeRoom(s, op, size, waitMs); });
  if (reply.status != 0) return 0;
  const size_t n = std::min<size_t>(reply.bytes.size(), size);
  std::memcpy(buffer, reply.bytes.data(), n);
  if (count != nullptr) *count = static_cast<w32::DWORD>(n);
  return 1;
}

}  // namespace

JETUTIL_EXPORT w32::DWORD jetutilOpenW(const w32::WCHAR* printerName, int) {
  auto c = std::make_unique<Channel>();
  c->printerName = testbed::jetutil::text(printerName);
  if (!testbed::jetutil::openChannel(*c, testbed::printer::kChannelJetutil)) return 0;
  return channels().add(std::move(c));
}

JETUTIL_EXPORT w32::BOOL jetutilDeviceID(w32::DWORD handle, char* buffer, w32::DWORD size, w32::DWORD* length) {
  return fetch(handle, Op::DeviceId, buffer, size, length, 0);
}

JETUTIL_EXPORT w32::BOOL jetutilWrite(w32::DWORD handle, const w32::BYTE* data, w32::DWORD size, w32::DWORD* written,
                                      w32::DWORD timeoutMs) {
  Channel* c = channels().find(handle);
  if (c == nullptr || (data == nullptr && size > 0)) return 0;
  const auto reply =
      within(*c, timeoutOf(timeoutMs), [&](Stream& s) { return testbed::printer::exchange(s, Op::Write, data, size); });
  if (written != nullptr) *written = reply.status == 0 ? size : 0;
  return reply.status == 0 ? 1 : 0;
}

JETUTIL_EXPORT w32::BOOL jetutilRead(w32::DWORD handle, w32::BYTE* buffer, w32::DWORD size, w32::DWORD* read,
                                     w32::DWORD timeoutMs) {
  return fetch(handle, Op::Read, buffer, size, read, timeoutOf(timeoutMs));
}

JETUTIL_EXPORT w32::BOOL jetutilClose(w32::DWORD handle) {
  std::unique_ptr<Channel> c = channels().remove(handle);
  if (c == nullptr) return 0;
  const auto reply =
      within(*c, kCallTimeoutMs, [](Stream& s) { return testbed::printer::exchange(s, Op::Close, nullptr, 0); });
  return reply.status == 0 ? 1 : 0;
}
