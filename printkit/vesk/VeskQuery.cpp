/*
 * Turns textual query paths into segments and terms, hands them to the scan and copies what it
 * found into a query set. A set is created, run and destroyed in that order; VESK_Query and
 * VESK_QueryMulti do the first two steps in one call and leave the last to the caller. The single
 * form keeps the first match of each path, the multi form all of them. Text and paths are
 * referenced, not copied, so both must outlive the run, and matches are offsets that need the same
 * text to be read.
 */
#include "printkit/vesk/VeskQuery.h"

#include <cstdlib>
#include <cstring>

#include "printkit/vesk/VeskHolders.h"
#include "printkit/vesk/VeskNamespaces.h"
#include "printkit/vesk/VeskScan.h"
#include "printkit/vesk/VeskText.h"

using namespace vesk::scan;

namespace {

// One term of a path segment: name="value" (value span with its quotes) or a bare name.
struct Term {
  Span name;
  Span value;
  bool hasEquals = false;
  bool hasValue = false;
  bool bare = false;
};

// Reads the terms after a path segment's name, one call at a time.
struct TermReader {
  // Starts behind the segment's name. A caller stops at the first answer that is not positive.
  Span seg;
  uint32_t pos;
  bool ended = false;
  explicit TermReader(Span s) : seg(s), pos(nameOf(s).n) {}

