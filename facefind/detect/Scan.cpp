/*
 * Slides a fixed window over each pyramid level and collects the windows that a classifier set
 * accepts. FdCreateScanContext prepares the parts that do not depend on a level; for each level
 * FdScanPyramid builds the maps, binds the sets to them and walks a coarse grid. Cheap tests come
 * first: an edge count, then the pattern stages a row at a time in EvalRow, and only then the rect
 * stages in Pick, which also tries the neighbouring windows. The sum of the pattern stages carries
 * on into the rect stages, and the final sum becomes the score. Binding must be repeated for each
 * level, because offsets and pointers depend on its maps.
 */
#include "facefind/detect/Scan.h"

#include <algorithm>

namespace facefind {

namespace {

struct Box {
  int x, y, w, h;
};

// Turns a rect inside the square window. At 90 degrees {2, 3, 4, 5} becomes {kWindow - 8, 2, 5,
// 4}: the sides swap and the new origin is the corner that ends up top-left.
Box RotateRect(Box r, int rotation) {
  switch (rotation) {
    case 90: return {kWindow - r.y - r.h, r.x, r.h, r.w};
    case 180: return {kWindow - r.x - r.w, kWindow - r.y - r.h, r.w, r.h};
    case 270: return {r.y, kWindow - r.x - r.w, r.h, r.w};
    default: return r;
  }
}

// The same turn for a single cell, where k is the largest coordinate: with k = 17, (0, 0) goes to
// (17, 0) at 90 degrees and to (17, 17) at 180.
void RotatePoint(int& x, int& y, int k, int rotation) {
  const int ox = x, oy = y;
  switch (rotation) {
    case 90: x = k - oy, y = ox; break;
    case 180: x = k - ox, y = k - oy; break;
    case 270: x = oy, y = k - ox; break;
    default: break;
  }
}

// A set that passed the pattern stages at a grid position, with its sum there; the sum says
// nothing about neighbouring windows.
struct Hit {
  int set;
  int32_t sum;
};

// Checked after features 5, 7, 10 and every one after that, and after the last.
bool CheckedAfter(int done, int count) { return done == 5 || done == 7 || done >= 10 || done == count; }

}  // namespace

void FdCreateScanContext(const FdSetupContext& setup, FdScanContext& scan) {
  // Only pointers to setup and its sets are kept, so neither may move or change while scan is in
  // use.
  scan.setup = &setup;
  scan.sets.clear();
  scan.sets.reserve(setup.sets.size());
  for (const FdClassifierSet& set : setup.sets) {
    FdScanSet s;
    s.set = &set;
    s.classOf = FdClasses().byRotation[FdRotationIndex(set.desc.rotation)].data();
    const bool across = set.desc.rotation == 90 || set.desc.rotation == 270;
    s.windowWidth = across ? setup.windowHeight : setup.windowWidth;
    s.windowHeight = across ? setup.windowWidth : setup.windowHeight;
    const int n = set.desc.patternCount;
    s.patterns.resize(n);
    s.rects.resize(set.desc.rectCount);
    s.walk.at.resize(n);
    s.walk.threshold.resize(n);
    s.walk.score.resize(n);
    // A quarter turn maps the uniform codes onto each other and the rest onto the rest, so
    // the turned class is a function of the upright one.
    std::array<uint8_t, kPatternClasses> turned{};
    // For each upright class, the class its codes have after this set's rotation.
    for (int code = 0; code < 256; ++code) turned[FdClasses().byRotation[0][code]] = s.classOf[code];
    for (int i = 0; i < n; ++i) {
      const FdPatternFeature& f = set.desc.patterns[i];
      // No total is below INT32_MIN, so features without a check pass the same comparison as the
      // others and the loops need no extra test.
      s.walk.threshold[i] = CheckedAfter(i + 1, n) ? f.threshold : INT32_MIN;
      s.walk.score[i].fill(0);
      // Scores are reordered by upright class, so one class map per level serves the sets of all
      // rotations.
      for (int c = 0; c < kPatternClasses; ++c) s.walk.score[i][c] = f.score[turned[c]];
    }
    scan.sets.push_back(std::move(s));
  }
}

namespace {

// The evaluators read the maps without bounds checks, so sizes that disagree must stop the scan
// here.
bool Consistent(const FdLevelMaps& maps) {
  if (maps.pitch != maps.width + 1) return false;
  const size_t cells = static_cast<size_t>(maps.pitch) * (maps.height + 1);
  return maps.pattern1.size() == cells && maps.pattern2.size() == cells && maps.grey.size() == cells &&
         maps.edge.size() == cells;
}

// Where feature f of a set turned by rotation reads, from the window's origin.
int32_t PatternOffset(const FdPatternFeature& f, int rotation, int pitch) {
  int x = f.x, y = f.y;
  // Codes are stored at the top-left of their neighbourhood, and the radius 2 one is two cells
  // wider, so its largest coordinate is 15 instead of 17.
  RotatePoint(x, y, f.map == 0 ? 17 : 15, rotation);
  return y * pitch + x;
}

// Binds rects up to (not including) end to a level of the pitch.
void BindRects(FdScanSet& s, int pitch, int end) {
  const FdClassifierDesc& d = s.set->desc;
  // Continues where the last call stopped; setting rectsBound to 0 makes everything bind again.
  for (int i = s.rectsBound; i < end; ++i) {
    const FdRectFeature& f = d.rects[i];
    FdBoundRect& b = s.rects[i];
    // Boxes 0..2 share the first size and boxes 3..5 the second.
    for (int k = 0; k < 6; ++k) {
      const Box r = RotateRect({f.x[k], f.y[k], k < 3 ? f.w1 : f.w2, k < 3 ? f.h1 : f.h2}, d.rotation);
      b.origin[k] = r.y * pitch + r.x;
      int32_t* size = k < 3 ? b.size1 : b.size2;
      size[0] = r.w;
      // Height is held as a distance in the integral, so RectScore only adds to reach the lower
      // corners.
      size[1] = r.h * pitch;
    }
    b.score = f.score;
    // The last rect is tested against the threshold of the set instead of its own.
    b.threshold = i == d.rectCount - 1 ? s.set->finalThreshold : f.threshold;
  }
  s.rectsBound = std::max(s.rectsBound, end);
}

}  // namespace

// Binds every pattern and rect to the level at once, as FdEvalPatternStages and FdEvalRectStage
// need. The maps must stay alive and unchanged until the next bind.
int32_t FdBindLevelMaps(FdScanContext& scan, const FdLevelMaps& maps) {
  if (!Consistent(maps)) return kFdInconsistent;
  scan.maps = &maps;
  for (FdScanSet& s : scan.sets) {
    const FdClassifierDesc& d = s.set->desc;
    s.rectsBound = 0;
    for (int i = 0; i < d.patternCount; ++i) {
      const FdPatternFeature& f = d.patterns[i];
      const uint8_t* map = f.map == 0 ? maps.pattern1.data() : maps.pattern2.data();
      s.patterns[i] = {PatternOffset(f, d.rotation, maps.pitch), map, f.score, f.threshold};
    }
    BindRects(s, maps.pitch, d.rectCount);
  }
  return kFdOk;
}

// Binds for FdEvalClassStages and EvalRectsBinding. Codes become classes once per level instead of
// once per read; rects are left for later.
int32_t FdBindClassMaps(FdScanContext& scan, const FdLevelMaps& maps) {
  if (!Consistent(maps)) return kFdInconsistent;
  scan.maps = &maps;
  const size_t cells = maps.pattern1.size();
  const uint8_t* classOf = FdClasses().byRotation[0].data();
  std::vector<uint8_t>& m = scan.classMap;
  // Sized before any pointer into it is taken, since growing may move the storage. Radius 1 fills
  // the first half, radius 2 the second.
  m.resize(2 * cells);
  for (size_t i = 0; i < cells; ++i) m[i] = classOf[maps.pattern1[i]];
  for (size_t i = 0; i < cells; ++i) m[cells + i] = classOf[maps.pattern2[i]];
  for (FdScanSet& s : scan.sets) {
    const FdClassifierDesc& d = s.set->desc;
    for (int i = 0; i < d.patternCount; ++i) {
      const FdPatternFeature& f = d.patterns[i];
      // The feature's offset is already in the pointer, so indexing it with the window position
      // gives the class.
      s.walk.at[i] = m.data() + (f.map == 0 ? 0 : cells) + PatternOffset(f, d.rotation, maps.pitch);
    }
    // Rect offsets of the previous level hold the old pitch and must not be reused.
    s.rectsBound = 0;
  }
  return kFdOk;
}

// Sums the pattern scores of the window at p and stops at the first failed check. sum is written
// only when all pass, so a rejected window leaves it alone.
bool FdEvalPatternStages(const FdScanSet& s, int32_t p, int32_t& sum) {
  const int n = static_cast<int>(s.patterns.size());
  int32_t total = 0;
  for (int i = 0; i < n; ++i) {
    const FdBoundPattern& f = s.patterns[i];
    total += f.score[s.classOf[f.map[p + f.offset]]];
    if (CheckedAfter(i + 1, n) && total < f.threshold) return false;
  }
  sum = total;
  return true;
}

// Gives the same answer as FdEvalPatternStages, but from the class maps and the reordered scores.
bool FdEvalClassStages(const FdScanSet& s, int32_t p, int32_t& sum) {
  const size_t n = s.walk.at.size();
  const uint8_t* const* at = s.walk.at.data();
  const int32_t* threshold = s.walk.threshold.data();
  const std::array<int8_t, 64>* score = s.walk.score.data();
  int32_t total = 0;
  for (size_t i = 0; i < n; ++i) {
    total += score[i][at[i][p]];
    if (total < threshold[i]) return false;
  }
  sum = total;
  return true;
}

namespace {

// The score of one rect feature of a window at base.
[[gnu::always_inline]] inline int RectScore(const FdBoundRect& f, const int32_t* base) {
  int32_t S[6];
  for (int k = 0; k < 6; ++k) {
    const int32_t* size = k < 3 ? f.size1 : f.size2;
    const int32_t* o = base + f.origin[k];
    S[k] = o[size[1] + size[0]] - o[size[0]] - o[size[1]] + o[0];
  }
  // Four comparisons form an index from 0 to 15. Sums 10, 12, 9 and 5, 7, 7 give 8 + 4 + 0 + 1 =
  // 13.
  return f.score[8 * (S[3] < S[5]) + 4 * (S[3] < S[4]) + 2 * (S[0] < S[2]) + (S[0] < S[1])];
}

// FdEvalRectStage on a set bound by FdBindClassMaps: rects are bound a block at a time as
// the evaluation first reaches them on the level, since most windows stop early.
bool EvalRectsBinding(FdScanSet& s, const int32_t* grey, int pitch, int32_t p, int32_t& sum) {
  const int32_t* base = grey + p;
  const int n = static_cast<int>(s.rects.size());
  int32_t total = sum;
  for (int i = 0; i < n; ++i) {
    // i reaches rectsBound only when the next rect is still unbound, so no unbound rect is read.
    // Later windows on the level find the block ready.
    if (i == s.rectsBound) BindRects(s, pitch, std::min(n, i + 32));
    const FdBoundRect& f = s.rects[i];
    total += RectScore(f, base);
    if (total < f.threshold) return false;
  }
  sum = total;
  return true;
}

}  // namespace

// Starts from the pattern sum passed in through sum. All rects must be bound, which
// FdBindLevelMaps does and FdBindClassMaps does not.
bool FdEvalRectStage(const FdScanSet& s, const int32_t* grey, int32_t p, int32_t& sum) {
  const int32_t* base = grey + p;
  int32_t total = sum;
  for (const FdBoundRect& f : s.rects) {
    total += RectScore(f, base);
    if (total < f.threshold) return false;
  }
  sum = total;
  return true;
}

int32_t FdScoreFromSum(int32_t sum, const int16_t* t, int n) {
  // A table with no spread cannot be interpolated and gives 255, as does a sum a full table range
  // above the last threshold.
  if (n <= 1 || t[n - 1] - t[0] <= 0 || sum >= 2 * t[n - 1] - t[0]) return 255;
  // 524288 is 128 * 4096, so the table as a whole covers scores 0 to 128 in equal shares per
  // interval.
  const int64_t step = 524288 / (n - 1);
  for (int i = 0; i + 1 < n; ++i)
    if (t[i] <= sum && sum < t[i + 1]) {
      // With thresholds 0, 100, 300 and sum 200, the step is 262144 and the result (131072 +
      // 262144) / 4096 = 96.
      const int64_t v = ((sum - t[i]) * step / (t[i + 1] - t[i]) + i * step) / 4096;
      return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 255));
    }
  if (sum <= t[0]) return 0;
  // Above the table the score climbs from 128 towards 255 over one more table range: in the same
  // example, sum 450 gives 128 + 63 = 191.
  const int64_t v = 128 + static_cast<int64_t>(sum - t[n - 1]) * 127 / (t[n - 1] - t[0]);
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 255));
}

