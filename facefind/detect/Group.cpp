/*
 * Merges overlapping detections into single faces and scales the result to the caller's image.
 * FdGroupCandidates joins matching candidates into sets, averages each set into one group, lets
 * stronger groups suppress overlapping ones and drops weakly supported rest groups. A group's
 * count is the measure of support throughout: it starts as the number of members and grows as the
 * group absorbs others. FdMapToImage runs afterwards on the kept boxes.
 */
#include "facefind/detect/Group.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace facefind {

namespace {

// While members are gathered, x, y, w, h and angle hold sums; FdGroupCandidates then turns them
// into means. Losing groups are only flagged as removed, so references stay valid during the
// nested loops.
struct FdGroup {
  int32_t x, y, w, h, kind, angle, score, count, removed;
  int32_t votes[5];  // kinds 1, 2, 4, 8 and anything else
};

int VoteSlot(int kind) { return kind == 1 ? 0 : kind == 2 ? 1 : kind == 4 ? 2 : kind == 8 ? 3 : 4; }
constexpr int kVoteKind[5] = {1, 2, 4, 8, 16};

struct UnionFind {
  std::vector<int> parent, rank;
  explicit UnionFind(size_t n) : parent(n), rank(n, 0) { std::iota(parent.begin(), parent.end(), 0); }
  int Find(int i) {
    while (parent[i] != i) {
      // Points each visited node at its grandparent, which keeps later searches short.
      parent[i] = parent[parent[i]];
      i = parent[i];
    }
    return i;
  }
  void Join(int a, int b) {
    a = Find(a), b = Find(b);
    if (a == b) return;
    // The deeper tree stays on top, so a root need not be the lowest index of its set; that is why
    // groups get their own numbering later.
    if (rank[a] < rank[b]) std::swap(a, b);
    parent[b] = a;
    if (rank[a] == rank[b]) ++rank[a];
  }
};

// Distance from upright for angles from 0 up: 350 gives 10.
int FoldedAngle(int a) {
  a %= 360;
  return a > 180 ? 360 - a : a;
}

// Nearest quarter turn: 44 gives 0, 45 gives 1, and 315 reaches 4, which wraps to 0.
int Quarter(int angle) {
  const int q = ((angle % 360) + 45) / 90;
  return q == 4 ? 0 : q;
}

bool Beats(const FdGroup& a, const FdGroup& b) {
  if (a.count != b.count) return a.count > b.count;
  if (a.score != b.score) return a.score > b.score;
  if (a.kind != b.kind) return a.kind < b.kind;
  const int fa = FoldedAngle(a.angle), fb = FoldedAngle(b.angle);
  if (fa != fb) return fa < fb;
  // At equal distance from upright the smaller angle wins, 10 over 350. Full equality also returns
  // true, so the group visited first stays.
  return a.angle <= b.angle;
}

// Whether B goes when it overlaps A; pass 0 lets frontal faces clear the other kinds.
bool Removes(int pass, const FdGroup& a, const FdGroup& b, bool big) {
  if (pass == 0) {
    if (!big || b.kind == kFrontal) return false;
    // A frontal group yields only to one with at least twice its count and no lower score: with
    // equal scores, count 3 spares a rival of 6 but clears one of 5.
    return !(a.count * 2 <= b.count && a.score <= b.score);
  }
  const int qa = Quarter(a.angle), qb = Quarter(b.angle);
  // An upside-down group must lead in both count and score to clear an upright one; a tie in
  // either favours the upright group.
  if (qa == 2 && qb == 0) return a.count > b.count && a.score > b.score;
  if (qa == 0 && qb == 2) return !(b.count > a.count && b.score > a.score);
  return Beats(a, b);
}

void SuppressOverlaps(std::vector<FdGroup>& groups) {
  for (int pass = 0; pass < 2; ++pass)
    for (FdGroup& a : groups) {
      if (a.removed || (pass == 0 && a.kind != kFrontal)) continue;
      for (FdGroup& b : groups) {
        if (&a == &b || b.removed) continue;
        const int64_t iw = std::min(a.x + a.w - 1, b.x + b.w - 1) - std::max(a.x, b.x) + 1;
        const int64_t ih = std::min(a.y + a.h - 1, b.y + b.h - 1) - std::max(a.y, b.y) + 1;
        if (iw <= 0 || ih <= 0) continue;
        const int64_t inter = iw * ih;
        const int64_t areaA = static_cast<int64_t>(a.w) * a.h, areaB = static_cast<int64_t>(b.w) * b.h;
        const int64_t small = std::min(areaA, areaB), large = std::max(areaA, areaB);
        // 1843 / 4096 is about 0.45: the overlap must cover that share of the smaller box. The
        // test on small comes first to avoid dividing by zero.
        if (small <= 0 || inter * 4096 / small < 1843) continue;
        // Also 0.45 of the larger box, so the two are of similar size. A 20 x 20 box inside a 60 x
        // 60 one reaches only 455 and is not big.
        const bool big = inter * 4096 / large >= 1843;
        if (!Removes(pass, a, b, big)) continue;
        b.removed = 1;
        // The winner takes over the support, and later comparisons and SelectFinal see the raised
        // count.
        if (big) a.count += b.count;
      }
    }
}

void SelectFinal(std::vector<FdGroup>& groups) {
  bool anyKept = false, allSingle = true;
  for (const FdGroup& g : groups)
    if (!g.removed) {
      anyKept = true;
      allSingle = allSingle && g.count == 1;
    }
  if (!anyKept) return;
  // Once any group has support of two or more, those with one go.
  if (!allSingle) {
    for (FdGroup& g : groups)
      if (!g.removed && g.count < 2) g.removed = 1;
    return;
  }
  FdGroup* best = nullptr;
  for (FdGroup& g : groups)
    if (!g.removed && (!best || g.score > best->score)) best = &g;
  for (FdGroup& g : groups)
    if (&g != best) g.removed = 1;
  // A lone detection is trusted only near upright: 44 and 316 stay, 45 and 315 go.
  if (!(best->angle < 45 || best->angle > 315)) best->removed = 1;
}

}  // namespace

