// The paper-type readers: one paper type's record with its quality matrix,
// and the kinds aggregated over every paper type.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "printkit/vesk/VeskCapability.h"
#include "printkit/vesk/VeskCapabilityRead.h"
#include "printkit/vesk/VeskRecords.h"

using namespace vesk;

namespace {

// The dependent elements of one paper type.
struct TypeSlots : Slots<4> {
  // The slot numbers are a contract with fillTypeRecord, which reads req[0] as borderless, req[1]
  // as colour modes, req[2] as duplex and req[3] as input bins.
  TypeSlots() {
    set(0, VESK_PRINT_PATH_ATTR_FORMAT, "borderlessprint papertype", VESK_TABLE(BORDERLESSPRINT));
    set(1, VESK_PRINT_PATH_ATTR_FORMAT, "printcolormode papertype", VESK_TABLE(PRINTCOLORMODE));
    set(2, VESK_PRINT_PATH_ATTR_FORMAT, "duplexprint papertype", VESK_TABLE(DUPLEXPRINT));
    set(3, VESK_PRINT_PATH_ATTR_FORMAT, "availableinputbin papertype", VESK_TABLE(INPUTBIN));
  }
};

// Phase one of the paper-type readers: the check, the paper types with the
// staple sides, and what the quality matrix depends on.
struct TypeLists {
  // The rows of dependent say what the qualities vary by: 1 the colour mode, 2 the paper type, 3
  // the borderless setting. The list base is the fallback for a combination without qualities of
  // its own.
  List types, staples, dependent, base;
  void queue(Batch& b) {
    b.addCheck();
    types.queue(b, VESK_PRINT_PATH_FORMAT, "papertype", VESK_LIST_MODE_VALUES, VESK_TABLE(PAPERTYPE));
    staples.queue(b, VESK_PRINT_PATH_FORMAT, "stapleside", VESK_LIST_MODE_VALUES, VESK_TABLE(STAPLESIDE));
    dependent.queue(b, VESK_PRINT_PATH_FORMAT, "available_printquality_dependent", VESK_LIST_MODE_VALUES,
                    VESK_TABLE(PRINTQUALITY_DEPENDENCY));
    base.queue(b, VESK_PRINT_PATH_FORMAT, "available_printquality_base", VESK_LIST_MODE_VALUES,
               VESK_TABLE(PRINTQUALITY));
  }
  int32_t read(const char* text, uint32_t length) {
    // The batch ends with this call, so every list must be taken here; the indices the lists still
    // hold mean nothing to a later batch.
    Batch b;
    queue(b);
    int32_t r = runChecked(b, text, length);
    if (r < 0) return r;
    r = types.take(b);
    if (r < 0) return r;
    r = staples.take(b);
    if (r < 0) return r;
    // What the matrix depends on is read for the matrix alone: a failure
    // leaves the matrix unset.
    if (dependent.take(b) < 0 || base.take(b) < 0) qualityUnknown = true;
    return 0;
  }
  bool qualityUnknown = false;
};

// The staple sides the printer offers (rows 1 and 2), each once, in the
// order first listed.
struct StapleSides {
  uint16_t side[2];
  uint32_t count = 0;
  explicit StapleSides(const List& staples) {
    for (uint32_t k = 0; k < staples.count() && count < 2; ++k) {
      int32_t v = staples.at(k).value;
      // Comparing with side[0] is enough, since the loop stops once two sides are held. Listed
      // sides 2, 2, 1 give {2, 1}.
      if ((v == 1 || v == 2) && (count == 0 || side[0] != v)) side[count++] = static_cast<uint16_t>(v);
    }
  }
};

// The record of one paper type from its dependent elements, the matrix aside.
void fillTypeRecord(const VESK_VALUE_LIST_ENTRY& e, const TypeSlots& s, const StapleSides& staples,
                    VESK_PAPERTYPE_DEPENDENT_INFO* info) {
  info->papertype = static_cast<uint16_t>(e.value);
  info->nameSpace = e.nameSpace;
  // 1 means not offered and 2 offered. Result row 1 switches borderless_off and row 2
  // borderless_on, so a paper type may have both, one or neither.
  info->borderless_off = 1;
  info->borderless_on = 1;
  for (uint16_t i = 0; i < s.req[0].resultCount; ++i) {
    if (s.req[0].results[i].value == 1) info->borderless_off = 2;
    if (s.req[0].results[i].value == 2) info->borderless_on = 2;
  }
  keepRows(info->printcolormode, s.req[1]);
  // ON stands for one entry per stapleside the printer offers (3 long, 4
  // short). Repeated words are kept once, and the record's rows are never
  // overrun: the array keeps its 0xFFFF end.
  uint32_t n = 0;
  // Adds a row unless it is already held or only the closing slot is left; a row without room is
  // dropped silently.
  auto addDuplex = [&](uint16_t row) {
    for (uint32_t k = 0; k < n; ++k) {
      if (info->duplexprint[k] == row) return;
    }
    if (n + 1 < VESK_PAPERTYPE_DUPLEX) info->duplexprint[n++] = row;
  };
  for (uint16_t i = 0; i < s.req[2].resultCount; ++i) {
    int32_t row = s.req[2].results[i].value;
    if (row == VESK_ROW_NONE) continue;
    // Side 1 becomes row 3 and side 2 row 4, so rows 1, 2 with both sides offered add 1, 3, 4.
    // Without any staple side, row 2 is kept as it is.
    if (row == 2 && staples.count) {
      for (uint32_t k = 0; k < staples.count; ++k) addDuplex(static_cast<uint16_t>(staples.side[k] + 2));
    } else {
      addDuplex(static_cast<uint16_t>(row));
    }
  }
  for (uint32_t k = n; k < VESK_PAPERTYPE_DUPLEX; ++k) info->duplexprint[k] = VESK_ROW_NONE;
  keepRows(info->availableinputbin, s.req[3]);
  // The whole matrix starts unset, because fillQualityMatrix reports no failure and writes only
  // the cells it could read.
  for (auto& mode : info->printquality) {
    for (auto& cell : mode) {
      for (auto& q : cell) q = VESK_ROW_NONE;
    }
  }
}

// The element of the qualities of one combination; printcolormode, paper
// type word and borderless row are left out of the condition when 0/null.
int32_t qualityElement(char (&element)[VESK_PATH_ROOM], uint16_t printcolormode, const char* papertypeWord,
                       uint16_t borderless) {
  size_t used = static_cast<size_t>(snprintf(element, sizeof(element), "available_printquality"));
  auto add = [&](const char* a, const char* b) {
    size_t la = strlen(a), lb = strlen(b);
    // The format adds four characters to the two words (a space, the equals sign and two quotes),
    // and the fifth counts the closing zero. Testing before writing means a condition is never cut
    // short: the caller gets VESK_ERROR_BUFFER instead.
    if (used + la + lb + 5 >= sizeof(element)) return false;
    used += static_cast<size_t>(snprintf(element + used, sizeof(element) - used, " %s=\"%s\"", a, b));
    return true;
  };
  if (printcolormode && printcolormode < VESK_ROWS_PRINTCOLORMODE &&
      !add("printcolormode", VESK_TABLE_PRINTCOLORMODE[printcolormode].name))
    return VESK_ERROR_BUFFER;
  if (papertypeWord && !add("papertype", papertypeWord)) return VESK_ERROR_BUFFER;
  if (borderless && borderless < VESK_ROWS_BORDERLESSPRINT &&
      !add("borderlessprint", VESK_TABLE_BORDERLESSPRINT[borderless].name))
    return VESK_ERROR_BUFFER;
  return 0;
}

// The qualities of one combination from its list, or the base list when it
// has none; -2 when both are empty.
int32_t qualityCell(List& element, List& base, const Batch& b, bool baseTaken, uint16_t* cell) {
  // The element's own failure is returned at once; only an element that was read and has no
  // entries falls back to base. With baseTaken the base list already holds its results and must
  // not be taken from b, whose entries belong to other paths.
  int32_t r = element.take(b);
  if (r < 0) return r;
  const List* l = &element;
  if (!element.count()) {
    if (!baseTaken) {
      r = base.take(b);
      if (r < 0) return r;
    }
    if (!base.count()) return VESK_ERROR_PARAMETER;
    l = &base;
  }
  uint32_t n = 0;
  // The last slot is kept free, so a cell always ends with VESK_ROW_NONE; qualities beyond that
  // room are dropped.
  for (uint32_t i = 0; i < l->count() && n + 1 < VESK_QUALITY_SLOTS; ++i) {
    if (l->at(i).value != VESK_ROW_NONE) cell[n++] = static_cast<uint16_t>(l->at(i).value);
  }
  for (; n < VESK_QUALITY_SLOTS; ++n) cell[n] = VESK_ROW_NONE;
  return 0;
}

// Stores one reading of qualities into the cells its availability selects.
void storeCell(VESK_PAPERTYPE_DEPENDENT_INFO* info, uint16_t mode, int border, const uint16_t* cell) {
  // The mode is a row read from the answer and is used as an array index here, so one beyond the
  // matrix is ignored.
  if (mode >= VESK_QUALITY_MODES) return;
  memcpy(info->printquality[mode][border], cell, sizeof(uint16_t) * VESK_QUALITY_SLOTS);
}

// Used when the qualities do not vary by border. The second index is 1 for borderless off, 2 for
// on and 0 when neither is offered; with both offered, the same qualities are copied to 1 and 2.
void storeByAvailability(VESK_PAPERTYPE_DEPENDENT_INFO* info, uint16_t mode, const uint16_t* cell) {
  bool off = info->borderless_off == 2, on = info->borderless_on == 2;
  if (off) storeCell(info, mode, 1, cell);
  if (on) storeCell(info, mode, 2, cell);
  if (!off && !on) storeCell(info, mode, 0, cell);
}

// Walks the combinations the matrix needs, in order; ask(mode, border, cell)
// answers 0 with the cell filled, or a failure that leaves its cells unset.
template <typename Ask>
void walkQualityMatrix(const TypeLists& lists, VESK_PAPERTYPE_DEPENDENT_INFO* info, Ask ask) {
  // The two flags pick one of four walks, so that only what the printer says matters is asked. Two
  // modes that vary by border, with both borders offered, need four readings: (m0,1), (m0,2),
  // (m1,1), (m1,2). If nothing varies, one reading fills every mode. The walk must depend only on
  // lists and on the info fields that storing leaves alone, because fillQualityMatrix runs it
  // twice and expects the same order.
  const bool byMode = lists.dependent.has(1), byBorder = lists.dependent.has(3);
  const bool off = info->borderless_off == 2, on = info->borderless_on == 2;
  uint16_t modes[VESK_PAPERTYPE_MODES];
  int modeCount = 0;
  for (uint16_t m : info->printcolormode) {
    if (m != VESK_ROW_NONE) modes[modeCount++] = m;
  }
  uint16_t cell[VESK_QUALITY_SLOTS];
  if (byMode) {
    // With no colour mode listed this loop asks nothing and the matrix stays unset, unlike the
    // walks below, which fall back to mode 0.
    for (int i = 0; i < modeCount; ++i) {
      if (byBorder) {
        if (off && ask(modes[i], 1, cell) == 0) storeCell(info, modes[i], 1, cell);
        if (on && ask(modes[i], 2, cell) == 0) storeCell(info, modes[i], 2, cell);
      } else if (ask(modes[i], 0, cell) == 0) {
        storeByAvailability(info, modes[i], cell);
      }
    }
    return;
  }
  // Without a listed mode the qualities are still kept, in row 0 of the matrix.
  if (modeCount == 0) modes[modeCount++] = 0;
  if (byBorder) {
    for (int b = 1; b <= 2; ++b) {
      // A border the paper type does not offer is neither asked for nor stored.
      if (!(b == 1 ? off : on)) continue;
      if (ask(0, static_cast<uint16_t>(b), cell) != 0) continue;
      for (int i = 0; i < modeCount; ++i) storeCell(info, modes[i], b, cell);
    }
    return;
  }
  if (ask(0, 0, cell) != 0) return;
  for (int i = 0; i < modeCount; ++i) storeByAvailability(info, modes[i], cell);
}

// The quality matrix of a paper type, its combinations read in one scan.
void fillQualityMatrix(const char* text, uint32_t length, TypeLists& lists, VESK_PAPERTYPE_DEPENDENT_INFO* info) {
  // With no dependency and no base list there is nothing to ask, so the matrix stays unset.
  if (lists.qualityUnknown || (!lists.dependent.count() && !lists.base.count())) return;
  const char* typeWord = lists.dependent.has(2) && info->papertype < VESK_ROWS_PAPERTYPE
                             ? VESK_TABLE_PAPERTYPE[info->papertype].name
                             : nullptr;
  // At most two borders are asked for each mode, which bounds the arrays the walk fills through
  // asked.
  constexpr int kMost = VESK_PAPERTYPE_MODES * 2;
  List elements[kMost];
  char names[kMost][VESK_PATH_ROOM];
  int asked = 0;
  Batch b;
  // The first walk only queues. Its callback answers -1, so the walk stores nothing and the cell
  // it passes is not touched.
  walkQualityMatrix(lists, info, [&](uint16_t mode, uint16_t border, uint16_t*) {
    List& l = elements[asked];
    // A name that does not fit is kept in pending and never queued; qualityCell then gets the
    // failure from take, and only that combination stays unset.
    l.pending = qualityElement(names[asked], mode, typeWord, border);
    if (l.pending == 0) {
      l.queue(b, VESK_PRINT_PATH_FORMAT, names[asked], VESK_LIST_MODE_VALUES, VESK_TABLE(PRINTQUALITY));
    }
    // Counted for a failed name as well, so that the second walk meets the same element at the
    // same number.
    ++asked;
    return -1;
  });
  if (asked == 0 || b.run(text, length) < 0) return;
  // The second walk repeats the order of the first, so restarting the count pairs each combination
  // with the list queued for it.
  asked = 0;
  walkQualityMatrix(lists, info, [&](uint16_t, uint16_t, uint16_t* cell) {
    // The base list was taken in the first scan, hence true: its indices do not belong to this
    // batch.
    return qualityCell(elements[asked++], lists.base, b, true, cell);
  });
}

// The lists of the paper types with the dependent elements of every distinct
// (row, namespace), read in two scans: the aggregated kinds need them all.
struct AllTypes {
  TypeLists lists;
  Distinct<VESK_ROWS_PAPERTYPE> distinct;
  std::unique_ptr<TypeSlots[]> slots;

