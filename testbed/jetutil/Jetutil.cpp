// The stand-in of the first printer utility library: a channel to the
// printer by its spooler name. Time-outs are not waited: the simulated
// printer answers at once, with nothing when it has nothing.
#include <cstring>

#include "testbed/jetutil/ChannelTable.h"

namespace w32 = platform::win32;
using testbed::jetutil::Channel;
using testbed::printer::Op;

namespace {
testbed::jetutil::ChannelTable& channels() {
  static testbed::jetutil::ChannelTable table;
  return table;
}

// One request that asks for bytes, copied into the caller's buffer.
w32::BOOL fetch(w32::DWORD handle, Op op, void* buffer, w32::DWORD size, w32::DWORD* count) {
  Channel* c = channels().find(handle);
  if (c == nullptr || buffer == nullptr) return 0;
  const auto reply = testbed::printer::exchangeRoom(c->stream, op, size);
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
  return fetch(handle, Op::DeviceId, buffer, size, length);
}

JETUTIL_EXPORT w32::BOOL jetutilWrite(w32::DWORD handle, const w32::BYTE* data, w32::DWORD size, w32::DWORD* written,
                                      w32::DWORD) {
  Channel* c = channels().find(handle);
  if (c == nullptr || (data == nullptr && size > 0)) return 0;
  const auto reply = testbed::printer::exchange(c->stream, Op::Write, data, size);
  if (written != nullptr) *written = reply.status == 0 ? size : 0;
  return reply.status == 0 ? 1 : 0;
}

JETUTIL_EXPORT w32::BOOL jetutilRead(w32::DWORD handle, w32::BYTE* buffer, w32::DWORD size, w32::DWORD* read,
                                     w32::DWORD) {
  return fetch(handle, Op::Read, buffer, size, read);
}

JETUTIL_EXPORT w32::BOOL jetutilClose(w32::DWORD handle) {
  std::unique_ptr<Channel> c = channels().remove(handle);
  if (c == nullptr) return 0;
  return testbed::printer::exchange(c->stream, Op::Close, nullptr, 0).status == 0 ? 1 : 0;
}
