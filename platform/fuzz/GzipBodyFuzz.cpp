// Fuzzes the decoder of gzip answer bodies as a server may send them: any
// bytes, arriving in pieces of changing size, pulled with changing room. Each
// pull hands on no more than its room and takes no more than it was offered;
// a stream that says it ended takes nothing more.
// Seeds: platform/fuzz/corpus/GzipBodyFuzz (whole, cut and inflating streams).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/http/GzipBody.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  platform::http::GzipBody body;
  static constexpr size_t kRooms[] = {1, 7, 4096, 256 * 1024};
  size_t at = 0, decoded = 0;
  for (size_t step = 0; at < all.size() && step < 100000; ++step) {
    const size_t piece = std::min(all.size() - at, 1 + step * 37 % 509);
    const size_t room = kRooms[step % 4];
    std::string into;
    size_t used = 0;
    const bool fine = body.feed(all.substr(at, piece), into, room, used);
    if (into.size() > room || used > piece) std::abort();
    decoded += into.size();
    if (!fine) break;
    // Nothing taken and nothing given: only a full room may do that.
    if (used == 0 && into.empty() && room > 0 && !body.ended()) std::abort();
    at += used;
    if (body.ended() && at < all.size() && body.feed(all.substr(at), into, room, used)) std::abort();
    if (body.ended()) break;
  }
  (void)decoded;
  return 0;
}
