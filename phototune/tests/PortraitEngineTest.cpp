// The portrait corrections through the engine: their QOR_ families, one run of each, and
// the regions a caller may hand the manual ones.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "phototune/engine/JobTable.h"
#include "phototune/engine/QOR.h"
#include "phototune/engine/QORFunctions.h"
#include "phototune/engine/QORParamState.h"
#include "phototune/tests/PortraitPictures.h"

using namespace phototune::engine;
using namespace phototune::test;

namespace {

constexpr int kW = 160, kH = 120;

// A context and an engine on an 8-bit copy of a 16-bit picture; Exec writes the preview.
struct Portrait {
  QORParam param;
  QOR qor;
  std::vector<uint8_t> in, out;
  QORImageBase source, preview;

  explicit Portrait(QORImageRAW8_8& picture) : in(kW * kH * 3), out(in.size()) {
    param.state = QOR_ParamInit(&param);
    for (int y = 0; y < kH; ++y)
      for (int i = 0; i < kW * 3; ++i) in[y * kW * 3 + i] = static_cast<uint8_t>(picture.RowPtr(y)[i] >> 8);
    source.SetImageData(kW, kH, kW * 3, in.data(), QORImageBase::RAW8_0, QORImageBase::sRGB);
    preview.SetImageData(kW, kH, kW * 3, out.data(), QORImageBase::RAW8_0, QORImageBase::sRGB);
    EXPECT_TRUE(qor.SetImage(param, source));
  }
  ~Portrait() { QOR_ParamExit(param.state); }
  Portrait(const Portrait&) = delete;
  Portrait& operator=(const Portrait&) = delete;

  QORParamState& state() { return *static_cast<QORParamState*>(param.state); }
  // Faces the detector is taken to have found already, so that no detection runs.
  void Found(const QORFaceArray& faces) {
    state().faces = faces;
    state().jobs.Entered().sensing |= 0x1;
  }
  bool Exec() { return qor.Exec(param, preview); }
  // The mean red of the preview over the rectangle, and how many samples differ from the input.
  double MeanRed(QORRect r) const {
    double sum = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) sum += out[(y * kW + x) * 3];
    return sum / (r.Width() * r.Height());
  }
  int Changed(QORRect r) const {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int i = r.left * 3; i < r.right * 3; ++i) n += in[y * kW * 3 + i] != out[y * kW * 3 + i];
    return n;
  }
};

// A second engine on the same context, working at a short side; Exec writes its preview.
struct ShortPreview {
  QOR qor;
  int width = 0, height = 0;
  std::vector<uint8_t> bytes;
  QORImageBase image;
  ShortPreview(Portrait& run, int shortSide) {
    qor.SetQORShortSize(shortSide);
    EXPECT_TRUE(qor.SetImage(run.param, run.source));
    qor.GetOutputImageSize(width, height);
    bytes.resize(static_cast<size_t>(width) * height * 3);
    image.SetImageData(width, height, width * 3, bytes.data(), QORImageBase::RAW8_0, QORImageBase::sRGB);
  }
  bool Exec(Portrait& run) { return qor.Exec(run.param, image); }
};

const QORRect kFace(50, 30, 110, 100);
const QORRect kOutside(0, 0, 160, 10);

QORFacePosition FaceBox() { return QORFacePosition(Box(kFace.left, kFace.top, kFace.right, kFace.bottom)); }

// A textured skin face on a blue-grey ground.
QORImageRAW8_8 FacePicture() { return SkinFace(kW, kH, kFace, 25); }

// A dark face on a bright ground.
QORImageRAW8_8 Backlit() {
  QORImageRAW8_8 img = Square(kW, kH, 200 << 8, kFace, 40 << 8);
  return img;
}

}  // namespace