  // 1 a term, 0 the end, -1 the segment is invalid (an unclosed value).
  int next(Term& t) {
    t = Term{};
    if (ended) return 0;
    while (pos < seg.n && isSpace(seg.p[pos])) ++pos;
    if (pos >= seg.n) return 0;
    uint32_t start = pos;
    uint32_t eq = start;
    while (eq < seg.n && seg.p[eq] != '=') ++eq;
    // With no equals sign left, the whole rest is one bare name, so a bare name counts only at the
    // end. After the name x, the text kind="a" size gives kind with its value and then bare size,
    // while size kind="a" gives a single term named "size kind".
    if (eq >= seg.n) {
      uint32_t end = seg.n;
      while (end > start && isSpace(seg.p[end - 1])) --end;
      t.name = Span{seg.p + start, end - start};
      t.bare = true;
      ended = true;
      pos = seg.n;
      return 1;
    }
    uint32_t end = eq;
    while (end > start && isSpace(seg.p[end - 1])) --end;
    t.name = Span{seg.p + start, end - start};
    t.hasEquals = true;
    uint32_t open = eq + 1;
    while (open < seg.n && seg.p[open] != '"') ++open;
    // An equals sign without a quoted value still gives a term, but one with hasValue false, which
    // prepare marks as unmatchable.
    if (open >= seg.n) {
      ended = true;
      pos = seg.n;
      return 1;
    }
    uint32_t close = open + 1;
    while (close < seg.n && seg.p[close] != '"') ++close;
    if (close >= seg.n) return -1;
    // The span includes both quotes, so "a" has length 3; prepare takes them off again.
    t.value = Span{seg.p + open, close - open + 1};
    t.hasValue = true;
    pos = close + 1;
    return 1;
  }
};

// Splits a query path into segments: a "/" ends a segment only outside quotes.
struct PathReader {
  const char* p;
  uint32_t n;
  uint32_t pos = 0;
  bool done = false;
  PathReader(const char* path, uint32_t len) : p(path), n(len) {}
  // The path a/b x="c/d" gives a and then b x="c/d", because the second slash follows an odd
  // number of quotes. A path that ends in a slash gives one more, empty segment.
  bool next(Span& seg) {
    if (done) return false;
    uint32_t start = pos;
    uint32_t quotes = 0;
    while (pos < n) {
      if (p[pos] == '"') ++quotes;
      if (p[pos] == '/' && quotes % 2 == 0) break;
      ++pos;
    }
    seg = Span{p + start, pos - start};
    if (pos >= n) done = true;
    else ++pos;
    return true;
  }
};

// A query is an attribute query when its last segment ends with a bare name.
void classify(Query& q) {
  if (!q.path || !q.pathLength) return;
  PathReader pr(q.path, q.pathLength);
  Span seg, last;
  while (pr.next(seg)) last = seg;
  TermReader tr(last);
  Term t, lastTerm;
  bool any = false;
  // Stops at an invalid term as well as at the end; what counts is the last term read before that.
  while (tr.next(t) > 0) {
    lastTerm = t;
    any = true;
  }
  if (any && lastTerm.bare) {
    q.attribute = true;
    q.attrName = lastTerm.name;
  }
}

// Reads the path into segments and terms; false when memory fails.
bool prepare(Query& q) {
  // A query without a path is left without segments and is no failure. Otherwise the path is read
  // twice, first to count and then to fill, so each array is allocated once at its final size.
  // When memory fails, what q already holds stays there for Queries to release.
  if (!q.path || !q.pathLength) return true;
  uint32_t segments = 0, terms = 0;
  {
    PathReader pr(q.path, q.pathLength);
    Span seg;
    while (pr.next(seg)) {
      // Segments beyond the depth limit are counted but their terms are not.
      if (segments++ >= VESK_QUERY_DEPTH_LIMIT) continue;
      TermReader tr(seg);
      Term t;
      while (tr.next(t) > 0) ++terms;
    }
  }
  // This is the full depth of the path, which can exceed the number of segments stored below; only
  // the first kept ones may be read from the array.
  q.segmentCount = segments;
  uint32_t kept = segments < VESK_QUERY_DEPTH_LIMIT ? segments : VESK_QUERY_DEPTH_LIMIT;
  q.segments = static_cast<QuerySegment*>(VESK_Alloc(static_cast<int32_t>(sizeof(QuerySegment) * kept)));
  if (!q.segments) return false;
  if (terms) {
    if (sizeof(QueryTerm) * terms > 0x7FFFFFFFull) return false;
    q.terms = static_cast<QueryTerm*>(VESK_Alloc(static_cast<int32_t>(sizeof(QueryTerm) * terms)));
    if (!q.terms) return false;
  }
  PathReader pr(q.path, q.pathLength);
  Span seg;
  uint32_t used = 0;
  for (uint32_t i = 0; i < kept && pr.next(seg); ++i) {
    QuerySegment& s = q.segments[i];
    s.name = nameOf(seg);
    s.hash = hashBytes(kHashSeed, s.name.p, s.name.n);
    // The terms of all segments share one array, and each segment owns the run from firstTerm with
    // termCount entries.
    s.firstTerm = used;
    TermReader tr(seg);
    Term t;
    int r;
    while ((r = tr.next(t)) > 0) {
      // A term with "=" but no value can match nothing.
      if (!t.bare && !t.hasValue) s.never = true;
      Span inner = t.hasValue ? Span{t.value.p + 1, t.value.n - 2} : Span{};
      q.terms[used++] = QueryTerm{t.name, inner, t.bare, valueKey(inner)};
      s.anyBare = s.anyBare || t.bare;
    }
    // The unclosed term itself is not stored, so this flag is the only trace of it.
    if (r < 0) s.never = true;
    s.termCount = used - s.firstTerm;
  }
  return true;
}

template <typename Set>
int32_t createHead(const char* text, uint32_t length, const VESK_QUERY_ITEM* items, uint32_t count, Set** set,
                   size_t entrySize, bool checkReserved) {
  // Cleared before the checks, so the caller holds null after every failure that has a place to
  // store it.
  if (set) *set = nullptr;
  if (!text || !length || !items || !count || !set) return VESK_ERROR_PARAMETER;
  // No scratch as large as an answer the scan would refuse.
  if (length > VESK_RESPONSE_SIZE_LIMIT) return VESK_ERROR_PARAMETER;
  // VESK_Alloc is given a signed 32-bit size, so the entry array must fit in one before the
  // callers cast it.
  if (entrySize * count > static_cast<size_t>(INT32_MAX)) return VESK_ERROR_MEMORY;
  for (uint32_t i = 0; i < count; ++i) {
    if (!items[i].path || items[i].pathLength == 0) return VESK_ERROR_BUFFER;
    // The reserved pointer and its size must be given together or not at all; the multi form does
    // not use them.
    if (checkReserved && ((items[i].reserved == nullptr) != (items[i].reservedSize == 0))) return VESK_ERROR_BUFFER;
  }
  return 0;
}

}  // namespace

uint32_t VESK_QueryScratchSize(uint32_t length, const VESK_QUERY_ITEM* items, uint32_t count) {
  // Added up in 64 bits and capped at UINT32_MAX, so that an oversized sum cannot wrap to a small
  // one and is refused by VESK_CreateQuerySet. Length 100 with reserved sizes 20 and 30 gives 150.
  uint64_t total = length;
  for (uint32_t i = 0; items && i < count; ++i) total += items[i].reservedSize;
  return total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
}

