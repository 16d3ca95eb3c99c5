#include "printkit/vesk/VeskQuery.h"

#include <cstring>

#include "printkit/vesk/VeskNamespaces.h"
#include "printkit/vesk/VeskText.h"

namespace {

// Scan failures (reported as -2 by the callers of a run).
constexpr int32_t kScanArgument = -2;
constexpr int32_t kScanNoProlog = -3;
constexpr int32_t kScanPrologNotFirst = -4;
constexpr int32_t kScanShort = -5;
constexpr int32_t kScanUnclosed = -6;
constexpr int32_t kScanBadMarkup = -7;
constexpr int32_t kScanBadAttribute = -8;
constexpr int32_t kScanNoPath = -9;
constexpr int32_t kScanEndTag = -10;
constexpr int32_t kScanMemory = -11;
constexpr int32_t kScanRoot = -13;

struct NsRow {
  const char* uri;
  const char* fixed;
  const char* declared;  // into the response
  uint32_t declaredLength;
};

const NsRow kNamespaces[5] = {
    {VESK_NS_COMMON_2008, "oxel", nullptr, 0},
    {VESK_NS_VENDOR_2008, "zun", nullptr, 0},
    {VESK_NS_PRINT_2008, "zopn", nullptr, 0},
    {VESK_NS_VENDOR_2010, "ukq", nullptr, 0},
    {nullptr, nullptr, nullptr, 0},
};
constexpr int kNsRows = 4;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

struct Span {
  const char* p = nullptr;
  uint32_t n = 0;
};

bool spanEq(Span a, Span b) { return a.n == b.n && (a.n == 0 || memcmp(a.p, b.p, a.n) == 0); }
bool spanEqZ(Span a, const char* z) { return spanEq(a, Span{z, static_cast<uint32_t>(strlen(z))}); }

Span nameOf(Span seg) {
  uint32_t i = 0;
  while (i < seg.n && !isSpace(seg.p[i])) ++i;
  return Span{seg.p, i};
}

// One term of a segment: name="value" (value span with its quotes) or a bare name.
struct Term {
  Span name;
  Span value;
  bool hasEquals = false;
  bool hasValue = false;
  bool bare = false;
};

// Reads the terms after a segment's name, one call at a time.
struct TermReader {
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
    if (open >= seg.n) {
      ended = true;
      pos = seg.n;
      return 1;
    }
    uint32_t close = open + 1;
    while (close < seg.n && seg.p[close] != '"') ++close;
    if (close >= seg.n) return -1;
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
  Match* matches;
  uint32_t count;
  uint32_t capacity;
  int32_t status;
};

struct TagAttr {
  uint32_t nameOffset;  // into the current path
  uint32_t nameLength;
  uint32_t valueOffset;  // into the response, at the opening quote
  uint32_t valueLength;
};

template <typename T>
bool grow(T*& array, uint32_t& capacity, uint32_t needed) {
  if (needed <= capacity) return true;
  uint32_t next = capacity ? capacity * 2 : 8;
  while (next < needed) next *= 2;
  void* p = VESK_Realloc(array, sizeof(T) * capacity, sizeof(T) * next);
  if (!p) return false;
  array = static_cast<T*>(p);
  capacity = next;
  return true;
}

struct Scan {
  NsRow ns[5];
  const char* text;
  uint32_t length;
  uint32_t end = 0;
  Query* queries = nullptr;
  uint32_t queryCount = 0;
  char* cur = nullptr;  // the current path
  uint32_t curLength = 0;
  uint32_t curCapacity = 0;
  uint32_t* segStarts = nullptr;
  uint32_t segCount = 0;
  uint32_t segCapacity = 0;
  TagAttr* attrs = nullptr;
  uint32_t attrCount = 0;
  uint32_t attrCapacity = 0;
  uint32_t seq = 0;
  bool rootClosed = false;

  ~Scan() {
    for (uint32_t i = 0; i < queryCount; ++i) VESK_Free(queries[i].matches);
    VESK_Free(queries);
    VESK_Free(cur);
    VESK_Free(segStarts);
    VESK_Free(attrs);
  }

  bool append(const char* p, uint32_t n) {
    if (!grow(cur, curCapacity, curLength + n + 1)) return false;
    memcpy(cur + curLength, p, n);
    curLength += n;
    cur[curLength] = '\0';
    return true;
  }

