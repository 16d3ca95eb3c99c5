// Fuzzes the three decoders, the colour handling of what they find, and the
// JPEG header and row roads of the print images: the input is written to a
// file and opened as a photo. Seeds: small JPEG, PNG and BMP files of the
// fixtures (scripts/fuzz-seeds), e.g.
//   build/fuzz/fuzz/ImageDecodeFuzz -max_len=200000 -rss_limit_mb=4096 printkit/fuzz/corpus/ImageDecodeFuzz
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "printkit/images/PrintImage.h"
#include "printkit/images/SystemImage.h"

namespace {

// Pictures larger than this are opened and sized but not decoded whole.
constexpr uint64_t kMaxPixels = 4u << 20;

const std::string& inputPath() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/image-decode-fuzz-" + std::to_string(::getpid());
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvane::sdk::rendering::images;
  const std::string& path = inputPath();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  {
    SystemImage image(path);
    if (image.isOpen() && uint64_t{image.width()} * image.height() <= kMaxPixels) {
      const uint32_t w = image.width();
      const uint32_t band = 64;
      std::vector<uint8_t> pixels(size_t{w} * 3 * band);
      std::vector<uint8_t*> rows(band);
      for (uint32_t i = 0; i < band; ++i) rows[i] = pixels.data() + size_t{i} * w * 3;
      for (uint32_t y = 0; y < image.height(); y += band) {
        const uint32_t n = std::min(band, image.height() - y);
        if (image.GetImageLine(rows.data(), 0, y, w, n) != 0) break;
      }
    }
  }
  PrintImage image;
  image.setDecoderChoice(PrintImage::kLibjpeg);
  uint32_t width = 0, height = 0;
  uint64_t fileSize = 0;
  if (image.GetImageSize(path, width, height, fileSize) == 0 && uint64_t{width} * height <= kMaxPixels)
    image.ShrinkImageLibjpegToRaw(path, path + ".raw", 17, 13, true);
  std::remove((path + ".raw").c_str());
  return 0;
}