  // The first scan yields the paper types, and only then are the dependent paths known, which is
  // why a second scan is needed. Slot d belongs to distinct entry d throughout, and
  // aggregateOverPapertypes relies on that pairing.
  int32_t read(const char* text, uint32_t length) {
    int32_t r = lists.read(text, length);
    if (r < 0) return r;
    if (!lists.types.count()) return VESK_NOTHING;
    for (uint32_t i = 0; i < lists.types.count(); ++i) distinct.add(lists.types.at(i));
    slots.reset(new (std::nothrow) TypeSlots[distinct.count]);
    if (!slots) return VESK_ERROR_MEMORY;
    Batch b;
    for (uint32_t d = 0; d < distinct.count; ++d) {
      slots[d].queue(b, VESK_TABLE_PAPERTYPE[distinct.row[d]].name, distinct.nameSpace[d]);
    }
    r = b.run(text, length);
    if (r < 0) return r;
    for (uint32_t d = 0; d < distinct.count; ++d) {
      r = slots[d].take(b);
      if (r < 0) return r;
    }
    return 0;
  }
};

}  // namespace

int32_t vesk::aggregateOverPapertypes(const char* text, uint32_t length, int32_t kind, uint16_t** list, int32_t* count) {
  bool marked[7] = {};
  // One more than the highest row of each kind: duplex marks rows 1 to 4, borderless 1 and 2,
  // colour modes 1 to 5. The test m < rows also drops the 0xFFFF that fills unused slots.
  const uint32_t rows = kind == VESK_CAP_DUPLEXPRINT ? 5 : kind == VESK_CAP_BORDERLESSPRINT ? 3 : 6;
  AllTypes all;
  int32_t r = all.read(text, length);
  if (r < 0) return r;
  const StapleSides staples(all.lists.staples);
  // A row is marked if at least one paper type has it, so the list is the union over all types and
  // does not say which type offers what.
  for (uint32_t d = 0; d < all.distinct.count; ++d) {
    VESK_PAPERTYPE_DEPENDENT_INFO info;
    info.version = 4;
    VESK_InitPapertypeDependentInfo(&info);
    VESK_VALUE_LIST_ENTRY e{all.distinct.row[d], all.distinct.nameSpace[d], -1};
    fillTypeRecord(e, all.slots[d], staples, &info);
    if (kind == VESK_CAP_DUPLEXPRINT) {
      for (uint16_t m : info.duplexprint) {
        if (m < rows) marked[m] = true;
      }
    } else if (kind == VESK_CAP_BORDERLESSPRINT) {
      if (info.borderless_off == 2) marked[1] = true;
      if (info.borderless_on == 2) marked[2] = true;
    } else {
      for (uint16_t m : info.printcolormode) {
        if (m < rows) marked[m] = true;
      }
    }
  }
  return markedList(marked, rows, list, count);
}

