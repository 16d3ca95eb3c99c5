/*
 * Reads a printer's capability response and hands back the lists and records an application
 * chooses settings from. A reader queues its element queries in a Batch, scans the text once for
 * all of them, and then takes the results list by list. Records that depend on a paper type, paper
 * size or input bin need a further scan, because the word to search for is known only after the
 * main list has been read. The aggregated kinds run the same record builders over the distinct
 * paper types and merge the rows they find. Arrays handed out come from VESK_Alloc and belong to
 * the caller; failures are negative codes.
 */
#include "printkit/foundation/command/VeskCapability.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "printkit/foundation/command/VeskListRead.h"
#include "printkit/foundation/command/VeskRecords.h"
#include "printkit/foundation/command/VeskResponse.h"
#include "printkit/foundation/command/VeskTables.h"
#include "printkit/foundation/command/VeskText.h"
#include "printkit/foundation/command/VeskValueList.h"

using vesk::Batch;
using vesk::List;
using vesk::Slots;

namespace {

// Every reader checks the answer in the scan that reads its lists: a scan
// failure first, then the check, then the lists in the reader's order.
int32_t runChecked(Batch& b, const char* text, uint32_t length) {
  // An absent or empty text is refused before the scan. The batch must already hold its addCheck()
  // query, because checkResult below reads the outcome from the same scan.
  if (!text || !length) return VESK_ERROR_PARAMETER;
  int32_t r = b.run(text, length);
  if (r < 0) return r;
  return b.checkResult(VESK_ROW_GETCAPABILITY_RESPONSE);
}

// How one simple kind is read: the path format, the element to look up and the table that turns
// its words into rows. A null format marks a kind that simpleList cannot read; a null table with 0
// rows goes with kinds asked only for presence.
struct SimpleKind {
  const char* format;
  const char* element;
  const VESK_VALUE_NAME* table;
  uint16_t rows;
};

// VESK_TABLE supplies both the table and its row count, so it fills the last two members. Paper
// sizes are the exception: their table comes from the caller, and the rows in the answer are
// positions in that table.
SimpleKind simpleKind(int32_t kind, const VESK_PAPERSIZE_TABLE* sizes) {
  switch (kind) {
    case 0: return {VESK_PRINT_PATH_FORMAT, "papertype", VESK_TABLE(PAPERTYPE)};
    case 1: return {VESK_PRINT_PATH_FORMAT, "papersize", sizes->rows, sizes->rowCount};
    case 5: return {VESK_PRINT_PATH_FORMAT, "printquality type=\"simple\"", VESK_TABLE(PRINTQUALITY)};
    case 7: return {VESK_CAPM_PATH_FORMAT, "papergap_capm", VESK_TABLE(PAPERGAP_CAPM)};
    case 8: return {VESK_CAPM_PATH_FORMAT, "loadingmediatype_capm", VESK_TABLE(LOADINGMEDIATYPE_CAPM)};
    case 9: return {VESK_PRINT_PATH_FORMAT, "inputbin", VESK_TABLE(INPUTBIN)};
    case 10: return {VESK_MULTITRAY_PATH_FORMAT, "multitray_type", VESK_TABLE(MULTITRAY_TYPE)};
    case 11: return {VESK_MULTITRAY_PATH_FORMAT, "multitray_object_pos", VESK_TABLE(MULTITRAY_OBJECT_POS)};
    case 12: return {VESK_PRINT_PATH_FORMAT, "printquality type=\"level\"", VESK_TABLE(PRINTQUALITY_LEVEL)};
    case 13: return {VESK_PRINT_PATH_FORMAT, "custom_papertype", VESK_TABLE(CUSTOM_PAPERTYPE)};
    case 14: return {VESK_PRINT_PATH_FORMAT, "print_purpose", VESK_TABLE(PRINT_PURPOSE)};
    case 16: return {VESK_PRINT_PATH_FORMAT, "paper_orient", VESK_TABLE(PAPER_ORIENT)};
    case 17: return {VESK_PRINT_PATH_FORMAT, "printarea_left", nullptr, 0};
    case 18: return {VESK_PRINT_PATH_FORMAT, "printarea_top", nullptr, 0};
    case 19: return {VESK_PRINT_PATH_FORMAT, "printarea_width", nullptr, 0};
    case 20: return {VESK_PRINT_PATH_FORMAT, "printarea_height", nullptr, 0};
    case 21: return {VESK_PRINT_PATH_FORMAT, "rollfit", VESK_TABLE(ROLLFIT)};
    case 22: return {VESK_PRINT_PATH_FORMAT, "paper_save", VESK_TABLE(PAPER_SAVE)};
    case 23: return {VESK_PRINT_PATH_FORMAT, "grayscale_through_mode", VESK_TABLE(GRAYSCALE_THROUGH_MODE)};
    case 24: return {VESK_PRINT_PATH_FORMAT, "rotate", VESK_TABLE(ROTATE)};
    case 25: return {VESK_PRINT_PATH_FORMAT, "fit_page", VESK_TABLE(FIT_PAGE)};
    case 26: return {VESK_PRINT_PATH_FORMAT, "rendering_resolution", VESK_TABLE(RENDERING_RESOLUTION)};
    case 29: return {VESK_PRINT_PATH_FORMAT, "imagecorrection print_use=\"photo\"", VESK_TABLE(IMAGECORRECTION)};
    case 30: return {VESK_PRINT_PATH_FORMAT, "sharpness print_use=\"photo\"", VESK_TABLE(SHARPNESS)};
    case 31: return {VESK_PRINT_PATH_FORMAT, "printscaling", VESK_TABLE(PRINTSCALING)};
    case 32: return {VESK_PRINT_PATH_FORMAT, "borderlessextension", VESK_TABLE(BORDERLESSEXTENSION)};
    default: return {nullptr, nullptr, nullptr, 0};
  }
}

// The range test works only while the four print-area kinds keep consecutive numbers; a kind
// inserted between them would be read for presence as well.
bool isPresenceKind(int32_t kind) { return kind >= VESK_CAP_PRINTAREA_LEFT && kind <= VESK_CAP_PRINTAREA_HEIGHT; }

// A u16 list ended by 0xFFFF, sized for count rows plus room extra rows.
uint16_t* newRowList(uint32_t count, uint32_t room) {
  // One entry more than count plus room is allocated, and all are preset to the end mark. A caller
  // may therefore append up to room rows and the list stays terminated: count 2 with room 1 gives
  // four entries.
  auto* list = static_cast<uint16_t*>(VESK_Alloc(static_cast<int32_t>(sizeof(uint16_t) * (count + room + 1))));
  if (list) {
    // Presetting the whole block, not just its last entry, keeps the list ended even when the
    // extra room stays unused.
    for (uint32_t i = 0; i < count + room + 1; ++i) list[i] = VESK_ROW_NONE;
  }
  return list;
}

// The marked rows, ascending, as a list.
int32_t markedList(const bool* marked, uint32_t rows, uint16_t** list, int32_t* count) {
  // Row 0 is passed over in both loops, so a mark there has no effect. Marks on rows 1 and 3 give
  // the list 1, 3, 0xFFFF with a count of 2.
  uint32_t n = 0;
  for (uint32_t r = 1; r < rows; ++r) n += marked[r] ? 1 : 0;
  // No mark at all is reported as VESK_NOTHING, so callers of a successful read always have at
  // least one row.
  if (!n) return VESK_NOTHING;
  uint16_t* out = newRowList(n, 0);
  if (!out) return VESK_ERROR_MEMORY;
  n = 0;
  for (uint32_t r = 1; r < rows; ++r) {
    if (marked[r]) out[n++] = static_cast<uint16_t>(r);
  }
  *list = out;
  *count = static_cast<int32_t>(n);
  return 0;
}

// Keeps the non-empty rows of slots, in order, in a 0xFFFF-ended array.
template <size_t N>
void keepRows(uint16_t (&rows)[N], const VESK_VALUE_LIST_REQUEST& slots) {
  size_t n = 0;
  // The bound n + 1 < N keeps the last entry free for the end mark, and rows beyond that are
  // dropped. Results 2, empty, 5 in an array of four become 2, 5, 0xFFFF, 0xFFFF.
  for (uint16_t i = 0; i < slots.resultCount && n + 1 < N; ++i) {
    if (slots.results[i].value != VESK_ROW_NONE) rows[n++] = static_cast<uint16_t>(slots.results[i].value);
  }
  for (; n < N; ++n) rows[n] = VESK_ROW_NONE;
}

// A number the printer did not give reads as 0, so a record cannot tell a missing value from a
// listed zero.
int32_t slotNumber(const VESK_VALUE_LIST_REQUEST& slots, uint16_t i) {
  return i < slots.resultCount ? slots.results[i].value : 0;
}

// Accepts -1, which asks for the count, and positions up to 65535. Whether the position exists is
// decided later by pickIndex, once the list is known.
int32_t checkIndex(const int32_t* index) {
  if (!index || *index < -1 || *index > 65535) return VESK_ERROR_PARAMETER;
  return 0;
}

// The main list of a dependent reader: index -1 asks for the count (answer
// 0), a valid index with a record of version 4 answers 1.
int32_t pickIndex(const List& main, int32_t* index, const uint16_t* version) {
  // An empty list is reported before the index is looked at, so even a request for the count gets
  // VESK_NOTHING instead of 0 entries.
  if (!main.count()) return VESK_NOTHING;
  if (*index == -1) {
    *index = static_cast<int32_t>(main.count());
    return 0;
  }
  // A null version means the caller passed no record. That is accepted when asking for the count,
  // since that case has returned above, but not when asking for an entry.
  if (static_cast<uint32_t>(*index) >= main.count() || !version) return VESK_ERROR_PARAMETER;
  if (*version != 4) return VESK_ERROR_VERSION;
  return 1;
}

// Entries of a main list by (row, namespace), each kept once in the order
// first met: repeated entries read the same dependent elements, so those are
// read once however often the printer repeats an entry.
template <uint16_t Rows>
struct Distinct {
  // Number of distinct entries so far; row and nameSpace are filled up to here, in the order first
  // met.
  uint32_t count = 0;
  uint16_t row[Rows * 3];
  uint16_t nameSpace[Rows * 3];
  uint32_t of[Rows * 3] = {};  // by row * 3 + namespace: the distinct index + 1, 0 when not met