bool FdCandidatesMatch(const FdCandidate& a, const FdCandidate& b) {
  const bool kinds = a.kind == b.kind || (std::min(a.kind, b.kind) == 2 && std::max(a.kind, b.kind) == 8) ||
                     (std::min(a.kind, b.kind) == 4 && std::max(a.kind, b.kind) == 16);
  if (!kinds) return false;
  // Compares around the circle: 350 and 10 differ by 340, which the next line reads as 20.
  const int d = std::abs(((a.angle - b.angle) % 360 + 360) % 360);
  if (std::min(d, 360 - d) > 30) return false;
  const int64_t big = std::max(a.w, b.w), small = std::min(a.w, b.w);
  // About 0.3 of the larger width for the corner distance and 0.35 for the size difference. At
  // width 40 that allows 11 pixels of shift and a partner no narrower than 27.
  const int64_t reach = big * 1228 / 4096;
  return std::abs(a.x - b.x) <= reach && std::abs(a.y - b.y) <= reach && big - small <= big * 1433 / 4096;
}

void FdGroupCandidates(FdCandidateList& list) {
  const std::vector<FdCandidate>& c = list.items;
  const size_t n = c.size();
  UnionFind sets(n);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      if (FdCandidatesMatch(c[i], c[j])) sets.Join(static_cast<int>(i), static_cast<int>(j));
  // Groups numbered in the order their first member comes.
  std::vector<int> label(n, -1), ofRoot(n, -1);
  std::vector<FdGroup> groups;
  for (size_t i = 0; i < n; ++i) {
    const int root = sets.Find(static_cast<int>(i));
    if (ofRoot[root] < 0) {
      ofRoot[root] = static_cast<int>(groups.size());
      groups.push_back({});
    }
    label[i] = ofRoot[root];
  }
  for (size_t i = 0; i < n; ++i) {
    FdGroup& g = groups[label[i]];
    const int a = (c[i].angle + 3600) % 360;
    if (g.count == 0) {
      // The first angle is stored in 181..540, leaving room on both sides for later members.
      g = {c[i].x, c[i].y, c[i].w, c[i].h, c[i].kind, a > 180 ? a : a + 360, c[i].score, 1, 0, {}};
      continue;
    }
    g.x += c[i].x;
    g.y += c[i].y;
    g.w += c[i].w;
    g.h += c[i].h;
    ++g.votes[VoteSlot(c[i].kind)];
    const double mean = static_cast<double>(g.angle) / g.count;
    // Picks the turn nearest the running mean: after 350, an angle of 10 is added as 370, so the
    // mean is 360 and ends as 0 rather than 180.
    g.angle += std::abs(a - mean) < std::abs(a + 360 - mean) ? a : a + 360;
    g.score = std::max(g.score, c[i].score);
    int best = 0;
    for (int k = 1; k < 5; ++k)
      if (g.votes[k] > g.votes[best]) best = k;
    g.kind = kVoteKind[best];
    ++g.count;
  }
  for (FdGroup& g : groups) {
    if (g.count > 1) {
      const int64_t n2 = 2 * static_cast<int64_t>(g.count);
      // Rounds to nearest: a sum of 7 over 2 members gives 16 / 4 = 4.
      auto mean = [&](int32_t sum) { return static_cast<int32_t>((g.count + 2 * static_cast<int64_t>(sum)) / n2); };
      g.x = mean(g.x), g.y = mean(g.y), g.w = mean(g.w), g.h = mean(g.h), g.angle = mean(g.angle);
    }
    g.angle = (g.angle + 3600) % 360;
  }
  // Suppression needs the finished means and has to precede the final choice, which depends on the
  // absorbed counts.
  SuppressOverlaps(groups);
  SelectFinal(groups);
  // c refers to this same vector, so it may be cleared only once the groups hold everything.
  list.items.clear();
  for (const FdGroup& g : groups)
    if (!g.removed) list.items.push_back({g.x, g.y, g.w, g.h, g.kind, g.angle, g.score});
}

void FdMapToImage(FdCandidateList& list, int workWidth, int workHeight, int imageWidth, int imageHeight) {
  const int64_t sx = static_cast<int64_t>(imageWidth) * 4096 / workWidth;
  const int64_t sy = static_cast<int64_t>(imageHeight) * 4096 / workHeight;
  auto axis = [](int32_t& pos, int32_t& len, int64_t s, int limit) {
    int64_t a = std::min<int64_t>(s * pos / 4096, limit - 1);
    if (a < 1) a = 0;
    // Maps the last pixel rather than the length, so the box cannot pass the edge. At twice the
    // size, position 10 and length 20 become 20..58, a length of 39.
    int64_t b = std::min<int64_t>(s * (static_cast<int64_t>(pos) + len - 1) / 4096, limit - 1);
    if (b < 1) b = 0;
    pos = static_cast<int32_t>(a);
    len = static_cast<int32_t>(b - a + 1);
  };
  for (FdCandidate& c : list.items) {
    axis(c.x, c.w, sx, imageWidth);
    axis(c.y, c.h, sy, imageHeight);
  }
}

}  // namespace facefind
