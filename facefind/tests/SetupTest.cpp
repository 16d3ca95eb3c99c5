// The call's list of classifier sets, the class tables, mirroring and quarter turns.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

#include "facefind/detect/LevelMaps.h"
#include "facefind/detect/Scan.h"
#include "facefind/detect/Setup.h"
#include "facefind/tests/FdTestModel.h"

using namespace facefind;
using namespace facefind::test;

namespace {

std::vector<int> Angles(const FdSetupContext& s) {
  std::vector<int> a;
  for (const FdClassifierSet& set : s.sets) a.push_back(set.desc.angle);
  return a;
}

}  // namespace

TEST(FaceFindSetup, KindMaskAndOrientationGiveTheSetList) {
  const HandModel m = HandModel::Layout(2);
  FdSetupContext s;
  FdSetupClassifiers(m.model, 31, 0, 1, 1, 0, s);
  EXPECT_EQ(s.sets.size(), 100u);
  FdSetupClassifiers(m.model, 1, 0, 0, 1, 0, s);
  EXPECT_EQ(Angles(s), (std::vector<int>{0, -18, 18, -36, 36}));
  FdSetupClassifiers(m.model, 4, 0, 0, 1, 0, s);
  ASSERT_EQ(s.sets.size(), 5u);
  for (const FdClassifierSet& set : s.sets) {
    EXPECT_EQ(set.desc.kind, 4);
    EXPECT_EQ(set.desc.owned, 1);
  }
  EXPECT_EQ(Angles(s), (std::vector<int>{0, 18, -18, 36, -36}));  // negated, then sorted stably
  FdSetupClassifiers(m.model, 1, 0, 2, 1, 0, s);
  ASSERT_EQ(s.sets.size(), 15u);
  for (const FdClassifierSet& set : s.sets) {
    const int base = set.desc.angle - set.desc.rotation;
    EXPECT_NE(set.desc.rotation, 180);
    EXPECT_TRUE(base >= -36 && base <= 36) << set.desc.angle;
  }
  // Whole sort order: groups first, then the size of the angle.
  FdSetupClassifiers(m.model, 31, 0, 1, 1, 0, s);
  for (size_t i = 1; i < s.sets.size(); ++i) {
    const FdClassifierDesc &a = s.sets[i - 1].desc, &b = s.sets[i].desc;
    EXPECT_LE(std::abs(a.angle) + 360 * a.group, std::abs(b.angle) + 360 * b.group) << i;
  }
}

TEST(FaceFindSetup, SensitivityPicksTheFinalThreshold) {
  const HandModel m = HandModel::Layout(3, false);
  FdSetupContext s;
  for (int sens : {0, 4, 10}) {
    FdSetupClassifiers(m.model, 31, sens, 0, 1, 0, s);
    for (const FdClassifierSet& set : s.sets) EXPECT_EQ(set.finalThreshold, set.desc.thresholds[sens]);
  }
  // The model's own tables stay as they were.
  EXPECT_EQ(m.rects[0].back().threshold, INT16_MAX);
}

TEST(FaceFindSetup, ClassTablesAndMirrorPermutation) {
  const FdClassTables& t = FdClasses();
  int uniform = 0;
  for (int c = 0; c < 256; ++c) uniform += t.byRotation[0][c] != 0;
  EXPECT_EQ(uniform, 58);
  EXPECT_EQ(t.byRotation[0][0], 1);    // code 0 is the first uniform code
  EXPECT_EQ(t.byRotation[0][255], 58);
  EXPECT_EQ(t.byRotation[0][0x05], 0);  // four changes around the ring
  for (int j = 0; j < kPatternClasses; ++j) EXPECT_EQ(t.mirror[t.mirror[j]], j);
  EXPECT_EQ(t.mirror[0], 0);
  // Four quarter turns of a code are the identity; 90 degrees reads the code turned back.
  EXPECT_EQ(t.byRotation[1][0x02], t.byRotation[0][0x80]);  // top seen as left after a quarter turn back
}

