#include "workshelf/works/images/QbjpegDecoder.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/crypto/Digest.h"
#include "platform/fs/RegularFile.h"
#include "workshelf/works/images/Descramble.h"

namespace orvane::workshelf {
namespace {

// Progressive and multi-scan images keep whole-image buffers; a hostile
// header must not make libjpeg ask for more than this.
constexpr long kMaxDecoderMemory = 512L * 1024 * 1024;

// The jump region: every local here is trivially destructible, so the jump
// from libjpeg's error exit skips no destructor.
int decodeScaledRegion(int32_t limit, std::istream* in, jpeg::DestinationInstaller install, void* target) {
  jpeg_decompress_struct dinfo;
  jpeg_compress_struct cinfo;
  jpeg::ErrorManager dError;
  jpeg::ErrorManager cError;
  std::jmp_buf recovery;
  std::memset(&dinfo, 0, sizeof dinfo);
  std::memset(&cinfo, 0, sizeof cinfo);
  dinfo.err = jpeg::useErrorManager(dError, &recovery);
  cinfo.err = jpeg::useErrorManager(cError, &recovery);
  // Destroying an object that was never created does nothing, so one recovery
  // point serves both.
  if (setjmp(recovery) != 0) {
    jpeg_destroy_compress(&cinfo);
    jpeg_destroy_decompress(&dinfo);
    return QbjpegDecoder::kFailed;
  }

  jpeg_create_decompress(&dinfo);
  dinfo.mem->max_memory_to_use = kMaxDecoderMemory;
  jpeg::useDescramblingSource(&dinfo, in);
  jpeg_read_header(&dinfo, TRUE);

  const JDIMENSION shortEdge = std::min(dinfo.image_width, dinfo.image_height);
  if (shortEdge <= static_cast<uint32_t>(limit)) {
    jpeg_destroy_decompress(&dinfo);
    return QbjpegDecoder::kNotReduced;
  }
  dinfo.scale_num = static_cast<unsigned>(limit);
  dinfo.scale_denom = shortEdge;
  jpeg_start_decompress(&dinfo);

  jpeg_create_compress(&cinfo);
  install(&cinfo, target);
  cinfo.image_width = dinfo.output_width;
  cinfo.image_height = dinfo.output_height;
  cinfo.input_components = dinfo.output_components;
  cinfo.in_color_space = dinfo.out_color_space;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, QbjpegDecoder::kJpegQuality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);

  JSAMPARRAY row = (*dinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&dinfo), JPOOL_IMAGE,
                                              dinfo.output_width * dinfo.output_components, 1);
  while (dinfo.output_scanline < dinfo.output_height) {
    jpeg_read_scanlines(&dinfo, row, 1);
    jpeg_write_scanlines(&cinfo, row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_finish_decompress(&dinfo);
  jpeg_destroy_compress(&cinfo);
  jpeg_destroy_decompress(&dinfo);
  return QbjpegDecoder::kReduced;
}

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
    switch (QbjpegDecoder::decodeScaled(limit, in, jpeg::useVectorDestination, &out)) {
      case QbjpegDecoder::kReduced:
        return true;
      case QbjpegDecoder::kFailed:
        out.clear();
        return false;
      case QbjpegDecoder::kNotReduced:
        break;
    }
  }
  in.clear();
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size > 0) out.reserve(static_cast<size_t>(size));
  descrambleStreamToVector(in, out);
  return true;
}

}  // namespace

QbjpegDecoder::ScaledResult QbjpegDecoder::decodeScaled(int32_t limit, std::istream& in,
                                                        jpeg::DestinationInstaller install, void* target) {
  return static_cast<ScaledResult>(decodeScaledRegion(limit, &in, install, target));
}

bool QbjpegDecoder::decodeToFile(const std::string& inputPath, const std::string& outputPath) const {
  platform::fs::RegularFileStream in(inputPath);
  if (!in) return false;
  const std::filesystem::path tmp = temporaryBeside(outputPath);
  std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  bool written = false;
  ScaledResult scaled = kNotReduced;
  if (limit != 0) scaled = decodeScaled(limit, in, jpeg::useStreamDestination, &out);
  if (scaled == kReduced) {
    written = true;
  } else if (scaled == kNotReduced) {
    in.clear();
    in.seekg(0, std::ios::beg);
    written = descrambleStreamToStream(in, out);
  }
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