namespace {

// The best-scoring set of the first group that passes at p; seed sums continue the stored
// pattern sums.
bool Pick(FdScanContext& scan, const std::vector<Hit>& listed, bool seed, int32_t p, FdCandidate& out) {
  const int32_t* grey = scan.maps->grey.data();
  const int pitch = scan.maps->pitch;
  // -1 lets a score of 0 still count as a hit.
  int firstGroup = -1, bestScore = -1;
  for (const Hit& hit : listed) {
    FdScanSet& s = scan.sets[hit.set];
    const FdClassifierDesc& d = s.set->desc;
    // Hits keep the order of scan.sets, so this stop relies on the groups ascending there.
    if (firstGroup >= 0 && d.group > firstGroup) break;
    int32_t sum = hit.sum;
    // The stored sum belongs to the grid position; any other window has to earn its own pattern
    // sum first.
    if (!seed && !FdEvalClassStages(s, p, sum)) continue;
    if (!EvalRectsBinding(s, grey, pitch, p, sum)) continue;
    const int32_t score = FdScoreFromSum(sum, d.thresholds, d.thresholdCount);
    if (firstGroup < 0) firstGroup = d.group;
    // On equal scores the earlier set stays.
    if (score > bestScore) {
      bestScore = score;
      out.w = s.windowWidth;
      out.h = s.windowHeight;
      out.kind = d.kind;
      out.angle = d.angle;
      out.score = score;
    }
  }
  return bestScore >= 0;
}

// The pattern stages of one set at the positions ps of one row; a passing position adds
// {set, sum} to its hit list. The first five features, summed before the first check, are
// read through pointers held across the row.
struct Partial {
  int32_t position;  // index into the row's positions
  int32_t sum;
};

// scratch holds count entries.
void EvalRow(const FdScanSet& s, int set, const int32_t* ps, size_t count, std::vector<Hit>* hits, Partial* scratch) {
  const FdClassPatterns& w = s.walk;
  const size_t n = w.at.size();
  // The fast path reads five features at once, so shorter sets take the plain evaluation.
  if (n < 5) {
    for (size_t k = 0; k < count; ++k)
      if (int32_t sum = 0; FdEvalClassStages(s, ps[k], sum)) hits[k].push_back({set, sum});
    return;
  }
  const uint8_t *a0 = w.at[0], *a1 = w.at[1], *a2 = w.at[2], *a3 = w.at[3], *a4 = w.at[4];
  const int8_t *s0 = w.score[0].data(), *s1 = w.score[1].data(), *s2 = w.score[2].data(), *s3 = w.score[3].data(),
               *s4 = w.score[4].data();
  const int32_t first = w.threshold[4];
  const uint8_t* const* at = w.at.data();
  const int32_t* threshold = w.threshold.data();
  const std::array<int8_t, 64>* score = w.score.data();
  // The checks after features 5, 7 and 10 without a branch each: the positions that pass
  // one are gathered for the next.
  size_t passed = 0;
  for (size_t k = 0; k < count; ++k) {
    const int32_t p = ps[k];
    const int32_t total = s0[a0[p]] + s1[a1[p]] + s2[a2[p]] + s3[a3[p]] + s4[a4[p]];
    // Written every time but kept only if passed advances. passed never exceeds k, so the write
    // stays inside scratch.
    scratch[passed] = {static_cast<int32_t>(k), total};
    passed += total >= first;
  }
  size_t i = 5;
  // The next two passes read features up to index 9.
  if (n >= 10) {
    size_t kept = 0;
    for (size_t m = 0; m < passed; ++m) {
      const int32_t p = ps[scratch[m].position];
      // Feature 6 has no check of its own, so only the threshold after the seventh is compared;
      // the next pass does the same for features 8 and 9.
      const int32_t total = scratch[m].sum + score[5][at[5][p]] + score[6][at[6][p]];
      // Compacts in place: kept never passes m, so no unread entry is overwritten.
      scratch[kept] = {scratch[m].position, total};
      kept += total >= threshold[6];
    }
    passed = kept, kept = 0;
    for (size_t m = 0; m < passed; ++m) {
      const int32_t p = ps[scratch[m].position];
      const int32_t total = scratch[m].sum + score[7][at[7][p]] + score[8][at[8][p]] + score[9][at[9][p]];
      scratch[kept] = {scratch[m].position, total};
      kept += total >= threshold[9];
    }
    passed = kept;
    i = 10;
    // Then four features to a pass, the checks of a block folded into one: a failed check
    // anywhere in it fails the set, so reading the rest of the block changes no answer.
    for (; passed > 0 && i + 4 <= n; i += 4) {
      kept = 0;
      for (size_t m = 0; m < passed; ++m) {
        const int32_t p = ps[scratch[m].position];
        int32_t total = scratch[m].sum;
        bool pass = true;
        for (size_t e = i; e < i + 4; ++e) {
          total += score[e][at[e][p]];
          pass &= total >= threshold[e];
        }
        scratch[kept] = {scratch[m].position, total};
        kept += pass;
      }
      passed = kept;
    }
  }
  // Finishes what the blocks left: for 13 features the last three, for 7 features the two after
  // the first five.
  for (size_t m = 0; m < passed; ++m) {
    const size_t k = static_cast<size_t>(scratch[m].position);
    const int32_t p = ps[k];
    int32_t total = scratch[m].sum;
    bool failed = false;
    for (size_t e = i; e < n && !failed; ++e) {
      total += score[e][at[e][p]];
      failed = total < threshold[e];
    }
    // Sets are run in ascending order, so each hit list stays in the order Pick depends on.
    if (!failed) hits[k].push_back({set, total});
  }
}

}  // namespace

