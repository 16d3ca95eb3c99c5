// The engine's face step: detector options, records to faces, order, the face lists and the
// face functions.
#include <gtest/gtest.h>

#include <cstring>

#include "phototune/engine/FaceDetection.h"
#include "phototune/engine/JobTable.h"
#include "phototune/engine/QORFunctions.h"
#include "phototune/tests/PreviewRun.h"

using namespace phototune::engine;

namespace {

// Only the size is given and no pixel is drawn, since the tests use the result just to derive
// detector options.
QORImagesDIB8_0 Dib(int w, int h) {
  QORImagesDIB8_0 d;
  d.CreateImageBuffer(w, h);
  return d;
}

// A 40-pixel square with its top at y = 10, corners in the order top-left, top-right, bottom-left,
// bottom-right. The eye points lie eyes / 2 apart, because eyeDistance counts twice the distance
// between them: 20 stands for points 10 pixels apart.
QORFaceAttribute Face(int x, int score, int kind = 1, int eyes = 20) {
  QORFaceAttribute f;
  f.p0 = QORPoint(x, 10), f.p1 = QORPoint(x + 40, 10), f.p2 = QORPoint(x, 50), f.p3 = QORPoint(x + 40, 50);
  f.e1 = QORPoint(x + 10, 20), f.e2 = QORPoint(x + 10 + eyes / 2, 20), f.m = QORPoint(x + 20, 40);
  f.score = score, f.kind = kind, f.eyeDistance = eyes, f.centre = QORPoint(x + 20, 30), f.angle = 0;
  return f;
}

// A state whose analysis image B is 320 x 240 and whose input is twice that.
struct State {
  QORParamState state;
  State() {
    state.mapper.bWidth = 320, state.mapper.bHeight = 240;
    state.mapper.aWidth = 640, state.mapper.aHeight = 480;
    state.mapper.inputWidth = 640, state.mapper.inputHeight = 480;
  }
};

}  // namespace

TEST(FaceStep, WorkSizeFollowsTheDetectionImage) {
  // Landscape and portrait must give the same words; the two sizes are not swapped with the
  // orientation.
  for (auto [w, h] : {std::pair{640, 480}, std::pair{480, 640}}) {
    FdDetectOption o;
    FdInitOption(&o);
    ASSERT_TRUE(TQFaceDetect_SetOption(o, Dib(w, h), "normalMode"));
    EXPECT_EQ(o.word[1], 555);
    EXPECT_EQ(o.word[2], 416);
    EXPECT_EQ(o.word[9], 31);
    EXPECT_EQ(o.word[10], 1);
  }
  FdDetectOption o;
  FdInitOption(&o);
  ASSERT_TRUE(TQFaceDetect_SetOption(o, Dib(640, 480), "fullSpeedMode"));
  EXPECT_EQ(o.word[14], 2);
  EXPECT_EQ(o.word[15], 10);
  FdDetectOption before;
  FdInitOption(&before);
  testing::internal::CaptureStdout();
  // The assignment inside the call puts the option back to its initial values first, so the byte
  // comparison below proves that an unknown mode name changes nothing, not even words set before
  // the name is looked at.
  EXPECT_FALSE(TQFaceDetect_SetOption(o = before, Dib(640, 480), "normal"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "faceMode_error\n");
  EXPECT_EQ(std::memcmp(&o, &before, sizeof o), 0);
}

TEST(FaceStep, RecordBecomesAFaceOnTheEngineScale) {
  FdFaceRecord r{};
  // Record corners run down the left side and up the right one, while a face goes top-left,
  // top-right, bottom-left, bottom-right. The conversion therefore has to reorder them, and p1.x =
  // 99 fails if it does not.
  r.faceAgain = {{{0, 0}, {0, 99}, {99, 99}, {99, 0}}};
  r.leftEye = {{{10, 14}, {10, 34}, {38, 34}, {38, 14}}};
  r.rightEye = {{{61, 14}, {61, 34}, {89, 34}, {89, 14}}};
  r.mouth = {{{25, 65}, {25, 84}, {74, 84}, {74, 65}}};
  r.kind = 1, r.angle = 0, r.score = 255;
  QORFaceAttribute f = TQFaceDetect_FromRecord(r);
  EXPECT_EQ(f.score, 1000);
  EXPECT_EQ(f.p1.x, 99);  // top-right
  EXPECT_EQ(f.p2.y, 99);  // bottom-left
  EXPECT_EQ(f.e1.x, 24);
  EXPECT_EQ(f.e2.x, 75);
  // Twice the distance between the eye centres: 2 x (75 - 24).
  EXPECT_EQ(f.eyeDistance, 102);
  // The mean of eyes and mouth, summed from doubled coordinates so that half pixels survive: 2 x
  // 24, 2 x 75 and 25 + 74 for the mouth. The 3 rounds the division by 6, so 49.5 becomes 50.
  EXPECT_EQ(f.centre.x, (48 + 150 + 99 + 3) / 6);
  std::vector<QORFaceAttribute> faces{f};
  TQFaceDetect_Order(faces);
  // Ordering also rewrites the score, even in a list of one face, so values from before and after
  // it are not comparable.
  EXPECT_EQ(faces[0].score, 49);
}

TEST(FaceStep, EqualScoresSortByEyeDistanceThenPosition) {
  // The two faces that tie on score and eye distance come in as 100, then 10, so a stable sort
  // without the position rule would fail.
  std::vector<QORFaceAttribute> faces{Face(100, 500, 1, 20), Face(0, 500, 1, 30), Face(50, 900), Face(10, 500, 1, 20)};
  TQFaceDetect_Order(faces);
  EXPECT_EQ(faces[0].p0.x, 50);
  EXPECT_EQ(faces[1].p0.x, 0);
  EXPECT_EQ(faces[2].p0.x, 10);
  EXPECT_EQ(faces[3].p0.x, 100);
}

TEST(FaceStep, ProfilesGoToTheirOwnListAndWeakFacesOnlyWithLayout) {
  State s;
  const std::vector<QORFaceAttribute> found{Face(10, 60), Face(100, 12), Face(200, 80, 8), Face(250, 70, 16)};
  QORAnalysisBuffer analysis;
  analysis.imageA.CreateImageBuffer(640, 480);
  for (int mask : {0x1, 0x381}) {
    // Reset empties the lists between the masks but has to keep the mapper, which only the
    // constructor of State fills.
    s.state.Reset();
    std::vector<QORFaceAttribute> all;
    StoreFaces(s.state, mask, found, all);
    FinishFaceSensing(analysis, s.state, mask, all);
    ASSERT_EQ(s.state.faces.size(), mask == 0x1 ? 1u : 2u) << mask;
    EXPECT_EQ(s.state.faces[0].p0.x, 20);  // B to input: twice
    EXPECT_EQ(s.state.otherFaces.size(), 2u);
    EXPECT_EQ(s.state.otherFaceKinds, (std::vector<int>{8, 16}));
    EXPECT_EQ(s.state.faceImageWidth, 320);
    if (mask == 0x381) {
      EXPECT_EQ(s.state.faceKinds, (std::vector<int>{1, 1}));
      EXPECT_EQ(s.state.layoutWords[0], (std::vector<int>{-1, -1}));
      EXPECT_EQ(s.state.layoutValues, (std::vector<int>{0, 0}));  // a flat image A has no edges
    }
  }
}

TEST(FaceStep, LayoutValueOfABoxPastImageAIsZero) {
  QORParamState state;
  QORImagesRAW8_0 a;
  a.CreateImageBuffer(100, 80);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 300; ++x) a.RowPtr(y)[x] = static_cast<uint8_t>((x / 3 + y) % 2 ? 250 : 0);
  QORFacePosition inside, past;
  inside.p0 = QORPoint(10, 10), inside.p1 = QORPoint(60, 10), inside.p2 = QORPoint(10, 60), inside.p3 = QORPoint(60, 60);
  past = inside;
  // Only the right edge moves, one pixel past the width of 100. The face still gets an entry, so
  // values and faces keep the same indexes.
  past.p1.x = past.p3.x = 101;
  TQLayoutSensing_AnalyzeFaces(a, {inside, past}, state);
  ASSERT_EQ(state.layoutValues.size(), 2u);
  EXPECT_GT(state.layoutValues[0], 0);
  EXPECT_EQ(state.layoutValues[1], 0);
}

