#pragma once
// The decoder of a gzip answer body. libcurl's own decoding lets a stream
// that stops short pass as a whole body, so the layer decodes and checks the
// end itself; and it hands the decoded bytes on a bounded piece at a time,
// so that a small stream that inflates to gigabytes is counted against its
// cap as it grows.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace platform::http {

class GzipBody {
 public:
  GzipBody();
  ~GzipBody();
  GzipBody(const GzipBody&) = delete;
  GzipBody& operator=(const GzipBody&) = delete;

  // Decodes from `raw` into `into` until `raw` is used up or `room` bytes have
  // come; `used` tells how much of `raw` was taken. False for a broken stream
  // or bytes past its end.
  bool feed(std::string_view raw, std::string& into, size_t room, size_t& used);
  // The stream reached its end (a body without it was cut short).
  bool ended() const { return ended_; }

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
  bool ended_ = false;
};

}  // namespace platform::http
