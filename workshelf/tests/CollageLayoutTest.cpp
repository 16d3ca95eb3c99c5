/*
 * Tests the collage layout engine directly, both the geometry of its placements and the input it
 * refuses. An engine needs a capacity and an accepted print before it takes pictures, and a
 * calculation before it returns placements. The helpers add a list of pictures under consecutive
 * ids, calculate, and collect the placements in the same order. Expected values rest on a margin
 * around the print, an 8-pixel grid and a seam of 8 pixels between pictures.
 */
#include "workshelf/works/collage/CollageLayout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using orvane::workshelf::CollageLayout;

namespace {

// Sides as stored in the image file, before the orientation is applied.
struct Pic {
  uint32_t w, h;
  int orientation;
};

// Needs an engine with capacity and print already set. The ids start at 100 in picture order, so
// result i belongs to picture i. A missing placement is reported and skipped, which leaves the
// result shorter than pics.
std::vector<CollageLayout::Placement> layOut(CollageLayout& c, const std::vector<Pic>& pics, int retry = 0) {
  for (size_t i = 0; i < pics.size(); ++i)
    EXPECT_EQ(c.addImage(uint32_t(100 + i), pics[i].w, pics[i].h, pics[i].orientation), 0) << i;
  EXPECT_EQ(c.calculate(retry), 0);
  std::vector<CollageLayout::Placement> out;
  for (size_t i = 0; i < pics.size(); ++i) {
    auto p = c.getLayout(uint32_t(100 + i));
    EXPECT_TRUE(p.has_value()) << i;
    if (p) out.push_back(*p);
  }
  return out;
}

std::vector<Pic> mixed(size_t n) {
  const Pic kinds[] = {{4000, 3000, 1}, {3000, 4000, 1}, {4000, 3000, 6}, {3000, 3000, 1},
                       {4000, 2000, 1}, {2000, 3000, 8}, {5000, 2000, 3}, {1500, 4000, 1}};
  std::vector<Pic> out;
  // As 5 and 8 have no common factor, eight pictures in a row get eight different kinds, beginning
  // 0, 5, 2, 7. The term i / 8 shifts the next group, so picture 8 starts with kind 1 and not
  // again with 0.
  for (size_t i = 0; i < n; ++i) out.push_back(kinds[(i * 5 + i / 8) % 8]);
  return out;
}

bool sameLayout(const std::vector<CollageLayout::Placement>& a, const std::vector<CollageLayout::Placement>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].width != b[i].width || a[i].height != b[i].height ||
        a[i].rotation != b[i].rotation)
      return false;
  return true;
}

}  // namespace

