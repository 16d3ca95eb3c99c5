#include "printkit/vesk/VeskScan.h"

#include <cstdlib>

#include "printkit/vesk/VeskNamespaces.h"
#include "printkit/vesk/VeskText.h"

using namespace vesk::scan;

namespace {

static_assert(VESK_QUERY_DEPTH_LIMIT <= 64, "one bit per matched segment in a 64-bit mask");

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
constexpr int kVendor2010 = 3;

// Grows a scan-internal array (never handed out, so not zero-filled).
template <typename T>
bool grow(T*& array, uint32_t& capacity, uint32_t needed) {
  if (needed <= capacity) return true;
  uint64_t next = capacity ? capacity * 2ull : 8;
  while (next < needed) next *= 2;
  if (next * sizeof(T) > 0x7FFFFFFFull) return false;
  void* p = realloc(array, sizeof(T) * next);
  if (!p) return false;
  array = static_cast<T*>(p);
  capacity = static_cast<uint32_t>(next);
  return true;
}

// ---- the document -------------------------------------------------------

// A name of the response with the fixed prefix in place of a declared one:
// fixed ":" rest, or rest alone (the name as written) when fixed is null.
struct DocName {
  const char* fixed = nullptr;
  uint32_t fixedLength = 0;
  Span rest;
  uint32_t hash = kHashSeed;
};

char docNameAt(const DocName& d, uint32_t i) {
  if (!d.fixed) return d.rest.p[i];
  if (i < d.fixedLength) return d.fixed[i];
  if (i == d.fixedLength) return ':';
  return d.rest.p[i - d.fixedLength - 1];
}

uint32_t docNameLength(const DocName& d) { return d.fixed ? d.fixedLength + 1 + d.rest.n : d.rest.n; }

bool nameEquals(Span q, const DocName& d) {
  if (!d.fixed) return spanEq(q, d.rest);
  return q.n == d.fixedLength + 1 + d.rest.n && memcmp(q.p, d.fixed, d.fixedLength) == 0 &&
         q.p[d.fixedLength] == ':' && (d.rest.n == 0 || memcmp(q.p + d.fixedLength + 1, d.rest.p, d.rest.n) == 0);
}

bool docNamesEqual(const DocName& a, const DocName& b) {
  uint32_t n = docNameLength(a);
  if (n != docNameLength(b)) return false;
  for (uint32_t i = 0; i < n; ++i) {
    if (docNameAt(a, i) != docNameAt(b, i)) return false;
  }
  return true;
}

// An ordinary attribute of an open element that some path names. Others
// are only counted: a path's terms can find no other, and an element with
// a great many attributes costs no memory for them.
struct DocAttr {
  DocName name;
  Span raw;    // the value with its quotes, in the response
  Span value;  // without the quotes, references resolved
  uint32_t valueKey;
};

// One open element.
struct Level {
  Span raw;  // the name as written
  DocName name;
  uint32_t attrCount;    // ordinary attributes
  uint32_t firstStored;  // the named ones, on the attribute stack
  uint32_t storedCount;
  int defaultRow;       // the default namespace in scope, or -1
  uint32_t firstLive;   // the queries whose path matches down to this element
  uint32_t liveCount;
};

// An attribute name that some path uses.
struct NameKey {
  Span name;
  uint32_t hash;
};

// One attribute of a start tag as written.
struct RawAttr {
  Span name;
  Span raw;    // with its quotes
  Span inner;  // without them
};

bool isNameStart(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || u >= 0x80;
}

bool isDeclaration(Span name) { return name.n >= 5 && memcmp(name.p, "xmlns", 5) == 0; }

// Reads the attribute at pos: 1 and the attribute, 0 at the end, or a failure.
int32_t nextAttribute(Span content, uint32_t& pos, RawAttr& out) {
  const char* c = content.p;
  const uint32_t n = content.n;
  while (pos < n && isSpace(c[pos])) ++pos;
  if (pos >= n) return 0;
  uint32_t start = pos;
  while (pos < n && c[pos] != '=' && !isSpace(c[pos])) ++pos;
  out.name = Span{c + start, pos - start};
  while (pos < n && isSpace(c[pos])) ++pos;
  if (pos >= n || c[pos] != '=' || out.name.n == 0) return kScanBadAttribute;
  ++pos;
  while (pos < n && isSpace(c[pos])) ++pos;
  if (pos >= n || (c[pos] != '"' && c[pos] != '\'')) return kScanBadAttribute;
  const uint32_t open = pos;
  const void* close = memchr(c + open + 1, c[open], n - open - 1);
  if (!close) return kScanBadMarkup;  // an unclosed value leaves the tag without a name
  const uint32_t closeAt = static_cast<uint32_t>(static_cast<const char*>(close) - c);
  out.raw = Span{c + open, closeAt - open + 1};
  out.inner = Span{c + open + 1, closeAt - open - 1};
  if (memchr(out.inner.p, '<', out.inner.n)) return kScanBadAttribute;
  pos = closeAt + 1;
  return 1;
}

uint32_t findByte(const char* text, uint32_t from, uint32_t length, char c) {
  if (from >= length) return length;
  const void* p = memchr(text + from, c, length - from);
  return p ? static_cast<uint32_t>(static_cast<const char*>(p) - text) : length;
}

uint32_t findText(const char* text, uint32_t from, uint32_t length, const char* z) {
  size_t n = strlen(z);
  if (from >= length || length - from < n) return length;
  const void* p = memmem(text + from, length - from, z, n);
  return p ? static_cast<uint32_t>(static_cast<const char*>(p) - text) : length;
}

struct Scan {
  NsRow ns[5];
  const char* text;
  uint32_t length;
  uint32_t end = 0;
  Query* queries = nullptr;  // the caller's
  uint32_t queryCount = 0;
  NameKey* keys = nullptr;  // the attribute names of every path
  uint32_t keyCount = 0;
  uint32_t keyCapacity = 0;
  Level* levels = nullptr;  // the open elements, as a stack
  uint32_t levelCapacity = 0;
  uint32_t depth = 0;
  DocAttr* attrs = nullptr;  // the named attributes of the open elements, as a stack
  uint32_t attrTop = 0;
  uint32_t attrCapacity = 0;
  // The queries matching each open element, as a stack of index runs: a text
  // or an end tag visits only the queries of its element.
  uint32_t* live = nullptr;
  uint32_t liveTop = 0;
  uint32_t liveCapacity = 0;
  // Until a query's status has been set once, and whenever a query lacks a
  // path, captures visit every query, as the status rules ask.
  bool textStatusPending = true;
  bool attrStatusPending = true;
  bool anyWithoutPath = false;
  // Resolved attribute values; never longer than the response, so one block
  // of its size holds every value of the scan and pointers into it stay valid.
  char* arena = nullptr;
  uint32_t arenaUsed = 0;
  uint32_t seq = 0;
  bool rootClosed = false;
  bool vendorDeclared = false;  // the 2010 vendor prefix was bound during this tag