int32_t VESK_ParseCapabilityResponsePrint_PapertypeDependentInfo(const char* text, uint32_t length, int32_t* index,
                                                                 VESK_PAPERTYPE_DEPENDENT_INFO* info) {
  // The record is reset before anything can fail, so a failed call does not leave an earlier paper
  // type in it. A record of another version is not touched.
  if (info && info->version == 4) VESK_InitPapertypeDependentInfo(info);
  int32_t r = checkIndex(index);
  if (r < 0) return r;
  TypeLists lists;
  r = lists.read(text, length);
  if (r < 0) return r;
  // With three types listed, index -1 comes back as 3 with answer 0, and the caller then asks for
  // 0 to 2. Asking for the count needs no record, so info may be null in that case.
  r = pickIndex(lists.types, index, info ? &info->version : nullptr);
  if (r <= 0) return r;
  const VESK_VALUE_LIST_ENTRY& e = lists.types.at(static_cast<uint32_t>(*index));
  TypeSlots s;
  r = s.read(text, length, VESK_TABLE_PAPERTYPE[e.value].name, e.nameSpace);
  if (r < 0) return r;
  fillTypeRecord(e, s, StapleSides(lists.staples), info);
  // The matrix is optional: the call still answers 0 when its cells could not be read.
  fillQualityMatrix(text, length, lists, info);
  return 0;
}

