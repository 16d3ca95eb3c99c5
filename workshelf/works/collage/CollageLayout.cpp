// The collage engine's operations, the permutation of the passes, one layout
// pass, the finish onto the print and the evaluation. The groups themselves
// are placed in CollageGroups.cpp.
#include "workshelf/works/collage/CollageLayout.h"

#include <algorithm>
#include <cstdlib>

namespace orvane::workshelf {
namespace {

// The sizes of the groups added in turn, by picture count; the seed first.
const std::vector<uint32_t>& groupsFor(size_t n) {
  // The numbers in a row add up to its index, so a layout uses each picture once. A row that sums
  // too high would make pick return -1, which the placing code uses as an index.
  static const std::vector<uint32_t> kGroups[CollageLayout::kMaxPictures + 1] = {
      {},
      {1},
      {1, 1},
      {1, 1, 1},
      {1, 3},
      {1, 1, 3},
      {1, 2, 3},
      {1, 1, 3, 2},
      {1, 1, 3, 3},
      {1, 2, 3, 3},
      {1, 1, 3, 5},
      {1, 2, 3, 5},
      {1, 2, 3, 6},
      {1, 3, 3, 6},
      {1, 3, 4, 6},
      {1, 2, 2, 4, 6},
      {1, 2, 3, 4, 6},
      {1, 2, 3, 5, 6},
      {1, 2, 2, 3, 4, 6},
      {1, 1, 3, 3, 5, 6},
      {1, 2, 3, 3, 5, 6},
  };
  return kGroups[n];
}

// A turned print adds a quarter turn to the picture's own rotation, so 270 wraps round to 0.
// Orientations other than 3, 6 and 8 count as upright.
int rotationOf(int orientation, bool turned) {
  if (!turned) {
    switch (orientation) {
      case 3: return 180;
      case 6: return 90;
      case 8: return 270;
      default: return 0;
    }
  }
  switch (orientation) {
    case 3: return 270;
    case 6: return 180;
    case 8: return 0;
    default: return 90;
  }
}

}  // namespace

bool CollageLayout::setCapacity(int pictures) {
  if (pictures != kSmallCapacity && pictures != static_cast<int>(kMaxPictures)) return false;
  capacity_ = static_cast<uint32_t>(pictures);
  return true;
}

// A refused call leaves the previous print as it was. The pass state and the repeat counter
// survive a successful one, so calculate can carry on the sequence of orders on the next print.
int CollageLayout::initializePrint(bool landscape, uint32_t width, uint32_t height) {
  // Both sides must leave an inner area after the margins of 100: a side of
  // 200 or less would make the area empty or wrap it around.
  if (width < kMinPrintSide || height < kMinPrintSide) return 1;
  pictures_.clear();
  added_.clear();
  records_.clear();
  best_.clear();
  bestScore_ = INT32_MIN;
  calculated_ = false;
  threshold_ = 80;
  canvasW_ = width;
  canvasH_ = height;
  // When the requested orientation differs from the print's, the layout is made with swapped sides
  // and turned in finish. A 3000 × 2000 print with landscape false gets an inner area of 1800 ×
  // 2800.
  const bool keep = (width > height && landscape) || (width < height && !landscape) ||
                    (width == height && !landscape);
  turn_ = !keep;
  innerW_ = (keep ? canvasW_ : canvasH_) - 200;
  innerH_ = (keep ? canvasH_ : canvasW_) - 200;
  printReady_ = true;
  return 0;
}

std::vector<int> CollageLayout::getImageNumOnOnePrint(int count) const {
  if (count < 1 || count > 999 || capacity_ == 0) return {};
  const int prints = (count - 1) / static_cast<int>(capacity_) + 1;
  std::vector<int> perPrint(static_cast<size_t>(prints), 0);
  // Dealing in turn keeps the prints within one picture of each other: 20 pictures at capacity 8
  // give 7, 7, 6 and not 8, 8, 4.
  for (int j = 0; j < count; ++j) ++perPrint[static_cast<size_t>(j % prints)];
  return perPrint;
}

int CollageLayout::addImage(uint32_t id, uint32_t width, uint32_t height, int exifOrientation) {
  if (!printReady_ || added_.size() >= capacity_) return 1;
  // Ids must be unique because getLayout returns the first record with the id.
  for (const Picture& p : added_)
    if (p.id == id) return 1;
  if (width < kMinPictureSide || height < kMinPictureSide || width > kMaxPictureSide || height > kMaxPictureSide)
    return 1;
  // Multiplying avoids the truncation of a division: 300 × 100 passes, 301 × 100 does not. The
  // limit also keeps aspectOf and inverseOf within 33 to 300, so they are sound divisors.
  if (uint64_t(width) > kMaxAspect * uint64_t(height) || uint64_t(height) > kMaxAspect * uint64_t(width)) return 1;
  Picture p{id, width, height, exifOrientation};
  // These orientations display the picture on its side, so the layout works with the displayed
  // shape.
  if (exifOrientation == 6 || exifOrientation == 8) std::swap(p.width, p.height);
  pictures_.push_back(p);
  added_.push_back(p);
  return 0;
}

int CollageLayout::calculate(int retry) {
  // Compared, not multiplied: a huge retry must not wrap around into range.
  if (!printReady_ || pictures_.empty() || retry < 0 || retry > kMaxRetry) return 1;
  threshold_ = 80 - 5 * retry;
  if (retry == 0) {
    // The first call resets, since the inner width is at least 100 and the stored one starts at 0.
    // After that, up to 35 calls at the same width continue the sequence, and the next one starts
    // it again.
    if (innerW_ == lastResetInnerW_ && repeatCounter_ < kRepeats) {
      ++repeatCounter_;
    } else {
      resetPasses();
      lastResetInnerW_ = innerW_;
      repeatCounter_ = 0;
    }
  }
  // Success does not mean that a pass was accepted: if all are rejected, evaluate has left the
  // best one in records_.
  for (uint32_t pass = 0; pass < kPasses; ++pass) {
    permute();
    layoutPass();
    bool accepted = false;
    evaluate(accepted);
    if (accepted) break;
  }
  return 0;
}

std::optional<CollageLayout::Placement> CollageLayout::getLayout(uint32_t id) const {
  if (!calculated_) return std::nullopt;
  for (const Record& r : records_) {
    if (r.id != id) continue;
    return Placement{static_cast<int32_t>(r.left), static_cast<int32_t>(r.top),
                     static_cast<int32_t>(r.right - r.left), static_cast<int32_t>(r.bottom - r.top),
                     r.rotation};
  }
  return std::nullopt;
}

void CollageLayout::resetPasses() {
  permOffset_ = 0;
  permDirection_ = false;
  firstSideFlag_ = false;
  leftRightIndex_ = topBottomIndex_ = variantIndex_ = 0;
  singleBesidePairIndex_ = singleOverPairIndex_ = 0;
  bestScore_ = INT32_MIN;
  best_.clear();
  // permute reorders pictures_ in place, so the sequence repeats only if it starts again from the
  // order of adding.
  pictures_ = added_;
}

// Each pass reorders the previous pass's order, so the sequence of orders is
// fixed by the pictures added.
void CollageLayout::permute() {
  const uint32_t n = static_cast<uint32_t>(pictures_.size());
  // Needs at least one picture, which calculate checks, or n - 1 would wrap. In both directions
  // the picture at this offset comes first and stays first below, so it becomes the seed.
  permOffset_ = permOffset_ >= n - 1 ? 0 : permOffset_ + 1;
  std::vector<uint32_t> order;
  order.reserve(n);
  if (permDirection_) {
    for (uint32_t i = permOffset_; i < n; ++i) order.push_back(i);
    for (uint32_t i = 0; i < permOffset_; ++i) order.push_back(i);
  } else {
    for (uint32_t i = permOffset_ + 1; i-- > 0;) order.push_back(i);
    for (uint32_t i = n - 1; i > permOffset_; --i) order.push_back(i);
  }
  permDirection_ = !permDirection_;
  // Each round deals out the even positions, then the odd ones, to separate neighbours. With five
  // pictures, the first pass after a reset goes from 1 0 4 3 2 to 1 4 2 0 3 to 1 2 3 4 0.
  for (int round = 0; round < 2; ++round) {
    std::vector<uint32_t> next;
    next.reserve(n);
    for (size_t i = 0; i < n; i += 2) next.push_back(order[i]);
    for (size_t i = 1; i < n; i += 2) next.push_back(order[i]);
    order = std::move(next);
  }
  std::vector<Picture> reordered(n);
  for (uint32_t i = 0; i < n; ++i) reordered[i] = pictures_[order[i]];
  pictures_ = std::move(reordered);
}

void CollageLayout::layoutPass() {
  const size_t n = pictures_.size();
  slotState_.assign(n, 1);
  Block block;
  const int seed = pick(Shape::Portrait, /*preferShape=*/false);
  block.records.push_back(recordOf(seed));
  block.right = pictures_[seed].width;
  block.bottom = pictures_[seed].height;

  const std::vector<uint32_t>& groups = groupsFor(n);
  bool previousLeftRight = false;
  for (size_t g = 1; g < groups.size(); ++g) {
    // Done before each group because the band sizes come from truncating divisions, which lose too
    // much on a small block.
    normalise(block);
    bool leftRight;
    if (g == 1) {
      leftRight = firstSideFlag_;
      firstSideFlag_ = !firstSideFlag_;  // the next pass starts on the other axis
    } else if (g + 1 < groups.size()) {
      leftRight = !previousLeftRight;
    } else {
      // The last group corrects the shape: a block narrower in proportion than the inner area
      // grows sideways, otherwise up or down. A 1000 × 1000 block (100) in a 2800 × 1800 area
      // (155) gets a left or right band.
      leftRight = block.width() * 100 / block.height() < innerW_ * 100 / innerH_;
    }
    previousLeftRight = leftRight;
    placeGroup(block, groups[g], leftRight, nextSide(leftRight));
    snap(block);
  }
  finish(block);
  records_ = std::move(block.records);
  calculated_ = true;
}

void CollageLayout::normalise(Block& block) {
  const auto scale = [&block](bool up) {
    // Edges shared by two records hold the same number and so scale to the same result, which
    // opens no gap. A 64 × 192 block is doubled four times, to 1024 × 3072.
    for (int64_t* c : {&block.left, &block.top, &block.right, &block.bottom}) *c = up ? *c * 2 : *c / 2;
    for (Record& r : block.records)
      for (int64_t* c : {&r.left, &r.top, &r.right, &r.bottom}) *c = up ? *c * 2 : *c / 2;
  };
  // Bounded: a block is never empty, so each loop ends well within its limit.
  for (int i = 0; i < 64 && (block.width() > 100000 || block.height() > 100000); ++i) scale(false);
  for (int i = 0; i < 64 && block.width() > 0 && block.height() > 0 &&
                  (block.width() < 1000 || block.height() < 1000);
       ++i)
    scale(true);
}

// Closes the small gaps that rounding leaves along the block's edges.
void CollageLayout::snap(Block& block) {
  const auto near = [](int64_t a, int64_t b) {
    const int64_t d = std::llabs(a - b);
    return d >= 1 && d <= 31;
  };
  // Only edges close to the block's outline move; edges between pictures inside it stay as they
  // are.
  for (Record& r : block.records) {
    if (near(r.left, block.left)) r.left = block.left;
    if (near(r.top, block.top)) r.top = block.top;
    if (near(r.right, block.right)) r.right = block.right;
    if (near(r.bottom, block.bottom)) r.bottom = block.bottom;
  }
}

void CollageLayout::finish(Block& block) {
  // Bands only ever push left and top below 0, so after this shift both are 0 and block.bottom
  // equals the height.
  const int64_t dx = block.left < 0 ? -block.left : 0;
  const int64_t dy = block.top < 0 ? -block.top : 0;
  block.left += dx;
  block.right += dx;
  block.top += dy;
  block.bottom += dy;
  for (Record& r : block.records) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  }
  const int64_t width = std::max<int64_t>(block.width(), 1);
  const int64_t height = std::max<int64_t>(block.height(), 1);
  const bool wider = width * 100 / height > innerW_ * 100 / innerH_;
  // The inner area is at least 100 × 100, so o passes 100 by v = 10^9 at the
  // latest; the bound only keeps the loop finite.
  int64_t v = 100, o = 0;
  for (int i = 0; i < 12; ++i, v *= 10) {
    // The scale is the fraction o / v, with v raised until o has enough digits. Fitting a width of
    // 20000 into 1800 gives o = 9, 90, then 900 at v = 10000.
    o = wider ? innerW_ * v / width : innerH_ * v / height;
    if (o > 100) break;
  }
  // Taken before the block is scaled, because the records are turned in unscaled coordinates.
  const int64_t unscaledH = block.bottom;
  block.left = block.left * o / v;
  block.top = block.top * o / v;
  block.right = block.right * o / v;
  block.bottom = block.bottom * o / v;
  extentW_ = block.width();
  extentH_ = block.height();
  // On a turned print the block's height lies along the canvas width, so the extents change places
  // when centring.
  const int64_t xOffset = turn_ ? (canvasW_ - extentH_) / 2 : (canvasW_ - extentW_) / 2;
  const int64_t yOffset = turn_ ? (canvasH_ - extentW_) / 2 : (canvasH_ - extentH_) / 2;
  // Edges go down to a multiple of 8, and the 4 added or taken off below leaves a gap of 8 between
  // neighbours. A shared edge at 1003 becomes 1000, so one picture ends at 996 and the next starts
  // at 1004.
  const auto place = [&](int64_t c, int64_t offset) { return (c * o / v + offset) / 8 * 8; };
  for (Record& r : block.records) {
    if (turn_) {
      // A quarter turn clockwise; the copy is needed because the edges are overwritten one after
      // another. At a height of 1000, a record 0, 0, 300, 400 (left, top, right, bottom) becomes
      // 600, 0, 1000, 300.
      const Record t = r;
      r.left = unscaledH - t.bottom;
      r.top = t.left;
      r.right = unscaledH - t.top;
      r.bottom = t.right;
    }
    r.rotation = rotationOf(r.orientation, turn_);
    r.left = place(r.left, xOffset) + 4;
    r.top = place(r.top, yOffset) + 4;
    r.right = place(r.right, xOffset) - 4;
    r.bottom = place(r.bottom, yOffset) - 4;
  }
}

