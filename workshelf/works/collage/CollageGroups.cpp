// Placing one group of pictures as a band on a side of the collage block.
// Every band is laid out in its own frame from 0 (length L along the side,
// thickness T across it) so that its pictures tile it exactly, then moved on.
#include <array>

#include "workshelf/works/collage/CollageLayout.h"

namespace orvane::workshelf {
namespace {

// Used cyclically. Left/right: 1 right, 0 left; top/bottom: 1 bottom, 0 top;
// for the two pair variants: 1 the single picture first.
constexpr std::array<int, 8> kSideTable = {1, 1, 0, 1, 0, 0, 1, 0};
// 0 a row of three, 1 a portrait beside a pair, 2 a landscape over a pair.
constexpr std::array<int, 18> kVariantTable = {0, 1, 2, 2, 0, 1, 1, 2, 0, 0, 2, 1, 1, 0, 2, 2, 1, 0};

template <size_t N>
int take(const std::array<int, N>& table, uint32_t& index) {
  const int value = table[index];
  index = (index + 1) % N;
  return value;
}

}  // namespace

int CollageLayout::pick(Shape preferred, bool preferShape) {
  const auto matches = [&](const Picture& p) {
    return preferred == Shape::Portrait ? p.height > p.width : p.width > p.height;
  };
  for (size_t pass = preferShape ? 0 : 1; pass < 2; ++pass) {
    for (size_t i = 0; i < pictures_.size(); ++i) {
      if (slotState_[i] != 1 || (pass == 0 && !matches(pictures_[i]))) continue;
      slotState_[i] = 2;
      return static_cast<int>(i);
    }
  }
  return -1;
}

int CollageLayout::countFree(Shape preferred) const {
  int count = 0;
  for (size_t i = 0; i < pictures_.size(); ++i) {
    const Picture& p = pictures_[i];
    if (slotState_[i] == 1 && (preferred == Shape::Portrait ? p.height > p.width : p.width > p.height))
      ++count;
  }
  return count;
}

CollageLayout::Record CollageLayout::recordOf(int slot) const {
  const Picture& p = pictures_[static_cast<size_t>(slot)];
  Record r;
  r.id = p.id;
  r.right = p.width;
  r.bottom = p.height;
  r.orientation = p.orientation;
  r.rotation = p.orientation;
  return r;
}

int CollageLayout::nextSide(bool leftRight) {
  if (leftRight) return take(kSideTable, leftRightIndex_) == 1 ? kRight : kLeft;
  return take(kSideTable, topBottomIndex_) == 1 ? kBottom : kTop;
}

void CollageLayout::attachBand(Block& block, std::vector<Record> band, int64_t thickness, int side) {
  int64_t x = block.left, y = block.top;
  switch (side) {
    case kTop: y = block.top - thickness; block.top = y; break;
    case kBottom: y = block.bottom; block.bottom += thickness; break;
    case kLeft: x = block.left - thickness; block.left = x; break;
    default: x = block.right; block.right += thickness; break;
  }
  for (Record& r : band) {
    r.left += x;
    r.right += x;
    r.top += y;
    r.bottom += y;
    block.records.push_back(r);
  }
}

namespace {

// Lengths along L in proportion to the weights, the last taking the rest.
std::vector<int64_t> cuts(int64_t length, const std::vector<int64_t>& weights, int64_t sum) {
  std::vector<int64_t> at{0};
  for (size_t i = 0; i + 1 < weights.size(); ++i) at.push_back(at.back() + length * weights[i] / sum);
  at.push_back(length);
  return at;
}

}  // namespace

void CollageLayout::placeGroup(Block& block, uint32_t size, bool leftRight, int side) {
  const int64_t length = leftRight ? block.height() : block.width();
  const Shape preferred = preferredFor(leftRight);
  // A band frame rectangle: (u0, u1) along the length, (0, thickness) across.
  const auto rect = [leftRight](Record r, int64_t u0, int64_t u1, int64_t thickness) {
    if (leftRight) {
      r.left = 0, r.right = thickness, r.top = u0, r.bottom = u1;
    } else {
      r.left = u0, r.right = u1, r.top = 0, r.bottom = thickness;
    }
    return r;
  };

  if (size == 1) {
    const int p = pick(preferred);
    const Picture& pic = pictures_[static_cast<size_t>(p)];
    const int64_t thickness =
        leftRight ? int64_t(pic.width) * length / pic.height : int64_t(pic.height) * length / pic.width;
    attachBand(block, {rect(recordOf(p), 0, length, thickness)}, thickness, side);
    return;
  }
  if (size == 2) {
    const int a = pick(preferred), b = pick(preferred);
    const int64_t ra = aspectOf(a), rb = aspectOf(b);
    const int64_t la = length * (leftRight ? rb : ra) / (ra + rb);
    const int64_t thickness = leftRight ? la * ra / 100 : la * 100 / ra;
    attachBand(block, {rect(recordOf(a), 0, la, thickness), rect(recordOf(b), la, length, thickness)},
               thickness, side);
    return;
  }
  if (size == 3) {
    placeThree(block, leftRight, side);
    return;
  }
  if (size == 5 || size == 6) {
    placeSmallBlock(block, size, leftRight, side);
    return;
  }
  // A row of four; the preferred shapes go to both ends when there are two.
  const int preferredFree = countFree(preferred);
  std::vector<int> picks;
  for (uint32_t i = 0; i < size; ++i) picks.push_back(pick(preferred));
  if (size == 4 && preferredFree == 2) picks = {picks[0], picks[2], picks[3], picks[1]};
  placeRow(block, picks, leftRight, side);
}

void CollageLayout::placeThree(Block& block, bool leftRight, int side) {
  const int64_t length = leftRight ? block.height() : block.width();
  const auto box = [this](int slot, int64_t l, int64_t t, int64_t r, int64_t b) {
    Record rec = recordOf(slot);
    rec.left = l, rec.top = t, rec.right = r, rec.bottom = b;
    return rec;
  };
  const int variant = take(kVariantTable, variantIndex_);

  if (variant == 1) {
    // One portrait picture beside a pair stacked one above the other.
    const int single = pick(Shape::Portrait);
    const int upper = pick(Shape::Landscape), lower = pick(Shape::Landscape);
    const int64_t f = inverseOf(single), m = inverseOf(upper) + inverseOf(lower);
    const bool singleFirst = take(kSideTable, singleBesidePairIndex_) == 1;
    int64_t thickness, singleW, pairW, bandH;
    if (leftRight) {
      singleW = aspectOf(single) * length / 100;
      pairW = length * 100 / m;
      thickness = singleW + pairW;
      bandH = length;
    } else {
      thickness = f * m * length / (f + m) / 100;
      singleW = m * length / (f + m);
      pairW = length - singleW;
      bandH = thickness;
    }
    const int64_t singleX = singleFirst ? 0 : pairW;
    const int64_t pairX = singleFirst ? singleW : 0;
    const int64_t upperH = inverseOf(upper) * bandH / m;
    attachBand(block,
               {box(single, singleX, 0, singleX + singleW, bandH), box(upper, pairX, 0, pairX + pairW, upperH),
                box(lower, pairX, upperH, pairX + pairW, bandH)},
               thickness, side);
    return;
  }
  if (variant == 2) {
    // One landscape picture above or below a pair side by side.
    const int single = pick(Shape::Landscape);
    const int first = pick(Shape::Portrait), second = pick(Shape::Portrait);
    const int64_t f = aspectOf(single), m = aspectOf(first) + aspectOf(second);
    const bool singleOnTop = take(kSideTable, singleOverPairIndex_) == 1;
    int64_t thickness, singleH, pairH, bandW, firstW;
    if (leftRight) {
      thickness = m * length * f / (m + f) / 100;
      singleH = m * length / (m + f);
      pairH = length - singleH;
      bandW = thickness;
      firstW = aspectOf(first) * length * f / (m + f) / 100;
    } else {
      singleH = length * 100 / f;
      pairH = length * 100 / m;
      thickness = singleH + pairH;
      bandW = length;
      firstW = aspectOf(first) * length / m;
    }
    const int64_t singleY = singleOnTop ? 0 : pairH;
    const int64_t pairY = singleOnTop ? singleH : 0;
    attachBand(block,
               {box(single, 0, singleY, bandW, singleY + singleH), box(first, 0, pairY, firstW, pairY + pairH),
                box(second, firstW, pairY, bandW, pairY + pairH)},
               thickness, side);
    return;
  }
  // A row of three: one picture of the preferred shape goes in the middle,
  // two go to both ends.
  const Shape preferred = preferredFor(leftRight);
  const int preferredFree = countFree(preferred);
  const int p1 = pick(preferred), p2 = pick(preferred), p3 = pick(preferred);
  std::vector<int> picks = {p1, p2, p3};
  if (preferredFree == 1) picks = {p2, p1, p3};
  if (preferredFree == 2) picks = {p1, p3, p2};
  placeRow(block, picks, leftRight, side);
}

// Each picture but the last gets its share of L by its aspect (top/bottom) or
// inverse aspect (left/right); the last takes the rest.
void CollageLayout::placeRow(Block& block, const std::vector<int>& picks, bool leftRight, int side) {
  const int64_t length = leftRight ? block.height() : block.width();
  std::vector<int64_t> weights;
  int64_t sum = 0;
  for (int p : picks) sum += weights.emplace_back(leftRight ? inverseOf(p) : aspectOf(p));
  const int64_t thickness = length * 100 / sum;
  const std::vector<int64_t> at = cuts(length, weights, sum);
  std::vector<Record> band;
  for (size_t i = 0; i < picks.size(); ++i) {
    Record r = recordOf(picks[i]);
    if (leftRight) {
      r.left = 0, r.right = thickness, r.top = at[i], r.bottom = at[i + 1];
    } else {
      r.left = at[i], r.right = at[i + 1], r.top = 0, r.bottom = thickness;
    }
    band.push_back(r);
  }
  attachBand(block, std::move(band), thickness, side);
}

int64_t CollageLayout::aspectOf(int slot) const {
  const Picture& p = pictures_[static_cast<size_t>(slot)];
  return int64_t(p.width) * 100 / p.height;
}

int64_t CollageLayout::inverseOf(int slot) const {
  const Picture& p = pictures_[static_cast<size_t>(slot)];
  return int64_t(p.height) * 100 / p.width;
}

// Five or six pictures: a small block of its own, grown from a seed of its
// own, scaled to span the side and attached as one band.
void CollageLayout::placeSmallBlock(Block& block, uint32_t size, bool leftRight, int side) {
  const int64_t length = leftRight ? block.height() : block.width();
  Block small;
  const int seed = pick(Shape::Portrait, /*preferShape=*/false);
  small.records.push_back(recordOf(seed));
  small.right = pictures_[static_cast<size_t>(seed)].width;
  small.bottom = pictures_[static_cast<size_t>(seed)].height;
  if (size == 5) {
    placeGroup(small, 1, leftRight, nextSide(leftRight));
    placeGroup(small, 3, !leftRight, nextSide(!leftRight));
  } else {
    placeGroup(small, 2, !leftRight, nextSide(!leftRight));
    placeGroup(small, 3, !leftRight, nextSide(!leftRight));
  }
  const int64_t matching = std::max<int64_t>(leftRight ? small.height() : small.width(), 1);
  int64_t v = 100, k = 0;
  for (int i = 0; i < 12; ++i, v *= 10) {
    k = length * v / matching;
    if (k > 1000) break;
  }
  for (Record& r : small.records) {
    r.left = (r.left - small.left) * k / v;
    r.right = (r.right - small.left) * k / v;
    r.top = (r.top - small.top) * k / v;
    r.bottom = (r.bottom - small.top) * k / v;
  }
  const int64_t thickness = (leftRight ? small.width() : small.height()) * k / v;
  attachBand(block, std::move(small.records), thickness, side);
}

}  // namespace orvane::workshelf