int32_t VESK_CreateQuerySet(const char* text, uint32_t length, const VESK_QUERY_ITEM* items, uint32_t count,
                            VESK_QUERY_SET** set) {
  int32_t r = createHead(text, length, items, count, set, sizeof(VESK_QUERY_ENTRY), true);
  if (r) return r;
  uint32_t scratchSize = VESK_QueryScratchSize(length, items, count);
  if (scratchSize > INT32_MAX) return VESK_ERROR_MEMORY;
  vesk::Block<VESK_QUERY_SET> s(VESK_Alloc(sizeof(VESK_QUERY_SET)));
  vesk::Block<VESK_QUERY_ENTRY> entries(VESK_Alloc(static_cast<int32_t>(sizeof(VESK_QUERY_ENTRY) * count)));
  vesk::Block<char> scratch(VESK_Alloc(static_cast<int32_t>(scratchSize)));
  // One test serves all three, since the holders release whichever blocks were obtained.
  if (!s || !entries || !scratch) return VESK_ERROR_MEMORY;
  for (uint32_t i = 0; i < count; ++i) {
    entries[i].path = items[i].path;
    entries[i].pathLength = items[i].pathLength;
    entries[i].reserved = items[i].reserved;
    entries[i].reservedSize = items[i].reservedSize;
  }
  s->text = text;
  s->textLength = length;
  // From here the set owns scratch and entries, and VESK_DestroyQuerySet frees them; no step after
  // this can fail.
  s->scratch = scratch.release();
  s->scratchSize = scratchSize;
  s->entries = entries.release();
  s->entryCount = count;
  *set = s.release();
  return 0;
}

int32_t VESK_CreateQuerySetMulti(const char* text, uint32_t length, const VESK_QUERY_ITEM* items, uint32_t count,
                                 VESK_QUERY_SET_MULTI** set) {
  int32_t r = createHead(text, length, items, count, set, sizeof(VESK_QUERY_ENTRY_MULTI), false);
  if (r) return r;
  vesk::Block<VESK_QUERY_SET_MULTI> s(VESK_Alloc(sizeof(VESK_QUERY_SET_MULTI)));
  vesk::Block<VESK_QUERY_ENTRY_MULTI> entries(VESK_Alloc(static_cast<int32_t>(sizeof(VESK_QUERY_ENTRY_MULTI) * count)));
  if (!s || !entries) return VESK_ERROR_MEMORY;
  for (uint32_t i = 0; i < count; ++i) {
    entries[i].path = items[i].path;
    entries[i].pathLength = items[i].pathLength;
  }
  s->text = text;
  s->textLength = length;
  s->entries = entries.release();
  s->entryCount = count;
  *set = s.release();
  return 0;
}

// The queries of one run, released on every path out of it. A query's
// matches come from the scan's realloc and go back through free.
struct Queries {
  vesk::Block<Query> q;
  uint32_t count = 0;
  ~Queries() {
    // Members are destroyed after this body, so the array q is still there while the blocks its
    // queries point to are freed.
    for (uint32_t i = 0; i < count; ++i) {
      free(q[i].matches);
      VESK_Free(q[i].segments);
      VESK_Free(q[i].terms);
    }
  }
};

// Reads the set's paths once: 1, or a failure.
template <typename Set>
static int32_t prepareRun(Set* set, Queries& queries) {
  // Only the first entry must have a path; a later one without is left empty by classify and
  // prepare.
  if (!set || !set->text || !set->textLength || !set->entries || !set->entryCount || !set->entries[0].path ||
      !set->entries[0].pathLength) {
    return VESK_ERROR_PARAMETER;
  }
  if (sizeof(Query) * set->entryCount > 0x7FFFFFFFull) return VESK_ERROR_MEMORY;
  *queries.q.out() = static_cast<Query*>(VESK_Alloc(static_cast<int32_t>(sizeof(Query) * set->entryCount)));
  if (!queries.q) return VESK_ERROR_MEMORY;
  queries.count = set->entryCount;
  for (uint32_t i = 0; i < set->entryCount; ++i) {
    Query& q = queries.q[i];
    q.path = set->entries[i].path;
    q.pathLength = set->entries[i].pathLength;
    classify(q);
    if (!prepare(q)) return VESK_ERROR_MEMORY;
  }
  return 1;
}

int32_t VESK_RunQuerySet(VESK_QUERY_SET* set) {
  Queries queries;
  int32_t ready = prepareRun(set, queries);
  if (ready <= 0) return ready;
  int32_t result = run(set->text, set->textLength, queries.q.get(), queries.count, &set->endPosition);
  // The entries are filled even when the scan failed, so the returned result, not the entries,
  // tells whether the scan succeeded.
  for (uint32_t i = 0; i < set->entryCount; ++i) {
    VESK_QUERY_ENTRY& e = set->entries[i];
    const Query& q = queries.q[i];
    if (q.count) {
      e.valueOffset = q.matches[0].offset;
      e.valueLength = q.matches[0].length;
      e.status = q.matches[0].status;
    } else {
      e.valueOffset = 0;
      e.valueLength = 0;
      // Without a match, a status the scan gave the query is passed on; otherwise the entry is
      // absent.
      e.status = q.status ? q.status : VESK_QUERY_ABSENT;
    }
  }
  return result;
}