TEST(FaceStep, FaceFunctionsFilterByScore) {
  phototune::test::PreviewRun run;
  QORParamState& st = *static_cast<QORParamState*>(run.param.state);
  for (int score : {10, 40, 30}) {
    QORFacePosition f;
    f.score = score;
    f.p0 = QORPoint(score, score);
    st.faces.push_back(f);
  }
  st.faceImageWidth = 320, st.faceImageHeight = 240;
  // Without a minimum score the default one applies, which drops the 10; an explicit 0 counts all
  // three.
  EXPECT_EQ(QOR_GetFacePosNum(&run.param), 2);
  EXPECT_EQ(QOR_GetFacePosNum(&run.param, 0), 3);
  QORFacePosition out[5];
  QOR_GetFacePos(&run.param, out, 5);
  EXPECT_EQ(out[0].score, 40);
  EXPECT_EQ(out[1].score, 30);
  EXPECT_EQ(out[2].score, 0);
  QOR_GetFacePos(&run.param, nullptr, 5);
  EXPECT_EQ(run.param.lastError, 3);
  int w = 0, h = 0;
  QOR_GetFaceDetectImageSize(&run.param, w, h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  QORParam none;
  // The marker value shows that a param without a state gets the error while the caller's
  // variables stay untouched.
  w = h = -7;
  QOR_GetFaceDetectImageSize(&none, w, h);
  EXPECT_EQ(none.lastError, 3);
  EXPECT_EQ(w, -7);
  EXPECT_EQ(QOR_GetFacePosNum(&none), 0);
}

TEST(FaceStep, FaceDetectJobRunsTheSensingStageOnce) {
  phototune::test::PreviewRun run;
  ASSERT_TRUE(run.ready);
  QORParamState& st = *static_cast<QORParamState*>(run.param.state);
  QOR_FaceDetectOn(&run.param);
  QOR_FaceDetectOn(&run.param);
  // Both requests wait as jobs, yet one Exec serves them. Once the faces are known, a further
  // request queues nothing.
  EXPECT_EQ(st.jobs.PendingCount(), 2);
  EXPECT_FALSE(QOR_FaceDetectStatus(&run.param));
  ASSERT_TRUE(run.Exec());
  EXPECT_EQ(run.qor.LastStageReport().sensing, 0x1);
  EXPECT_TRUE(QOR_FaceDetectStatus(&run.param));
  EXPECT_EQ(st.faceImageWidth, st.mapper.bWidth);  // the faces are those of B
  QOR_FaceDetectOn(&run.param);
  EXPECT_EQ(st.jobs.PendingCount(), 0);
}
