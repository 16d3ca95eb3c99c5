// The scan range, the score scale, grouping and the bound on the candidate list.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "facefind/detect/Group.h"
#include "facefind/detect/Scan.h"
#include "facefind/detect/WorkImage.h"
#include "facefind/tests/FdTestModel.h"

using namespace facefind;
using namespace facefind::test;

// The expected numbers follow from a margin of 10 percent, a radius of 2 and a 20-pixel window: x
// starts at 30 + 2 = 32 and ends at 300 - 30 - 20 = 250, and the step 5 is 2 * 2 + 1, so
// neighbourhoods of radius 2 tile the range without overlap.
TEST(FaceFindScan, RangeAndGridStart) {
  const FdScanRange r = FdRange(300, 200, 2, 10);
  EXPECT_EQ(r.xEnd, 250);
  EXPECT_EQ(r.yEnd, 160);
  EXPECT_EQ(r.x0, 32);
  EXPECT_EQ(r.y0, 22);
  EXPECT_EQ(r.step, 5);
  // Here the end is 21 - 2 - 20 = -1 and the start 2 + 1 = 3, so a loop up to xEnd runs zero
  // times.
  const FdScanRange small = FdRange(21, 21, 1, 10);
  EXPECT_LT(small.xEnd, small.x0);  // nothing to scan, and no error
}

// The last threshold maps to 128 and twice its distance from the first to 255. A sum of 55 gives
// 55 * 128 / 100 = 70, and 150 gives 128 + 50 * 127 / 100 = 191, both rounded down; outside that
// span the score stays at 0 or 255.
TEST(FaceFindScan, ScoreScale) {
  const int16_t t[11] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
  struct Case {
    int32_t sum, score;
  } cases[] = {{-5, 0}, {0, 0}, {5, 6}, {10, 12}, {55, 70}, {100, 128}, {150, 191}, {199, 253}, {200, 255}, {900, 255}};
  for (const Case& c : cases) EXPECT_EQ(FdScoreFromSum(c.sum, t, 11), c.score) << c.sum;
  // Equal thresholds, or a single one, leave no span to scale over; the full score is expected
  // then, even for a negative sum.
  const int16_t flat[11] = {};
  EXPECT_EQ(FdScoreFromSum(-100, flat, 11), 255);
  EXPECT_EQ(FdScoreFromSum(-100, t, 1), 255);
}

namespace {

// The braces of a candidate read x, y, w, h, kind, angle, score.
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
  // A plain difference between 350 and 0 would be 350 degrees, so this pair joins only if the
  // angle wraps.
  b.angle = 350;
  b.x += 11;
  EXPECT_TRUE(FdCandidatesMatch(a, b));  // 10 degrees apart around the circle, 11 px of 40
  b.x += 1;
  EXPECT_FALSE(FdCandidatesMatch(a, b));
  // Back to the accepted 11 pixels, so that the angle of 31 alone causes the refusal.
  b.x -= 1;
  b.angle = 31;
  EXPECT_FALSE(FdCandidatesMatch(a, b));
  b = a;
  b.w = 20;
  EXPECT_FALSE(FdCandidatesMatch(a, b));
}

// The three hits of the first list lie too far apart to join. The 18-degree hit still counts as
// upright and wins with 90, while the second list, all at 90 degrees, leaves nothing.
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
  // The pair's position, size and angle are means, (100 + 102) / 2 = 101 for x, but its score is
  // the higher of the two, 60 and not 50. The lone hit goes despite its 250.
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
  // The frontal pair is expected to stay although its scores, 100 and 110, are below the turned
  // pair's 200.
  FdGroupCandidates(l);
  ASSERT_EQ(l.items.size(), 1u);
  EXPECT_EQ(l.items[0].kind, 1);
  FdMapToImage(l, 320, 240, 640, 480);
  EXPECT_EQ(l.items[0].x, 202);  // the pair's mean 101, doubled
  // The width fits doubling the last covered pixel: 101 + 39 = 140 goes to 280, and 202 to 280 is
  // 79 pixels, not 80.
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
  // Equality checks both sides of the bound: the list does fill up, and it stops there. The first
  // level alone offers 141 * 101 window positions.
  EXPECT_EQ(list.items.size(), kFdMaxCandidates);
  FdGroupCandidates(list);  // and the grouping of a full list ends
}

