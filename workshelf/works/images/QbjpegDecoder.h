#pragma once
// Scrambled JPEG files (".qbjpeg") back to plain JPEG, into a file or into
// memory, shrunk on the way when their short edge exceeds a limit.
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "platform/imaging/JpegCodec.h"

namespace orvane::workshelf {

class QbjpegDecoder {
 public:
  enum ScaledResult { kReduced = 0, kFailed = 1, kNotReduced = 2 };
  static constexpr int kJpegQuality = 95;

  // The largest short edge a decoded image may keep; 0 means no limit. It is
  // compared as unsigned, so a negative limit never reduces either.
  int32_t limit = 0;

  // True when a plain JPEG was written. The output is replaced whole: a
  // failed decoding leaves the old file, or none, never part of a new one.
  bool decodeToFile(const std::string& inputPath, const std::string& outputPath) const;
  // True when the vector holds a plain JPEG; emptied first and on failure.
  bool decodeToMemory(const std::string& inputPath, std::vector<uint8_t>& out) const;
  // The same from a scrambled file held in memory (what the fuzzer drives).
  bool decodeBytesToMemory(const std::string& scrambled, std::vector<uint8_t>& out) const;

  // Decodes the scrambled JPEG of `in` at the scale that brings its short edge
  // down to `limit` and hands the re-encoded JPEG to `sink`; kNotReduced when
  // the short edge is within the limit already (nothing handed over).
  static ScaledResult decodeScaled(int32_t limit, std::istream& in, const platform::imaging::JpegWriter::Sink& sink);
};

}  // namespace orvane::workshelf