// A fresh context reports no level; a null region is refused and queues nothing; regions
// entered by runs come back newest first.
TEST(PortraitFunctions, StatusRegionsAndPositions) {
  QORImageRAW8_8 picture = FacePicture();
  Portrait run(picture);
  QORParam* p = &run.param;
  using Status = void (*)(QORParam*, int&, stFuncCurrentInfo&);
  for (Status status : {Status(QOR_AutoSmartSkinStatus), Status(QOR_ManualSmartSkinStatus),
                        Status(QOR_AutoFaceSharpnessStatus), Status(QOR_ManualFaceSharpnessStatus),
                        Status(QOR_AutoBackLightStatus), Status(QOR_ManualBackLightStatus)}) {
    int level = 0;
    stFuncCurrentInfo info{true, true, true};
    status(p, level, info);
    EXPECT_EQ(level, -1);
    EXPECT_FALSE(info.isEnabled);
  }

  struct Family {
    const char* name;
    void (*on)(QORParam*, QORFacePosition*, int);
    int (*posNum)(QORParam*);
    void (*pos)(QORParam*, int*, QORQuadrangle*, int);
  };
  const Family families[] = {
      {"smart skin", QOR_ManualSmartSkinOn, QOR_ManualSmartSkinPosNum, QOR_ManualSmartSkinPos},
      {"face sharpness", QOR_ManualFaceSharpnessOn, QOR_ManualFaceSharpnessPosNum, QOR_ManualFaceSharpnessPos},
      {"backlight", QOR_ManualBackLightOn, QOR_ManualBackLightPosNum, QOR_ManualBackLightPos},
  };
  for (const Family& f : families) {
    SCOPED_TRACE(f.name);
    f.on(p, nullptr, 5);
    EXPECT_EQ(p->lastError, 3);
    EXPECT_EQ(run.state().jobs.PendingCount(), 0);
    p->lastError = TQR_SUCCESS;
    QORFacePosition older(Box(20, 20, 60, 60)), newer(Box(80, 30, 140, 110));
    f.on(p, &older, 3);
    ASSERT_TRUE(run.Exec());
    f.on(p, &newer, 7);
    ASSERT_TRUE(run.Exec());
    EXPECT_EQ(f.posNum(p), 2);
    int levels[3] = {};
    QORQuadrangle regions[3];
    f.pos(p, levels, regions, 3);
    EXPECT_EQ(levels[0], 7);
    EXPECT_EQ(levels[1], 3);
    EXPECT_EQ(regions[0].p3, QORPoint(140, 110));
    EXPECT_EQ(regions[1].p0, QORPoint(20, 20));
    f.pos(p, nullptr, regions, 3);
    EXPECT_EQ(p->lastError, 3);
    p->lastError = TQR_SUCCESS;
  }
}