int32_t VESK_GetAvailablePrintQuality(const char* text, uint32_t length, uint16_t printcolormode,
                                      const char* papertypeWord, uint16_t borderless, uint16_t* cell) {
  // Cleared before the arguments are checked, so that a failing call never leaves old qualities in
  // the cell.
  if (cell) {
    for (int i = 0; i < VESK_QUALITY_SLOTS; ++i) cell[i] = VESK_ROW_NONE;
  }
  if (!text || !length || !cell) return VESK_ERROR_PARAMETER;
  char element[VESK_PATH_ROOM];
  int32_t r = qualityElement(element, printcolormode, papertypeWord, borderless);
  if (r < 0) return r;
  Batch b;
  List l, base;
  l.queue(b, VESK_PRINT_PATH_FORMAT, element, VESK_LIST_MODE_VALUES, VESK_TABLE(PRINTQUALITY));
  // Queued along with the element to save a second scan, but taken only if the element is empty; a
  // base list that cannot be read does no harm otherwise.
  base.queue(b, VESK_PRINT_PATH_FORMAT, "available_printquality_base", VESK_LIST_MODE_VALUES, VESK_TABLE(PRINTQUALITY));
  r = b.run(text, length);
  if (r < 0) return r;
  return qualityCell(l, base, b, false, cell);
}

