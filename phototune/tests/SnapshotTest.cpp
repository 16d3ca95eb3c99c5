#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "phototune/engine/QOR.h"
#include "phototune/engine/QORFunctions.h"
#include "phototune/engine/QORParamState.h"
#include "phototune/image/QORTransPosition.h"
#include "testbed/pictures/RedEyePortrait.h"

using namespace phototune::engine;

namespace {

using Snapshot = QORCorrectionParam400;

// A snapshot object of the caller that reports a version of its choosing.
class VersionedSnapshot : public QORCorrectionParam400 {
public:
  int major = 4, minor = 0, revision = 0;
  void GetVersion(int& a, int& b, int& c) override {
    a = major;
    b = minor;
    c = revision;
  }
};

// Value-initialised, so that two snapshots of one state compare equal byte for byte.
template <class T = Snapshot>
std::unique_ptr<T> NewSnapshot() {
  return std::unique_ptr<T>(new T());
}

bool SameBytes(const Snapshot& a, const Snapshot& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The painted portrait (a face with two flash-red pupils), and a context with its engine.
struct Photo {
  int w = 0, h = 0;
  std::vector<uint8_t> bytes;
  QORImageBase image;
  Photo() {
    testbed::pictures::Portrait picture = testbed::pictures::RedEyePortrait();
    w = picture.width, h = picture.height;
    bytes = std::move(picture.rgb);
    image.SetImageData(w, h, w * 3, bytes.data(), QORImageBase::RAW8_0, QORImageBase::sRGB);
  }
};

struct Context {
  QORParam param;
  QOR qor;
  Context() { param.state = QOR_ParamInit(&param); }
  ~Context() { QOR_ParamExit(param.state); }
  QORParamState& State() { return *static_cast<QORParamState*>(param.state); }
  // The full-size run of the photo; empty on failure.
  std::vector<uint8_t> Final(Photo& photo) {
    std::vector<uint8_t> out(photo.bytes.size());
    QORImageBase target;
    target.SetImageData(photo.w, photo.h, photo.w * 3, out.data(), QORImageBase::RAW8_0, QORImageBase::sRGB);
    return qor.ExecFinal(param, photo.image, target) ? out : std::vector<uint8_t>();
  }
  bool Preview(Photo& photo) {
    std::vector<uint8_t> out(photo.bytes.size());
    QORImageBase target;
    target.SetImageData(photo.w, photo.h, photo.w * 3, out.data(), QORImageBase::RAW8_0, QORImageBase::sRGB);
    return qor.SetImage(param, photo.image) && qor.Exec(param, target);
  }
};

QORFacePosition Face(int x, int y, int size, int score) {
  QORFacePosition f;
  f.p0 = QORPoint(x, y);
  f.p1 = QORPoint(x + size, y);
  f.p2 = QORPoint(x, y + size);
  f.p3 = QORPoint(x + size, y + size);
  f.e1 = QORPoint(x + size / 4, y + size / 3);
  f.e2 = QORPoint(x + 3 * size / 4, y + size / 3);
  f.m = QORPoint(x + size / 2, y + 3 * size / 4);
  f.score = score;
  return f;
}

// Faces as detection leaves them: in the state's list, with sensing bit 0x1 entered.
void PutFaces(QORParamState& s, std::vector<QORFacePosition> faces) {
  s.faces = std::move(faces);
  s.jobs.Entered().sensing |= 0x1;
}

// The portrait's face as detection would report it.
QORFacePosition PortraitFace() { return Face(95, 60, 130, 80); }

// Who corrects the red pupils: the automatic red-eye removal (the fix then leaves them to
// it) or the automatic fix itself.
enum class RedEye { kRemoval, kInsideTheFix };

// A chain of corrections in two runs: the automatic fix asked to mend red eye (the flash
// fired), automatic red eye, smart skin on the portrait's face, brightness twice, fine tune,
// two dust circles, sepia and soft focus.
void Correct(Context& c, Photo& photo, RedEye redEye = RedEye::kRemoval) {
  QORParam* p = &c.param;
  PutFaces(c.State(), {PortraitFace()});
  QOR_SetExifFlash(p, 1);
  QOR_AutoImageFixOn(p, true, true);
  if (redEye == RedEye::kRemoval) QOR_AutoRedeyeRemovalOn(p, 2);
  QOR_AdjustImageBrightnessOn(p, 15);
  QOR_SepiaTransOn(p, 0);
  QORCircle dust(40, 30, 6), more(270, 20, 3);
  QOR_CorrectionRemoveDustOn(p, &dust);
  ASSERT_TRUE(c.Preview(photo));
  QOR_AutoSmartSkinOn(p, 5);
  QOR_CorrectionRemoveDustOn(p, &more);
  QOR_AdjustImageBrightnessOn(p, -20);
  int brightness[4] = {5, 0, 0, 0}, contrast[4] = {0, 0, 0, 10}, white[4] = {255, 255, 255, 255},
      mid[4] = {128, 128, 128, 128}, black[4] = {0, 0, 0, 0}, gain[3] = {0, 4, 0};
  QOR_RGBFineTuneOn(p, brightness, contrast, white, mid, black, gain);
  QOR_EffectSoftFocusOn(p, 4);
  ASSERT_TRUE(c.Preview(photo));
  ASSERT_EQ(p->lastError, 0);
}

}  // namespace

TEST(Snapshot, LoadedIntoAFreshContextGivesTheSameFinalImage) {
  Photo photo;
  Context first;
  Correct(first, photo);
  first.State().layoutValues = {7};
  first.State().faceKinds = {2};
  first.State().otherFaces = {Face(270, 30, 10, 5)};
  first.State().otherFaceKinds = {8};
  QOR_SetExifDateTimeOriginal(&first.param, 20260101, 120000);

  // The chain has something to carry: both tables, a local brightening, red eyes.
  const QORAutoFixState& fix = *first.State().autoFix;
  ASSERT_TRUE(fix.correctionTable.GetValueSettingFlag());
  ASSERT_TRUE(fix.localTable.GetValueSettingFlag());
  ASSERT_NE(fix.autoFixStrength, 0);
  ASSERT_GT(first.State().autoRedEye.count, 0);

  auto snap = NewSnapshot();
  QOR_GetCorrectionParam(&first.param, snap.get(), false);
  ASSERT_EQ(first.param.lastError, 0);
  EXPECT_EQ(snap->faceCount, 1);
  EXPECT_EQ(snap->autoEyeCount, first.State().autoRedEye.count);
  EXPECT_EQ(snap->tableByteCounts[0], 29478);
  EXPECT_EQ(snap->tableByteCounts[1], 29478);
  EXPECT_EQ(snap->localFlag, 1);
  EXPECT_EQ(snap->localStrength, fix.autoFixStrength);
  EXPECT_EQ(snap->localBrightening, fix.localBrightening);
  EXPECT_EQ(snap->statistics[0], fix.analysis.cells[0].ycc[QORAutoFixCell::Y].mean);
  EXPECT_EQ(snap->statistics[5 * 7 + 4], fix.analysis.cells[0].chroma[QORAutoFixCell::Hue].variance);
  EXPECT_EQ(snap->autoFixWords[3], fix.analysis.cells[0].extremes[QORAutoFixCell::ShadowLuma]);
  EXPECT_EQ(snap->colorSpace, 0);
  const std::vector<uint8_t> want = first.Final(photo);
  ASSERT_FALSE(want.empty());

  Context second;
  QOR_SetExifDateTimeOriginal(&second.param, 20251224, 90000);
  QOR_SetCorrectionParam(&second.param, snap.get());
  ASSERT_EQ(second.param.lastError, 0);
  QORParamState& s = second.State();
  ASSERT_EQ(s.faces.size(), 1u);
  EXPECT_EQ(s.faces[0].e2, PortraitFace().e2);
  EXPECT_EQ(s.faces[0].score, 80);
  EXPECT_EQ(s.layoutValues, (std::vector<int>{7}));
  EXPECT_EQ(s.otherFaceKinds, (std::vector<int>{8}));
  EXPECT_EQ(s.exif.flash, 1);
  EXPECT_EQ(s.exif.dateTimeOriginal[0], 20251224) << "the photo's own date stays";
  EXPECT_EQ(s.autoFix->sceneClass, fix.sceneClass);
  EXPECT_EQ(s.autoFix->decision.cellClass[35], fix.decision.cellClass[35]);
  int level = 0;
  stFuncCurrentInfo info;
  QOR_AdjustImageBrightnessStatus(&second.param, level, info);
  EXPECT_EQ(level, -20);
  EXPECT_TRUE(info.canJobBack) << "the older level came back as the older entry";
  QOR_AdjustImageBrightnessJobBack(&second.param);
  QOR_AdjustImageBrightnessStatus(&second.param, level, info);
  EXPECT_EQ(level, 15);
  QOR_AdjustImageBrightnessJobForward(&second.param);
  EXPECT_EQ(QOR_CorrectionRemoveDustPosNum(&second.param), 2);

  // Saved again, the loaded context gives the same snapshot but for the date.
  auto again = NewSnapshot();
  QOR_GetCorrectionParam(&second.param, again.get(), false);
  std::copy(snap->exif + 1, snap->exif + 3, again->exif + 1);
  EXPECT_TRUE(SameBytes(*snap, *again));

  EXPECT_EQ(second.Final(photo), want);
  // Faces, eyes, the scene and the tables came with the snapshot; the brightness mask and
  // every correction were made again.
  const QORStageReport& run = second.qor.LastStageReport();
  EXPECT_EQ(run.sensing & (0x1 | 0x4 | 0x8 | 0x40), 0);
  EXPECT_EQ(run.producing & 0x1, 0);
  EXPECT_NE(run.producing & 0x200, 0);

  // The automatic fix changed the portrait: without it the chain ends elsewhere.
  QOR_AutoImageFixOff(&first.param);
  EXPECT_NE(first.Final(photo), want);
}

// The eyes the fix found itself are corrected after loading as the fix corrected them.
TEST(Snapshot, TheFixsOwnRedEyesAreCorrectedAlikeAfterLoading) {
  Photo photo;
  Context first;
  Correct(first, photo, RedEye::kInsideTheFix);
  ASSERT_GT(first.State().autoFixRedEye.count, 0);
  auto snap = NewSnapshot();
  QOR_GetCorrectionParam(&first.param, snap.get(), false);
  EXPECT_EQ(snap->autoFixEyeCount, first.State().autoFixRedEye.count);
  EXPECT_EQ(snap->autoEyeCount, -1);
  Context second;
  QOR_SetCorrectionParam(&second.param, snap.get());
  ASSERT_EQ(second.param.lastError, 0);
  const std::vector<uint8_t> want = first.Final(photo);
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(second.Final(photo), want);
}

TEST(Snapshot, LockedJobsAreKeptButNotAppliedAgain) {
  Photo photo;
  Context first;
  Correct(first, photo);
  auto snap = NewSnapshot();
  QOR_GetCorrectionParam(&first.param, snap.get(), true);
  EXPECT_EQ(snap->locked, 1);

  Context plain;
  const std::vector<uint8_t> untouched = plain.Final(photo);
  Context second;
  QOR_SetCorrectionParam(&second.param, snap.get());
  QORParam* p = &second.param;
  QOR_AdjustImageBrightnessOff(p);
  QOR_EffectSoftFocusJobBack(p);
  int level = 0;
  stFuncCurrentInfo info;
  QOR_EffectSoftFocusStatus(p, level, info);
  EXPECT_EQ(level, 4);
  EXPECT_TRUE(info.isEnabled);
  EXPECT_FALSE(info.canJobBack);
  QOR_AdjustImageBrightnessStatus(p, level, info);
  EXPECT_TRUE(info.isEnabled) << "a locked feature is not switched off";
  EXPECT_EQ(second.Final(photo), untouched);
  EXPECT_NE(first.Final(photo), untouched);
}

TEST(Snapshot, WithoutDetectionFacesAreLeftToTheNextRun) {
  Context first;
  auto snap = NewSnapshot();
  QOR_GetCorrectionParam(&first.param, snap.get(), false);
  EXPECT_EQ(snap->faceCount, -1);
  EXPECT_EQ(snap->jobCount, 0);
  EXPECT_EQ(snap->colorSpace, 100);
  Context second;
  QOR_SetCorrectionParam(&second.param, snap.get());
  EXPECT_EQ(second.param.lastError, 0);
  EXPECT_TRUE(second.State().faces.empty());
  EXPECT_EQ(second.State().jobs.Entered().sensing & 0x1, 0);
}

TEST(Snapshot, TablesTravelHighByteFirst) {
  auto snap = NewSnapshot();
  std::vector<uint16_t> table(Snapshot::kTableEntries), back(Snapshot::kTableEntries, 0);
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint16_t>(i * 4441);
  EXPECT_FALSE(snap->GetTable(1, back.data()));
  snap->SetTable(1, table.data());
  EXPECT_EQ(snap->tableByteCounts[1], 29478);
  EXPECT_EQ(snap->tableBytes[1][2], 4441 >> 8);
  EXPECT_EQ(snap->tableBytes[1][3], 4441 & 0xFF);
  ASSERT_TRUE(snap->GetTable(1, back.data()));
  EXPECT_EQ(back, table);
}

// Each refused snapshot leaves the context as it was: the same snapshot is taken after.
TEST(Snapshot, RefusedSnapshotsLeaveTheStateAsItWas) {
  struct Case {
    const char* what;
    std::function<void(VersionedSnapshot&)> spoil;
    int error;
  };
  const Case cases[] = {
      {"faces above 300", [](VersionedSnapshot& s) { s.faceCount = 301; }, 3},
      {"faces below -1", [](VersionedSnapshot& s) { s.faceCount = -2; }, 3},
      {"auto-fix eyes above 256", [](VersionedSnapshot& s) { s.autoFixEyeCount = 257; }, 3},
      {"automatic eyes above 256", [](VersionedSnapshot& s) { s.autoEyeCount = 257; }, 3},
      {"jobs above 1000", [](VersionedSnapshot& s) { s.jobCount = 1001; }, 3},
      {"negative jobs", [](VersionedSnapshot& s) { s.jobCount = -1; }, 3},
      {"a parameter count above 23", [](VersionedSnapshot& s) { s.jobs[s.jobCount - 1].paramCount = 24; }, 3},
      {"table bytes above 29478", [](VersionedSnapshot& s) { s.tableByteCounts[0] = 29479; }, 3},
      {"part of a table", [](VersionedSnapshot& s) { s.tableByteCounts[1] = 100; }, 3},
      {"other faces above 300", [](VersionedSnapshot& s) { s.otherFaceCount = 301; }, 3},
      {"version 4.0.1", [](VersionedSnapshot& s) { s.revision = 1; }, 7},
      {"version 4.1.0", [](VersionedSnapshot& s) { s.minor = 1; }, 7},
      {"version 3.9.9", [](VersionedSnapshot& s) {
         s.major = 3;
         s.minor = s.revision = 9;
       }, 7},
  };
  Photo photo;
  Context source;
  Correct(source, photo);
  auto good = NewSnapshot<VersionedSnapshot>();
  QOR_GetCorrectionParam(&source.param, good.get(), false);
  ASSERT_GT(good->jobCount, 0);

  Context target;
  target.qor.SetImage(target.param, photo.image);
  QOR_EffectPinholeOn(&target.param, 3);
  PutFaces(target.State(), {Face(5, 5, 30, 60)});
  auto before = NewSnapshot();
  QOR_GetCorrectionParam(&target.param, before.get(), false);
  for (const Case& c : cases) {
    auto bad = NewSnapshot<VersionedSnapshot>();
    std::memcpy(static_cast<void*>(bad.get()), good.get(), sizeof *bad);
    c.spoil(*bad);
    QOR_SetCorrectionParam(&target.param, bad.get());
    EXPECT_EQ(target.param.lastError, c.error) << c.what;
    target.param.lastError = TQR_SUCCESS;
    auto after = NewSnapshot();
    QOR_GetCorrectionParam(&target.param, after.get(), false);
    EXPECT_TRUE(SameBytes(*before, *after)) << c.what;
    EXPECT_EQ(target.State().jobs.PendingCount(), 1) << c.what;
  }
  for (auto call : {+[](QORParam* p) { QOR_SetCorrectionParam(p, nullptr); },
                    +[](QORParam* p) { QOR_GetCorrectionParam(p, nullptr, true); }}) {
    call(&target.param);
    EXPECT_EQ(target.param.lastError, 3);
    target.param.lastError = TQR_SUCCESS;
  }
  QORParam none;
  QOR_SetCorrectionParam(&none, good.get());
  EXPECT_EQ(none.lastError, 3);

  // The snapshot as taken is accepted.
  QOR_SetCorrectionParam(&target.param, good.get());
  EXPECT_EQ(target.param.lastError, 0);
  EXPECT_EQ(target.State().jobs.PendingCount(), 0);
}

namespace {

// A picture of W x H turned a quarter clockwise (W and H swap), then cut to the rectangle
// at (x0, y0) of w x h of the turned picture; one byte per pixel.
std::vector<uint8_t> TurnAndCut(const std::vector<uint8_t>& src, int W, int H, int x0, int y0, int w, int h) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int tx = x0 + x, ty = y0 + y;  // in the turned picture, H wide and W high
      out[static_cast<size_t>(y) * w + x] = src[static_cast<size_t>(H - 1 - tx) * W + ty];
    }
  return out;
}