  uint32_t add(const VESK_VALUE_LIST_ENTRY& e) {
    // Three namespaces share each row, so row 4 in namespace 1 has key 13. The key stays inside
    // the arrays only for rows below Rows and namespaces 0 to 2.
    uint32_t key = static_cast<uint32_t>(e.value) * 3 + e.nameSpace;
    if (!of[key]) {
      row[count] = static_cast<uint16_t>(e.value);
      nameSpace[count] = e.nameSpace;
      // The stored value is the index plus one, which leaves 0 free to mean not met. Adding an
      // entry again changes nothing and returns its index, so add also serves as a lookup after
      // the list has been collected.
      of[key] = ++count;
    }
    return of[key] - 1;
  }
};

// ---- paper types ----------------------------------------------------------

// The dependent elements of one paper type.
struct TypeSlots : Slots<4> {
  // The slot numbers are a contract with fillTypeRecord: 0 borderless, 1 colour modes, 2 duplex, 3
  // input bins. Reordering them here means changing them there too.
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
  // The lists are taken in a fixed order, so when several are bad the paper types decide the
  // failure code before the staple sides do.
  int32_t read(const char* text, uint32_t length) {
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
  // Set when the quality dependencies or the base qualities could not be read. fillQualityMatrix
  // then returns at once, and the rest of the paper type's record is still delivered.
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
      // Comparing with side[0] alone is enough to keep entries unique, because the loop ends as
      // soon as a second side is stored. Sides listed as 2, 2, 1 give 2, 1.
      if ((v == 1 || v == 2) && (count == 0 || side[0] != v)) side[count++] = static_cast<uint16_t>(v);
    }
  }
};

// The record of one paper type from its dependent elements, the matrix aside.
void fillTypeRecord(const VESK_VALUE_LIST_ENTRY& e, const TypeSlots& s, const StapleSides& staples,
                    VESK_PAPERTYPE_DEPENDENT_INFO* info) {
  info->papertype = static_cast<uint16_t>(e.value);
  info->nameSpace = e.nameSpace;
  // In these two fields 1 means not offered and 2 means offered. They start at 1 and are raised by
  // the rows found: a printer listing only row 2 ends with borderless_off 1 and borderless_on 2.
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
  // Adds a duplex row unless it is already present or only the entry kept for the end mark is
  // left; in both cases the row is silently dropped.
  auto addDuplex = [&](uint16_t row) {
    for (uint32_t k = 0; k < n; ++k) {
      if (info->duplexprint[k] == row) return;
    }
    if (n + 1 < VESK_PAPERTYPE_DUPLEX) info->duplexprint[n++] = row;
  };
  for (uint16_t i = 0; i < s.req[2].resultCount; ++i) {
    int32_t row = s.req[2].results[i].value;
    if (row == VESK_ROW_NONE) continue;
    // Row 2 is ON. With staple sides 2 and 1 it becomes rows 4 and 3, in that order; when the
    // printer lists no staple side, row 2 itself is kept.
    if (row == 2 && staples.count) {
      for (uint32_t k = 0; k < staples.count; ++k) addDuplex(static_cast<uint16_t>(staples.side[k] + 2));
    } else {
      addDuplex(static_cast<uint16_t>(row));
    }
  }
  for (uint32_t k = n; k < VESK_PAPERTYPE_DUPLEX; ++k) info->duplexprint[k] = VESK_ROW_NONE;
  keepRows(info->availableinputbin, s.req[3]);
  // Empties the whole matrix first, because fillQualityMatrix writes only the cells it gets an
  // answer for and may return without writing any.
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
    // The 5 covers the blank, the equals sign, two quotes and the terminating zero that a
    // condition adds to its two words. Testing before printing means snprintf never truncates, so
    // used stays the true length.
    if (used + la + lb + 5 >= sizeof(element)) return false;
    used += static_cast<size_t>(snprintf(element + used, sizeof(element) - used, " %s=\"%s\"", a, b));
    return true;
  };
  // A mode of 0 or one outside the table adds no condition and is not an error; the query is then
  // simply wider. The same goes for the borderless row below.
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
  // A failure in the specific list is returned as it is; only a list that was read and is empty
  // falls back to the base qualities.
  int32_t r = element.take(b);
  if (r < 0) return r;
  const List* l = &element;
  if (!element.count()) {
    // The base list is taken from the batch here only if the caller has not done so already.
    // Taking it late means a bad base list does no harm when the specific list has qualities.
    if (!baseTaken) {
      r = base.take(b);
      if (r < 0) return r;
    }
    if (!base.count()) return VESK_ERROR_PARAMETER;
    l = &base;
  }
  uint32_t n = 0;
  // At most VESK_QUALITY_SLOTS - 1 rows are copied, so a cell always ends with an empty slot.
  // Words outside the table are skipped and the rows close up.
  for (uint32_t i = 0; i < l->count() && n + 1 < VESK_QUALITY_SLOTS; ++i) {
    if (l->at(i).value != VESK_ROW_NONE) cell[n++] = static_cast<uint16_t>(l->at(i).value);
  }
  for (; n < VESK_QUALITY_SLOTS; ++n) cell[n] = VESK_ROW_NONE;
  return 0;
}