// With the seams taken back (4 on each side), the pictures tile one rectangle
// exactly: no gap, no overlap, centred on the print, on the 8-grid.
TEST(CollageLayout, LayoutsTileTheirBlockOnTheGridWithAnEightPixelSeam) {
  struct Case { int capacity; bool landscape; uint32_t w, h; size_t n; };
  for (const Case& c : {Case{8, true, 3000, 2000, 1}, {8, true, 3000, 2000, 2}, {8, false, 3000, 2000, 3},
                        {8, true, 2000, 3000, 4}, {8, true, 3000, 2000, 5}, {8, false, 2400, 3600, 6},
                        {8, true, 3000, 2000, 7}, {8, true, 3000, 3000, 8}, {20, true, 6000, 4000, 9},
                        {20, false, 6000, 4000, 11}, {20, true, 6000, 4000, 13}, {20, true, 4000, 6000, 15},
                        {20, true, 6000, 4000, 16}, {20, true, 6000, 4000, 17}, {20, false, 4000, 6000, 18},
                        {20, true, 6000, 4000, 19}, {20, true, 6000, 4000, 20}}) {
    SCOPED_TRACE(std::to_string(c.n) + " pictures on " + std::to_string(c.w) + "x" + std::to_string(c.h));
    CollageLayout engine;
    ASSERT_TRUE(engine.setCapacity(c.capacity));
    ASSERT_EQ(engine.initializePrint(c.landscape, c.w, c.h), 0);
    const auto placements = layOut(engine, mixed(c.n));
    ASSERT_EQ(placements.size(), c.n);
    int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN, area = 0;
    for (const auto& p : placements) {
      // One 4:3 picture on 3000 x 2000 gets x 300 and width 2392. Its left edge is 300 - 4 = 296
      // and its right edge 300 + 2392 + 4 = 2696, both multiples of 8.
      EXPECT_EQ((p.x - 4) % 8, 0);
      EXPECT_EQ((p.y - 4) % 8, 0);
      EXPECT_EQ((p.x + p.width + 4) % 8, 0);
      EXPECT_EQ((p.y + p.height + 4) % 8, 0);
      EXPECT_GT(p.width, 0);
      EXPECT_GT(p.height, 0);
      left = std::min<int64_t>(left, p.x - 4);
      top = std::min<int64_t>(top, p.y - 4);
      right = std::max<int64_t>(right, p.x + p.width + 4);
      bottom = std::max<int64_t>(bottom, p.y + p.height + 4);
      area += int64_t(p.width + 8) * (p.height + 8);
    }
    // Equal areas alone could hide an overlap that makes up for a gap, so the pairs are compared
    // as well. Only both checks together prove the tiling.
    EXPECT_EQ(area, (right - left) * (bottom - top)) << "gap or overlap";
    for (size_t i = 0; i < placements.size(); ++i)
      for (size_t j = i + 1; j < placements.size(); ++j) {
        const auto& a = placements[i];
        const auto& b = placements[j];
        EXPECT_TRUE(a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y ||
                    b.y + b.height <= a.y)
            << i << " overlaps " << j;
      }
    // Centred; the aspects are compared at a precision of 1/100, so the
    // block may reach a little into the margin.
    EXPECT_LE(std::abs((left - 0) - (int64_t(c.w) - right)), 16);
    // Rounding to the grid can make the two margins differ. In the 3000 x 2000 example they are 96
    // above and 2000 - 1896 = 104 below, a difference of 8.
    EXPECT_LE(std::abs((top - 0) - (int64_t(c.h) - bottom)), 16);
    // The smaller margin belongs to the side that limits the block, and the bounds leave room
    // around the 96 of that example.
    EXPECT_GE(std::min(left, top), 50);
    EXPECT_LE(std::min(left, top), 140) << "fills its limiting side, scaled at 1/100";
  }
}

TEST(CollageLayout, TheSameCallsGiveTheSameLayouts) {
  for (size_t n : {3u, 5u, 8u}) {
    CollageLayout a, b;
    for (CollageLayout* e : {&a, &b}) {
      e->setCapacity(8);
      e->initializePrint(true, 3000, 2000);
    }
    // Both engines get the same pictures under the same ids, so any difference would come from
    // state outside the calls.
    EXPECT_TRUE(sameLayout(layOut(a, mixed(n)), layOut(b, mixed(n)))) << n;
    // A second calculation goes on along the order sequence, in both alike.
    EXPECT_EQ(a.calculate(0), 0);
    EXPECT_EQ(b.calculate(0), 0);
    for (uint32_t id = 100; id < 100 + n; ++id) {
      EXPECT_EQ(a.getLayout(id)->x, b.getLayout(id)->x);
      EXPECT_EQ(a.getLayout(id)->y, b.getLayout(id)->y);
    }
  }
}

TEST(CollageLayout, OneVerticalPictureFillsTheLimitingSideCentred) {
  CollageLayout c;
  c.setCapacity(8);
  ASSERT_EQ(c.initializePrint(true, 3000, 2000), 0);
  const auto p = layOut(c, {{4000, 3000, 1}});
  ASSERT_EQ(p.size(), 1u);
  // The height limits: 2000 less a margin of 100 on each side leaves 1800, and 4:3 makes that 2400
  // wide. Taking off the seam of 8 gives 2392 x 1792. Centring puts the left edge at (3000 - 2400)
  // / 2 = 300.
  EXPECT_EQ(p[0].x, 300);
  EXPECT_EQ(p[0].y, 100);
  EXPECT_EQ(p[0].width, 2392);
  EXPECT_EQ(p[0].height, 1792);
  EXPECT_EQ(p[0].rotation, 0);
}