  // The row whose declared prefix is exactly this prefix, or -1.
  int declaredRow(Span prefix) const {
    for (int r = 0; r < kNsRows; ++r) {
      if (ns[r].declared && spanEq(prefix, Span{ns[r].declared, ns[r].declaredLength})) return r;
    }
    return -1;
  }

  // Appends a name, with the fixed prefix in place of a declared one.
  bool appendName(Span name) {
    const char* colon = static_cast<const char*>(memchr(name.p, ':', name.n));
    if (colon) {
      int row = declaredRow(Span{name.p, static_cast<uint32_t>(colon - name.p)});
      if (row >= 0) {
        return append(ns[row].fixed, static_cast<uint32_t>(strlen(ns[row].fixed))) &&
               append(colon, static_cast<uint32_t>(name.n - (colon - name.p)));
      }
    }
    return append(name.p, name.n);
  }

  Span curSegment(uint32_t i) const {
    uint32_t start = segStarts[i];
    uint32_t stop = i + 1 < segCount ? segStarts[i + 1] - 1 : curLength;
    return Span{cur + start, stop - start};
  }

  bool addMatch(Query& q, uint32_t offset, uint32_t len, int32_t status) {
    if (!grow(q.matches, q.capacity, q.count + 1)) return false;
    q.matches[q.count++] = Match{seq, offset, len, status};
    return true;
  }

  bool pathMatches(const Query& q) const;
  bool segmentMatches(Span query, Span current) const;
  bool valueMatches(Span query, Span current) const;
  bool namesVendor2010(Span part, bool fixed) const;