namespace {

// The scan the plain way, window by window through FdBindLevelMaps and the plain stage
// evaluations: what the scan must reproduce candidate for candidate.
std::vector<FdCandidate> PlainScan(const std::vector<FdGreyImage>& levels, FdScanContext& scan) {
  // Windows on the coarse grid face the edge gate and the pattern stages first. Around a grid
  // window that passes, the positions within r are tried with both stages, and the best set at a
  // position gives its candidate.
  const int r = scan.setup->radius;
  std::vector<FdCandidate> out;
  for (const FdGreyImage& level : levels) {
    // Marks where this level's candidates begin, so the scaling at the end leaves those of earlier
    // levels alone.
    const size_t first = out.size();
    const FdScanRange range = FdRange(level.width, level.height, r, scan.setup->margin);
    FdLevelMaps maps;
    FdBuildLevelMaps(level, maps);
    // Binding is repeated per level because the maps are new and the offsets below count in their
    // pitch.
    EXPECT_EQ(FdBindLevelMaps(scan, maps), kFdOk);
    const int pitch = maps.pitch;
    const int32_t* e = maps.edge.data();
    for (int y = range.y0; y <= range.yEnd; y += range.step)
      for (int x = range.x0; x <= range.xEnd; x += range.step) {
        // The integral has a leading row and column of zeros, so these corners enclose pixels 1 to
        // 18 of the window both ways, 324 in all. Fewer than 60 edge pixels among them close the
        // gate.
        const int32_t* e0 = e + (y + 1) * pitch + x + 1;
        const int32_t* e1 = e + (y + 19) * pitch + x + 1;
        if (e1[18] - e1[0] - e0[18] + e0[0] < 60) continue;
        std::vector<std::pair<size_t, int32_t>> listed;
        for (size_t i = 0; i < scan.sets.size(); ++i)
          if (int32_t sum = 0; FdEvalPatternStages(scan.sets[i], y * pitch + x, sum)) listed.push_back({i, sum});
        if (listed.empty()) continue;
        // The neighbourhood is clipped at 0 and at the range's end but not at its start, so with r
        // = 1 and no margin the grid start 1 also reaches position 0.
        for (int yy = std::max(y - r, 0); yy <= std::min(y + r, range.yEnd); ++yy)
          for (int xx = std::max(x - r, 0); xx <= std::min(x + r, range.xEnd); ++xx) {
            // A score of -1 means that no set has passed yet; even a score of 0 replaces it.
            FdCandidate c{xx, yy, 0, 0, 0, 0, -1};
            int firstGroup = -1;
            // The sum is a copy, so what the stages do to it at one position does not leak into
            // the next.
            for (auto [i, sum] : listed) {
              const FdScanSet& s = scan.sets[i];
              const FdClassifierDesc& d = s.set->desc;
              // Sets come sorted by group, so once one has passed, sets of later groups cannot
              // take part and the loop may end.
              if (firstGroup >= 0 && d.group > firstGroup) break;
              const int32_t q = yy * pitch + xx;
              // The grid window itself already has its pattern sum from the gate pass.
              if (!(xx == x && yy == y) && !FdEvalPatternStages(s, q, sum)) continue;
              if (!FdEvalRectStage(s, maps.grey.data(), q, sum)) continue;
              const int32_t score = FdScoreFromSum(sum, d.thresholds, d.thresholdCount);
              if (firstGroup < 0) firstGroup = d.group;
              // The strict comparison lets the earlier set win a tie, which makes the set order
              // part of the result.
              if (score > c.score) c = {xx, yy, s.windowWidth, s.windowHeight, d.kind, d.angle, score};
            }
            if (c.score >= 0 && out.size() < kFdMaxCandidates) out.push_back(c);
          }
      }
    // The scale to the first level is a 12-bit fixed-point ratio, rounded down twice: from width
    // 127 to 160 it is 5160, and x = 10 becomes 51600 / 4096 = 12. The width ratio serves y and h
    // too.
    const int64_t f = static_cast<int64_t>(levels[0].width) * 4096 / level.width;
    for (size_t i = first; i < out.size(); ++i)
      for (int32_t* v : {&out[i].x, &out[i].y, &out[i].w, &out[i].h}) *v = static_cast<int32_t>(f * *v / 4096);
  }
  return out;
}

bool Same(const FdCandidate& a, const FdCandidate& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h && a.kind == b.kind && a.angle == b.angle &&
         a.score == b.score;
}

}  // namespace

