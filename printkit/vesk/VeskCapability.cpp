/*
 * Turns a printer's GetCapability answer into lists of table rows, number ranges and records. Most
 * readers queue their element queries on a Batch, run it over the text and then take each result,
 * so a value may be read only after the run and its own take. Words are matched against the value
 * tables, and a word outside its table becomes VESK_ROW_NONE. VESK_GetCapabilityList sends each
 * kind to the helper that suits it, while the record readers fill caller-owned structures or hand
 * out an allocated array. The bin id list and both bin conversions are built on the input bin
 * reader.
 */
#include "printkit/vesk/VeskCapability.h"

#include <cstring>

#include "printkit/vesk/VeskCapabilityRead.h"
#include "printkit/vesk/VeskHolders.h"
#include "printkit/vesk/VeskListRead.h"
#include "printkit/vesk/VeskRecords.h"
#include "printkit/vesk/VeskResponse.h"
#include "printkit/vesk/VeskTables.h"
#include "printkit/vesk/VeskText.h"
#include "printkit/vesk/VeskValueList.h"

using namespace vesk;

namespace {

// Where one list kind is found and how its words are numbered. The format takes a namespace prefix
// and the element, and the element text may carry an attribute, as in printquality type="simple".
// A null table with 0 rows marks an element that is tested for presence and not for its words.
struct SimpleKind {
  const char* format;
  const char* element;
  const VESK_VALUE_NAME* table;
  uint16_t rows;
};

// VESK_TABLE supplies both the table and its row count, which is why those entries seem one value
// short. Paper sizes come from the caller's table instead. The case numbers are the VESK_CAP_
// values, so the two must change together. A null format means the kind has no simple list;
// VESK_GetCapabilityList diverts or refuses those kinds before they get here.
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

// Relies on the four print area kinds being consecutive, 17 to 20.
bool isPresenceKind(int32_t kind) { return kind >= VESK_CAP_PRINTAREA_LEFT && kind <= VESK_CAP_PRINTAREA_HEIGHT; }

// The dependent elements of one input bin.
struct BinSlots : Slots<6> {
  // The slot numbers are a contract with fillBinRecord, which reads slot 0 as a table row, slots
  // 1, 4 and 5 as minimum and maximum, and slots 2 and 3 as four margins. Each element text ends
  // in the attribute name inputbin, whose value is given when the slots are queued.
  BinSlots() {
    set(0, VESK_PRINT_PATH_ATTR_FORMAT, "inputbinid inputbin", VESK_TABLE(INPUTBINID));
    set(1, VESK_PRINT_PATH_ATTR_FORMAT, "papersize_custom_height_recommended inputbin", nullptr, 3);
    set(2, VESK_PRINT_PATH_ATTR_FORMAT, "margin_border inputbin", nullptr, 5);
    set(3, VESK_PRINT_PATH_ATTR_FORMAT, "margin_borderless inputbin", nullptr, 5);
    set(4, VESK_PRINT_PATH_ATTR_FORMAT, "papersize_custom_width inputbin", nullptr, 3);
    set(5, VESK_PRINT_PATH_ATTR_FORMAT, "papersize_custom_height inputbin", nullptr, 3);
  }
};

// Expects slots that have already been taken successfully, with a first result in slot 0. The bin
// and its namespace come from the list entry and everything else from the slots, so two equal list
// entries produce equal records.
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

// Merges the intents of all color modes into one list. Each intent sets a flag at its own row, so
// one offered by several modes appears once: modes with intents 1, 2 and 2, 3 mark rows 1, 2 and
// 3.
int32_t intentList(const char* text, uint32_t length, uint16_t** list, int32_t* count) {
  vesk::Block<VESK_PRINTCOLORMODE_INTENT_INFO> modes;
  int32_t n = 0;
  int32_t r = VESK_ParseCapabilityResponsePrint_PrintColorModeIntentInfo(text, length, modes.out(), &n);
  if (r < 0) return r;
  bool marked[VESK_ROWS_PRINTCOLORMODE_INTENT] = {};
  for (int32_t i = 0; i < n; ++i) {
    for (uint16_t intent : modes[i].intents) {
      // Guards the array index; a row outside the intent table, such as an unused place in the
      // record, is skipped.
      if (intent < VESK_ROWS_PRINTCOLORMODE_INTENT) marked[intent] = true;
    }
  }
  return markedList(marked, VESK_ROWS_PRINTCOLORMODE_INTENT, list, count);
}

// Gives one id per listed bin, in the order of the answer. Ids are not merged, so the list can
// hold the same id twice and its length equals the number of bin records.
int32_t inputbinIdList(const char* text, uint32_t length, uint16_t** list, int32_t* count) {
  vesk::Block<VESK_INPUTBIN_DEPENDENT_INFO> bins;
  int32_t n = 0;
  int32_t r = VESK_ParseCapabilityResponsePrint_InputbinDependentInfo(text, length, bins.out(), &n);
  if (r < 0) return r;
  uint16_t* out = newRowList(static_cast<uint32_t>(n), 0);
  if (!out) return VESK_ERROR_MEMORY;
  for (int32_t i = 0; i < n; ++i) out[i] = bins[i].inputbinid;
  *list = out;
  *count = n;
  return 0;
}

// Reads every kind that needs just one element query, plus print quality with its two extra
// conditions. All queries go into one batch, so the text is run through once. The list is handed
// over only on success; on failure the caller's pointer and count stay as they were.
int32_t simpleList(const VESK_PAPERSIZE_TABLE* sizes, const char* text, uint32_t length, int32_t kind,
                   uint16_t** list, int32_t* count) {
  SimpleKind k = simpleKind(kind, sizes);
  Batch b;
  b.addCheck();
  List values, dependent, base;
  if (k.format && isPresenceKind(kind)) {
    values.queue(b, k.format, k.element, VESK_LIST_MODE_PRESENCE, nullptr, 0);
  } else if (k.format) {
    // Print quality also asks for the dependent and base elements. They serve only as a condition
    // further down and add nothing to the list.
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
  // Tested after the run, so an error in the answer itself is reported ahead of an unsupported
  // kind.
  if (!k.format) return VESK_ERROR_BUFFER;
  if (isPresenceKind(kind)) {
    r = values.take(b);
    if (r < 0) return r;
    // Presence kinds still answer with a list, of exactly one value: 2 when the element is
    // present, 1 when it is not.
    uint16_t* out = newRowList(1, 0);
    if (!out) return VESK_ERROR_MEMORY;
    out[0] = values.anyPresent() ? 2 : 1;
    *list = out;
    *count = 1;
    return 0;
  }
  if (kind == VESK_CAP_PRINTQUALITY) {
    if ((r = dependent.take(b)) < 0 || (r = base.take(b)) < 0) return r;
    // With neither a dependent nor a base quality listed, the answer counts as offering none, even
    // if the simple qualities are there.
    if (!dependent.count() && !base.count()) return VESK_NOTHING;
  }
  r = values.take(b);
  if (r < 0) return r;
  // The list ends at the first word the table does not know; rows 3, 5, VESK_ROW_NONE, 7 give just
  // 3 and 5. If the first word is unknown, nothing is left and VESK_NOTHING is returned.
  uint32_t n = 0;
  while (n < values.count() && values.at(n).value != VESK_ROW_NONE) ++n;
  if (!n) return VESK_NOTHING;
  // Object positions get one spare row, because a third value may be appended below. Without it
  // that write would run past the block.
  uint16_t* out = newRowList(n, kind == VESK_CAP_MULTITRAY_OBJECT_POS ? 1 : 0);
  if (!out) return VESK_ERROR_MEMORY;
  for (uint32_t i = 0; i < n; ++i) out[i] = static_cast<uint16_t>(values.at(i).value);
  // When exactly positions 1 and 2 are listed, in either order, 3 is added at the end: 2, 1
  // becomes 2, 1, 3. A single position or any longer list is left alone.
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
  // Looks for at least one known word. A list of unknown words alone is treated like an empty one
  // and succeeds, leaving the rows as the caller initialized them, whereas VESK_ROW_NONE followed
  // by row 4 ends in VESK_NOTHING.
  for (uint16_t i = 0; i < q.resultCount; ++i) any = any || q.results[i].value != VESK_ROW_NONE;
  if (!any) return 0;
  if (q.results[0].value == VESK_ROW_NONE) return VESK_NOTHING;
  keepRows(out, q);
  return 0;
}

// These paths have no attribute to match, hence the null word and namespace 0. The slot must
// outlive the batch run, since takeJobRows reads the result from it.
void queueJobRows(Batch& b, Slots<1>& s, const char* element, const VESK_VALUE_NAME* table, uint16_t rows) {
  s.set(0, VESK_PRINT_PATH_FORMAT, element, table, rows);
  s.queue(b, nullptr, 0);
}

// One number gives minimum and maximum, two give them in order.
int32_t takeRange(List& l, const Batch& b, uint16_t* minimum, uint16_t* maximum) {
  // An absent element is a success that leaves both outputs untouched, so callers must set their
  // defaults first. A single 5 gives 5 and 5, while 1 and 99 give 1 and 99.
  int32_t r = l.take(b);
  if (r < 0) return r;
  if (l.count() == 0) return 0;
  if (l.count() > 2) return VESK_ERROR_PARAMETER;
  int32_t lo = l.at(0).value, hi = l.at(l.count() - 1).value;
  // Both ends are checked before either is stored, so a refused range changes nothing. The limit
  // keeps a real number from being mistaken for VESK_ROW_NONE after the narrowing.
  if (lo < 0 || lo >= VESK_ROW_NONE || hi < 0 || hi >= VESK_ROW_NONE) return VESK_ERROR_PARAMETER;
  *minimum = static_cast<uint16_t>(lo);
  *maximum = static_cast<uint16_t>(hi);
  return 0;
}

// Returns 1 when the element is missing or the read fails. The failure code is written only on an
// error and never cleared, so the caller must start it at 0 and can then take several elements in
// a row; the last error is the one that remains.
uint16_t takePresence(List& l, const Batch& b, int32_t* failure) {
  int32_t r = l.take(b);
  if (r < 0) {
    *failure = r;
    return 1;
  }
  return l.count() ? static_cast<uint16_t>(l.at(0).value) : 1;
}

// Presence queries need no table, so the null table and 0 rows are fixed here.
void queuePresence(Batch& b, List& l, const char* element) {
  l.queue(b, VESK_PRINT_PATH_FORMAT, element, VESK_LIST_MODE_PRESENCE, nullptr, 0);
}

// Searches the bin records in either direction: byId looks for an id and answers with the bin,
// otherwise the reverse. The first match in list order wins, and VESK_ROW_NONE means that no
// record matched.
int32_t findBin(const char* text, uint32_t length, uint16_t value, bool byId) {
  vesk::Block<VESK_INPUTBIN_DEPENDENT_INFO> bins;
  int32_t n = 0;
  int32_t r = VESK_ParseCapabilityResponsePrint_InputbinDependentInfo(text, length, bins.out(), &n);
  // Setting the low 16 bits keeps the code negative and makes it read 0xFFFF when narrowed to
  // uint16_t. For example, 0x80040001 becomes 0x8004FFFF, so the exact error code is not
  // preserved.
  if (r < 0) return r | 0xFFFF;
  int32_t answer = VESK_ROW_NONE;
  for (int32_t i = 0; i < n; ++i) {
    if ((byId ? bins[i].inputbinid : bins[i].inputbin) == value) {
      answer = byId ? bins[i].inputbin : bins[i].inputbinid;
      break;
    }
  }
  return answer;
}

}  // namespace

int32_t VESK_FreeList(void* list) {
  if (!list) return VESK_ERROR_PARAMETER;
  VESK_Free(list);
  return VESK_ERROR_LIST;
}

int32_t VESK_GetCapabilityList(const VESK_PAPERSIZE_TABLE* paperSizes, const char* text, uint32_t length,
                               int32_t kind, uint16_t** list, int32_t* count) {
  // The outputs are cleared before anything is checked, so a refused call leaves no stale pointer
  // to be released. The paper size table is required for every kind, including those that do not
  // use it.
  if (list) *list = nullptr;
  if (count) *count = 0;
  if (!paperSizes || !paperSizes->rows || !paperSizes->rowCount || !text || !length || !list || !count) {
    return VESK_ERROR_PARAMETER;
  }
  // 27 and 28 lie inside the range but belong to no kind, so the bounds alone would let them
  // through.
  if (kind < 0 || kind >= VESK_CAP_KIND_LAST || kind == 27 || kind == 28) return VESK_ERROR_PARAMETER;
  switch (kind) {
    case VESK_CAP_DUPLEXPRINT:
    case VESK_CAP_BORDERLESSPRINT:
    // Duplex, borderless and color mode are gathered across the paper types, so one plain element
    // query cannot answer them.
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

// Succeeds only with exactly two numbers, minimum first. With one or three, both outputs stay at
// VESK_NUM_NONE and the result is VESK_NOTHING.
int32_t VESK_GetSpotColorFilterRange(const char* text, uint32_t length, int32_t* minimum, int32_t* maximum) {
  if (minimum) *minimum = VESK_NUM_NONE;
  if (maximum) *maximum = VESK_NUM_NONE;
  if (!minimum || !maximum) return VESK_ERROR_PARAMETER;
  List l;
  int32_t r = readCheckedList(l, text, length, "spotcolor_filter", VESK_LIST_MODE_VALUES, nullptr, 0);
  if (r < 0) return r;
  if (l.count() != 2) return VESK_NOTHING;
  *minimum = l.at(0).value;
  *maximum = l.at(1).value;
  return 0;
}

// Folds a failed read into 0, so its callers cannot tell a broken answer from a value that is not
// offered.
static int32_t listHolds(const char* text, uint32_t length, const char* element, const VESK_VALUE_NAME* table,
                         uint16_t rows, int32_t value) {
  List l;
  if (readCheckedList(l, text, length, element, VESK_LIST_MODE_VALUES, table, rows) < 0) return 0;
  return l.has(value) ? 1 : 0;
}

int32_t VESK_ParseCapabilityResponsePrint_NextPage(const char* text, uint32_t length) {
  return listHolds(text, length, "nextpage", VESK_TABLE(NEXTPAGE), 2) ? 2 : 0;
}

int32_t VESK_ParseCapabilityResponsePrint_PrintPreparation(const char* text, uint32_t length) {
  return listHolds(text, length, "printpreparation", VESK_TABLE(PRINTPREPARATION), 2) ? 2 : 0;
}

// The requested row is itself the positive answer, so asking for row 0 gives 0 whether or not it
// is listed.
int32_t VESK_ParseCapabilityResponsePrint_MediaDetection(const char* text, uint32_t length, uint16_t value) {
  return listHolds(text, length, "mediadetection", VESK_TABLE(MEDIADETECTION), value) ? value : 0;
}

// Unlike the listHolds readers, this one passes read errors on. A negative result is therefore a
// failure, 1 is absent and 2 is present.
int32_t VESK_ParseCapabilityResponsePrint_DateTime(const char* text, uint32_t length) {
  List l;
  int32_t r = readCheckedList(l, text, length, "datetime", VESK_LIST_MODE_PRESENCE, nullptr, 0);
  if (r < 0) return r;
  return l.anyPresent() ? 2 : 1;
}

int32_t VESK_ParseCapabilityResponsePrint_HostEnvironment(const char* text, uint32_t length) {
  List l;
  if (readCheckedList(l, text, length, "host_environment", VESK_LIST_MODE_VALUES, VESK_TABLE(HOST_ENVIRONMENT)) < 0 ||
      l.count() == 0) {
    return 0;
  }
  // Row 1 wins wherever it stands in the list; a list without it gives 7.
  return l.has(1) ? 1 : 7;
}

// Works in two passes: the first reads the size list and picks one entry, the second asks for the
// elements whose papersize attribute carries that entry's word.
int32_t VESK_ParseCapabilityResponsePrint_PapersizeDependentInfo(const VESK_PAPERSIZE_TABLE* paperSizes,
                                                                 const char* text, uint32_t length, int32_t* index,
                                                                 VESK_PAPERSIZE_DEPENDENT_INFO* info) {
  // Only a record already marked with version 4 is reset, so the caller must set the version
  // before the call.
  if (info && info->version == 4) VESK_InitPapersizeDependentInfo(info);
  if (!paperSizes || !paperSizes->rows || !paperSizes->rowCount) return VESK_ERROR_PARAMETER;
  int32_t r = checkIndex(index);
  if (r < 0) return r;
  List sizes;
  r = readCheckedList(sizes, text, length, "papersize", VESK_LIST_MODE_VALUES, paperSizes->rows, paperSizes->rowCount);
  if (r < 0) return r;
  r = pickIndex(sizes, index, info ? &info->version : nullptr);
  // Zero ends the call too, not just an error. The entry is looked up by *index only after
  // pickIndex has accepted it.
  if (r <= 0) return r;
  const VESK_VALUE_LIST_ENTRY& e = sizes.at(static_cast<uint32_t>(*index));
  // The row number is turned back into the printer's word through the same table that parsed it,
  // so the second pass matches the right attribute.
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
  // Nothing is copied into the record until the second pass has succeeded.
  info->papersize = static_cast<uint16_t>(e.value);
  info->nameSpace = e.nameSpace;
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

// Reads the bin list, then the details of each distinct bin in a single batch, and finally builds
// one record per list entry. For a list A, B, A it queries two bins and returns three records, the
// first and last alike.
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
  // Bins are told apart by row and namespace together. Adding a known entry again returns its
  // existing index, which the later loops use as a lookup.
  for (uint32_t i = 0; i < list.count(); ++i) distinct.add(list.at(i));
  BinSlots slots[VESK_ROWS_INPUTBIN * 3];
  Batch b;
  for (uint32_t d = 0; d < distinct.count; ++d) {
    slots[d].queue(b, VESK_TABLE_INPUTBIN[distinct.row[d]].name, distinct.nameSpace[d]);
  }
  // No check is queued here, because readCheckedList has already checked the same text.
  r = b.run(text, length);
  if (r < 0) return r;
  // Taken in the order of the list: the first bin that fails decides.
  bool taken[VESK_ROWS_INPUTBIN * 3] = {};
  for (uint32_t i = 0; i < list.count(); ++i) {
    uint32_t d = distinct.add(list.at(i));
    if (taken[d]) continue;
    taken[d] = true;
    r = slots[d].take(b);
    // A bin without a known id makes the whole call fail, even if the other bins are complete.
    if (r >= 0 && slots[d].req[0].results[0].value == VESK_ROW_NONE) r = VESK_NOTHING;
    if (r < 0) return r;
  }
  // Allocated only after every bin has been taken, so the error returns above have no array to
  // release.
  auto* out = static_cast<VESK_INPUTBIN_DEPENDENT_INFO*>(
      VESK_Alloc(static_cast<int32_t>(sizeof(VESK_INPUTBIN_DEPENDENT_INFO) * list.count())));
  if (!out) return VESK_ERROR_MEMORY;
  for (uint32_t i = 0; i < list.count(); ++i) fillBinRecord(list.at(i), slots[distinct.add(list.at(i))], out[i]);
  *bins = out;
  *count = static_cast<int32_t>(list.count());
  return 0;
}

// The defaults are set first and the fields are then filled in step by step. After an error the
// record may hold a mix of values read and defaults.
int32_t VESK_ParseCapabilityResponsePrint_StartJobCapabilityInfo(const char* text, uint32_t length,
                                                                 VESK_STARTJOB_CAPABILITY_INFO* info) {
  if (!info) return VESK_ERROR_PARAMETER;
  VESK_INIT_STARTJOB_CAPABILITY_INFO(info);
  Batch b;
  b.addCheck();
  Slots<1> mode, timing;
  List box, presence[5];
  // The order must match the presence indexes used at the end of the function; swapping two names
  // would fill the wrong fields.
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
  // All five options are taken even if one fails, and the failed one reads as 1.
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
  // The copies are taken first, so a bad range is reported before the mismatch modes are looked
  // at.
  r = takeRange(copies, b, &info->jobcopies_min, &info->jobcopies_max);
  if (r < 0) return r;
  return takeJobRows(mismatch, b, info->mismatch_mode);
}

int32_t VESK_ParseCapabilityResponsePrint_EndJobInfo(const char* text, uint32_t length, VESK_ENDJOB_INFO* info) {
  if (!info) return VESK_ERROR_PARAMETER;
  // 1 is the value for not supported, set early so that it also stands when the run fails.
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
  // Copies the whole list, without the cut at the first unknown word that simpleList makes.
  for (uint32_t i = 0; i < l.count(); ++i) out[i] = l.at(i).value;
  *rows = out;
  *count = static_cast<int32_t>(l.count());
  return 0;
}

int32_t VESK_IsPapergapWideRecommended(const char* text, uint32_t length, uint16_t papertype) {
  vesk::Block<int32_t> rows;
  int32_t n = 0;
  // A failed read and an empty list both count as not recommended.
  if (!text || VESK_GetPapergapWideRecommendList(text, length, rows.out(), &n) < 0) return 0;
  int32_t found = 0;
  for (int32_t i = 0; i < n && !found; ++i) found = rows[i] == papertype;
  return found;
}