  int32_t run();
  int32_t markup(uint32_t a, uint32_t& pos);
  int32_t captureText(uint32_t offset, uint32_t len);
  int32_t captureAttributes();
  int32_t emptyElement(uint32_t offset, int32_t status);
  int32_t endTag(Span name);
  int32_t startTag(uint32_t a, uint32_t gt);
  void declareNamespace(Span name, Span value);
};

// Compares two texts while leaving out whitespace.
bool eqNoSpace(Span a, Span b) {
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

bool Scan::namesVendor2010(Span part, bool fixed) const {
  if (!part.p) return true;  // a missing part counts as naming it
  if (fixed) return eqNoSpace(part, Span{ns[3].fixed, static_cast<uint32_t>(strlen(ns[3].fixed))});
  if (!ns[3].declared) return false;
  return eqNoSpace(part, Span{ns[3].declared, ns[3].declaredLength});
}

bool Scan::valueMatches(Span q, Span c) const {
  if (q.n < 2 || c.n < 2 || q.p[0] != '"' || c.p[0] != '"' || q.p[q.n - 1] != '"' || c.p[c.n - 1] != '"') return false;
  Span qi{q.p + 1, q.n - 2};
  Span ci{c.p + 1, c.n - 2};
  const char* qc = static_cast<const char*>(memchr(qi.p, ':', qi.n));
  const char* cc = static_cast<const char*>(memchr(ci.p, ':', ci.n));
  Span qBefore, qAfter = qi, cBefore, cAfter = ci;
  if (qc) {
    qBefore = Span{qi.p, static_cast<uint32_t>(qc - qi.p)};
    qAfter = Span{qc + 1, static_cast<uint32_t>(qi.n - (qc - qi.p) - 1)};
  }
  if (cc) {
    cBefore = Span{ci.p, static_cast<uint32_t>(cc - ci.p)};
    cAfter = Span{cc + 1, static_cast<uint32_t>(ci.n - (cc - ci.p) - 1)};
  }
  if (!eqNoSpace(qAfter, cAfter)) return false;
  bool beforeEqual = (!qc && !cc) || (qc && cc && eqNoSpace(qBefore, cBefore));
  if (beforeEqual) return true;
  return namesVendor2010(qBefore, true) && namesVendor2010(cBefore, false);
}

bool Scan::segmentMatches(Span query, Span current) const {
  if (!spanEq(nameOf(query), nameOf(current))) return false;
  TermReader qr(query);
  Term qt;
  int r = qr.next(qt);
  if (r < 0) return false;
  uint32_t currentCount = 0;
  {
    TermReader cr(current);
    Term ct;
    while (cr.next(ct) > 0) ++currentCount;
  }
  if (r == 0) return currentCount == 0;
  uint32_t queryCount = 0;
  bool anyBare = false;
  for (; r > 0; r = qr.next(qt)) {
    ++queryCount;
    anyBare = anyBare || qt.bare;
    bool found = false;
    TermReader cr(current);
    Term ct;
    while (!found && cr.next(ct) > 0) {
      if (!spanEq(qt.name, ct.name)) continue;
      if (qt.bare) found = ct.hasValue;
      else found = qt.hasValue && ct.hasValue && valueMatches(qt.value, ct.value);
    }
    if (!found) return false;
  }
  if (r < 0) return false;
  return queryCount == currentCount || anyBare;
}

bool Scan::pathMatches(const Query& q) const {
  // Text outside the root element belongs to no element, so it matches no path.
  if (segCount == 0) return false;
  PathReader pr(q.path, q.pathLength);
  Span seg;
  uint32_t i = 0;
  while (pr.next(seg)) {
    if (i >= segCount || !segmentMatches(seg, curSegment(i))) return false;
    ++i;
  }
  return i == segCount;
}

int32_t Scan::captureText(uint32_t offset, uint32_t len) {
  bool noPath = false;
  for (uint32_t i = 0; i < queryCount; ++i) {
    Query& q = queries[i];
    if (!q.path || q.pathLength == 0) {
      q.status = kScanNoPath;
      noPath = true;
      continue;
    }
    if (q.attribute) continue;
    if (pathMatches(q)) {
      if (!addMatch(q, offset, len, VESK_QUERY_FOUND)) return kScanMemory;
      q.status = VESK_QUERY_FOUND;
    } else if (q.status == 0) {
      q.status = VESK_QUERY_ABSENT;
    }
  }
  return noPath ? kScanNoPath : 0;
}

int32_t Scan::captureAttributes() {
  bool noPath = false;
  for (uint32_t i = 0; i < queryCount; ++i) {
    Query& q = queries[i];
    if (!q.path || q.pathLength == 0) {
      q.status = kScanNoPath;
      noPath = true;
      continue;
    }
    if (!q.attribute) continue;
    if (pathMatches(q)) {
      uint32_t off = 0, len = 0;
      for (uint32_t k = 0; k < attrCount; ++k) {
        if (spanEq(Span{cur + attrs[k].nameOffset, attrs[k].nameLength}, q.attrName)) {
          off = attrs[k].valueOffset;
          len = attrs[k].valueLength;
          break;
        }
      }
      if (!addMatch(q, off, len, VESK_QUERY_FOUND)) return kScanMemory;
      q.status = VESK_QUERY_FOUND;
    } else if (q.status == 0) {
      q.status = VESK_QUERY_ABSENT;
    }
  }
  return noPath ? kScanNoPath : 0;
}

int32_t Scan::emptyElement(uint32_t offset, int32_t status) {
  for (uint32_t i = 0; i < queryCount; ++i) {
    Query& q = queries[i];
    if (!q.path || q.pathLength == 0) {
      q.status = kScanNoPath;
      return kScanArgument;
    }
    if (q.attribute) continue;
    bool has = false;
    for (uint32_t m = 0; m < q.count && !has; ++m) has = q.matches[m].seq == seq;
    if (has) continue;
    if (pathMatches(q)) {
      if (!addMatch(q, offset, 0, status)) return kScanArgument;
      return 0;
    }
  }
  return 0;
}

int32_t Scan::endTag(Span tag) {
  if (segCount == 0) return kScanEndTag;
  Span seg = curSegment(segCount - 1);
  Span segName = nameOf(seg);
  Span tagName = nameOf(tag);
  const char* colon = static_cast<const char*>(memchr(tagName.p, ':', tagName.n));
  int row = colon ? declaredRow(Span{tagName.p, static_cast<uint32_t>(colon - tagName.p)}) : -1;
  if (row >= 0) {
    uint32_t fl = static_cast<uint32_t>(strlen(ns[row].fixed));
    if (segName.n <= fl || memcmp(segName.p, ns[row].fixed, fl) != 0 || segName.p[fl] != ':') return kScanEndTag;
    Span a{segName.p + fl, segName.n - fl};
    Span b{colon, static_cast<uint32_t>(tagName.n - (colon - tagName.p))};
    if (!spanEq(a, b)) return kScanEndTag;
  } else if (!spanEq(segName, tagName)) {
    return kScanEndTag;
  }
  if (segCount == 1) {
    if (!spanEqZ(tag, "cmd")) return kScanRoot;
    rootClosed = true;
    return 0;
  }
  --segCount;
  curLength = segStarts[segCount] - 1;
  cur[curLength] = '\0';
  return 0;
}

void Scan::declareNamespace(Span name, Span value) {
  Span prefix = name;
  if (name.n > 6 && memcmp(name.p, "xmlns:", 6) == 0) prefix = Span{name.p + 6, name.n - 6};
  // The value without its quotes and whitespace, and without one trailing "/".
  Span inner{value.p + 1, value.n - 2};
  for (int r = 0; r < kNsRows; ++r) {
    Span uri{ns[r].uri, static_cast<uint32_t>(strlen(ns[r].uri))};
    if (uri.n && uri.p[uri.n - 1] == '/') --uri.n;
    Span v = inner;
    // Drop trailing whitespace, then one "/".
    while (v.n && isSpace(v.p[v.n - 1])) --v.n;
    if (v.n && v.p[v.n - 1] == '/') --v.n;
    if (eqNoSpace(v, uri)) {
      if (!ns[r].declared) {
        ns[r].declared = prefix.p;
        ns[r].declaredLength = prefix.n;
      }
      return;
    }
  }
}

int32_t Scan::startTag(uint32_t a, uint32_t gt) {
  Span content{text + a + 1, gt - a - 1};
  bool empty = content.n && content.p[content.n - 1] == '/';
  if (empty) --content.n;
  while (content.n && isSpace(content.p[content.n - 1])) --content.n;
  Span name = nameOf(content);
  if (name.n == 0) return kScanBadMarkup;
  // Check every term first: an unclosed value makes the tag nameless.
  {
    TermReader tr(content);
    Term t;
    int r;
    while ((r = tr.next(t)) > 0) {
      if (!t.hasValue || t.value.n <= 2 || memchr(t.value.p, '<', t.value.n) || t.name.n == 0) {
        return kScanBadAttribute;
      }
      for (uint32_t i = 0; i < t.name.n; ++i) {
        if (isSpace(t.name.p[i])) return kScanBadAttribute;
      }
    }
    if (r < 0) return kScanBadMarkup;
  }
  // A tag's own declarations bind before its names are resolved.
  {
    TermReader tr(content);
    Term t;
    while (tr.next(t) > 0) {
      if (t.name.n >= 5 && memcmp(t.name.p, "xmlns", 5) == 0) declareNamespace(t.name, t.value);
    }
  }
  ++seq;
  if (!grow(segStarts, segCapacity, segCount + 1)) return kScanMemory;
  if (segCount == 0) {
    if (name.n < 3 || memcmp(name.p, "cmd", 3) != 0) return kScanRoot;
  } else if (!append("/", 1)) {
    return kScanMemory;
  }
  segStarts[segCount++] = curLength;
  if (!appendName(name)) return kScanMemory;
  attrCount = 0;
  TermReader tr(content);
  Term t;
  while (tr.next(t) > 0) {
    if (t.name.n >= 5 && memcmp(t.name.p, "xmlns", 5) == 0) continue;
    if (!append(" ", 1)) return kScanMemory;
    uint32_t nameOffset = curLength;
    if (!appendName(t.name)) return kScanMemory;
    uint32_t nameLength = curLength - nameOffset;
    if (!append("=", 1) || !append(t.value.p, t.value.n)) return kScanMemory;
    if (!grow(attrs, attrCapacity, attrCount + 1)) return kScanMemory;
    attrs[attrCount++] = TagAttr{nameOffset, nameLength, static_cast<uint32_t>(t.value.p - text), t.value.n};
  }
  if (attrCount) {
    int32_t r = captureAttributes();
    if (r < 0) return r;
  }
  if (empty) {
    int32_t r = emptyElement(a, VESK_QUERY_EMPTY_TAG);
    if (r < 0) return r;
    return endTag(name);
  }
  return 0;
}

uint32_t findByte(const char* text, uint32_t from, uint32_t length, char c) {
  if (from >= length) return length;
  const void* p = memchr(text + from, c, length - from);
  return p ? static_cast<uint32_t>(static_cast<const char*>(p) - text) : length;
}

int32_t Scan::markup(uint32_t a, uint32_t& pos) {
  if (a + 1 >= length) return kScanShort;
  char next = text[a + 1];
  if (length - a >= 9 && memcmp(text + a, "<![CDATA[", 9) == 0) {
    const char* close = VESK_MemFind(text + a + 9, static_cast<int32_t>(length - a - 9), "]]>", 3);
    if (!close) return kScanUnclosed;
    uint32_t len = static_cast<uint32_t>(close - (text + a + 9));
    if (len) {
      int32_t r = captureText(a + 9, len);
      if (r < 0 && r != kScanNoPath) return r;
    }
    pos = static_cast<uint32_t>(close - text) + 3;
    return 0;
  }
  if (next == '!') {
    if (length - a < 3 || text[a + 2] == '>') return kScanShort;
    uint32_t gt = findByte(text, a + 2, length, '>');
    if (gt >= length) return kScanUnclosed;
    pos = gt + 1;
    return 0;
  }
  if (next == '?') {
    uint32_t gt = findByte(text, a + 2, length, '>');
    if (gt >= length) return kScanUnclosed;
    pos = gt + 1;
    return 0;
  }
  if (next == '/') {
    uint32_t gt = findByte(text, a + 2, length, '>');
    if (gt >= length) return kScanUnclosed;
    int32_t r = emptyElement(a, VESK_QUERY_NO_TEXT);
    if (r < 0) return r;
    r = endTag(Span{text + a + 2, gt - a - 2});
    if (r < 0) return r;
    pos = gt + 1;
    return 0;
  }
  if ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z')) {
    uint32_t gt = findByte(text, a + 1, length, '>');
    if (gt >= length) return kScanUnclosed;
    int32_t r = startTag(a, gt);
    if (r < 0) return r;
    pos = gt + 1;
    return 0;
  }
  return kScanBadMarkup;
}

int32_t Scan::run() {
  if (length < 6) return kScanShort;
  const char* decl = nullptr;
  for (uint32_t i = 0; i + 5 < length && !decl; ++i) {
    if (memcmp(text + i, "<?xml", 5) == 0 && isSpace(text[i + 5])) decl = text + i;
  }
  if (!decl) return kScanNoProlog;
  if (decl != text) {
    end = static_cast<uint32_t>(decl - text);
    return kScanPrologNotFirst;
  }
  uint32_t pos = 0;
  int32_t result = 0;
  while (pos < length && !rootClosed) {
    if (isSpace(text[pos])) {
      ++pos;
      continue;
    }
    if (text[pos] == '<') {
      result = markup(pos, pos);
      if (result < 0) break;
      continue;
    }
    uint32_t lt = findByte(text, pos, length, '<');
    if (lt >= length) {
      result = kScanUnclosed;
      break;
    }
    uint32_t stop = lt;
    while (stop > pos && isSpace(text[stop - 1])) --stop;
    result = captureText(pos, stop - pos);
    if (result < 0) break;
    pos = lt;
  }
  end = pos;
  return result;
}

// A query is an attribute query when its last segment ends with a bare name.
void classify(Query& q) {
  if (!q.path || !q.pathLength) return;
  PathReader pr(q.path, q.pathLength);
  Span seg, last;
  while (pr.next(seg)) last = seg;
  TermReader tr(last);
  Term t, lastTerm;
  bool any = false;
  while (tr.next(t) > 0) {
    lastTerm = t;
    any = true;
  }
  if (any && lastTerm.bare) {
    q.attribute = true;
    q.attrName = lastTerm.name;
  }
}

template <typename Set>
int32_t createHead(const char* text, uint32_t length, const VESK_QUERY_ITEM* items, uint32_t count, Set** set,
                   size_t entrySize, bool checkReserved) {
  if (!text || !length || !items || !count || !set) return VESK_ERROR_PARAMETER;
  if (entrySize * count > static_cast<size_t>(INT32_MAX)) return VESK_ERROR_MEMORY;
  for (uint32_t i = 0; i < count; ++i) {
    if (!items[i].path || items[i].pathLength == 0) return VESK_ERROR_BUFFER;
    if (checkReserved && ((items[i].reserved == nullptr) != (items[i].reservedSize == 0))) return VESK_ERROR_BUFFER;
  }
  return 0;
}

}  // namespace

