/*
 * Picks the decoder for a photo, reads its size, encodes files as data URLs and writes BMP rows.
 * The decoder choice is settled once per object: GetImageSize asks IsSystemImage, which returns a
 * choice set beforehand or derives one from the colour space and the file name. The BMP writer
 * keeps no state of its own, so its caller feeds it the rows in order. Failures are logged and
 * returned as codes or false, except that an error of the JPEG library is thrown.
 */
#include "printkit/images/PrintImage.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/crypto/Base64.h"
#include "platform/imaging/JpegCodec.h"
#include "printkit/base/FileUtil.h"
#include "printkit/base/KrelException.h"
#include "printkit/base/SdkError.h"
#include "printkit/base/SdkLogger.h"
#include "printkit/images/OutputFile.h"
#include "printkit/images/SystemImage.h"

namespace orvane::sdk::rendering::images {

using util::FileUtil;

namespace {

constexpr const char* kLogSource = "images/PrintImage.cpp";
// The 14-byte file header plus the 40-byte info header; pixel data starts right after them.
constexpr uint32_t kBitmapHeader = 54;

bool equalsIgnoringCase(const std::string& a, const char* b) {
  const std::string other(b);
  // The size test comes first because std::equal is given no end for the second string and would
  // read past a shorter one.
  return a.size() == other.size() &&
         std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

void put16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
// Least significant byte first, as BMP stores its numbers: 54 becomes 36 00 00 00 in hexadecimal.
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

std::string PrintImage::extensionOf(const std::string& path) {
  // Only a "." of the file name starts an extension; one in a folder name does not.
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of("/\\");
  // In "photos.old/img" the last dot is at 6 and the slash at 10, so the result is empty;
  // "a/img.JPG" gives ".JPG", dot and case kept.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot);
}

std::string PrintImage::baseOf(const std::string& path) {
  return path.substr(0, path.size() - extensionOf(path).size());
}

// Decides once and remembers it. A choice set earlier returns at once, without opening the file or
// touching sRGB_. Otherwise libjpeg is taken only for an sRGB picture whose name ends in .jpg or
// .jpeg; the content is not checked against the name.
int32_t PrintImage::IsSystemImage(const std::string& path) {
  if (decoderChoice_ != kUndecided) return decoderChoice_;
  {
    SystemImage image(path);
    // A file the system codecs cannot open counts as sRGB, so one with a JPEG name still goes to
    // libjpeg.
    sRGB_ = image.isOpen() ? static_cast<uint8_t>(image.isSRGB()) : 1;
  }
  const std::string extension = extensionOf(path);
  const bool jpegName = equalsIgnoringCase(extension, ".jpg") || equalsIgnoringCase(extension, ".jpeg");
  decoderChoice_ = sRGB_ == 1 && jpegName ? kLibjpeg : kSystemCodecs;
  return decoderChoice_;
}

int32_t PrintImage::GetImageSize(const std::string& path, uint32_t& width, uint32_t& height, uint64_t& fileSize) {
  if (!FileUtil::IsFileExist(path)) {
    KREL_LOG(kError, "GetImageSize : Not Exists(%s)", path.c_str());
    return util::OPEN_FILE_ERROR;
  }
  if (IsSystemImage(path) == kSystemCodecs) {
    SystemImage image(path);
    if (!image.isOpen()) return util::OPEN_FILE_ERROR;
    width = image.width();
    height = image.height();
  } else {
    platform::imaging::JpegReader reader;
    if (!reader.open(path)) {
      KREL_LOG(kError, "GetImageSize : fopen error(%s)", path.c_str());
      return util::OPEN_FILE_ERROR;
    }
    // Both failures return the same code, but only Error has a library message worth logging.
    switch (reader.readHeader()) {
      case platform::imaging::JpegReader::Header::Ok:
        break;
      case platform::imaging::JpegReader::Header::NotOk:
        KREL_LOG(kError, "GetImageSize : jpeg_read_header error(%s)", path.c_str());
        return util::OPEN_FILE_ERROR;
      case platform::imaging::JpegReader::Header::Error:
        KREL_LOG(kError, "GetImageSize : %s %s", path.c_str(), ("libjpeg error(" + reader.error() + ")").c_str());
        return util::OPEN_FILE_ERROR;
    }
    width = reader.width();
    height = reader.height();
  }
  fileSize = GetFileSize(path);
  return 0;
}

uint64_t PrintImage::GetFileSize(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream.is_open()) {
    KREL_LOG(kError, "GetFileSize : stream.open error(%s)", path.c_str());
    return 0;
  }
  const std::streampos begin = stream.tellg();
  stream.seekg(0, std::ios::end);
  const std::streampos end = stream.tellg();
  // A failed seek makes tellg return -1, which is not above the start and so yields 0 instead of a
  // huge unsigned size.
  return end > begin ? static_cast<uint64_t>(end - begin) : 0;
}

bool PrintImage::ConvertToBase64Data(const std::string& path, std::string& out) const {
  std::ifstream stream(path, std::ios::binary);
  if (!stream.is_open()) {
    KREL_LOG(kError, "ConvertToBase64Data : stream.open error(%s)", path.c_str());
    return false;
  }
  const std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  const std::string encoded = EncodeBase64(bytes);
  // An empty encoding counts as failure, and `out` is then left as it was.
  if (encoded.empty()) return false;
  out = dataUrlPrefix + encoded;
  return true;
}

std::string PrintImage::EncodeBase64(const std::string& bytes) { return platform::crypto::base64Encode(bytes); }

// Appends one strip of rows to the file. The first strip must have rowIndex 0, since only that one
// writes the header, and later strips must follow in order with the same width, because rows land
// wherever the file currently ends.
int32_t PrintImage::CreateBitmap(const uint8_t* const* rows, OutputFile& file, uint32_t width, uint32_t height,
                                 uint32_t rowIndex, uint32_t rowCount, bool rowsInBgr) {
  // Each BMP row is padded to a multiple of 4 bytes: 5 pixels take 15 bytes and are stored as 16,
  // while 4 pixels take 12 and need no padding.
  const uint64_t lineSize = (static_cast<uint64_t>(width) * 3 + 3) / 4 * 4;
  if (rowIndex == 0) {
    if (lineSize == 0) {
      KREL_LOG(kError, "CreateBitmap : bytesPerLineWithPadding <= 0 !!");
      return kBitmapSizeError;
    }
    // Every size field of the format is 32 bits wide.
    const uint64_t imageSize = lineSize * height;
    // Width and height are signed fields, and 54 is held back so that the total file size fits as
    // well. The side checks also reject the inputs for which the 64-bit product could wrap.
    if (width > INT32_MAX || height > INT32_MAX || imageSize > UINT32_MAX - kBitmapHeader) {
      KREL_LOG(kError, "CreateBitmap : %u x %u does not fit a BMP file", width, height);
      return kBitmapSizeError;
    }
    uint8_t header[kBitmapHeader] = {'B', 'M'};
    put32(header + 2, static_cast<uint32_t>(kBitmapHeader + imageSize));
    put32(header + 10, kBitmapHeader);
    put32(header + 14, 40);
    put32(header + 18, width);
    // A negative height marks the rows as stored top to bottom, so strips can be written as they
    // arrive.
    put32(header + 22, static_cast<uint32_t>(-static_cast<int32_t>(height)));
    put16(header + 26, 1);
    put16(header + 28, 24);
    put32(header + 34, static_cast<uint32_t>(imageSize));
    if (!file.write(header, sizeof header)) {
      KREL_LOG(kError, "CreateBitmap : write error(%s)", file.path().c_str());
      return file.writeError();
    }
  }
  auto written = [&file](const void* data, size_t size) {
    if (file.write(data, size)) return true;
    KREL_LOG(kError, "CreateBitmap : write error(%s)", file.path().c_str());
    return false;
  };
  // Rows in the file's order and without padding go out as they are.
  const uint64_t pixelBytes = static_cast<uint64_t>(width) * 3;
  // Holds for widths divisible by 4; every other case goes through the line buffer below.
  if (rowsInBgr && lineSize == pixelBytes) {
    for (uint32_t r = 0; r < rowCount; ++r)
      if (!written(rows[r], pixelBytes)) return file.writeError();
    return 0;
  }
  std::vector<uint8_t> line;
  try {
    // Only the first pixelBytes are overwritten per row, so the padding bytes stay zero.
    line.assign(lineSize, 0);
  } catch (const std::bad_alloc&) {
    KREL_LOG(kError, "CreateBitmap : lineBuf is null");
    return kBitmapMemoryError;
  }
  for (uint32_t r = 0; r < rowCount; ++r) {
    const uint8_t* in = rows[r];
    uint8_t* out = line.data();
    if (rowsInBgr)
      std::memcpy(out, in, pixelBytes);
    else
      for (uint32_t x = 0; x < width; ++x, in += 3, out += 3) out[0] = in[2], out[1] = in[1], out[2] = in[0];
    if (!written(line.data(), line.size())) return file.writeError();
  }
  return 0;
}

// Wraps the message the same way GetImageSize does for its log, so both read alike.
void PrintImage::OnLibjpegError(const std::string& message) {
  throw util::CKrelException(kLibjpegError, "libjpeg error(" + message + ")");
}

}  // namespace orvane::sdk::rendering::images
