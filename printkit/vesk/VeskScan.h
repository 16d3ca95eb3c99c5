#pragma once
// The scan behind the query engine, inside the command library: one pass
// over a response that matches the paths of its queries against the
// elements open at each text and tag.

#include <cstdint>
#include <cstring>

#include "printkit/vesk/VeskQuery.h"

namespace vesk::scan {

// Scan failures (reported as -2 by the callers of a run).
inline constexpr int32_t kScanArgument = -2;
inline constexpr int32_t kScanNoProlog = -3;
inline constexpr int32_t kScanPrologNotFirst = -4;
inline constexpr int32_t kScanShort = -5;
inline constexpr int32_t kScanUnclosed = -6;
inline constexpr int32_t kScanBadMarkup = -7;
inline constexpr int32_t kScanBadAttribute = -8;
inline constexpr int32_t kScanNoPath = -9;
inline constexpr int32_t kScanEndTag = -10;
inline constexpr int32_t kScanMemory = -11;
inline constexpr int32_t kScanRoot = -13;
inline constexpr int32_t kScanTooLarge = -14;

inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

struct Span {
  const char* p = nullptr;
  uint32_t n = 0;
};

inline bool spanEq(Span a, Span b) { return a.n == b.n && (a.n == 0 || memcmp(a.p, b.p, a.n) == 0); }
inline bool spanEqZ(Span a, const char* z) { return spanEq(a, Span{z, static_cast<uint32_t>(strlen(z))}); }

inline Span nameOf(Span seg) {
  uint32_t i = 0;
  while (i < seg.n && !isSpace(seg.p[i])) ++i;
  return Span{seg.p, i};
}

inline Span trimEnd(Span s) {
  while (s.n && isSpace(s.p[s.n - 1])) --s.n;
  return s;
}

inline uint32_t hashBytes(uint32_t h, const char* p, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * 16777619u;
  return h;
}
inline constexpr uint32_t kHashSeed = 2166136261u;

// The hash of a value's part after its first ":" (all of it without one),
// whitespace left out: values that match have equal keys, whatever their
// prefixes, so most values that do not match are told apart by it alone.
inline uint32_t valueKey(Span v) {
  if (!v.n) return kHashSeed;
  const char* colon = static_cast<const char*>(memchr(v.p, ':', v.n));
  uint32_t h = kHashSeed;
  for (const char* p = colon ? colon + 1 : v.p; p < v.p + v.n; ++p) {
    if (!isSpace(*p)) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
  }
  return h;
}

// Compares two texts while leaving out whitespace.
inline bool eqNoSpace(Span a, Span b) {
  uint32_t i = 0, j = 0;
  for (;;) {
    while (i < a.n && isSpace(a.p[i])) ++i;
    while (j < b.n && isSpace(b.p[j])) ++j;
    if (i >= a.n || j >= b.n) return i >= a.n && j >= b.n;
    if (a.p[i] != b.p[j]) return false;
    ++i;
    ++j;
  }
}

// A path term as the matcher uses it: the value without its quotes.
struct QueryTerm {
  Span name;
  Span value;
  bool bare;
  uint32_t valueKey;  // see valueKey()
};

struct QuerySegment {
  Span name;
  uint32_t hash;
  uint32_t firstTerm;
  uint32_t termCount;
  bool anyBare;
  bool never;  // a term no attribute can satisfy, or an unclosed value
};

struct Match {
  uint32_t seq;
  uint32_t offset;
  uint32_t length;
  int32_t status;
};

struct Query {
  const char* path;
  uint32_t pathLength;
  bool attribute;
  Span attrName;
  // The path read once; at most VESK_QUERY_DEPTH_LIMIT segments of it.
  QuerySegment* segments;
  uint32_t segmentCount;  // of the whole path
  QueryTerm* terms;
  // Bit d: segments 0 to d match the open elements 0 to d. Set when element d
  // opens, so a text or an end tag tests one bit instead of the whole path.
  uint64_t matched;
  Match* matches;
  uint32_t count;
  uint32_t capacity;
  int32_t status;
};

// Scans the response for the queries, whose paths are read (VeskQuery.cpp):
// fills each query's matches (a block from realloc, released with free) and
// status, and the end position; answers 0 or a scan failure.
int32_t run(const char* text, uint32_t length, Query* queries, uint32_t count, uint32_t* end);

}  // namespace vesk::scan