const char* VESK_NamespacePrefix(uint32_t row) { return row < kNsRows ? kNamespaces[row].fixed : nullptr; }

uint32_t VESK_QueryScratchSize(uint32_t length, const VESK_QUERY_ITEM* items, uint32_t count) {
  uint64_t total = length;
  for (uint32_t i = 0; items && i < count; ++i) total += items[i].reservedSize;
  return total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
}

int32_t VESK_CreateQuerySet(const char* text, uint32_t length, const VESK_QUERY_ITEM* items, uint32_t count,
                            VESK_QUERY_SET** set) {
  int32_t r = createHead(text, length, items, count, set, sizeof(VESK_QUERY_ENTRY), true);
  if (r) return r;
  *set = nullptr;
  uint32_t scratchSize = VESK_QueryScratchSize(length, items, count);
  if (scratchSize > INT32_MAX) return VESK_ERROR_MEMORY;
  auto* s = static_cast<VESK_QUERY_SET*>(VESK_Alloc(sizeof(VESK_QUERY_SET)));
  auto* entries = static_cast<VESK_QUERY_ENTRY*>(VESK_Alloc(static_cast<int32_t>(sizeof(VESK_QUERY_ENTRY) * count)));
  char* scratch = static_cast<char*>(VESK_Alloc(static_cast<int32_t>(scratchSize)));
  if (!s || !entries || !scratch) {
    VESK_Free(s);
    VESK_Free(entries);
    VESK_Free(scratch);
    return VESK_ERROR_MEMORY;
  }
  for (uint32_t i = 0; i < count; ++i) {
    entries[i].path = items[i].path;
    entries[i].pathLength = items[i].pathLength;
    entries[i].reserved = items[i].reserved;
    entries[i].reservedSize = items[i].reservedSize;
  }
  s->text = text;
  s->textLength = length;
  s->scratch = scratch;
  s->scratchSize = scratchSize;
  s->entries = entries;
  s->entryCount = count;
  *set = s;
  return 0;
}

