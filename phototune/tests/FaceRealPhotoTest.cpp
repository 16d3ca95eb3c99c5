// The engine's face list on photos of the image-processing data package (python3-skimage),
// through the engine's own exports: the astronaut's face where it is, none on textures.
// Skipped where the package is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "phototune/engine/QOR.h"
#include "phototune/engine/QORFunctions.h"
#include "platform/imaging/ImageFiles.h"

namespace {

namespace im = platform::imaging;
const std::string kData = "/usr/lib/python3/dist-packages/skimage/data/";

// The engine's faces of a photo, in the photo's own coordinates.
std::vector<QORFacePosition> EngineFaces(const std::string& name) {
  im::BgrPicture picture;
  std::string error;
  if (!im::readBgrPicture(kData + name, picture, error)) {
    ADD_FAILURE() << name << ": " << error;
    return {};
  }
  // The picture comes in B, G, R order.
  for (size_t o = 0; o + 2 < picture.bgr.size(); o += 3) std::swap(picture.bgr[o], picture.bgr[o + 2]);
  QORParam param;
  param.state = QOR_ParamInit(&param);
  std::vector<QORFacePosition> faces;
  {
    QOR qor;
    QORImageBase in;
    in.SetImageData(static_cast<int>(picture.width), static_cast<int>(picture.height), static_cast<int>(picture.width) * 3,
                    picture.bgr.data(), QORImageBase::RAW8_0, QORImageBase::sRGB);
    EXPECT_TRUE(qor.SetImage(param, in)) << name;
    QOR_FaceDetectOn(&param);
    EXPECT_TRUE(qor.Exec(param)) << name;
    faces.resize(static_cast<size_t>(std::max(QOR_GetFacePosNum(&param), 0)));
    if (!faces.empty()) QOR_GetFacePos(&param, faces.data(), static_cast<int>(faces.size()));
  }
  QOR_ParamExit(param.state);
  return faces;
}

bool Inside(const QORFacePosition& f, int x, int y) {
  const int x0 = std::min({f.p0.x, f.p1.x, f.p2.x, f.p3.x}), x1 = std::max({f.p0.x, f.p1.x, f.p2.x, f.p3.x});
  const int y0 = std::min({f.p0.y, f.p1.y, f.p2.y, f.p3.y}), y1 = std::max({f.p0.y, f.p1.y, f.p2.y, f.p3.y});
  return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}

}  // namespace

TEST(FaceRealPhoto, TheAstronautsFaceHoldsHerEyesAndMouth) {
  if (!std::filesystem::exists(kData + "astronaut.png")) GTEST_SKIP() << "python3-skimage is not installed";
  // Her pupils and the middle of her mouth, read off the photo.
  const std::vector<QORFacePosition> faces = EngineFaces("astronaut.png");
  EXPECT_TRUE(std::any_of(faces.begin(), faces.end(), [](const QORFacePosition& f) {
    return Inside(f, 205, 100) && Inside(f, 246, 104) && Inside(f, 224, 150) && !Inside(f, 150, 100) &&
           !Inside(f, 224, 220);
  })) << faces.size() << " face(s), none framing her face";
}

TEST(FaceRealPhoto, TexturesHaveNoFace) {
  if (!std::filesystem::exists(kData + "gravel.png")) GTEST_SKIP() << "python3-skimage is not installed";
  for (const char* name : {"brick.png", "grass.png", "gravel.png"}) EXPECT_EQ(EngineFaces(name).size(), 0u) << name;
}