  ~Scan() {
    free(levels);
    free(keys);
    free(attrs);
    free(live);
    VESK_Free(arena);
  }

  // The row whose declared prefix is exactly this prefix, or -1.
  int declaredRow(Span prefix) const {
    for (int r = 0; r < kNsRows; ++r) {
      if (ns[r].declared && spanEq(prefix, Span{ns[r].declared, ns[r].declaredLength})) return r;
    }
    return -1;
  }

  DocName docName(Span raw, int defaultRow) const {
    DocName d;
    const char* colon = static_cast<const char*>(memchr(raw.p, ':', raw.n));
    int row = colon ? declaredRow(Span{raw.p, static_cast<uint32_t>(colon - raw.p)}) : -1;
    if (row >= 0) {
      d.rest = Span{colon + 1, static_cast<uint32_t>(raw.n - (colon - raw.p) - 1)};
    } else if (!colon && defaultRow >= 0) {
      row = defaultRow;
      d.rest = raw;
    } else {
      d.rest = raw;
      d.hash = hashBytes(kHashSeed, raw.p, raw.n);
      return d;
    }
    d.fixed = ns[row].fixed;
    d.fixedLength = static_cast<uint32_t>(strlen(d.fixed));
    d.hash = hashBytes(hashBytes(hashBytes(kHashSeed, d.fixed, d.fixedLength), ":", 1), d.rest.p, d.rest.n);
    return d;
  }

  bool addKey(Span name) {
    uint32_t hash = hashBytes(kHashSeed, name.p, name.n);
    for (uint32_t k = 0; k < keyCount; ++k) {
      if (keys[k].hash == hash && spanEq(keys[k].name, name)) return true;
    }
    if (!grow(keys, keyCapacity, keyCount + 1)) return false;
    keys[keyCount++] = NameKey{name, hash};
    return true;
  }