int32_t VESK_CreateQuerySetMulti(const char* text, uint32_t length, const VESK_QUERY_ITEM* items, uint32_t count,
                                 VESK_QUERY_SET_MULTI** set) {
  int32_t r = createHead(text, length, items, count, set, sizeof(VESK_QUERY_ENTRY_MULTI), false);
  if (r) return r;
  *set = nullptr;
  auto* s = static_cast<VESK_QUERY_SET_MULTI*>(VESK_Alloc(sizeof(VESK_QUERY_SET_MULTI)));
  auto* entries =
      static_cast<VESK_QUERY_ENTRY_MULTI*>(VESK_Alloc(static_cast<int32_t>(sizeof(VESK_QUERY_ENTRY_MULTI) * count)));
  if (!s || !entries) {
    VESK_Free(s);
    VESK_Free(entries);
    return VESK_ERROR_MEMORY;
  }
  for (uint32_t i = 0; i < count; ++i) {
    entries[i].path = items[i].path;
    entries[i].pathLength = items[i].pathLength;
  }
  s->text = text;
  s->textLength = length;
  s->entries = entries;
  s->entryCount = count;
  *set = s;
  return 0;
}

template <typename Set>
static int32_t runScan(Set* set, Scan& scan) {
  if (!set || !set->text || !set->textLength || !set->entries || !set->entryCount || !set->entries[0].path ||
      !set->entries[0].pathLength) {
    return VESK_ERROR_PARAMETER;
  }
  memcpy(scan.ns, kNamespaces, sizeof(kNamespaces));
  scan.text = set->text;
  scan.length = set->textLength;
  scan.queries = static_cast<Query*>(VESK_Alloc(static_cast<int32_t>(sizeof(Query) * set->entryCount)));
  if (!scan.queries) return VESK_ERROR_MEMORY;
  scan.queryCount = set->entryCount;
  for (uint32_t i = 0; i < set->entryCount; ++i) {
    scan.queries[i].path = set->entries[i].path;
    scan.queries[i].pathLength = set->entries[i].pathLength;
    classify(scan.queries[i]);
  }
  return 1;
}

