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
#include "platform/imaging/ImageFiles.h"
#include "testbed/pictures/RedEyePortrait.h"

namespace {

namespace im = platform::imaging;
const char* const kAstronaut = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";

bool Load(testbed::pictures::Portrait& p) {
  im::BgrPicture picture;
  std::string error;
  if (!im::readBgrPicture(kAstronaut, picture, error)) return false;
  p.width = static_cast<int>(picture.width), p.height = static_cast<int>(picture.height);
  p.rgb = std::move(picture.bgr);
  // The picture comes in B, G, R order.
  for (size_t o = 0; o + 2 < p.rgb.size(); o += 3) std::swap(p.rgb[o], p.rgb[o + 2]);
  return true;
}

}  // namespace

TEST(RedEyeRealPhoto, PaintedPupilsInTheAstronautsEyesAreFoundAndNothingElse) {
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
    const auto holds = [](const QORRect& r, const testbed::pictures::Pupil& p) {
      return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
    };
    for (const auto& p : pupils)
      EXPECT_TRUE(std::any_of(eyes.begin(), eyes.end(), [&](const QORRect& r) { return holds(r, p); }))
          << "mode " << mode << ": the pupil at " << p.x << "," << p.y;
    // The dark corner of her smile is as red to the rules as a pupil; it is no eye.
    for (const QORRect& r : eyes)
      EXPECT_TRUE(std::any_of(std::begin(pupils), std::end(pupils), [&](const auto& p) { return holds(r, p); }))
          << "mode " << mode << ": an eye at " << r.left << "," << r.top << " - " << r.right << "," << r.bottom;
  }
}
