#pragma once
// The disguise of scrambled JPEG files: the byte at file offset k is stored
// XORed with key byte k mod 7. Applying it twice gives the original back.
#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

namespace orvane::workshelf {

inline constexpr size_t kScrambleKeySize = 7;
std::array<uint8_t, kScrambleKeySize> scrambleKey();

// out[i] = in[i] ^ key[(keyPosition + i) mod 7]; in and out may be the same.
void descrambleBytes(const uint8_t* in, size_t count, uint8_t* out, int keyPosition);
// Copy from the stream's current position to its end, the n-th byte copied
// XORed with key byte n mod 7. False when a write fails.
bool descrambleStreamToStream(std::istream& in, std::ostream& out);
void descrambleStreamToVector(std::istream& in, std::vector<uint8_t>& out);

}  // namespace orvane::workshelf
