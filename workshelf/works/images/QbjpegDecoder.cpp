/*
 * Restores scrambled JPEGs, either byte for byte or as a smaller re-encoded copy. With a nonzero
 * limit, both the file and the memory path first try decodeScaled, whose three-way result steers
 * the rest: reduced output is final, a failure ends the call, and an image already small enough is
 * rewound and only descrambled. The plain path does not parse the JPEG, so with a limit of 0
 * nothing checks that the result is an image.
 */
#include "workshelf/works/images/QbjpegDecoder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/crypto/Digest.h"
#include "platform/fs/RegularFile.h"
#include "workshelf/works/images/Descramble.h"

namespace orvane::workshelf {
namespace {

using platform::imaging::JpegReader;
using platform::imaging::JpegWriter;

// Progressive and multi-scan images keep whole-image buffers; a hostile
// header must not make libjpeg ask for more than this.
constexpr long kMaxDecoderMemory = 512L * 1024 * 1024;

// The scrambled bytes of `in`, descrambled as the decoder pulls them in.
JpegReader::Source descramblingSource(std::istream& in) {
  // The closure owns the key position and changes it on each pull, hence mutable. It holds the
  // stream by reference, so the stream must outlive the reader.
  return [&in, keyPosition = 0](uint8_t* buffer, size_t capacity) mutable -> size_t {
    in.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(capacity));
    const std::streamsize got = in.gcount();
    if (got <= 0) return 0;
    const size_t count = static_cast<size_t>(got);
    descrambleBytes(buffer, count, buffer, keyPosition);
    keyPosition = static_cast<int>((keyPosition + count) % 7);
    return count;
  };
}

// The temporary name keeps the target's directory, so the later rename stays on one file system.
// The random part keeps simultaneous decodings of one target from sharing a file.
std::filesystem::path temporaryBeside(const std::string& target) {
  uint8_t salt[6] = {};
  platform::crypto::randomBytes(salt, sizeof salt);
  std::filesystem::path tmp = target;
  tmp += "." + platform::crypto::toHex(salt, sizeof salt) + ".tmp";
  return tmp;
}

bool decodeStreamToMemory(int32_t limit, std::istream& in, std::vector<uint8_t>& out) {
  out.clear();
  out.shrink_to_fit();
  if (limit != 0) {
    const auto append = [&out](const uint8_t* data, size_t size) {
      out.insert(out.end(), data, data + size);
      return true;
    };
    switch (QbjpegDecoder::decodeScaled(limit, in, append)) {
      case QbjpegDecoder::kReduced:
        return true;
      case QbjpegDecoder::kFailed:
        // The sink may already have taken part of an image before the failure.
        out.clear();
        return false;
      case QbjpegDecoder::kNotReduced:
        break;
    }
  }
  // The scaling attempt read the header and may have hit the end. The fail state has to be cleared
  // first, or seeking would not work.
  in.clear();
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  // Descrambling keeps the length, so the size of the input is exactly what the output needs.
  if (size > 0) out.reserve(static_cast<size_t>(size));
  descrambleStreamToVector(in, out);
  return true;
}

}  // namespace

QbjpegDecoder::ScaledResult QbjpegDecoder::decodeScaled(int32_t limit, std::istream& in,
                                                        const JpegWriter::Sink& sink) {
  // A scrambled file cut short is finished with grey rows, as libjpeg finishes it.
  JpegReader reader;
  if (!reader.open(descramblingSource(in), {.maxMemory = kMaxDecoderMemory, .finishCutShort = true}) ||
      reader.readHeader() != JpegReader::Header::Ok)
    return kFailed;
  // Limiting the short edge keeps the proportions: for 4000 by 3000 and a limit of 1000, the
  // requested scale is 1000/3000. An image of 4000 by 1000 is left alone.
  const uint32_t shortEdge = std::min(reader.width(), reader.height());
  if (shortEdge <= static_cast<uint32_t>(limit)) return kNotReduced;
  // The copy keeps the photo's own components: a grey photo stays grey.
  if (!reader.setScale(static_cast<uint32_t>(limit), shortEdge) || !reader.start(JpegReader::Output::Stored))
    return kFailed;
  JpegWriter writer;
  // The writer takes its size from the reader's output, not from the limit, so both agree on the
  // row length after scaling.
  if (!writer.startWithDefaults(sink, reader.outputWidth(), reader.outputHeight(),
                                static_cast<int>(reader.components()), kJpegQuality))
    return kFailed;
  std::vector<uint8_t> row(size_t(reader.outputWidth()) * reader.components());
  for (uint32_t y = 0; y < reader.outputHeight(); ++y) {
    // One row buffer serves the whole image, so memory here does not grow with its height. On
    // failure the sink may already hold part of the output, which the caller has to discard.
    if (!reader.readRow(row.data()) || !writer.writeRow(row.data())) return kFailed;
  }
  return writer.finish() && reader.finish() ? kReduced : kFailed;
}

bool QbjpegDecoder::decodeToFile(const std::string& inputPath, const std::string& outputPath) const {
  platform::fs::RegularFileStream in(inputPath);
  if (!in) return false;
  const std::filesystem::path tmp = temporaryBeside(outputPath);
  std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  bool written = false;
  ScaledResult scaled = kNotReduced;
  if (limit != 0) {
    scaled = decodeScaled(limit, in, [&out](const uint8_t* data, size_t size) {
      out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
      return out.good();
    });
  }
  if (scaled == kReduced) {
    written = true;
  } else if (scaled == kNotReduced) {
    // The plain copy starts its key at 0, so it is only right from the first byte of the file.
    in.clear();
    in.seekg(0, std::ios::beg);
    written = descrambleStreamToStream(in, out);
  }
  // Closing writes out buffered bytes and can fail, so the stream is tested after it and before
  // the rename replaces the old file.
  out.close();
  std::error_code ec;
  if (written && out.good()) {
    std::filesystem::rename(tmp, outputPath, ec);
    if (!ec) return true;
  }
  std::filesystem::remove(tmp, ec);
  return false;
}

bool QbjpegDecoder::decodeToMemory(const std::string& inputPath, std::vector<uint8_t>& out) const {
  // Emptied before the file is opened, so a missing input leaves no earlier image behind.
  out.clear();
  out.shrink_to_fit();
  platform::fs::RegularFileStream in(inputPath);
  if (!in) return false;
  return decodeStreamToMemory(limit, in, out);
}

bool QbjpegDecoder::decodeBytesToMemory(const std::string& scrambled, std::vector<uint8_t>& out) const {
  std::istringstream in(scrambled, std::ios::binary);
  return decodeStreamToMemory(limit, in, out);
}

}  // namespace orvane::workshelf