int32_t VESK_RunQuerySet(VESK_QUERY_SET* set) {
  Scan scan;
  int32_t ready = runScan(set, scan);
  if (ready <= 0) return ready;
  int32_t result = scan.run();
  set->endPosition = scan.end;
  for (uint32_t i = 0; i < set->entryCount; ++i) {
    VESK_QUERY_ENTRY& e = set->entries[i];
    const Query& q = scan.queries[i];
    if (q.count) {
      e.valueOffset = q.matches[0].offset;
      e.valueLength = q.matches[0].length;
      e.status = q.matches[0].status;
    } else {
      e.valueOffset = 0;
      e.valueLength = 0;
      e.status = q.status ? q.status : VESK_QUERY_ABSENT;
    }
  }
  return result;
}

int32_t VESK_RunQuerySetMulti(VESK_QUERY_SET_MULTI* set) {
  if (set && set->entries) {
    for (uint32_t i = 0; i < set->entryCount; ++i) {
      if (set->entries[i].matches) return VESK_ERROR_PARAMETER;
    }
  }
  Scan scan;
  int32_t ready = runScan(set, scan);
  if (ready <= 0) return ready;
  int32_t result = scan.run();
  set->endPosition = scan.end;
  for (uint32_t i = 0; i < set->entryCount; ++i) {
    VESK_QUERY_ENTRY_MULTI& e = set->entries[i];
    const Query& q = scan.queries[i];
    e.matchCount = 0;
    if (!q.count) {
      e.status = q.status ? q.status : VESK_QUERY_ABSENT;
      continue;
    }
    e.matches = static_cast<VESK_QUERY_MATCH*>(VESK_Alloc(static_cast<int32_t>(sizeof(VESK_QUERY_MATCH) * q.count)));
    if (!e.matches) {
      e.status = VESK_QUERY_ABSENT;
      if (result == 0) result = kScanMemory;
      continue;
    }
    e.matchCount = q.count;
    e.status = q.matches[0].status;
    for (uint32_t m = 0; m < q.count; ++m) {
      e.matches[m] = VESK_QUERY_MATCH{q.matches[m].offset, q.matches[m].length};
      if (q.matches[m].offset && q.matches[m].length) e.status = VESK_QUERY_FOUND;
    }
  }
  return result;
}