int32_t VESK_RunQuerySetMulti(VESK_QUERY_SET_MULTI* set) {
  // A set that already holds matches is refused, because running it again would overwrite the
  // arrays and lose them.
  if (set && set->entries) {
    for (uint32_t i = 0; i < set->entryCount; ++i) {
      if (set->entries[i].matches) return VESK_ERROR_PARAMETER;
    }
  }
  Queries queries;
  int32_t ready = prepareRun(set, queries);
  if (ready <= 0) return ready;
  int32_t result = run(set->text, set->textLength, queries.q.get(), queries.count, &set->endPosition);
  for (uint32_t i = 0; i < set->entryCount; ++i) {
    VESK_QUERY_ENTRY_MULTI& e = set->entries[i];
    const Query& q = queries.q[i];
    e.matchCount = 0;
    if (!q.count) {
      e.status = q.status ? q.status : VESK_QUERY_ABSENT;
      continue;
    }
    e.matches = static_cast<VESK_QUERY_MATCH*>(VESK_Alloc(static_cast<int32_t>(sizeof(VESK_QUERY_MATCH) * q.count)));
    if (!e.matches) {
      e.status = VESK_QUERY_ABSENT;
      // An earlier scan failure is kept as the result. The loop goes on, so the other entries
      // still get their matches.
      if (result == 0) result = kScanMemory;
      continue;
    }
    e.matchCount = q.count;
    e.status = q.matches[0].status;
    for (uint32_t m = 0; m < q.count; ++m) {
      e.matches[m] = VESK_QUERY_MATCH{q.matches[m].offset, q.matches[m].length};
      // One match with a place and a length is enough for the entry to count as found: matches (0,
      // 0) and (120, 5) give VESK_QUERY_FOUND whatever the status of the first.
      if (q.matches[m].offset && q.matches[m].length) e.status = VESK_QUERY_FOUND;
    }
  }
  return result;
}

// Frees what the set owns before the set itself; the text and the paths stay with the caller.
// Answers 1, or 0 when there was no set.
int32_t VESK_DestroyQuerySet(VESK_QUERY_SET* set) {
  if (!set) return 0;
  VESK_Free(set->entries);
  VESK_Free(set->scratch);
  VESK_Free(set);
  return 1;
}

int32_t VESK_DestroyQuerySetMulti(VESK_QUERY_SET_MULTI* set) {
  if (!set) return 0;
  // The match arrays are reached through the entries, so they have to go first.
  for (uint32_t i = 0; set->entries && i < set->entryCount; ++i) VESK_Free(set->entries[i].matches);
  VESK_Free(set->entries);
  VESK_Free(set->scratch);
  VESK_Free(set);
  return 1;
}

int32_t VESK_Query(const char* text, uint32_t length, const VESK_QUERY_ITEM* items, uint32_t count,
                   VESK_QUERY_SET** set) {
  if (set) *set = nullptr;
  if (!text || !length || !items || !count || !set) return VESK_ERROR_PARAMETER;
  vesk::QuerySet held;
  int32_t r = VESK_CreateQuerySet(text, length, items, count, held.out());
  if (r) return r;
  // Every failure of the run becomes VESK_ERROR_PARAMETER, while a failure to create the set keeps
  // its own code. The holder then destroys the set, so the caller gets a set only with answer 0.
  if (VESK_RunQuerySet(held.get()) != 0) return VESK_ERROR_PARAMETER;
  *set = held.release();
  return 0;
}

int32_t VESK_QueryMulti(const char* text, uint32_t length, const VESK_QUERY_ITEM* items, uint32_t count,
                        VESK_QUERY_SET_MULTI** set) {
  if (set) *set = nullptr;
  if (!text || !length || !items || !count || !set) return VESK_ERROR_PARAMETER;
  vesk::QuerySetMulti held;
  int32_t r = VESK_CreateQuerySetMulti(text, length, items, count, held.out());
  if (r) return r;
  // On a failure the holder also frees the match arrays that were already filled.
  if (VESK_RunQuerySetMulti(held.get()) != 0) return VESK_ERROR_PARAMETER;
  *set = held.release();
  return 0;
}