TEST(CollageLayout, RotationFollowsOrientationAndTheTurn) {
  struct Case { bool landscape; int orientation; int rotation; };
  // Orientations 1, 3, 6 and 8 stand for 0, 180, 90 and 270 degrees. Without landscape another 90
  // is added, modulo 360, so orientation 8 gives 270 + 90 = 360, which is 0.
  for (const Case& c : {Case{true, 1, 0}, {true, 3, 180}, {true, 6, 90}, {true, 8, 270}, {false, 1, 90},
                        {false, 3, 270}, {false, 6, 180}, {false, 8, 0}}) {
    CollageLayout e;
    e.setCapacity(8);
    ASSERT_EQ(e.initializePrint(c.landscape, 3000, 2000), 0);
    const auto p = layOut(e, {{4000, 3000, c.orientation}, {3000, 3000, c.orientation}});
    for (const auto& one : p) EXPECT_EQ(one.rotation, c.rotation) << c.landscape << " " << c.orientation;
  }
  // Orientation 6 exchanges the sides: a 4000 × 3000 file is laid out upright.
  CollageLayout e;
  e.setCapacity(8);
  e.initializePrint(true, 3000, 2000);
  const auto p = layOut(e, {{4000, 3000, 6}});
  EXPECT_GT(p[0].height, p[0].width);
}

TEST(CollageLayout, RefusalsChangeNothing) {
  CollageLayout c;
  EXPECT_EQ(c.addImage(1, 1000, 1000, 1), 1) << "no capacity yet";
  EXPECT_FALSE(c.setCapacity(10));
  EXPECT_EQ(c.capacity(), 0u);
  ASSERT_TRUE(c.setCapacity(8));
  // A refused capacity keeps the previous one instead of resetting it to 0.
  EXPECT_FALSE(c.setCapacity(0));
  EXPECT_EQ(c.capacity(), 8u);

  // Both sides must leave an inner area: (100, 5000) once wrapped around.
  struct Size { uint32_t w, h; int answer; };
  // Each side must be at least 300, however long the other is. The last row needs the full range
  // of uint32_t, as 4000000000 does not fit in a signed 32-bit integer.
  for (const Size& s : {Size{299, 299, 1}, {299, 300, 1}, {100, 5000, 1}, {5000, 200, 1}, {300, 300, 0},
                        {300, 5000, 0}, {4000000000u, 300, 0}})
    EXPECT_EQ(c.initializePrint(true, s.w, s.h), s.answer) << s.w << "x" << s.h;

  ASSERT_EQ(c.initializePrint(true, 3000, 2000), 0);
  EXPECT_EQ(c.calculate(0), 1) << "no pictures";
  struct Add { uint32_t id, w, h; int answer; };
  // The limits are tested on both sides: 64 x 192 is exactly 3:1 and accepted, 193 is too long, a
  // side of 63 is too short, and 10000 x 10000 is the largest area taken. The last row repeats id
  // 1. Only ids 1 and 4 are added.
  for (const Add& a : {Add{1, 64, 192, 0}, {2, 64, 193, 1}, {3, 193, 64, 1}, {4, 10000, 10000, 0},
                       {5, 10001, 10000, 1}, {6, 63, 100, 1}, {1, 500, 500, 1}})
    EXPECT_EQ(c.addImage(a.id, a.w, a.h, 1), a.answer) << a.id << " " << a.w << "x" << a.h;
  // Six more pictures join the two accepted above and fill the capacity of 8.
  for (uint32_t id = 10; id < 16; ++id) EXPECT_EQ(c.addImage(id, 800, 600, 1), 0);
  EXPECT_EQ(c.addImage(99, 800, 600, 1), 1) << "capacity of 8 reached";

  EXPECT_FALSE(c.getLayout(1).has_value()) << "nothing calculated";
  // Valid retries run from 0 to 14. The extreme values would also expose arithmetic done on the
  // number before its range is checked.
  for (const int retry : {15, -1, INT32_MAX, INT32_MIN}) EXPECT_EQ(c.calculate(retry), 1) << retry;
  EXPECT_EQ(c.calculate(14), 0);
  EXPECT_TRUE(c.getLayout(1).has_value());
  // Id 2 was refused by addImage, so even a successful calculation has no placement for it.
  EXPECT_FALSE(c.getLayout(2).has_value());
  ASSERT_EQ(c.initializePrint(true, 3000, 2000), 0);
  EXPECT_FALSE(c.getLayout(1).has_value()) << "a new print forgets the layout";
}