int32_t VESK_DestroyQuerySet(VESK_QUERY_SET* set) {
  if (!set) return 0;
  VESK_Free(set->entries);
  VESK_Free(set->scratch);
  VESK_Free(set);
  return 1;
}

int32_t VESK_DestroyQuerySetMulti(VESK_QUERY_SET_MULTI* set) {
  if (!set) return 0;
  for (uint32_t i = 0; set->entries && i < set->entryCount; ++i) VESK_Free(set->entries[i].matches);
  VESK_Free(set->entries);
  VESK_Free(set->scratch);
  VESK_Free(set);
  return 1;
}

int32_t VESK_Query(const char* text, uint32_t length, const VESK_QUERY_ITEM* items, uint32_t count,
                   VESK_QUERY_SET** set) {
  if (!text || !length || !items || !count || !set) return VESK_ERROR_PARAMETER;
  int32_t r = VESK_CreateQuerySet(text, length, items, count, set);
  if (r) return r;
  if (VESK_RunQuerySet(*set) != 0) {
    VESK_DestroyQuerySet(*set);
    *set = nullptr;
    return VESK_ERROR_PARAMETER;
  }
  return 0;
}

int32_t VESK_QueryMulti(const char* text, uint32_t length, const VESK_QUERY_ITEM* items, uint32_t count,
                        VESK_QUERY_SET_MULTI** set) {
  if (!text || !length || !items || !count || !set) return VESK_ERROR_PARAMETER;
  int32_t r = VESK_CreateQuerySetMulti(text, length, items, count, set);
  if (r) return r;
  if (VESK_RunQuerySetMulti(*set) != 0) {
    VESK_DestroyQuerySetMulti(*set);
    *set = nullptr;
    return VESK_ERROR_PARAMETER;
  }
  return 0;
}