namespace {

FdGreyImage RandomPatch(unsigned seed) {
  std::mt19937 rng(seed);
  FdGreyImage p(kWindow, kWindow);
  for (uint8_t& v : p.data) v = static_cast<uint8_t>(rng() % 256);
  return p;
}

FdGreyImage Turned(const FdGreyImage& in, int quarter) {  // clockwise on screen
  FdGreyImage out = in;
  for (int q = 0; q < quarter; ++q) {
    FdGreyImage r(kWindow, kWindow);
    for (int y = 0; y < kWindow; ++y)
      for (int x = 0; x < kWindow; ++x) r.Row(x)[kWindow - 1 - y] = out.Row(y)[x];
    out = r;
  }
  return out;
}

FdGreyImage Mirrored(const FdGreyImage& in) {
  FdGreyImage out = in;
  for (int y = 0; y < kWindow; ++y)
    for (int x = 0; x < kWindow; ++x) out.Row(y)[kWindow - 1 - x] = in.Row(y)[x];
  return out;
}

// The pattern and rectangle sums of every set of a list on one 20 x 20 picture, by the
// set's angle before any quarter turn.
std::map<int, std::pair<int32_t, int32_t>> Sums(const FdSetupContext& s, const FdGreyImage& patch) {
  FdLevelMaps maps;
  FdBuildLevelMaps(patch, maps);
  FdScanContext scan;
  FdCreateScanContext(s, scan);
  EXPECT_EQ(FdBindLevelMaps(scan, maps), kFdOk);
  std::map<int, std::pair<int32_t, int32_t>> out;
  for (const FdScanSet& set : scan.sets) {
    int32_t pattern = 0;
    EXPECT_TRUE(FdEvalPatternStages(set, 0, pattern));
    int32_t sum = pattern;
    EXPECT_TRUE(FdEvalRectStage(set, maps.grey.data(), 0, sum));
    out[set.set->desc.angle - set.set->desc.rotation] = {pattern, sum};
  }
  return out;
}

}  // namespace

TEST(FaceFindSetup, TurnedAndMirroredSetsSeeTheTurnedAndMirroredPicture) {
  const HandModel m = HandModel::Layout(4, true, 40, 40);
  FdSetupContext upright, turned, mirrored;
  FdSetupClassifiers(m.model, 2, 0, 0, 1, 0, upright);
  FdSetupClassifiers(m.model, 2, 0, 1, 1, 0, turned);
  FdSetupClassifiers(m.model, 4, 0, 0, 1, 0, mirrored);
  for (unsigned seed = 0; seed < 4; ++seed) {
    const FdGreyImage patch = RandomPatch(seed);
    const auto base = Sums(upright, patch);
    ASSERT_EQ(base.size(), 5u);
    for (int quarter = 1; quarter <= 3; ++quarter) {
      FdSetupContext only;
      only.sets.clear();
      for (const FdClassifierSet& s : turned.sets)
        if (s.desc.rotation == 90 * quarter) only.sets.push_back(s);
      ASSERT_EQ(only.sets.size(), upright.sets.size());
      EXPECT_EQ(Sums(only, Turned(patch, quarter)), base) << "quarter " << quarter;
    }
    // A mirrored set carries the negated angle of its source.
    const auto mirroredSums = Sums(mirrored, Mirrored(patch));
    for (const auto& [angle, sums] : base) EXPECT_EQ(mirroredSums.at(-angle), sums) << angle;
  }
  // Mirroring twice restores the features.
  const FdClassifierDesc& d = m.descs[5];
  std::vector<FdPatternFeature> p1(d.patternCount), p2(d.patternCount);
  std::vector<FdRectFeature> r1(d.rectCount), r2(d.rectCount);
  FdMirrorPatterns(d.patterns, d.patternCount, p1.data());
  FdMirrorPatterns(p1.data(), d.patternCount, p2.data());
  FdMirrorRects(d.rects, d.rectCount, r1.data());
  FdMirrorRects(r1.data(), d.rectCount, r2.data());
  EXPECT_EQ(std::memcmp(p2.data(), d.patterns, sizeof(FdPatternFeature) * d.patternCount), 0);
  EXPECT_EQ(std::memcmp(r2.data(), d.rects, sizeof(FdRectFeature) * d.rectCount), 0);
}
