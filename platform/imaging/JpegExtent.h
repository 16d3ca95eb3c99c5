#pragma once
// Where the JPEG image that a file starts with ends. Files often carry more
// after the end-of-image marker (a second picture, an editor's trailer),
// and a printer reading JPEG data takes the image only. The walk follows
// the marker segments by their lengths, so an EXIF thumbnail or a comment
// holding the end marker's bytes is passed over whole, and reads each scan's
// entropy-coded data, where a 0xFF byte is a stuffed zero, a restart marker
// or the next marker.
#include <cstdint>
#include <filesystem>
#include <istream>

namespace platform::imaging {

// Bytes from the stream's position through the image's end-of-image marker;
// 0 when they do not start with one whole JPEG image (a start-of-image
// marker followed by a marker, every segment whole, an end marker).
uint64_t jpegImageLength(std::istream& in);
// The same for a regular file; 0 as well when it cannot be read.
uint64_t jpegImageLength(const std::filesystem::path& file);

// The image's length as above and the picture's size that its first frame
// header gives (0 × 0 when it has none), found in the same walk.
struct JpegExtent {
  uint64_t length = 0;
  uint32_t width = 0, height = 0;
};
JpegExtent jpegExtent(const std::filesystem::path& file);

}  // namespace platform::imaging