// Grid centres are 2 * radius + 1 apart, so the neighbours tried around each one meet without a
// gap. The ends are the last allowed window origins, inclusive; on a level too small for the
// window they fall below the start, and the scan skips it.
FdScanRange FdRange(int width, int height, int radius, int marginPercent) {
  FdScanRange r;
  const int mx = width * marginPercent / 100, my = height * marginPercent / 100;
  r.xEnd = width - kWindow - mx;
  r.yEnd = height - kWindow - my;
  r.step = 2 * radius + 1;
  auto start = [&](int m, int end) {
    const int rest = (end - m) % r.step;
    // With margin 0 and radius 1, an end of 10 leaves 1 and starts at 0, so the last centre 9
    // reaches 10; an end of 11 leaves 2 and starts at 1, so the last centre 10 reaches 11.
    return m + (rest >= 1 && rest <= radius ? 0 : radius);
  };
  r.x0 = start(mx, r.xEnd);
  r.y0 = start(my, r.yEnd);
  return r;
}

int32_t FdScanPyramid(const std::vector<FdGreyImage>& levels, FdScanContext& scan, FdCandidateList& list) {
  const FdSetupContext& setup = *scan.setup;
  const int r = setup.radius;
  const int w0 = levels.empty() ? 0 : levels[0].width;
  // Declared outside the loop so the buffers are reused. scan.maps points here and is valid only
  // until this call returns.
  FdLevelMaps maps;
  std::vector<int32_t> gated;
  std::vector<std::vector<Hit>> hits;
  std::vector<Partial> scratch;
  for (const FdGreyImage& level : levels) {
    // Marks where this level's candidates begin, so that only these are rescaled below.
    const size_t first = list.items.size();
    const FdScanRange range = FdRange(level.width, level.height, r, setup.margin);
    if (range.xEnd >= range.x0 && range.yEnd >= range.y0) {
      FdBuildLevelMaps(level, maps);
      if (const int32_t rc = FdBindClassMaps(scan, maps); rc != kFdOk) return rc;
      const int pitch = maps.pitch;
      const int32_t* edge = maps.edge.data();
      for (int y = range.y0; y <= range.yEnd; y += range.step) {
        // Set by set over the row's gated positions, then position by position in order: the
        // same hit lists and candidates as position by position throughout.
        gated.clear();
        for (int x = range.x0; x <= range.xEnd; x += range.step) {
          const int32_t* e0 = edge + (y + 1) * pitch + x + 1;
          const int32_t* e1 = edge + (y + 19) * pitch + x + 1;
          // Counts edge pixels in the 18 x 18 cells inside the window's border; with fewer than 60
          // of the 324 the window is too flat to try.
          if (e1[18] - e1[0] - e0[18] + e0[0] >= 60) gated.push_back(y * pitch + x);
        }
        if (gated.empty()) continue;
        if (hits.size() < gated.size()) hits.resize(gated.size()), scratch.resize(gated.size());
        // Drops the previous row's hits while keeping their storage.
        for (size_t k = 0; k < gated.size(); ++k) hits[k].clear();
        for (int i = 0; i < static_cast<int>(scan.sets.size()); ++i)
          EvalRow(scan.sets[i], i, gated.data(), gated.size(), hits.data(), scratch.data());
        for (size_t k = 0; k < gated.size(); ++k) {
          const std::vector<Hit>& listed = hits[k];
          if (listed.empty()) continue;
          const int x = gated[k] - y * pitch;
          // Each accepted neighbour is added as a candidate of its own, so a real face tends to
          // leave several, which grouping counts as support.
          for (int yy = std::max(y - r, 0); yy <= std::min(y + r, range.yEnd); ++yy)
            for (int xx = std::max(x - r, 0); xx <= std::min(x + r, range.xEnd); ++xx) {
              FdCandidate c{xx, yy, 0, 0, 0, 0, 0};
              if (Pick(scan, listed, xx == x && yy == y, yy * pitch + xx, c)) list.Append(c);
            }
        }
      }
    }
    // Brings the level's boxes to the size of the first level. From width 240 to 320 the factor is
    // 5461, so x = 30 becomes 39; the first level's own factor is 4096 and changes nothing.
    const int64_t f = static_cast<int64_t>(w0) * 4096 / level.width;
    for (size_t i = first; i < list.items.size(); ++i) {
      FdCandidate& c = list.items[i];
      c.x = static_cast<int32_t>(f * c.x / 4096);
      c.y = static_cast<int32_t>(f * c.y / 4096);
      c.w = static_cast<int32_t>(f * c.w / 4096);
      c.h = static_cast<int32_t>(f * c.h / 4096);
    }
  }
  return kFdOk;
}

}  // namespace facefind