TEST(FaceFindScan, ScanFindsWhatThePlainEvaluationFinds) {
  struct Case {
    int w, h, patterns, orientation, radius, margin;
  } cases[] = {{20, 20, 12, 0, 1, 0},  {21, 23, 45, 1, 1, 0},  {37, 29, 3, 1, 2, 0},  {64, 41, 5, 2, 1, 7},
               {101, 77, 12, 1, 1, 0}, {160, 121, 45, 0, 2, 3}, {97, 130, 45, 1, 1, 0}, {75, 60, 10, 2, 2, 0}};
  size_t found = 0;
  for (const Case& c : cases) {
    HandModel m = HandModel::Layout(11, true, c.patterns, 40);
    // Thresholds that stop some windows at every check, so every exit of the stages is taken.
    std::mt19937 rng(c.w * 131 + c.patterns);
    // Only values change, not vector sizes, so the pointers set by Bind stay valid.
    for (auto& set : m.patterns)
      for (size_t j = 0; j < set.size(); ++j) set[j].threshold = static_cast<int16_t>(-int(rng() % 40) - 15 * int(j));
    for (auto& set : m.rects)
      for (size_t j = 0; j < set.size(); ++j) set[j].threshold = static_cast<int16_t>(-int(rng() % 60) - 20 * int(j));
    // Noise in blocks beside a flat part, so the edge gate both opens and closes.
    FdGreyImage work(c.w, c.h);
    // Blocks are 3 pixels wide and 2 high; the flat left third has no edges.
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        work.Row(y)[x] = x < c.w / 3 ? 90 : static_cast<uint8_t>((x / 3 * 7919 + y / 2 * 104729 + c.w) % 251);
    std::vector<FdGreyImage> levels;
    ASSERT_EQ(FdBuildPyramid(std::move(work), kFdStepThird, 20, levels), kFdOk);
    FdSetupContext setup;
    FdSetupClassifiers(m.model, 31, 3, c.orientation, c.radius, c.margin, setup);
    FdScanContext scan;
    FdCreateScanContext(setup, scan);
    FdCandidateList list;
    ASSERT_EQ(FdScanPyramid(levels, scan, list), kFdOk);
    // The plain scan binds its own maps into the context it gets, so it takes a fresh one and
    // depends on nothing the tested scan left behind.
    FdScanContext plain;
    FdCreateScanContext(setup, plain);
    const std::vector<FdCandidate> expected = PlainScan(levels, plain);
    // With both ends given, a difference in length fails as well as one in order or in a field.
    EXPECT_TRUE(std::equal(list.items.begin(), list.items.end(), expected.begin(), expected.end(), Same))
        << c.w << " x " << c.h << ", " << c.patterns << " pattern features: " << list.items.size()
        << " candidates, plainly " << expected.size();
    found += expected.size();
  }
  EXPECT_GT(found, 0u);  // the comparison saw candidates, not only empty lists
}