void CollageLayout::evaluate(bool& accepted) {
  accepted = false;
  if (!calculated_) return;
  int64_t penalty = 0;
  // Four pictures meeting in one corner read as a grid, not a collage.
  if (records_.size() <= 8) {
    bool corner = false;
    for (const Record& a : records_)
      for (const Record& b : records_)
        if (std::llabs(a.right - b.left) <= 27 && std::llabs(a.bottom - b.top) <= 27) corner = true;
    if (corner) penalty += 3;
  }
  int64_t smallest = INT64_MAX, largest = INT64_MIN;
  for (const Record& r : records_) {
    const int64_t area = (r.right - r.left) * (r.bottom - r.top);
    smallest = std::min(smallest, area);
    largest = std::max(largest, area);
  }
  // A picture squeezed to nothing counts as the worst ratio rather than
  // dividing by its zero area.
  if (smallest <= 0)
    penalty += 2;
  else if (largest / smallest > 40)
    penalty += 2;
  else if (largest / smallest > 20)
    penalty += 1;
  if (smallest < 10000) penalty += 4;
  // The percentage of the inner area that the block's outline covers, gaps included. 2000 × 1800
  // in 2800 × 1800 gives 71, which misses the first threshold of 80 but passes at retry 2, where
  // it is 70.
  const int64_t fill = extentW_ * extentH_ / (innerW_ * innerH_ / 100);
  if (penalty == 0 && fill >= threshold_) {
    accepted = true;
    return;
  }
  const int64_t score = fill - 10 * penalty;
  // On a tie the earlier pass stays. The starting score lies below any real one, so the first
  // rejected pass is always stored.
  if (score > bestScore_) {
    bestScore_ = score;
    best_ = records_;
  }
  records_ = best_;
}

}  // namespace orvane::workshelf