// Stores one reading of qualities into the cells its availability selects.
void storeCell(VESK_PAPERTYPE_DEPENDENT_INFO* info, uint16_t mode, int border, const uint16_t* cell) {
  // The mode row is used directly as an index into the matrix, so rows beyond its size are dropped
  // here instead of being written past its end. The border index is 0 for no borderless
  // information, 1 for off and 2 for on.
  if (mode >= VESK_QUALITY_MODES) return;
  memcpy(info->printquality[mode][border], cell, sizeof(uint16_t) * VESK_QUALITY_SLOTS);
}

// Used when the qualities do not depend on the borderless setting: one reading goes to column 1,
// column 2 or both, as the record says is offered, and to column 0 when neither is.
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
  // Dependency row 1 makes the qualities depend on the colour mode and row 3 on the borderless
  // setting. Row 2, the paper type, is the same for the whole walk and is handled by
  // fillQualityMatrix.
  const bool byMode = lists.dependent.has(1), byBorder = lists.dependent.has(3);
  const bool off = info->borderless_off == 2, on = info->borderless_on == 2;
  uint16_t modes[VESK_PAPERTYPE_MODES];
  int modeCount = 0;
  for (uint16_t m : info->printcolormode) {
    if (m != VESK_ROW_NONE) modes[modeCount++] = m;
  }
  uint16_t cell[VESK_QUALITY_SLOTS];
  // One question per colour mode, or one per mode and offered border. With two modes and both
  // borders that is four questions; a paper type without colour modes asks nothing here.
  if (byMode) {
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
  // Without a colour mode the answer still needs a place, so it is stored under mode 0.
  if (modeCount == 0) modes[modeCount++] = 0;
  // The answer is the same for all colour modes, so each offered border is asked once and copied
  // to every mode. A failure for one border does not stop the other.
  if (byBorder) {
    for (int b = 1; b <= 2; ++b) {
      if (!(b == 1 ? off : on)) continue;
      if (ask(0, static_cast<uint16_t>(b), cell) != 0) continue;
      for (int i = 0; i < modeCount; ++i) storeCell(info, modes[i], b, cell);
    }
    return;
  }
  // Nothing but perhaps the paper type matters, so a single question fills the matrix. With two
  // modes and both borders offered, one answer is copied into four cells.
  if (ask(0, 0, cell) != 0) return;
  for (int i = 0; i < modeCount; ++i) storeByAvailability(info, modes[i], cell);
}

// The quality matrix of a paper type, its combinations read in one scan.
void fillQualityMatrix(const char* text, uint32_t length, TypeLists& lists, VESK_PAPERTYPE_DEPENDENT_INFO* info) {
  // Without dependencies and base qualities there is nothing to ask, and the cells stay empty as
  // fillTypeRecord left them. That record must be filled before this call, as the walk reads its
  // colour modes and borderless fields.
  if (lists.qualityUnknown || (!lists.dependent.count() && !lists.base.count())) return;
  const char* typeWord = lists.dependent.has(2) && info->papertype < VESK_ROWS_PAPERTYPE
                             ? VESK_TABLE_PAPERTYPE[info->papertype].name
                             : nullptr;
  // The walk asks at most once per colour mode and border, which bounds both arrays below.
  constexpr int kMost = VESK_PAPERTYPE_MODES * 2;
  List elements[kMost];
  char names[kMost][VESK_PATH_ROOM];
  int asked = 0;
  Batch b;
  // The first walk only collects the queries. Its answer of -1 keeps walkQualityMatrix from
  // storing the cell, which is not filled yet.
  walkQualityMatrix(lists, info, [&](uint16_t mode, uint16_t border, uint16_t*) {
    List& l = elements[asked];
    // A query whose text does not fit keeps its failure in its own list and is not queued. It
    // still uses up a number, so the later queries keep their places.
    l.pending = qualityElement(names[asked], mode, typeWord, border);
    if (l.pending == 0) {
      l.queue(b, VESK_PRINT_PATH_FORMAT, names[asked], VESK_LIST_MODE_VALUES, VESK_TABLE(PRINTQUALITY));
    }
    ++asked;
    return -1;
  });
  // A failed scan leaves the matrix empty and is not passed on: the caller still returns the
  // record as a success.
  if (asked == 0 || b.run(text, length) < 0) return;
  asked = 0;
  // The second walk repeats the first in the same order, so counting asked from 0 again pairs each
  // combination with its query. This holds because storing cells changes none of the fields that
  // steer the walk.
  walkQualityMatrix(lists, info, [&](uint16_t, uint16_t, uint16_t* cell) {
    return qualityCell(elements[asked++], lists.base, b, true, cell);
  });
}

// The lists of the paper types with the dependent elements of every distinct
// (row, namespace), read in two scans: the aggregated kinds need them all.
struct AllTypes {
  TypeLists lists;
  Distinct<VESK_ROWS_PAPERTYPE> distinct;
  std::unique_ptr<TypeSlots[]> slots;

