// The detector's interface: option and image checks, the face record, the result block.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "facefind/detect/Detect.h"
#include "facefind/detect/FaceFind.h"
#include "facefind/tests/FdTestModel.h"

using namespace facefind;
using namespace facefind::test;

// Starts from the defaults and changes one word at a time, so a wrong code points at a single
// check.
TEST(FaceFindInterface, OptionWordsAreCheckedInOrder) {
  EXPECT_EQ(FdInitOption(nullptr), kFdBadArgument);
  const FdDetectOption d = Defaults();
  EXPECT_EQ(d.word[0], kFdOptionTag);
  // Compares the tag as it lies in memory, so the machine's byte order matters as well as the
  // value.
  EXPECT_EQ(std::memcmp(&d.word[0], "PF14", 4), 0);
  EXPECT_EQ(FdCheckOption(d), kFdOk);
  struct Case {
    int word, value, code;
  } cases[] = {
      {12, 19, kFdBadArgument}, {1, 200, kFdBadWorkSize}, {2, 19, kFdBadWorkSize}, {3, -2, kFdBadArgument},
      {4, 3, kFdBadArgument},   {9, 0, kFdBadArgument},   {9, 32, kFdBadArgument}, {10, 3, kFdBadArgument},
      {11, 2, kFdBadArgument},  {13, 11, kFdBadArgument}, {14, 0, kFdBadArgument}, {14, 3, kFdBadArgument},
      {15, 11, kFdBadArgument}, {3, -1, kFdOk},           {3, 7, kFdOk},           {13, 10, kFdOk},
  };
  // Values on both sides of a limit pin it: word 13 takes 10 and refuses 11, word 3 takes -1 and
  // refuses -2.
  for (const Case& c : cases) {
    FdDetectOption o = d;
    o.word[c.word] = c.value;
    EXPECT_EQ(FdCheckOption(o), c.code) << "word " << c.word << " = " << c.value;
  }
  // The work size is checked first: both faults at once report the work size.
  FdDetectOption both = d;
  both.word[1] = 200;
  both.word[13] = 99;
  EXPECT_EQ(FdCheckOption(both), kFdBadWorkSize);
}

// Each case spoils one field of a valid 64 x 64 picture with 192 byte rows. Width 50001 also makes
// the stride too short, yet the size code is expected, so the size has to be checked before the
// stride.
TEST(FaceFindInterface, BadImagesAreRefusedBeforeAnyPixelIsRead) {
  std::vector<uint8_t> px(64 * 64 * 3, 128);
  FdImageInfo good{};
  good.pixels = px.data();
  good.width = 64, good.height = 64, good.stride = 64 * 3, good.bytesPerPixel = 3;
  good.redOffset = 2, good.greenOffset = 1, good.blueOffset = 0;
  FdDetectResult* out = nullptr;
  struct Case {
    const char* name;
    void (*change)(FdImageInfo&);
    int code;
  } cases[] = {
      {"null pixels", [](FdImageInfo& i) { i.pixels = nullptr; }, kFdBadPixels},
      {"width 19", [](FdImageInfo& i) { i.width = 19; }, kFdBadImageSize},
      {"height 19", [](FdImageInfo& i) { i.height = 19; }, kFdBadImageSize},
      {"width 50001", [](FdImageInfo& i) { i.width = 50001; }, kFdBadImageSize},
      {"stride short of a row", [](FdImageInfo& i) { i.stride = 64 * 3 - 1; }, kFdBadPixels},
      {"negative stride", [](FdImageInfo& i) { i.stride = -64 * 3; }, kFdBadPixels},
      {"channel past the pixel", [](FdImageInfo& i) { i.redOffset = 3; }, kFdBadPixels},
      {"no bytes per pixel", [](FdImageInfo& i) { i.bytesPerPixel = 0; }, kFdBadPixels},
  };
  for (const Case& c : cases) {
    FdImageInfo i = good;
    c.change(i);
    EXPECT_EQ(FdFaceDetection(&i, nullptr, &out), c.code) << c.name;
    // The pointer starts null and is shared by the cases, so a refused call must leave no result
    // block behind.
    EXPECT_EQ(out, nullptr) << c.name;
  }
  EXPECT_EQ(FdFaceDetection(nullptr, nullptr, &out), kFdBadArgument);
  EXPECT_EQ(FdFaceDetection(&good, nullptr, nullptr), kFdBadArgument);
  FdDetectOption bad = Defaults();
  bad.word[12] = 19;
  EXPECT_EQ(FdFaceDetection(&good, &bad, &out), kFdBadArgument);
  bad.word[0] = 0;  // untagged: the defaults hold
  // The same bad word 12 is now ignored. The flat picture has no face, but the call must still
  // hand out a block, with count 0.
  EXPECT_EQ(FdFaceDetection(&good, &bad, &out), 0);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->count, 0);
  FdFreeDetectResult(&out);
  EXPECT_EQ(out, nullptr);
  // The first call cleared the pointer; a second one on the null block, and one without a pointer,
  // must do nothing.
  FdFreeDetectResult(&out);
  FdFreeDetectResult(nullptr);
}