// One run of each feature: what it changes inside the subject and that it leaves the
// ground above the face alone.
TEST(PortraitEngine, EachFeatureCorrectsItsSubject) {
  struct Row {
    const char* what;
    QORImageRAW8_8 (*picture)();
    std::function<void(Portrait&)> queue;
    int minChanged;  // samples changed inside the face at least (0: none may change)
    bool brighter;
  };
  QORFacePosition face = FaceBox();
  const Row rows[] = {
      {"automatic smart skin", FacePicture,
       [&](Portrait& r) { r.Found({face}), QOR_AutoSmartSkinOn(&r.param, 8); }, 1000, false},
      {"manual smart skin", FacePicture, [&](Portrait& r) { QOR_ManualSmartSkinOn(&r.param, &face, 8); }, 1000, false},
      {"automatic face sharpness", FacePicture,
       [&](Portrait& r) { r.Found({face}), QOR_AutoFaceSharpnessOn(&r.param, 10); }, 1000, false},
      {"manual face sharpness", FacePicture, [&](Portrait& r) { QOR_ManualFaceSharpnessOn(&r.param, &face, 10); },
       1000, false},
      {"automatic backlight", Backlit, [&](Portrait& r) { r.Found({face}), QOR_AutoBackLightOn(&r.param, 8); }, 1000,
       true},
      {"manual backlight", Backlit, [&](Portrait& r) { QOR_ManualBackLightOn(&r.param, &face, 8); }, 1000, true},
      {"automatic backlight without a face", Backlit, [](Portrait& r) { QOR_AutoBackLightOn(&r.param, 8); }, 0,
       false},
      {"automatic smart skin without a face", FacePicture, [](Portrait& r) { QOR_AutoSmartSkinOn(&r.param, 8); }, 0,
       false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    QORImageRAW8_8 picture = r.picture();
    Portrait run(picture);
    r.queue(run);
    ASSERT_TRUE(run.Exec()) << run.qor.GetErrorCode();
    const int changed = run.Changed(kFace);
    if (r.minChanged == 0) {
      EXPECT_EQ(run.Changed(QORRect(0, 0, kW, kH)), 0);
    } else {
      EXPECT_GE(changed, r.minChanged);
    }
    if (r.brighter) {
      EXPECT_GT(run.MeanRed(QORRect(60, 40, 100, 90)), 40 * 1.3);
    } else {
      EXPECT_EQ(run.Changed(kOutside), 0);
    }
  }
}

// Smart skin at level 0 passes the queue and fails the run with 3.
TEST(PortraitEngine, SmartSkinLevelZeroFailsTheRun) {
  QORImageRAW8_8 picture = FacePicture();
  Portrait run(picture);
  run.Found({FaceBox()});
  QOR_AutoSmartSkinOn(&run.param, 0);
  EXPECT_EQ(run.param.lastError, 0);
  EXPECT_FALSE(run.Exec());
  EXPECT_EQ(run.qor.GetErrorCode(), 3);
}

// The regions of the manual features: those that do not lie inside the picture fail the
// run with 3; the others run, and none reads or writes outside the picture.
TEST(PortraitEngine, ManualRegionsOutsideOrDegenerateAreRefused) {
  struct Feature {
    const char* name;
    void (*on)(QORParam*, QORFacePosition*, int);
    bool skewedRefused;  // the ellipse of a skewed region reaches past the picture's corner
  };
  const Feature features[] = {{"smart skin", QOR_ManualSmartSkinOn, false},
                              {"face sharpness", QOR_ManualFaceSharpnessOn, true},
                              {"backlight", QOR_ManualBackLightOn, false}};
  for (const Feature& f : features)
    for (const RegionCase& c : HostileRegions(kW, kH)) {
      SCOPED_TRACE(testing::Message() << f.name << ": " << c.what);
      QORImageRAW8_8 picture = FacePicture();
      Portrait run(picture);
      QORFacePosition region(c.q);
      f.on(&run.param, &region, 5);
      const bool ran = run.Exec();
      const bool refused = !c.inside || (f.skewedRefused && std::string(c.what) == "not convex");
      EXPECT_EQ(ran, !refused);
      if (refused) {
        EXPECT_EQ(run.qor.GetErrorCode(), 3);
      }
    }
}

// The face-sharpness masks of one run serve a later run on another size of the photo: a
// preview after the full-size run is sharpened, not refused.
TEST(PortraitEngine, FaceSharpnessFollowsTheImageSizeOfEachRun) {
  QORImageRAW8_8 picture = FacePicture();
  Portrait run(picture);
  run.Found({FaceBox()});
  QOR_AutoFaceSharpnessOn(&run.param, 10);
  std::vector<uint8_t> full(run.in.size());
  QORImageBase fullImage;
  fullImage.SetImageData(kW, kH, kW * 3, full.data(), QORImageBase::RAW8_0, QORImageBase::sRGB);
  ASSERT_TRUE(run.qor.ExecFinal(run.param, run.source, fullImage)) << run.qor.GetErrorCode();

  ShortPreview preview(run, 60);
  EXPECT_TRUE(preview.Exec(run)) << preview.qor.GetErrorCode();
  EXPECT_EQ(run.state().faceSharpness.maskWidth, preview.width);
}

// A region that is a quadrangle in the photo but no longer one at the preview's size (a
// sliver whose top corners fall on one column) has nothing to correct there: the preview
// runs without it.
TEST(PortraitEngine, RegionsThatVanishAtThePreviewSizeAreSkipped) {
  using On = void (*)(QORParam*, QORFacePosition*, int);
  for (On on : {On(QOR_ManualSmartSkinOn), On(QOR_ManualFaceSharpnessOn)}) {
    QORImageRAW8_8 picture = FacePicture();
    Portrait run(picture);
    ShortPreview preview(run, 40);
    QORFacePosition sliver(Quad(61, 20, 62, 21, 61, 100, 64, 101));
    on(&run.param, &sliver, 5);
    EXPECT_TRUE(preview.Exec(run)) << preview.qor.GetErrorCode();
  }
}
