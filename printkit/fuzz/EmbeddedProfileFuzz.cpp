// Fuzzes the colour profile a photo carries: the input's bytes after the first
// are embedded in a small JPEG, in APP2 segments of a size the first byte
// chooses, and the photo is opened as a print image is: its sRGB test, its
// rows through the colour transform, a scaled PNG copy, and the description
// scan of the profile itself. (A PNG cannot carry any bytes: its writer
// refuses a profile it cannot read, and so does its reader.)
// Seeds: printkit/fuzz/corpus/EmbeddedProfileFuzz (scripts/fuzz-seeds).
#include <cstdint>
#include <string>
#include <vector>

#include "ImagingFixtures.h"
#include "platform/fuzz/FuzzFiles.h"
#include "printkit/images/ProfileDescription.h"
#include "printkit/images/SystemImage.h"

namespace fx = imagingfixtures;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const std::string photo = (fuzzfiles::runFolder("embedded-profile-fuzz") / "photo").string();
  const std::vector<uint8_t> profile(data + 1, data + size);
  constexpr uint32_t kWidth = 12, kHeight = 8;
  fx::JpegOptions options;
  options.icc = profile;
  constexpr size_t kChunks[] = {65519, 4000, 256, 17};
  options.iccChunk = kChunks[data[0] & 3];
  fx::writeFile(photo, fx::jpeg(kWidth, kHeight, options, fx::gradientOf(kWidth, kHeight)));

  orvane::sdk::rendering::images::SystemImage image(photo);
  if (image.isOpen() && image.width() == kWidth && image.height() == kHeight) {
    std::vector<uint8_t> pixels(kWidth * kHeight * 3);
    std::vector<uint8_t*> rows(kHeight);
    for (uint32_t y = 0; y < kHeight; ++y) rows[y] = pixels.data() + y * kWidth * 3;
    image.GetImageLine(rows.data(), 0, 0, kWidth, kHeight);
    image.resizeToPNG(photo + ".png", 5, 3);
  }
  orvane::sdk::rendering::images::scanProfileDescriptions(profile.data(), profile.size(), [](const std::string&) {});
  return 0;
}