TEST(FaceFindInterface, SmallestImageIsAcceptedAndAFlatOneHasNoFace) {
  const HandModel m = HandModel::Layout(1);
  // A side of 20 equals kWindow, so the picture holds just one window, and 19 is refused above; 90
  // leaves room for many positions.
  for (int side : {20, 90}) {
    std::vector<uint8_t> px(side * side, 77);
    const FdImageInfo info = GreyInfo(px, side, side);
    FdDetectResult* out = nullptr;
    // Even a model that accepts every window finds nothing where the edge gate closes.
    EXPECT_EQ(FdFaceDetectionWith(m.model, &info, nullptr, &out), 0) << side;
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->count, 0);
    FdFreeDetectResult(&out);
  }
}

namespace {

// Corners run top-left, bottom-left, bottom-right, top-right, and the far edges are inclusive: x
// 10 with width 29 ends at 38.
void ExpectBox(const FdQuad& q, int x, int y, int w, int h) {
  EXPECT_EQ(q.corner[0].x, x);
  EXPECT_EQ(q.corner[0].y, y);
  EXPECT_EQ(q.corner[1].x, x);
  EXPECT_EQ(q.corner[1].y, y + h - 1);
  EXPECT_EQ(q.corner[2].x, x + w - 1);
  EXPECT_EQ(q.corner[2].y, y + h - 1);
  EXPECT_EQ(q.corner[3].x, x + w - 1);
  EXPECT_EQ(q.corner[3].y, y);
}

}  // namespace

TEST(FaceFindRecord, UprightFrontalFaceOfWidth100IsTheTemplate) {
  FdFaceRecord r;
  // The fields are x, y, w, h, kind, angle and score.
  FdFillFaceRecord({0, 0, 100, 100, 1, 0, 200}, r);
  ExpectBox(r.face, 0, 0, 100, 100);
  // The eyes mirror each other within 0..99: the left covers columns 10 to 38, the right 99 - 38 =
  // 61 to 99 - 10 = 89.
  ExpectBox(r.leftEye, 10, 14, 29, 21);
  ExpectBox(r.rightEye, 61, 14, 29, 21);
  ExpectBox(r.mouth, 25, 65, 50, 20);
  EXPECT_EQ(std::memcmp(&r.faceAgain, &r.face, sizeof r.face), 0);
  EXPECT_EQ(r.reserved, 0);
  EXPECT_EQ(r.kind, 1);
  EXPECT_EQ(r.score, 200);
  // A kind outside the table takes the frontal template.
  FdFaceRecord odd;
  // 3 is no single FdKind value; those are 1, 2, 4, 8 and 16.
  FdFillFaceRecord({0, 0, 100, 100, 3, 0, 200}, odd);
  EXPECT_EQ(std::memcmp(&odd.leftEye, &r.leftEye, sizeof r.leftEye), 0);
}

TEST(FaceFindRecord, AngleTurnsTheTemplateClockwiseAboutItsCentre) {
  FdFaceRecord up, turned, a, b;
  FdFillFaceRecord({0, 0, 100, 100, 1, 0, 0}, up);
  // About the centre (49, 49) with y downwards, corner (0, 0) lies at (-49, -49) and turns to (49,
  // -49), which is (98, 0).
  FdFillFaceRecord({0, 0, 100, 100, 1, 90, 0}, turned);
  // The top-left corner moves to the top-right (the centre is 49 of 0..99: one short).
  EXPECT_EQ(turned.face.corner[0].x, up.face.corner[3].x - 1);
  EXPECT_EQ(turned.face.corner[0].y, up.face.corner[3].y);
  FdFillFaceRecord({10, 20, 80, 80, 2, -18, 0}, a);
  FdFillFaceRecord({10, 20, 80, 80, 2, 342, 0}, b);
  // Angles a full turn apart must agree to the byte. The compare runs on from face over five
  // quads, so it relies on their lying next to each other in the record.
  EXPECT_EQ(std::memcmp(&a.face, &b.face, 5 * sizeof(FdQuad)), 0);
  int32_t s, c;
  for (int angle : {0, 30, 90, 135, 180, 200, 270, 300, -90}) {
    FdSineCosine(angle, s, c);
    // Sine and cosine are in Q12, where 4096 is one. An error of 1 in both shifts the sum of
    // squares by at most about 11600, within the 16384 allowed.
    EXPECT_NEAR(s * s + c * c, 4096 * 4096, 2 * 4096 * 2) << angle;
  }
  // A quarter turn must be exact, with no rounding left over.
  FdSineCosine(90, s, c);
  EXPECT_EQ(s, 4096);
  EXPECT_EQ(c, 0);
}