int32_t VESK_ParseCapabilityResponsePrint_PrintColorModeIntentInfo(const char* text, uint32_t length,
                                                                   VESK_PRINTCOLORMODE_INTENT_INFO** modes,
                                                                   int32_t* count) {
  if (modes) *modes = nullptr;
  if (count) *count = 0;
  if (!modes || !count) return VESK_ERROR_PARAMETER;
  Block<uint16_t> colorModes;
  int32_t n = 0;
  // The modes are those of at least one paper type, in ascending rows from 1 to 5, so n stays
  // within the intents array.
  int32_t r = aggregateOverPapertypes(text, length, VESK_CAP_PRINTCOLORMODE, colorModes.out(), &n);
  if (r < 0) return r;
  Slots<1> intents[VESK_ROWS_PRINTCOLORMODE];
  Batch b;
  for (int32_t i = 0; i < n; ++i) {
    intents[i].set(0, VESK_PRINT_PATH_ATTR_FORMAT, "printcolormode_intent printcolormode",
                   VESK_TABLE(PRINTCOLORMODE_INTENT));
    // One batch holds the path of every mode, each limited to namespace 0, so a single scan
    // answers them all.
    intents[i].queue(b, VESK_TABLE_PRINTCOLORMODE[colorModes[i]].name, 0);
  }
  r = b.run(text, length);
  if (r < 0) return r;
  Block<VESK_PRINTCOLORMODE_INTENT_INFO> out(
      VESK_Alloc(static_cast<int32_t>(sizeof(VESK_PRINTCOLORMODE_INTENT_INFO) * static_cast<uint32_t>(n))));
  if (!out) return VESK_ERROR_MEMORY;
  for (int32_t i = 0; i < n; ++i) {
    const Slots<1>& s = intents[i];
    // A failure at one mode gives up the whole answer; the holders release what was already read,
    // and the caller keeps a null list and count 0.
    r = intents[i].take(b);
    if (r < 0) return r;
    out[i].printcolormode = colorModes[i];
    for (auto& slot : out[i].intents) slot = VESK_ROW_NONE;
    // At most nine intents are copied, and the slots after the last one keep VESK_ROW_NONE.
    for (uint16_t k = 0; k < s.req[0].resultCount && k + 1 < 10; ++k) {
      out[i].intents[k] = static_cast<uint16_t>(s.req[0].results[k].value);
    }
  }
  *modes = out.release();
  *count = n;
  return 0;
}