// The layout divides by the print's inner size, which only a print gives.
TEST(CollageLayout, NothingIsTakenOrLaidOutBeforeAPrint) {
  CollageLayout c;
  ASSERT_TRUE(c.setCapacity(8));
  // The second pass shows that a refused print counts as none. The refused picture leaves nothing
  // behind either, because id 1 can still be added once a valid print exists.
  for (const bool tryRefusedPrint : {false, true}) {
    if (tryRefusedPrint) {
      EXPECT_EQ(c.initializePrint(true, 100, 100), 1);
    }
    EXPECT_EQ(c.addImage(1, 1000, 1000, 1), 1);
    EXPECT_EQ(c.calculate(0), 1);
    EXPECT_FALSE(c.getLayout(1).has_value());
  }
  ASSERT_EQ(c.initializePrint(true, 3000, 2000), 0);
  EXPECT_EQ(c.addImage(1, 1000, 1000, 1), 0);
  EXPECT_EQ(c.calculate(0), 0);
  EXPECT_TRUE(c.getLayout(1).has_value());
}

TEST(CollageLayout, PicturesAreDealtOutOverThePrints) {
  CollageLayout c;
  EXPECT_TRUE(c.getImageNumOnOnePrint(5).empty()) << "no capacity";
  c.setCapacity(8);
  struct Case { int count; std::vector<int> perPrint; };
  // The number of prints is the count divided by the capacity, rounded up, and the pictures are
  // spread evenly with the larger shares first: 17 at 8 per print need three, giving 6, 6 and 5.
  // Counts outside 1 to 999 give an empty list.
  for (const Case& k : {Case{1, {1}}, {8, {8}}, {10, {5, 5}}, {11, {6, 5}}, {17, {6, 6, 5}}, {0, {}}, {1000, {}},
                        {-3, {}}})
    EXPECT_EQ(c.getImageNumOnOnePrint(k.count), k.perPrint) << k.count;
  // The highest accepted count: 999 / 8 is 124.875, so 125 prints.
  EXPECT_EQ(c.getImageNumOnOnePrint(999).size(), 125u);
  c.setCapacity(20);
  EXPECT_EQ(c.getImageNumOnOnePrint(41), (std::vector<int>{14, 14, 13}));
}

TEST(CollageLayout, HugePrintsDoNotWrapAround) {
  CollageLayout c;
  c.setCapacity(20);
  // The product of these sides is 3 * 10^18, far beyond 32 bits but within a signed 64-bit
  // integer.
  ASSERT_EQ(c.initializePrint(true, 2000000000u, 1500000000u), 0);
  const auto p = layOut(c, mixed(20));
  for (const auto& one : p) {
    EXPECT_GE(one.x, 96);
    EXPECT_GT(one.width, 0);
    // The sum is formed in 64 bits so that a wrong placement close to the 32-bit limit cannot
    // overflow and pass the check.
    EXPECT_LE(int64_t(one.x) + one.width, 2000000000 - 96);
  }
}
