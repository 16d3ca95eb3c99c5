#pragma once
// The wire between the printer utility stand-ins and the simulated printer:
// one request, one reply, each a small header and its bytes. A channel is
// one connection; its first request says which channel of the printer it is.
#include <cstdint>
#include <string>

#include "platform/ipc/UnixSocket.h"

namespace testbed::printer {

enum class Op : uint8_t {
  Open = 1,      // bytes: the channel ("jetutil", "command1" = device id, "command2" = commands)
  DeviceId = 2,  // bytes: u32 room; reply: the device id, at most room bytes
  Write = 3,     // bytes: one command
  // bytes: u32 room, then optionally u32 wait (ms); reply: what the printer
  // has, "more" when it holds further bytes. With nothing to give, the
  // printer answers only once `wait` has passed, as a read with a time-out does.
  Read = 4,
  Close = 5,
};

// The channel names of Op::Open.
inline constexpr const char* kChannelJetutil = "jetutil";
inline constexpr const char* kChannelDeviceId = "command1";
inline constexpr const char* kChannelCommands = "command2";
// The spooler's delivery of a raw print job: Write requests carry the job's
// bytes, the reply to Close says whether it printed (0) and why not.
inline constexpr const char* kChannelPrint = "print";
// A Write of the print channel carries at most this many of the job's bytes.
inline constexpr uint32_t kPrintRequestLimit = 1u << 20;
enum PrintStatus : int32_t { kPrinted = 0, kBusy = 3, kPaperOut = 4, kCancelled = 5, kRefused = 6 };

// Replies larger than this are refused by the reader: no channel carries more at once.
inline constexpr uint32_t kReplyLimit = 1u << 20;

struct Reply {
  int32_t status = -1;  // 0 success
  bool more = false;
  std::string bytes;
};

inline bool sendRequest(platform::ipc::UnixStream& s, Op op, const void* data, uint32_t size) {
  const uint8_t header[5] = {static_cast<uint8_t>(op), static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                             static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)};
  return s.sendAll(header, sizeof header) && (size == 0 || s.sendAll(data, size));
}

inline void putU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline bool sendRoom(platform::ipc::UnixStream& s, Op op, uint32_t room, uint32_t waitMs = 0) {
  uint8_t bytes[8];
  putU32(bytes, room);
  putU32(bytes + 4, waitMs);
  return sendRequest(s, op, bytes, waitMs > 0 ? 8 : 4);
}

inline uint32_t readU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// One request: false when the peer went away or sent more than `limit` bytes.
inline bool receiveRequest(platform::ipc::UnixStream& s, Op& op, std::string& bytes, uint32_t limit) {
  uint8_t header[5];
  if (!s.receiveAll(header, sizeof header)) return false;
  op = static_cast<Op>(header[0]);
  const uint32_t size = readU32(header + 1);
  if (size > limit) return false;
  bytes.resize(size);
  return size == 0 || s.receiveAll(bytes.data(), size);
}

inline bool sendReply(platform::ipc::UnixStream& s, int32_t status, bool more, const std::string& bytes) {
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  const uint32_t st = static_cast<uint32_t>(status);
  const uint8_t header[9] = {static_cast<uint8_t>(st),         static_cast<uint8_t>(st >> 8),
                             static_cast<uint8_t>(st >> 16),   static_cast<uint8_t>(st >> 24),
                             static_cast<uint8_t>(more ? 1 : 0), static_cast<uint8_t>(size),
                             static_cast<uint8_t>(size >> 8),  static_cast<uint8_t>(size >> 16),
                             static_cast<uint8_t>(size >> 24)};
  return s.sendAll(header, sizeof header) && (size == 0 || s.sendAll(bytes.data(), size));
}

inline bool receiveReply(platform::ipc::UnixStream& s, Reply& reply) {
  uint8_t header[9];
  if (!s.receiveAll(header, sizeof header)) return false;
  reply.status = static_cast<int32_t>(readU32(header));
  reply.more = header[4] != 0;
  const uint32_t size = readU32(header + 5);
  if (size > kReplyLimit) return false;
  reply.bytes.resize(size);
  return size == 0 || s.receiveAll(reply.bytes.data(), size);
}

// One exchange; a failed transport reads as a failed reply.
inline Reply exchange(platform::ipc::UnixStream& s, Op op, const void* data, uint32_t size) {
  Reply r;
  if (!sendRequest(s, op, data, size) || !receiveReply(s, r)) r = Reply{};
  return r;
}

inline Reply exchangeRoom(platform::ipc::UnixStream& s, Op op, uint32_t room, uint32_t waitMs = 0) {
  Reply r;
  if (!sendRoom(s, op, room, waitMs) || !receiveReply(s, r)) r = Reply{};
  return r;
}

}  // namespace testbed::printer
