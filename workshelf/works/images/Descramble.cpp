/*
 * Undoes the repeating seven-byte XOR on a buffer or a whole stream. The stream functions share
 * one block loop, which carries the key position from block to block and differs only in the sink
 * that receives the plain bytes.
 */
#include "workshelf/works/images/Descramble.h"

namespace orvane::workshelf {
namespace {
constexpr size_t kBlock = 1024;
}

std::array<uint8_t, kScrambleKeySize> scrambleKey() {
  std::array<uint8_t, kScrambleKeySize> key{};
  // The sum passes 255 from i = 5 on (5 * 53 + 29 = 294); the cast keeps the low eight bits.
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(0xA7 ^ (i * 53 + 29));
  return key;
}

void descrambleBytes(const uint8_t* in, size_t count, uint8_t* out, int keyPosition) {
  const std::array<uint8_t, kScrambleKeySize> key = scrambleKey();
  // The double modulo maps negative positions into 0 to 6 as well: -1 gives 6.
  size_t k = static_cast<size_t>(((keyPosition % 7) + 7) % 7);
  for (size_t i = 0; i < count; ++i) {
    out[i] = static_cast<uint8_t>(in[i] ^ key[k]);
    if (++k == kScrambleKeySize) k = 0;
  }
}

namespace {

// Reads the stream to its end in blocks, hands each block on descrambled;
// stops when the sink refuses one.
template <typename Sink>
bool descrambleBlocks(std::istream& in, Sink&& sink) {
  uint8_t buffer[kBlock];
  int position = 0;
  for (;;) {
    in.read(reinterpret_cast<char*>(buffer), kBlock);
    // The last short read sets the stream's fail state though it delivered bytes, so the count
    // decides.
    const std::streamsize n = in.gcount();
    if (n <= 0) return true;
    descrambleBytes(buffer, static_cast<size_t>(n), buffer, position);
    // 1024 is not a multiple of 7: after the first full block the next one starts at key byte 2.
    position = static_cast<int>((position + n) % 7);
    if (!sink(buffer, static_cast<size_t>(n))) return false;
  }
}

}  // namespace

bool descrambleStreamToStream(std::istream& in, std::ostream& out) {
  return descrambleBlocks(in, [&](const uint8_t* bytes, size_t n) {
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(n));
    return static_cast<bool>(out);
  });
}

void descrambleStreamToVector(std::istream& in, std::vector<uint8_t>& out) {
  descrambleBlocks(in, [&](const uint8_t* bytes, size_t n) {
    out.insert(out.end(), bytes, bytes + n);
    return true;
  });
}

}  // namespace orvane::workshelf