// The description of that turn and cut: the cut's corners in the picture before the turn.
QORTransInfo TurnAndCutInfo(int W, int H, int x0, int y0, int w, int h) {
  QORTransInfo info{W, H, QORQuadrangle(), 1.0, w, h};
  info.region.p0 = QORPoint(y0, H - x0);
  info.region.p1 = QORPoint(y0, H - x0 - w);
  info.region.p2 = QORPoint(y0 + h, H - x0);
  info.region.p3 = QORPoint(y0 + h, H - x0 - w);
  return info;
}

QORParamJobInfo RegionJob(int id, int level, const QORQuadrangle& q) {
  QORParamJobInfo job;
  job.id = id;
  job.level = level;
  job.position = q;
  return job;
}

}  // namespace

// Faces, eyes and the manual features' regions land on the pixels they marked once the
// picture is turned and cut.
TEST(PositionTransform, PositionsFollowAQuarterTurnAndACut) {
  constexpr int W = 120, H = 80, X0 = 10, Y0 = 15, CW = 60, CH = 90;
  Context c;
  const QORFacePosition face = Face(40, 20, 30, 80);
  PutFaces(c.State(), {face});
  c.State().otherFaces = {Face(90, 50, 12, 3)};
  QORQuadrangle skin = Face(60, 40, 16, 0);
  c.State().AddJob(RegionJob(kManualSmartSkin, 5, skin));
  QORQuadrangle dust;
  dust.p0 = QORPoint(30, 60);
  c.State().AddJob(RegionJob(kCorrectionRemoveDust, 4, dust));
  c.State().jobs.EnterPendingJobs();
  c.State().AddJob(RegionJob(kManualSmartSkin, 6, skin));  // pending: keeps its region
  // An eye each of the two red-eye lists, by their centres.
  c.State().autoRedEye.eyes = {QORRect(70, 30, 77, 37)};
  c.State().autoRedEye.count = 1;
  c.State().autoFixRedEye.eyes = {QORRect(20, 60, 25, 65)};
  c.State().autoFixRedEye.count = 1;

  // Every point marked with a 3 x 3 block of its own value.
  std::vector<uint8_t> marks(W * H, 0);
  std::vector<std::pair<QORPoint, uint8_t>> points;
  const QORFacePosition& other = c.State().otherFaces[0];
  for (const QORPoint& p : {face.p0, face.p3, face.e1, face.e2, face.m, other.e1, skin.p1, skin.p2, dust.p0,
                            QORPoint(73, 33), QORPoint(22, 62)})
    points.emplace_back(p, static_cast<uint8_t>(points.size() + 1));
  for (const auto& [p, v] : points)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) marks[(p.y + dy) * W + p.x + dx] = v;
  const std::vector<uint8_t> turned = TurnAndCut(marks, W, H, X0, Y0, CW, CH);

  ASSERT_TRUE(QOR_TransPosition(&c.param, TurnAndCutInfo(W, H, X0, Y0, CW, CH)));
  const QORFacePosition& f = c.State().faces[0];
  const QORFacePosition& o = c.State().otherFaces[0];
  std::vector<QORParamJobInfo> skins, circles;
  c.State().jobs.CollectHistory(kManualSmartSkin, skins);
  c.State().jobs.CollectHistory(kCorrectionRemoveDust, circles);
  ASSERT_EQ(skins.size(), 1u);
  ASSERT_EQ(circles.size(), 1u);
  // An eye's centre, its corners in order after the turn.
  auto eyeCentre = [](const QORRect& r) {
    EXPECT_TRUE(r.left <= r.right && r.top <= r.bottom);
    return QORPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  };
  const QORPoint moved[] = {f.p0, f.p3, f.e1, f.e2, f.m, o.e1, skins[0].position.p1, skins[0].position.p2,
                            circles[0].position.p0, eyeCentre(c.State().autoRedEye.eyes[0]),
                            eyeCentre(c.State().autoFixRedEye.eyes[0])};
  for (size_t i = 0; i < points.size(); ++i) {
    const QORPoint& p = moved[i];
    ASSERT_TRUE(p.x >= 0 && p.x < CW && p.y >= 0 && p.y < CH) << i;
    EXPECT_EQ(turned[p.y * CW + p.x], points[i].second) << "point " << i << " at " << p.x << "," << p.y;
  }
  EXPECT_EQ(f.score, 80);
  EXPECT_EQ(circles[0].level, 4);
  EXPECT_EQ(c.State().jobs.FindCurrentJob(kManualSmartSkin)->position.p1, skin.p1) << "pending job moved";

  // A half-size copy halves the dust circle's radius too.
  QORTransInfo half{W, H, QORQuadrangle(), 0.5, W / 2, H / 2};
  half.region.p0 = QORPoint(0, 0);
  half.region.p1 = QORPoint(W, 0);
  half.region.p2 = QORPoint(0, H);
  half.region.p3 = QORPoint(W, H);
  const QORPoint centre = circles[0].position.p0;
  ASSERT_TRUE(QOR_TransPosition(&c.param, half));
  circles.clear();
  c.State().jobs.CollectHistory(kCorrectionRemoveDust, circles);
  EXPECT_EQ(circles[0].level, 2);
  EXPECT_EQ(circles[0].position.p0, QORPoint(centre.x / 2, centre.y / 2));
}