  bool named(const DocName& d) const {
    for (uint32_t k = 0; k < keyCount; ++k) {
      if (keys[k].hash == d.hash && nameEquals(keys[k].name, d)) return true;
    }
    return false;
  }

  // The value with references resolved; the value itself when it has none.
  bool resolve(Span inner, Span& out) {
    if (!memchr(inner.p, '&', inner.n)) {
      out = inner;
      return true;
    }
    if (!arena) {
      arena = static_cast<char*>(VESK_Alloc(static_cast<int32_t>(length)));
      if (!arena) return false;
    }
    uint32_t n = VESK_DecodeText(inner.p, inner.n, arena + arenaUsed);
    out = Span{arena + arenaUsed, n};
    arenaUsed += n;
    return true;
  }

  bool namesVendor2010(Span part, bool fixed) const;
  bool valueMatches(Span query, Span current) const;
  bool segmentMatches(const Query& q, const QuerySegment& s, const Level& level) const;
  bool matchLevel(uint32_t d);
  bool fullMatch(const Query& q) const {
    return depth > 0 && depth <= VESK_QUERY_DEPTH_LIMIT && q.segmentCount == depth &&
           ((q.matched >> (depth - 1)) & 1u);
  }
  // The queries to visit for the current element.
  const uint32_t* visited(uint32_t& count) const {
    if (!depth) {
      count = 0;
      return nullptr;
    }
    count = levels[depth - 1].liveCount;
    return live + levels[depth - 1].firstLive;
  }

  bool addMatch(Query& q, uint32_t offset, uint32_t len, int32_t status) {
    if (!grow(q.matches, q.capacity, q.count + 1)) return false;
    q.matches[q.count++] = Match{seq, offset, len, status};
    return true;
  }

