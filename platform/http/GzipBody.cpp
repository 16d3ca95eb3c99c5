/*
 * Inflates a gzip stream piece by piece through one zlib state that lives as long as the object.
 * Each feed points zlib at the caller's bytes and inflates through a stack buffer until input or
 * room runs out. It reports what it took, so the caller must offer the rest again. Once the end is
 * seen, further bytes are refused.
 */
#include "platform/http/GzipBody.h"

#include <zlib.h>

#include <algorithm>

namespace platform::http {

struct GzipBody::Stream {
  z_stream z{};
  bool ready = false;
};

GzipBody::GzipBody() : stream_(std::make_unique<Stream>()) {
  stream_->ready = inflateInit2(&stream_->z, 16 + MAX_WBITS) == Z_OK;
}

GzipBody::~GzipBody() {
  if (stream_->ready) inflateEnd(&stream_->z);
}

bool GzipBody::feed(std::string_view raw, std::string& into, size_t room, size_t& used) {
  used = 0;
  if (raw.empty()) return true;
  if (ended_ || !stream_->ready) return false;
  z_stream& z = stream_->z;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  z.avail_in = static_cast<uInt>(std::min<size_t>(raw.size(), 1u << 30));
  const uInt offered = z.avail_in;
  char out[16384];
  bool fine = true;
  for (size_t produced = 0; z.avail_in > 0 && produced < room;) {
    z.next_out = reinterpret_cast<Bytef*>(out);
    z.avail_out = static_cast<uInt>(std::min(sizeof out, room - produced));
    const uInt before = z.avail_out;
    const int rc = inflate(&z, Z_NO_FLUSH);
    const size_t n = before - z.avail_out;
    into.append(out, n);
    produced += n;
    if (rc == Z_STREAM_END) {
      ended_ = true;
      // Bytes left after the trailer make this piece fail, though ended_ is already set.
      fine = z.avail_in == 0;
      break;
    }
    if (rc != Z_OK) {
      fine = false;
      break;
    }
  }
  used = offered - z.avail_in;
  return fine;
}

}  // namespace platform::http