// The error word decides whether a transform is tried; an inconsistent one changes nothing.
TEST(PositionTransform, RunsOnlyAfterNoErrorOrARefusedTransform) {
  constexpr int W = 40, H = 30;
  struct Case {
    tagTQRESULT before;
    bool degenerate;
    bool result;
    int after;
    bool moved;
  };
  const Case cases[] = {
      {TQR_SUCCESS, false, true, 0, true},      {TQR_TRANSFORM, false, true, 0, true},
      {TQR_MEMORY, false, false, 2, false},     {TQR_PARAMETER, false, false, 3, false},
      {TQR_SUCCESS, true, false, 8, false},     {TQR_TRANSFORM, true, false, 8, false},
  };
  for (const Case& k : cases) {
    Context c;
    PutFaces(c.State(), {Face(5, 5, 10, 50)});
    QORTransInfo info = TurnAndCutInfo(W, H, 0, 0, H, W);
    if (k.degenerate) info.region.p1 = info.region.p0;
    c.param.lastError = k.before;
    EXPECT_EQ(QOR_TransPosition(&c.param, info), k.result) << k.before;
    EXPECT_EQ(c.param.lastError, k.after) << k.before;
    EXPECT_EQ(c.State().faces[0].p0 != QORPoint(5, 5), k.moved) << k.before;
  }
  QORParam none;
  EXPECT_FALSE(QOR_TransPosition(&none, TurnAndCutInfo(W, H, 0, 0, H, W)));
  EXPECT_EQ(none.lastError, 3);
}