  int32_t read(const char* text, uint32_t length) {
    int32_t r = lists.read(text, length);
    if (r < 0) return r;
    if (!lists.types.count()) return VESK_NOTHING;
    // Collapses repeated entries before anything is queued: paper types A, B, A lead to two sets
    // of dependent queries instead of three.
    for (uint32_t i = 0; i < lists.types.count(); ++i) distinct.add(lists.types.at(i));
    // At least one entry exists at this point, since an empty list has returned above. The nothrow
    // form turns lack of memory into an error code like the other allocations here.
    slots.reset(new (std::nothrow) TypeSlots[distinct.count]);
    if (!slots) return VESK_ERROR_MEMORY;
    Batch b;
    // The queries need the paper type words, which only the first scan supplies, so this is a
    // second pass over the same text.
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

int32_t aggregateOverPapertypes(const char* text, uint32_t length, int32_t kind, uint16_t** list, int32_t* count) {
  bool marked[7] = {};
  // The bound is one past the highest row that counts: duplex rows 1 to 4, borderless rows 1 and
  // 2, colour modes 1 to 5.
  const uint32_t rows = kind == VESK_CAP_DUPLEXPRINT ? 5 : kind == VESK_CAP_BORDERLESSPRINT ? 3 : 6;
  AllTypes all;
  int32_t r = all.read(text, length);
  if (r < 0) return r;
  const StapleSides staples(all.lists.staples);
  for (uint32_t d = 0; d < all.distinct.count; ++d) {
    VESK_PAPERTYPE_DEPENDENT_INFO info;
    // The version is set before the record is initialised, as the public readers expect from their
    // callers. The quality matrix is not read here, because no aggregated kind uses it.
    info.version = 4;
    VESK_InitPapertypeDependentInfo(&info);
    VESK_VALUE_LIST_ENTRY e{all.distinct.row[d], all.distinct.nameSpace[d], -1};
    fillTypeRecord(e, all.slots[d], staples, &info);
    if (kind == VESK_CAP_DUPLEXPRINT) {
      for (uint16_t m : info.duplexprint) {
        // The test drops rows outside the kind's range and the 0xFFFF entries that pad the array,
        // which would otherwise index far past marked.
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

// ---- input bins ------------------------------------------------------------

struct BinSlots : Slots<6> {
  // fillBinRecord relies on these slot numbers: 0 is the bin's id, 1, 4 and 5 hold minimum and
  // maximum pairs, and 2 and 3 hold four margins each.
  BinSlots() {
    set(0, VESK_PRINT_PATH_ATTR_FORMAT, "inputbinid inputbin", VESK_TABLE(INPUTBINID));
    set(1, VESK_PRINT_PATH_ATTR_FORMAT, "papersize_custom_height_recommended inputbin", nullptr, 3);
    set(2, VESK_PRINT_PATH_ATTR_FORMAT, "margin_border inputbin", nullptr, 5);
    set(3, VESK_PRINT_PATH_ATTR_FORMAT, "margin_borderless inputbin", nullptr, 5);
    set(4, VESK_PRINT_PATH_ATTR_FORMAT, "papersize_custom_width inputbin", nullptr, 3);
    set(5, VESK_PRINT_PATH_ATTR_FORMAT, "papersize_custom_height inputbin", nullptr, 3);
  }
};

// Slot 0 is read without a count check, so the caller must already have made sure it holds a known
// id. Numbers missing from the other slots become 0.
void fillBinRecord(const VESK_VALUE_LIST_ENTRY& e, const BinSlots& s, VESK_INPUTBIN_DEPENDENT_INFO& b) {
  VESK_InitInputbinDependentInfo(&b);
  b.nameSpace = e.nameSpace;
  b.inputbin = static_cast<uint16_t>(e.value);
  b.inputbinid = static_cast<uint16_t>(s.req[0].results[0].value);
  b.papersize_custom_height_recommended_min = slotNumber(s.req[1], 0);
  b.papersize_custom_height_recommended_max = slotNumber(s.req[1], 1);
  for (uint16_t k = 0; k < 4; ++k) {
    b.margin_border[k] = slotNumber(s.req[2], k);
    b.margin_borderless[k] = slotNumber(s.req[3], k);
  }
  b.papersize_custom_width_min = slotNumber(s.req[4], 0);
  b.papersize_custom_width_max = slotNumber(s.req[4], 1);
  b.papersize_custom_height_min = slotNumber(s.req[5], 0);
  b.papersize_custom_height_max = slotNumber(s.req[5], 1);
}

int32_t intentList(const char* text, uint32_t length, uint16_t** list, int32_t* count) {
  VESK_PRINTCOLORMODE_INTENT_INFO* modes = nullptr;
  int32_t n = 0;
  int32_t r = VESK_ParseCapabilityResponsePrint_PrintColorModeIntentInfo(text, length, &modes, &n);
  if (r < 0) return r;
  // Merges the intents of all colour modes: an intent counts once however many modes list it, and
  // the result is ascending. The range test also skips the empty slots of each record.
  bool marked[VESK_ROWS_PRINTCOLORMODE_INTENT] = {};
  for (int32_t i = 0; i < n; ++i) {
    for (uint16_t intent : modes[i].intents) {
      if (intent < VESK_ROWS_PRINTCOLORMODE_INTENT) marked[intent] = true;
    }
  }
  VESK_Free(modes);
  return markedList(marked, VESK_ROWS_PRINTCOLORMODE_INTENT, list, count);
}

int32_t inputbinIdList(const char* text, uint32_t length, uint16_t** list, int32_t* count) {
  VESK_INPUTBIN_DEPENDENT_INFO* bins = nullptr;
  int32_t n = 0;
  int32_t r = VESK_ParseCapabilityResponsePrint_InputbinDependentInfo(text, length, &bins, &n);
  if (r < 0) return r;
  uint16_t* out = newRowList(static_cast<uint32_t>(n), 0);
  if (!out) {
    VESK_Free(bins);
    return VESK_ERROR_MEMORY;
  }
  // One id per listed bin, in the printer's order. Ids are not merged, so two bins sharing an id
  // give it twice.
  for (int32_t i = 0; i < n; ++i) out[i] = bins[i].inputbinid;
  VESK_Free(bins);
  *list = out;
  *count = n;
  return 0;
}

int32_t simpleList(const VESK_PAPERSIZE_TABLE* sizes, const char* text, uint32_t length, int32_t kind,
                   uint16_t** list, int32_t* count) {
  SimpleKind k = simpleKind(kind, sizes);
  Batch b;
  b.addCheck();
  List values, dependent, base;
  if (k.format && isPresenceKind(kind)) {
    values.queue(b, k.format, k.element, VESK_LIST_MODE_PRESENCE, nullptr, 0);
  } else if (k.format) {
    // Print quality needs two more lists in the same scan, because its own words count only if the
    // printer also gives quality dependencies or base qualities.
    if (kind == VESK_CAP_PRINTQUALITY) {
      dependent.queue(b, VESK_PRINT_PATH_FORMAT, "available_printquality_dependent", VESK_LIST_MODE_VALUES,
                      VESK_TABLE(PRINTQUALITY_DEPENDENCY));
      base.queue(b, VESK_PRINT_PATH_FORMAT, "available_printquality_base", VESK_LIST_MODE_VALUES,
                 VESK_TABLE(PRINTQUALITY));
    }
    values.queue(b, k.format, k.element, VESK_LIST_MODE_VALUES, k.table, k.rows);
  }
  int32_t r = runChecked(b, text, length);
  if (r < 0) return r;
  // Tested after the scan on purpose of order: a bad text or a refused answer is reported ahead of
  // a kind that has no simple list.
  if (!k.format) return VESK_ERROR_BUFFER;
  if (isPresenceKind(kind)) {
    r = values.take(b);
    if (r < 0) return r;
    uint16_t* out = newRowList(1, 0);
    if (!out) return VESK_ERROR_MEMORY;
    // Presence kinds answer with a one-entry list: 2 when the element is in the answer, 1 when it
    // is not. They never end in VESK_NOTHING.
    out[0] = values.anyPresent() ? 2 : 1;
    *list = out;
    *count = 1;
    return 0;
  }
  if (kind == VESK_CAP_PRINTQUALITY) {
    if ((r = dependent.take(b)) < 0 || (r = base.take(b)) < 0) return r;
    if (!dependent.count() && !base.count()) return VESK_NOTHING;
  }
  r = values.take(b);
  if (r < 0) return r;
  // Counting stops at the first word outside the table, so later words are lost even if known: 3,
  // 5, empty, 7 gives 3, 5. This differs from keepRows, which skips the gap.
  uint32_t n = 0;
  while (n < values.count() && values.at(n).value != VESK_ROW_NONE) ++n;
  if (!n) return VESK_NOTHING;
  // The object position kind gets room for one more row, needed by the addition below.
  uint16_t* out = newRowList(n, kind == VESK_CAP_MULTITRAY_OBJECT_POS ? 1 : 0);
  if (!out) return VESK_ERROR_MEMORY;
  for (uint32_t i = 0; i < n; ++i) out[i] = static_cast<uint16_t>(values.at(i).value);
  // When exactly rows 1 and 2 are listed, in either order, row 3 is appended: 2, 1 becomes 2, 1,
  // 3. Any other list is passed on unchanged.
  if (kind == VESK_CAP_MULTITRAY_OBJECT_POS && n == 2 &&
      ((out[0] == 1 && out[1] == 2) || (out[0] == 2 && out[1] == 1))) {
    out[n++] = 3;
  }
  *list = out;
  *count = static_cast<int32_t>(n);
  return 0;
}

// Reads the list of one u16 element of the common-namespace job options into
// fixed slots: nothing listed leaves the rows empty; a first word outside the
// table with further words is refused.
template <size_t N>
int32_t takeJobRows(Slots<1>& s, const Batch& b, uint16_t (&out)[N]) {
  int32_t r = s.take(b);
  if (r < 0) return r;
  const VESK_VALUE_LIST_REQUEST& q = s.req[0];
  bool any = false;
  for (uint16_t i = 0; i < q.resultCount; ++i) any = any || q.results[i].value != VESK_ROW_NONE;
  // With no known word at all the call succeeds and leaves out untouched, so the caller must have
  // set its default rows beforehand.
  if (!any) return 0;
  // At least one known word follows an unknown first one. Empty, 2 is refused here, while 2,
  // empty, 3 passes and becomes 2, 3.
  if (q.results[0].value == VESK_ROW_NONE) return VESK_NOTHING;
  keepRows(out, q);
  return 0;
}

// Job options do not hang on another element, so the slot is queued without a word and in
// namespace 0.
void queueJobRows(Batch& b, Slots<1>& s, const char* element, const VESK_VALUE_NAME* table, uint16_t rows) {
  s.set(0, VESK_PRINT_PATH_FORMAT, element, table, rows);
  s.queue(b, nullptr, 0);
}

// One number gives minimum and maximum, two give them in order.
int32_t takeRange(List& l, const Batch& b, uint16_t* minimum, uint16_t* maximum) {
  int32_t r = l.take(b);
  if (r < 0) return r;
  // Nothing listed is a success that leaves minimum and maximum at the values the caller set.
  if (l.count() == 0) return 0;
  if (l.count() > 2) return VESK_ERROR_PARAMETER;
  // With a single number both reads hit entry 0, so 5 gives 5 to 5, while 1 and 99 give 1 to 99.
  int32_t lo = l.at(0).value, hi = l.at(l.count() - 1).value;
  // The fields are 16 bits wide and VESK_ROW_NONE is kept for the empty mark, so the largest
  // number accepted is one below it. Neither output is written unless both numbers fit.
  if (lo < 0 || lo >= VESK_ROW_NONE || hi < 0 || hi >= VESK_ROW_NONE) return VESK_ERROR_PARAMETER;
  *minimum = static_cast<uint16_t>(lo);
  *maximum = static_cast<uint16_t>(hi);
  return 0;
}

// Returns the presence value, or 1 when nothing is listed. A failure is noted in failure and also
// yields 1, so a caller can go on with its remaining options and report at the end; a later
// failure replaces an earlier one.
uint16_t takePresence(List& l, const Batch& b, int32_t* failure) {
  int32_t r = l.take(b);
  if (r < 0) {
    *failure = r;
    return 1;
  }
  return l.count() ? static_cast<uint16_t>(l.at(0).value) : 1;
}

void queuePresence(Batch& b, List& l, const char* element) {
  l.queue(b, VESK_PRINT_PATH_FORMAT, element, VESK_LIST_MODE_PRESENCE, nullptr, 0);
}

int32_t findBin(const char* text, uint32_t length, uint16_t value, bool byId) {
  VESK_INPUTBIN_DEPENDENT_INFO* bins = nullptr;
  int32_t n = 0;
  int32_t r = VESK_ParseCapabilityResponsePrint_InputbinDependentInfo(text, length, &bins, &n);
  // Keeps the code negative while setting its low 16 bits, so a caller that narrows the answer to
  // 16 bits sees VESK_ROW_NONE. A code of -2, for example, becomes -1.
  if (r < 0) return r | 0xFFFF;
  int32_t answer = VESK_ROW_NONE;
  for (int32_t i = 0; i < n; ++i) {
    // The first match in the printer's order wins, which matters when several bins share one id.
    // No match answers VESK_ROW_NONE, which is positive and so differs from a failure.
    if ((byId ? bins[i].inputbinid : bins[i].inputbin) == value) {
      answer = byId ? bins[i].inputbin : bins[i].inputbinid;
      break;
    }
  }
  VESK_Free(bins);
  return answer;
}

// One list of the print service with the check: the list, or a failure.
int32_t readCheckedList(List& l, const char* text, uint32_t length, const char* element, int32_t mode,
                        const VESK_VALUE_NAME* table, uint16_t rows) {
  Batch b;
  b.addCheck();
  l.queue(b, VESK_PRINT_PATH_FORMAT, element, mode, table, rows);
  int32_t r = runChecked(b, text, length);
  if (r < 0) return r;
  return l.take(b);
}

}  // namespace

// Meant for the arrays the readers in this library hand out, which are allocated with VESK_Alloc.
// A null list is refused and nothing is freed.
int32_t VESK_FreeList(void* list) {
  if (!list) return VESK_ERROR_PARAMETER;
  VESK_Free(list);
  return VESK_ERROR_LIST;
}

int32_t VESK_GetCapabilityList(const VESK_PAPERSIZE_TABLE* paperSizes, const char* text, uint32_t length,
                               int32_t kind, uint16_t** list, int32_t* count) {
  // The outputs are cleared before any check, so after a failure the caller holds a null list and
  // a count of 0 and has nothing to free.
  if (list) *list = nullptr;
  if (count) *count = 0;
  if (!paperSizes || !paperSizes->rows || !paperSizes->rowCount || !text || !length || !list || !count) {
    return VESK_ERROR_PARAMETER;
  }
  // Kinds 27 and 28 lie within the range but are refused here, before the text is scanned.
  if (kind < 0 || kind >= VESK_CAP_KIND_LAST || kind == 27 || kind == 28) return VESK_ERROR_PARAMETER;
  // The first three kinds exist only as elements dependent on a paper type, so they are gathered
  // over all paper types; the next two are derived from records built by other readers.
  switch (kind) {
    case VESK_CAP_DUPLEXPRINT:
    case VESK_CAP_BORDERLESSPRINT:
    case VESK_CAP_PRINTCOLORMODE:
      return aggregateOverPapertypes(text, length, kind, list, count);
    case VESK_CAP_PRINTCOLORMODE_INTENT:
      return intentList(text, length, list, count);
    case VESK_CAP_INPUTBINID:
      return inputbinIdList(text, length, list, count);
    default:
      return simpleList(paperSizes, text, length, kind, list, count);
  }
}

int32_t VESK_GetSpotColorFilterRange(const char* text, uint32_t length, int32_t* minimum, int32_t* maximum) {
  if (minimum) *minimum = VESK_NUM_NONE;
  if (maximum) *maximum = VESK_NUM_NONE;
  if (!minimum || !maximum) return VESK_ERROR_PARAMETER;
  List l;
  int32_t r = readCheckedList(l, text, length, "spotcolor_filter", VESK_LIST_MODE_VALUES, nullptr, 0);
  if (r < 0) return r;
  // Only an exact pair counts as a range. Any other number of values leaves both outputs at
  // VESK_NUM_NONE.
  if (l.count() != 2) return VESK_NOTHING;
  *minimum = l.at(0).value;
  *maximum = l.at(1).value;
  return 0;
}

static int32_t listHolds(const char* text, uint32_t length, const char* element, const VESK_VALUE_NAME* table,
                         uint16_t rows, int32_t value) {
  List l;
  // A failed read counts as not listed, so callers cannot tell a bad answer from a missing option.
  if (readCheckedList(l, text, length, element, VESK_LIST_MODE_VALUES, table, rows) < 0) return 0;
  return l.has(value) ? 1 : 0;
}

int32_t VESK_ParseCapabilityResponsePrint_NextPage(const char* text, uint32_t length) {
  return listHolds(text, length, "nextpage", VESK_TABLE(NEXTPAGE), 2) ? 2 : 0;
}

int32_t VESK_ParseCapabilityResponsePrint_PrintPreparation(const char* text, uint32_t length) {
  return listHolds(text, length, "printpreparation", VESK_TABLE(PRINTPREPARATION), 2) ? 2 : 0;
}

// Answers the asked row itself when the printer lists it and 0 otherwise, so the result can be
// used directly as a setting.
int32_t VESK_ParseCapabilityResponsePrint_MediaDetection(const char* text, uint32_t length, uint16_t value) {
  return listHolds(text, length, "mediadetection", VESK_TABLE(MEDIADETECTION), value) ? value : 0;
}

int32_t VESK_ParseCapabilityResponsePrint_DateTime(const char* text, uint32_t length) {
  List l;
  int32_t r = readCheckedList(l, text, length, "datetime", VESK_LIST_MODE_PRESENCE, nullptr, 0);
  // Unlike the yes or no readers above, this one passes failures on: negative for a failure, 1 for
  // absent, 2 for present.
  if (r < 0) return r;
  return l.anyPresent() ? 2 : 1;
}

int32_t VESK_ParseCapabilityResponsePrint_HostEnvironment(const char* text, uint32_t length) {
  List l;
  if (readCheckedList(l, text, length, "host_environment", VESK_LIST_MODE_VALUES, VESK_TABLE(HOST_ENVIRONMENT)) < 0 ||
      l.count() == 0) {
    return 0;
  }
  // Row 1 takes precedence over whatever else is listed. A list without it answers 7, even if none
  // of its words is known; 0 is left for a failed read or an empty list.
  return l.has(1) ? 1 : 7;
}

int32_t VESK_ParseCapabilityResponsePrint_PapersizeDependentInfo(const VESK_PAPERSIZE_TABLE* paperSizes,
                                                                 const char* text, uint32_t length, int32_t* index,
                                                                 VESK_PAPERSIZE_DEPENDENT_INFO* info) {
  // The record is initialised before the arguments are checked, so a failing call does not leave
  // old values in it. Another version may have another layout, so such a record is not touched.
  if (info && info->version == 4) VESK_InitPapersizeDependentInfo(info);
  if (!paperSizes || !paperSizes->rows || !paperSizes->rowCount) return VESK_ERROR_PARAMETER;
  int32_t r = checkIndex(index);
  if (r < 0) return r;
  List sizes;
  r = readCheckedList(sizes, text, length, "papersize", VESK_LIST_MODE_VALUES, paperSizes->rows, paperSizes->rowCount);
  if (r < 0) return r;
  r = pickIndex(sizes, index, info ? &info->version : nullptr);
  // Both a failure and the answered count end here; only an answer of 1 guarantees a valid index
  // and a usable record.
  if (r <= 0) return r;
  const VESK_VALUE_LIST_ENTRY& e = sizes.at(static_cast<uint32_t>(*index));
  // The row came from this same table, so it leads back to the word the printer used, which the
  // dependent queries need.
  const char* word = paperSizes->rows[e.value].name;
  Slots<7> s;
  s.set(0, VESK_PRINT_PATH_ATTR_FORMAT, "printarea_border papersize", nullptr, 3);
  s.set(1, VESK_PRINT_PATH_ATTR_FORMAT, "printarea_borderless papersize", nullptr, 3);
  s.set(2, VESK_PRINT_PATH_ATTR_FORMAT, "printarea_duplex papersize", nullptr, 3);
  s.set(3, VESK_PRINT_PATH_ATTR_FORMAT, "margin_border papersize", nullptr, 5);
  s.set(4, VESK_PRINT_PATH_ATTR_FORMAT, "margin_borderless papersize", nullptr, 5);
  s.set(5, VESK_PRINT_PATH_ATTR_FORMAT, "margin_duplex papersize", nullptr, 5);
  s.set(6, VESK_PRINT_PATH_ATTR_FORMAT, "availableinputbin papersize", VESK_TABLE(INPUTBIN));
  r = s.read(text, length, word, e.nameSpace);
  if (r < 0) return r;
  info->papersize = static_cast<uint16_t>(e.value);
  info->nameSpace = e.nameSpace;
  // In the print areas the first number is the width and the second the height; a missing one
  // reads as 0.
  info->printarea_border_width = slotNumber(s.req[0], 0);
  info->printarea_border_height = slotNumber(s.req[0], 1);
  info->printarea_borderless_width = slotNumber(s.req[1], 0);
  info->printarea_borderless_height = slotNumber(s.req[1], 1);
  info->printarea_duplex_width = slotNumber(s.req[2], 0);
  info->printarea_duplex_height = slotNumber(s.req[2], 1);
  for (uint16_t i = 0; i < 4; ++i) {
    info->margin_border[i] = slotNumber(s.req[3], i);
    info->margin_borderless[i] = slotNumber(s.req[4], i);
    info->margin_duplex[i] = slotNumber(s.req[5], i);
  }
  keepRows(info->availableinputbin, s.req[6]);
  return 0;
}

int32_t VESK_ParseCapabilityResponsePrint_PapertypeDependentInfo(const char* text, uint32_t length, int32_t* index,
                                                                 VESK_PAPERTYPE_DEPENDENT_INFO* info) {
  if (info && info->version == 4) VESK_InitPapertypeDependentInfo(info);
  int32_t r = checkIndex(index);
  if (r < 0) return r;
  TypeLists lists;
  r = lists.read(text, length);
  if (r < 0) return r;
  r = pickIndex(lists.types, index, info ? &info->version : nullptr);
  if (r <= 0) return r;
  const VESK_VALUE_LIST_ENTRY& e = lists.types.at(static_cast<uint32_t>(*index));
  TypeSlots s;
  // Second scan, now that the paper type's word and namespace are known. Only the chosen entry is
  // read, unlike the aggregated kinds, which need them all.
  r = s.read(text, length, VESK_TABLE_PAPERTYPE[e.value].name, e.nameSpace);
  if (r < 0) return r;
  fillTypeRecord(e, s, StapleSides(lists.staples), info);
  // Has to follow fillTypeRecord, which empties the matrix and sets the fields that decide which
  // combinations are asked. Problems in here do not fail the call.
  fillQualityMatrix(text, length, lists, info);
  return 0;
}

int32_t VESK_GetAvailablePrintQuality(const char* text, uint32_t length, uint16_t printcolormode,
                                      const char* papertypeWord, uint16_t borderless, uint16_t* cell) {
  // The caller's array must have room for VESK_QUALITY_SLOTS entries; it is emptied first so that
  // a failure leaves no old rows in it.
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
  // The base qualities are queued along with the specific ones, so the fallback needs no second
  // scan.
  base.queue(b, VESK_PRINT_PATH_FORMAT, "available_printquality_base", VESK_LIST_MODE_VALUES, VESK_TABLE(PRINTQUALITY));
  r = b.run(text, length);
  if (r < 0) return r;
  return qualityCell(l, base, b, false, cell);
}

int32_t VESK_ParseCapabilityResponsePrint_InputbinDependentInfo(const char* text, uint32_t length,
                                                                VESK_INPUTBIN_DEPENDENT_INFO** bins, int32_t* count) {
  if (bins) *bins = nullptr;
  if (count) *count = 0;
  if (!bins || !count) return VESK_ERROR_PARAMETER;
  List list;
  int32_t r = readCheckedList(list, text, length, "inputbin", VESK_LIST_MODE_VALUES, VESK_TABLE(INPUTBIN));
  if (r < 0) return r;
  if (!list.count()) return VESK_NOTHING;
  Distinct<VESK_ROWS_INPUTBIN> distinct;
  for (uint32_t i = 0; i < list.count(); ++i) distinct.add(list.at(i));
  // One place for every possible pair of bin row and namespace, so the distinct index always fits.
  BinSlots slots[VESK_ROWS_INPUTBIN * 3];
  Batch b;
  for (uint32_t d = 0; d < distinct.count; ++d) {
    slots[d].queue(b, VESK_TABLE_INPUTBIN[distinct.row[d]].name, distinct.nameSpace[d]);
  }
  r = b.run(text, length);
  if (r < 0) return r;
  // Taken in the order of the list: the first bin that fails decides.
  bool taken[VESK_ROWS_INPUTBIN * 3] = {};
  for (uint32_t i = 0; i < list.count(); ++i) {
    uint32_t d = distinct.add(list.at(i));
    // A repeated bin shares its slots with the first one, and those are taken from the batch only
    // once. Bins A, B, A mean two takes but three records.
    if (taken[d]) continue;
    taken[d] = true;
    r = slots[d].take(b);
    // A bin without a known id fails the whole call, which is why fillBinRecord may read the first
    // result of slot 0 unchecked.
    if (r >= 0 && slots[d].req[0].results[0].value == VESK_ROW_NONE) r = VESK_NOTHING;
    if (r < 0) return r;
  }
  // Allocated only after all bins have been read, so none of the failures above has memory to
  // release.
  auto* out = static_cast<VESK_INPUTBIN_DEPENDENT_INFO*>(
      VESK_Alloc(static_cast<int32_t>(sizeof(VESK_INPUTBIN_DEPENDENT_INFO) * list.count())));
  if (!out) return VESK_ERROR_MEMORY;
  // One record per listed entry, repeats included, so positions match the printer's list. Here add
  // only looks up the index, because all entries are already known.
  for (uint32_t i = 0; i < list.count(); ++i) fillBinRecord(list.at(i), slots[distinct.add(list.at(i))], out[i]);
  *bins = out;
  *count = static_cast<int32_t>(list.count());
  return 0;
}

int32_t VESK_ParseCapabilityResponsePrint_PrintColorModeIntentInfo(const char* text, uint32_t length,
                                                                   VESK_PRINTCOLORMODE_INTENT_INFO** modes,
                                                                   int32_t* count) {
  if (modes) *modes = nullptr;
  if (count) *count = 0;
  if (!modes || !count) return VESK_ERROR_PARAMETER;
  uint16_t* colorModes = nullptr;
  int32_t n = 0;
  int32_t r = aggregateOverPapertypes(text, length, VESK_CAP_PRINTCOLORMODE, &colorModes, &n);
  if (r < 0) return r;
  // Frees the colour mode list on every way out, including the early failures below.
  std::unique_ptr<uint16_t, void (*)(void*)> held(colorModes, VESK_Free);
  Slots<1> intents[VESK_ROWS_PRINTCOLORMODE];
  Batch b;
  for (int32_t i = 0; i < n; ++i) {
    intents[i].set(0, VESK_PRINT_PATH_ATTR_FORMAT, "printcolormode_intent printcolormode",
                   VESK_TABLE(PRINTCOLORMODE_INTENT));
    // The colour modes were merged over all paper types and have lost their namespace, so the
    // intents are asked in namespace 0.
    intents[i].queue(b, VESK_TABLE_PRINTCOLORMODE[colorModes[i]].name, 0);
  }
  r = b.run(text, length);
  if (r < 0) return r;
  auto* out = static_cast<VESK_PRINTCOLORMODE_INTENT_INFO*>(
      VESK_Alloc(static_cast<int32_t>(sizeof(VESK_PRINTCOLORMODE_INTENT_INFO) * static_cast<uint32_t>(n))));
  if (!out) return VESK_ERROR_MEMORY;
  for (int32_t i = 0; i < n; ++i) {
    const Slots<1>& s = intents[i];
    r = intents[i].take(b);
    if (r < 0) {
      // The output pointer is not set yet, so the half-filled array has to be released here or
      // nobody could.
      VESK_Free(out);
      return r;
    }
    out[i].printcolormode = colorModes[i];
    for (auto& slot : out[i].intents) slot = VESK_ROW_NONE;
    // Copies at most nine intents, so that the last slot keeps its end mark. Unknown words stay in
    // place as empty slots, so a reader should not stop at the first one.
    for (uint16_t k = 0; k < s.req[0].resultCount && k + 1 < 10; ++k) {
      out[i].intents[k] = static_cast<uint16_t>(s.req[0].results[k].value);
    }
  }
  *modes = out;
  *count = n;
  return 0;
}

int32_t VESK_ParseCapabilityResponsePrint_StartJobCapabilityInfo(const char* text, uint32_t length,
                                                                 VESK_STARTJOB_CAPABILITY_INFO* info) {
  if (!info) return VESK_ERROR_PARAMETER;
  // Sets the defaults that stay in force for options the printer does not mention, as the take
  // functions leave their outputs alone in that case.
  VESK_INIT_STARTJOB_CAPABILITY_INFO(info);
  Batch b;
  b.addCheck();
  Slots<1> mode, timing;
  List box, presence[5];
  // The order has to match the presence indices used for the fields at the end of this function.
  static const char* const kOptions[5] = {"jobname", "username", "computername", "job_description", "jkey1"};
  queueJobRows(b, mode, "job_execution_mode", VESK_TABLE(JOB_EXECUTION_MODE));
  queueJobRows(b, timing, "job_execution_timing", VESK_TABLE(JOB_EXECUTION_TIMING));
  box.queue(b, VESK_PRINT_PATH_FORMAT, "box", VESK_LIST_MODE_VALUES, nullptr, 0);
  for (int i = 0; i < 5; ++i) queuePresence(b, presence[i], kOptions[i]);
  int32_t r = runChecked(b, text, length);
  if (r < 0) return r;
  if ((r = takeJobRows(mode, b, info->job_execution_mode)) < 0) return r;
  if ((r = takeJobRows(timing, b, info->job_execution_timing)) < 0) return r;
  if ((r = takeRange(box, b, &info->box_min, &info->box_max)) < 0) return r;
  // All five options are read even if one fails, so the remaining fields are still filled. The
  // record may therefore be partly useful when a negative code is returned.
  int32_t failure = 0;
  info->jobname = takePresence(presence[0], b, &failure);
  info->username = takePresence(presence[1], b, &failure);
  info->computername = takePresence(presence[2], b, &failure);
  info->job_description = takePresence(presence[3], b, &failure);
  info->jkey1 = takePresence(presence[4], b, &failure);
  return failure;
}

int32_t VESK_ParseCapabilityResponsePrint_SetJobCapabilityInfo(const char* text, uint32_t length,
                                                               VESK_SETJOB_CAPABILITY_INFO* info) {
  if (!info) return VESK_ERROR_PARAMETER;
  VESK_INIT_SETJOB_CAPABILITY_INFO(info);
  Batch b;
  b.addCheck();
  List copies;
  Slots<1> mismatch;
  copies.queue(b, VESK_PRINT_PATH_FORMAT, "jobcopies", VESK_LIST_MODE_VALUES, nullptr, 0);
  queueJobRows(b, mismatch, "mismatch_mode", VESK_TABLE(MISMATCH_MODE));
  int32_t r = runChecked(b, text, length);
  if (r < 0) return r;
  // The copies are taken first: a range that is not valid ends the call before the mismatch modes
  // are filled in.
  r = takeRange(copies, b, &info->jobcopies_min, &info->jobcopies_max);
  if (r < 0) return r;
  return takeJobRows(mismatch, b, info->mismatch_mode);
}

int32_t VESK_ParseCapabilityResponsePrint_EndJobInfo(const char* text, uint32_t length, VESK_ENDJOB_INFO* info) {
  if (!info) return VESK_ERROR_PARAMETER;
  // Set to not supported before the scan, so an unreadable text or a refused answer leaves a
  // definite value.
  info->continue_supported = 1;
  Batch b;
  b.addCheck();
  List presence;
  queuePresence(b, presence, "continue");
  int32_t r = runChecked(b, text, length);
  if (r < 0) return r;
  int32_t failure = 0;
  info->continue_supported = takePresence(presence, b, &failure);
  return failure;
}

// Reads all input bins of the answer on each call, so code converting many values does better to
// keep the bin records. The answer is the id, VESK_ROW_NONE when the bin is not listed, or a
// negative code.
int32_t VESK_InputbinToInputbinId(const char* text, uint32_t length, uint16_t inputbin) {
  return findBin(text, length, inputbin, false);
}

int32_t VESK_InputbinIdToInputbin(const char* text, uint32_t length, uint16_t inputbinid) {
  return findBin(text, length, inputbinid, true);
}

int32_t VESK_GetPapergapWideRecommendList(const char* text, uint32_t length, int32_t** rows, int32_t* count) {
  if (rows) *rows = nullptr;
  if (count) *count = 0;
  if (!rows || !count) return VESK_ERROR_PARAMETER;
  List l;
  int32_t r = readCheckedList(l, text, length, "papergap_wide_recommend_papertype", VESK_LIST_MODE_VALUES,
                              VESK_TABLE(PAPERTYPE));
  if (r < 0) return r;
  if (!l.count()) return VESK_NOTHING;
  auto* out = static_cast<int32_t*>(VESK_Alloc(static_cast<int32_t>(sizeof(int32_t) * l.count())));
  if (!out) return VESK_ERROR_MEMORY;
  // The rows are copied in the printer's order with repeats kept. This list has no end mark, so
  // the count is the only way to know its length.
  for (uint32_t i = 0; i < l.count(); ++i) out[i] = l.at(i).value;
  *rows = out;
  *count = static_cast<int32_t>(l.count());
  return 0;
}

int32_t VESK_IsPapergapWideRecommended(const char* text, uint32_t length, uint16_t papertype) {
  int32_t* rows = nullptr;
  int32_t n = 0;
  // Any failure, an empty list included, means not recommended. In those cases no array was handed
  // out, so returning without a free leaks nothing.
  if (!text || VESK_GetPapergapWideRecommendList(text, length, &rows, &n) < 0) return 0;
  int32_t found = 0;
  for (int32_t i = 0; i < n && !found; ++i) found = rows[i] == papertype;
  VESK_Free(rows);
  return found;
}
