/*
 * Turns the model and the call's options into the ordered list of classifier sets. Selected sets
 * come first, then mirrored ones on private tables, then the final thresholds, the quarter-turn
 * copies and the sort. The copies must follow the thresholds, because they inherit them. Mirroring
 * relies on class tables built once, on first use.
 */
#include "facefind/detect/Setup.h"

#include <cstdlib>
#include <cstring>

namespace facefind {

namespace {

uint8_t RotateLeft(int code, int bits) { return static_cast<uint8_t>(((code << bits) | (code >> (8 - bits))) & 0xff); }

// Left and right, top-left and top-right, bottom-left and bottom-right swap.
uint8_t MirrorCode(int c) {
  // Bit b moves to (10 - b) mod 8, a reflection of the ring, so neighbouring bits stay neighbours,
  // the count of changes is kept and class 0 mirrors to itself.
  auto bit = [&](int b) { return (c >> b) & 1; };
  return static_cast<uint8_t>(bit(3) << 7 | bit(4) << 6 | bit(5) << 5 | bit(6) << 4 | bit(7) << 3 | bit(0) << 2 |
                              bit(1) << 1 | bit(2));
}

FdClassTables BuildClasses() {
  FdClassTables t{};
  std::array<uint8_t, 256> upright{};
  int next = 1;
  for (int code = 0; code < 256; ++code) {
    int changes = 0;
    // Bit 7 is next to bit 0. Code 5 has four changes and falls in class 0; the 58 codes with at
    // most two take 1 to 58 in code order.
    for (int b = 0; b < 8; ++b) changes += ((code >> b) & 1) != ((code >> ((b + 1) % 8)) & 1);
    upright[code] = changes <= 2 ? static_cast<uint8_t>(next++) : 0;
  }
  static constexpr int kBits[4] = {0, 6, 4, 2};
  for (int r = 0; r < 4; ++r)
    for (int code = 0; code < 256; ++code) t.byRotation[r][code] = upright[kBits[r] ? RotateLeft(code, kBits[r]) : code];
  for (int code = 0; code < 256; ++code) t.mirror[upright[code]] = upright[MirrorCode(code)];
  return t;
}

// Group outweighs angle while angles stay below 360: 306 in group 0 against 0 in group 1 gives
// -54.
int KeyDifference(const FdClassifierSet& a, const FdClassifierSet& b) {
  return std::abs(a.desc.angle) - std::abs(b.desc.angle) + 360 * (a.desc.group - b.desc.group);
}

}  // namespace

const FdClassTables& FdClasses() {
  static const FdClassTables tables = BuildClasses();
  return tables;
}

int FdRotationIndex(int rotation) { return rotation == 90 ? 1 : rotation == 180 ? 2 : rotation == 270 ? 3 : 0; }

void FdMirrorPatterns(const FdPatternFeature* in, int count, FdPatternFeature* out) {
  const auto& mirror = FdClasses().mirror;
  for (int i = 0; i < count; ++i) {
    FdPatternFeature f = in[i];
    // The last column where a 3 or 5 wide neighbourhood fits the 20 wide window: x 0 on map 0
    // becomes 17.
    f.x = static_cast<uint8_t>((in[i].map == 0 ? 17 : 15) - in[i].x);
    for (int j = 0; j < kPatternClasses; ++j) f.score[mirror[j]] = in[i].score[j];
    out[i] = f;
  }
}

void FdMirrorRects(const FdRectFeature* in, int count, FdRectFeature* out) {
  for (int i = 0; i < count; ++i) {
    FdRectFeature f = in[i];
    // The old right edge becomes the left one: x 2 with width 5 gives 20 - 2 - 5 = 13.
    for (int k = 0; k < 6; ++k) f.x[k] = static_cast<uint8_t>(kWindow - in[i].x[k] - (k < 3 ? in[i].w1 : in[i].w2));
    out[i] = f;
  }
}

void FdSetupClassifiers(const FdModel& model, int kindMask, int sensitivity, int orientation, int radius, int margin,
                        FdSetupContext& setup) {
  setup = FdSetupContext();
  setup.orientation = orientation;
  setup.radius = radius;
  setup.margin = margin;
  setup.sets.reserve(kFdMaxSets);
  for (int i = 0; i < model.count; ++i)
    if (kindMask & model.sets[i].kind) setup.sets.push_back({model.sets[i]});
  for (int i = 0; i < model.count; ++i) {
    const FdClassifierDesc& d = model.sets[i];
    const bool mirrored = (d.kind == kTurned && (kindMask & kTurnedMirrored)) ||
                          (d.kind == kProfile && (kindMask & kProfileMirrored));
    if (!mirrored) continue;
    auto patterns = std::make_unique<FdPatternFeature[]>(d.patternCount);
    auto rects = std::make_unique<FdRectFeature[]>(d.rectCount);
    FdMirrorPatterns(d.patterns, d.patternCount, patterns.get());
    FdMirrorRects(d.rects, d.rectCount, rects.get());
    FdClassifierDesc m = d;
    m.patterns = patterns.get();
    m.rects = rects.get();
    m.owned = 1;
    m.kind = d.kind == kTurned ? kTurnedMirrored : kProfileMirrored;
    m.angle = -d.angle;
    // Moving the pointers leaves the arrays in place, so m.patterns and m.rects stay valid while
    // setup holds them.
    setup.ownedPatterns.push_back(std::move(patterns));
    setup.ownedRects.push_back(std::move(rects));
    setup.sets.push_back({m});
  }
  for (FdClassifierSet& s : setup.sets)
    s.finalThreshold = s.desc.thresholdCount > sensitivity ? s.desc.thresholds[sensitivity]
                                                           : (s.desc.rectCount ? s.desc.rects[s.desc.rectCount - 1].threshold : 0);
  if (orientation == 1 || orientation == 2) {
    // Fixed before the loop, so that the copies appended below are not turned again.
    const size_t upright = setup.sets.size();
    for (size_t i = 0; i < upright; ++i)
      for (int rotation : {90, 180, 270}) {
        if (orientation == 2 && rotation == 180) continue;
        FdClassifierSet copy = setup.sets[i];
        copy.desc.rotation = rotation;
        copy.desc.angle += rotation;
        copy.desc.owned = 0;
        setup.sets.push_back(copy);
      }
  }
  // Bubble sort: adjacent sets swap only on a positive key difference, so equal keys keep
  // their order of creation.
  for (bool swapped = setup.sets.size() > 1; swapped;) {
    // Frontal angles -36, -18, 0, 18, 36 come out as 0, -18, 18, -36, 36.
    swapped = false;
    for (size_t i = 0; i + 1 < setup.sets.size(); ++i)
      if (KeyDifference(setup.sets[i], setup.sets[i + 1]) > 0) {
        std::swap(setup.sets[i], setup.sets[i + 1]);
        swapped = true;
      }
  }
}

}  // namespace facefind