  int32_t run();
  int32_t markup(uint32_t a, uint32_t& pos);
  uint32_t tagEnd(uint32_t a) const;
  uint32_t declarationEnd(uint32_t a) const;
  int32_t captureText(uint32_t offset, uint32_t len);
  int32_t captureAttributes();
  int32_t emptyElement(uint32_t offset, int32_t status);
  int32_t endTag(Span name);
  int32_t startTag(uint32_t a, uint32_t gt);
  int uriRow(Span value) const;
  void declareNamespace(Span name, Span value);
};

bool Scan::namesVendor2010(Span part, bool fixed) const {
  if (!part.p) return true;  // a missing part counts as naming it
  const NsRow& row = ns[kVendor2010];
  if (fixed) return eqNoSpace(part, Span{row.fixed, static_cast<uint32_t>(strlen(row.fixed))});
  if (!row.declared) return false;
  return eqNoSpace(part, Span{row.declared, row.declaredLength});
}

// Both values without their quotes; the response's with references resolved.
bool Scan::valueMatches(Span qi, Span ci) const {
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

bool Scan::segmentMatches(const Query& q, const QuerySegment& s, const Level& level) const {
  if (s.never || s.hash != level.name.hash || !nameEquals(s.name, level.name)) return false;
  if (s.termCount == 0) return level.attrCount == 0;
  // Without a bare name every attribute must be named, so the counts decide first.
  if (!s.anyBare && s.termCount != level.attrCount) return false;
  for (uint32_t t = 0; t < s.termCount; ++t) {
    const QueryTerm& term = q.terms[s.firstTerm + t];
    bool found = false;
    for (uint32_t k = 0; k < level.storedCount && !found; ++k) {
      const DocAttr& a = attrs[level.firstStored + k];
      found = (term.bare || term.valueKey == a.valueKey) && nameEquals(term.name, a.name) &&
              (term.bare || valueMatches(term.value, a.value));
    }
    if (!found) return false;
  }
  return true;
}

// Marks the queries whose path matches down to element d; false when memory fails.
bool Scan::matchLevel(uint32_t d) {
  Level& level = levels[d];
  const uint32_t parentCount = d ? levels[d - 1].liveCount : queryCount;
  const uint32_t parentFirst = d ? levels[d - 1].firstLive : 0;
  level.firstLive = liveTop;
  level.liveCount = 0;
  // Below the longest path no query matches: nothing to mark.
  if (d >= VESK_QUERY_DEPTH_LIMIT) return true;
  const uint64_t bit = 1ull << d;
  if (!grow(live, liveCapacity, liveTop + parentCount)) return false;
  for (uint32_t k = 0; k < parentCount; ++k) {
    const uint32_t i = d ? live[parentFirst + k] : k;
    Query& q = queries[i];
    if (q.segments && q.segmentCount > d && segmentMatches(q, q.segments[d], level)) {
      q.matched |= bit;
      live[liveTop++] = i;
      ++level.liveCount;
    } else {
      q.matched &= ~bit;
    }
  }
  return true;
}

int32_t Scan::captureText(uint32_t offset, uint32_t len) {
  if (textStatusPending || anyWithoutPath) {
    bool noPath = false;
    for (uint32_t i = 0; i < queryCount; ++i) {
      Query& q = queries[i];
      if (!q.path || q.pathLength == 0) {
        q.status = kScanNoPath;
        noPath = true;
        continue;
      }
      if (q.attribute) continue;
      if (fullMatch(q)) {
        if (!addMatch(q, offset, len, VESK_QUERY_FOUND)) return kScanMemory;
        q.status = VESK_QUERY_FOUND;
      } else if (q.status == 0) {
        q.status = VESK_QUERY_ABSENT;
      }
    }
    textStatusPending = false;
    return noPath ? kScanNoPath : 0;
  }
  uint32_t count = 0;
  const uint32_t* v = visited(count);
  for (uint32_t k = 0; k < count; ++k) {
    Query& q = queries[v[k]];
    if (q.attribute || q.segmentCount != depth) continue;
    if (!addMatch(q, offset, len, VESK_QUERY_FOUND)) return kScanMemory;
    q.status = VESK_QUERY_FOUND;
  }
  return 0;
}

int32_t Scan::captureAttributes() {
  const Level& level = levels[depth - 1];
  auto capture = [&](Query& q) {
    uint32_t off = 0, len = 0;
    for (uint32_t k = 0; k < level.storedCount; ++k) {
      const DocAttr& a = attrs[level.firstStored + k];
      if (nameEquals(q.attrName, a.name)) {
        off = static_cast<uint32_t>(a.raw.p - text);
        len = a.raw.n;
        break;
      }
    }
    if (!addMatch(q, off, len, VESK_QUERY_FOUND)) return false;
    q.status = VESK_QUERY_FOUND;
    return true;
  };
  if (attrStatusPending || anyWithoutPath) {
    bool noPath = false;
    for (uint32_t i = 0; i < queryCount; ++i) {
      Query& q = queries[i];
      if (!q.path || q.pathLength == 0) {
        q.status = kScanNoPath;
        noPath = true;
        continue;
      }
      if (!q.attribute) continue;
      if (fullMatch(q)) {
        if (!capture(q)) return kScanMemory;
      } else if (q.status == 0) {
        q.status = VESK_QUERY_ABSENT;
      }
    }
    attrStatusPending = false;
    return noPath ? kScanNoPath : 0;
  }
  uint32_t count = 0;
  const uint32_t* v = visited(count);
  for (uint32_t k = 0; k < count; ++k) {
    Query& q = queries[v[k]];
    if (!q.attribute || q.segmentCount != depth) continue;
    if (!capture(q)) return kScanMemory;
  }
  return 0;
}

int32_t Scan::emptyElement(uint32_t offset, int32_t status) {
  auto give = [&](Query& q) {
    // Records come in scan order, so only the last can carry the current number.
    if (q.attribute || (q.count && q.matches[q.count - 1].seq == seq) || !fullMatch(q)) return 0;
    return addMatch(q, offset, 0, status) ? 1 : -1;
  };
  if (anyWithoutPath) {
    for (uint32_t i = 0; i < queryCount; ++i) {
      Query& q = queries[i];
      if (!q.path || q.pathLength == 0) {
        q.status = kScanNoPath;
        return kScanArgument;
      }
      int r = give(q);
      if (r) return r < 0 ? kScanArgument : 0;
    }
    return 0;
  }
  // Only the first query that matches takes the record.
  uint32_t count = 0;
  const uint32_t* v = visited(count);
  for (uint32_t k = 0; k < count; ++k) {
    int r = give(queries[v[k]]);
    if (r) return r < 0 ? kScanArgument : 0;
  }
  return 0;
}

int32_t Scan::endTag(Span tag) {
  if (depth == 0) return kScanEndTag;
  Level& level = levels[depth - 1];
  Span tagName = nameOf(tag);
  // The name as the start tag wrote it, or the same name through a declared prefix.
  bool same = spanEq(tagName, level.raw);
  if (!same) {
    const char* colon = static_cast<const char*>(memchr(tagName.p, ':', tagName.n));
    int row = colon ? declaredRow(Span{tagName.p, static_cast<uint32_t>(colon - tagName.p)}) : -1;
    DocName written;
    if (row >= 0) {
      written.fixed = ns[row].fixed;
      written.fixedLength = static_cast<uint32_t>(strlen(written.fixed));
      written.rest = Span{colon + 1, static_cast<uint32_t>(tagName.n - (colon - tagName.p) - 1)};
    } else {
      written.rest = tagName;
    }
    same = docNamesEqual(level.name, written);
  }
  if (!same) return kScanEndTag;
  if (depth == 1) {
    if (!spanEqZ(trimEnd(tag), "cmd")) return kScanRoot;
    rootClosed = true;
    return 0;
  }
  attrTop = level.firstStored;
  liveTop = level.firstLive;
  --depth;
  return 0;
}

int Scan::uriRow(Span value) const {
  // The value without whitespace, and without one trailing "/".
  Span v = trimEnd(value);
  if (v.n && v.p[v.n - 1] == '/') --v.n;
  for (int r = 0; r < kNsRows; ++r) {
    Span uri{ns[r].uri, static_cast<uint32_t>(strlen(ns[r].uri))};
    if (uri.n && uri.p[uri.n - 1] == '/') --uri.n;
    if (eqNoSpace(v, uri)) return r;
  }
  return -1;
}

void Scan::declareNamespace(Span name, Span value) {
  Span prefix = name;
  if (name.n > 6 && memcmp(name.p, "xmlns:", 6) == 0) prefix = Span{name.p + 6, name.n - 6};
  int r = uriRow(value);
  if (r < 0 || ns[r].declared) return;
  ns[r].declared = prefix.p;
  ns[r].declaredLength = prefix.n;
  if (r == kVendor2010) vendorDeclared = true;
}

int32_t Scan::startTag(uint32_t a, uint32_t gt) {
  Span content{text + a + 1, gt - a - 1};
  bool empty = content.n && content.p[content.n - 1] == '/';
  if (empty) --content.n;
  content = trimEnd(content);
  Span name = nameOf(content);
  if (name.n == 0) return kScanBadMarkup;
  if (!grow(levels, levelCapacity, depth + 1)) return kScanMemory;
  // First every attribute is checked and the tag's own declarations bind, so
  // that they hold for its names. The default namespace holds for the element
  // and its descendants; prefixes hold for the rest of the scan, the first
  // declaration of a namespace winning.
  int defaultRow = depth ? levels[depth - 1].defaultRow : -1;
  vendorDeclared = false;
  uint32_t ordinary = 0;
  RawAttr at;
  int32_t r;
  for (uint32_t pos = name.n; (r = nextAttribute(content, pos, at)) > 0;) {
    if (!isDeclaration(at.name)) {
      ++ordinary;
      continue;
    }
    Span value;
    if (!resolve(at.inner, value)) return kScanMemory;
    if (at.name.n == 5) defaultRow = uriRow(value);
    else declareNamespace(at.name, value);
  }
  if (r < 0) return r;
  // Paths matched before the 2010 vendor prefix was bound compare values differently now.
  if (vendorDeclared) {
    for (uint32_t d = 0; d < depth; ++d) {
      liveTop = levels[d].firstLive;
      if (!matchLevel(d)) return kScanMemory;
    }
  }
  ++seq;
  if (depth == 0 && (name.n < 3 || memcmp(name.p, "cmd", 3) != 0)) return kScanRoot;
  Level& level = levels[depth];
  level.raw = name;
  // The root is named as written: every path starts with "cmd".
  level.name = docName(name, depth ? defaultRow : -1);
  level.attrCount = ordinary;
  level.firstStored = attrTop;
  level.defaultRow = defaultRow;
  for (uint32_t pos = name.n; ordinary && nextAttribute(content, pos, at) > 0;) {
    if (isDeclaration(at.name)) continue;
    DocName attrName = docName(at.name, -1);
    if (!named(attrName)) continue;
    if (!grow(attrs, attrCapacity, attrTop + 1)) return kScanMemory;
    DocAttr& stored = attrs[attrTop++];
    stored.name = attrName;
    stored.raw = at.raw;
    if (!resolve(at.inner, stored.value)) return kScanMemory;
    stored.valueKey = valueKey(stored.value);
  }
  level.storedCount = attrTop - level.firstStored;
  if (!matchLevel(depth)) return kScanMemory;
  ++depth;
  if (level.attrCount) {
    r = captureAttributes();
    if (r < 0) return r;
  }
  if (empty) {
    r = emptyElement(a, VESK_QUERY_EMPTY_TAG);
    if (r < 0) return r;
    return endTag(name);
  }
  return 0;
}

// The ">" that ends a start tag: the first one outside a quoted value. A
// value that runs into "<" or to the end is not closed: then the first ">"
// ends the tag, and the unclosed value fails it.
uint32_t Scan::tagEnd(uint32_t a) const {
  char quote = 0;
  for (uint32_t i = a + 1; i < length; ++i) {
    char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
      else if (c == '<') break;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return findByte(text, a + 1, length, '>');
}

// The ">" that ends a declaration such as a document type, outside quotes
// and outside its bracketed internal part; the first ">" when there is none.
uint32_t Scan::declarationEnd(uint32_t a) const {
  char quote = 0;
  uint32_t brackets = 0;
  for (uint32_t i = a + 2; i < length; ++i) {
    char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[') {
      ++brackets;
    } else if (c == ']') {
      if (brackets) --brackets;
    } else if (c == '>' && brackets == 0) {
      return i;
    }
  }
  return findByte(text, a + 2, length, '>');
}

int32_t Scan::markup(uint32_t a, uint32_t& pos) {
  if (a + 1 >= length) return kScanShort;
  char next = text[a + 1];
  if (length - a >= 9 && memcmp(text + a, "<![CDATA[", 9) == 0) {
    uint32_t close = findText(text, a + 9, length, "]]>");
    if (close >= length) return kScanUnclosed;
    uint32_t len = close - (a + 9);
    if (len) {
      int32_t r = captureText(a + 9, len);
      if (r < 0 && r != kScanNoPath) return r;
    }
    pos = close + 3;
    return 0;
  }
  if (next == '!') {
    if (length - a < 3 || text[a + 2] == '>') return kScanShort;
    uint32_t gt = length;
    if (length - a >= 4 && memcmp(text + a, "<!--", 4) == 0) {
      uint32_t close = findText(text, a + 4, length, "-->");
      if (close < length) gt = close + 2;
    }
    if (gt >= length) gt = declarationEnd(a);
    if (gt >= length) return kScanUnclosed;
    pos = gt + 1;
    return 0;
  }
  if (next == '?') {
    uint32_t close = findText(text, a + 2, length, "?>");
    uint32_t gt = close < length ? close + 1 : findByte(text, a + 2, length, '>');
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
  if (isNameStart(next)) {
    uint32_t gt = tagEnd(a);
    if (gt >= length) return kScanUnclosed;
    int32_t r = startTag(a, gt);
    if (r < 0) return r;
    pos = gt + 1;
    return 0;
  }
  return kScanBadMarkup;
}

int32_t Scan::run() {
  if (length > VESK_RESPONSE_SIZE_LIMIT) return kScanTooLarge;
  if (length < 6) return kScanShort;
  uint32_t decl = length;
  for (uint32_t i = findByte(text, 0, length, '<'); i + 5 < length; i = findByte(text, i + 1, length, '<')) {
    if (memcmp(text + i, "<?xml", 5) == 0 && isSpace(text[i + 5])) {
      decl = i;
      break;
    }
  }
  if (decl >= length) return kScanNoProlog;
  if (decl != 0) {
    end = decl;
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

}  // namespace

const char* VESK_NamespacePrefix(uint32_t row) { return row < kNsRows ? kNamespaces[row].fixed : nullptr; }

int32_t vesk::scan::run(const char* text, uint32_t length, Query* queries, uint32_t count, uint32_t* end) {
  Scan scan;
  memcpy(scan.ns, kNamespaces, sizeof(kNamespaces));
  scan.text = text;
  scan.length = length;
  scan.queries = queries;
  scan.queryCount = count;
  for (uint32_t i = 0; i < count; ++i) {
    Query& q = queries[i];
    if (!q.path || !q.pathLength) scan.anyWithoutPath = true;
    if (q.attribute && !scan.addKey(q.attrName)) return kScanMemory;
    for (uint32_t s = 0; q.segments && s < q.segmentCount && s < VESK_QUERY_DEPTH_LIMIT; ++s) {
      for (uint32_t t = 0; t < q.segments[s].termCount; ++t) {
        if (!scan.addKey(q.terms[q.segments[s].firstTerm + t].name)) return kScanMemory;
      }
    }
  }
  int32_t result = scan.run();
  *end = scan.end;
  return result;
}
