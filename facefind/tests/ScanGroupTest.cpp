// The scan range, the score scale, grouping and the bound on the candidate list.
#include <gtest/gtest.h>

#include <random>

#include "facefind/detect/Group.h"
#include "facefind/detect/Scan.h"
#include "facefind/detect/WorkImage.h"
#include "facefind/tests/FdTestModel.h"

using namespace facefind;
using namespace facefind::test;

TEST(FaceFindScan, RangeAndGridStart) {
  const FdScanRange r = FdRange(300, 200, 2, 10);
  EXPECT_EQ(r.xEnd, 250);
  EXPECT_EQ(r.yEnd, 160);
  EXPECT_EQ(r.x0, 32);
  EXPECT_EQ(r.y0, 22);
  EXPECT_EQ(r.step, 5);
  const FdScanRange small = FdRange(21, 21, 1, 10);
  EXPECT_LT(small.xEnd, small.x0);  // nothing to scan, and no error
}

TEST(FaceFindScan, ScoreScale) {
  const int16_t t[11] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
  struct Case {
    int32_t sum, score;
  } cases[] = {{-5, 0}, {0, 0}, {5, 6}, {10, 12}, {55, 70}, {100, 128}, {150, 191}, {199, 253}, {200, 255}, {900, 255}};
  for (const Case& c : cases) EXPECT_EQ(FdScoreFromSum(c.sum, t, 11), c.score) << c.sum;
  const int16_t flat[11] = {};
  EXPECT_EQ(FdScoreFromSum(-100, flat, 11), 255);
  EXPECT_EQ(FdScoreFromSum(-100, t, 1), 255);
}

namespace {

FdCandidateList Of(std::initializer_list<FdCandidate> c) {
  FdCandidateList l;
  l.items.assign(c);
  return l;
}

}  // namespace

TEST(FaceFindGroup, KindsThatMayJoin) {
  const FdCandidate a{100, 100, 40, 40, 2, 0, 10};
  FdCandidate b = a;
  b.kind = 8;
  EXPECT_TRUE(FdCandidatesMatch(a, b));
  b.kind = 4;
  EXPECT_FALSE(FdCandidatesMatch(a, b));
  b = a;
  b.angle = 350;
  b.x += 11;
  EXPECT_TRUE(FdCandidatesMatch(a, b));  // 10 degrees apart around the circle, 11 px of 40
  b.x += 1;
  EXPECT_FALSE(FdCandidatesMatch(a, b));
  b.x -= 1;
  b.angle = 31;
  EXPECT_FALSE(FdCandidatesMatch(a, b));
  b = a;
  b.w = 20;
  EXPECT_FALSE(FdCandidatesMatch(a, b));
}

TEST(FaceFindGroup, SingleHitsGiveAtMostTheBestUprightOne) {
  FdCandidateList l = Of({{10, 10, 20, 20, 1, 0, 50}, {200, 10, 20, 20, 1, 18, 90}, {10, 200, 20, 20, 1, 0, 70}});
  FdGroupCandidates(l);
  ASSERT_EQ(l.items.size(), 1u);
  EXPECT_EQ(l.items[0].score, 90);
  l = Of({{10, 10, 20, 20, 1, 90, 50}, {200, 10, 20, 20, 1, 90, 90}});
  FdGroupCandidates(l);
  EXPECT_TRUE(l.items.empty());
  // A single hit goes when any group has two members; the pair is averaged.
  l = Of({{10, 10, 20, 20, 1, 0, 250}, {100, 100, 20, 20, 1, 0, 40}, {102, 101, 22, 20, 1, 18, 60}});
  FdGroupCandidates(l);
  ASSERT_EQ(l.items.size(), 1u);
  EXPECT_EQ(l.items[0].x, 101);
  EXPECT_EQ(l.items[0].w, 21);
  EXPECT_EQ(l.items[0].angle, 9);
  EXPECT_EQ(l.items[0].score, 60);
}

TEST(FaceFindGroup, OverlapKeepsTheStrongerGroup) {
  // Two pairs over one face: frontal, and a turned pair slightly beside it.
  FdCandidateList l = Of({{100, 100, 40, 40, 1, 0, 100},
                          {101, 100, 40, 40, 1, 0, 110},
                          {100, 100, 40, 40, 2, 0, 200},
                          {102, 101, 40, 40, 2, 0, 200}});
  FdGroupCandidates(l);
  ASSERT_EQ(l.items.size(), 1u);
  EXPECT_EQ(l.items[0].kind, 1);
  FdMapToImage(l, 320, 240, 640, 480);
  EXPECT_EQ(l.items[0].x, 202);  // the pair's mean 101, doubled
  EXPECT_EQ(l.items[0].w, 79);
}

TEST(FaceFindScan, NoiseCannotGrowTheCandidateListWithoutBound) {
  // A model that accepts every window, on noise that opens the edge gate everywhere.
  const HandModel m = HandModel::Layout(5);
  std::mt19937 rng(7);
  FdGreyImage work(160, 120);
  for (uint8_t& v : work.data) v = static_cast<uint8_t>(rng() % 256);
  std::vector<FdGreyImage> levels;
  ASSERT_EQ(FdBuildPyramid(std::move(work), kFdStepThird, 20, levels), kFdOk);
  FdSetupContext setup;
  FdSetupClassifiers(m.model, 31, 0, 0, 1, 0, setup);
  FdScanContext scan;
  FdCreateScanContext(setup, scan);
  FdCandidateList list;
  ASSERT_EQ(FdScanPyramid(levels, scan, list), kFdOk);
  EXPECT_EQ(list.items.size(), kFdMaxCandidates);
  FdGroupCandidates(list);  // and the grouping of a full list ends
}
