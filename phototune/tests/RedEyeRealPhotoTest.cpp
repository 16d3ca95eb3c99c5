// Red-eye detection on the astronaut photo of the image-processing data package
// (python3-skimage) with red pupils painted into her eyes. Skipped where the package is not
// installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "phototune/redeye/RedEyeDetect.h"
#include "platform/imaging/Decoder.h"
#include "testbed/pictures/RedEyePortrait.h"

namespace {

namespace im = platform::imaging;
const char* const kAstronaut = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";

bool Load(testbed::pictures::Portrait& p) {
  std::unique_ptr<im::Decoder> decoder;
  std::shared_ptr<im::Frame> frame;
  im::PixelFormat format;
  uint32_t w = 0, h = 0;
  if (im::failed(im::Decoder::createFromFilename(kAstronaut, decoder)) || im::failed(decoder->getFrame(0, frame)) ||
      im::failed(frame->getSize(w, h)) || im::failed(frame->getPixelFormat(format)))
    return false;
  const uint32_t bytes = im::bytesPerPixel(format);
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * bytes);
  if (im::failed(frame->copyPixels(nullptr, w * bytes, pixels.size(), pixels.data()))) return false;
  p.width = static_cast<int>(w), p.height = static_cast<int>(h);
  p.rgb.resize(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0, o = 0; o < p.rgb.size(); i += bytes, o += 3)
    p.rgb[o] = pixels[i + 2], p.rgb[o + 1] = pixels[i + 1], p.rgb[o + 2] = pixels[i];
  return true;
}

}  // namespace

TEST(RedEyeRealPhoto, PaintedPupilsInTheAstronautsEyesAreFound) {
  if (!std::filesystem::exists(kAstronaut)) GTEST_SKIP() << "python3-skimage is not installed";
  testbed::pictures::Portrait photo;
  ASSERT_TRUE(Load(photo));
  const testbed::pictures::Pupil pupils[] = {{205, 100, 5, {205, 38, 42}, true, false},
                                             {246, 104, 5, {205, 38, 42}, true, false}};
  for (const auto& p : pupils) testbed::pictures::PaintPupil(photo, p);
  QORImagesRAW8_0 img;
  img.Create(photo.width, photo.height);
  for (int y = 0; y < photo.height; ++y) std::memcpy(img.RowPtr(y), photo.At(0, y), size_t(photo.width) * 3);
  for (int mode : {0, 1}) {
    std::vector<QORRect> eyes;
    std::vector<QORFacePosition> faces;
    QORRedEyeParam param;
    int count = 0;
    TQRedEye_Detect(&img, &eyes, &count, &faces, &param, int8_t(mode));
    for (const auto& p : pupils)
      EXPECT_TRUE(std::any_of(eyes.begin(), eyes.end(), [&](const QORRect& r) {
        return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
      })) << "mode " << mode << ": the pupil at " << p.x << "," << p.y;
  }
}
