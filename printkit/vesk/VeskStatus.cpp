/*
 * Turns the text of a printer's status answer into a VESK_STATUS_INFO, storing known words as
 * table rows and other values as text or numbers. Both public parsers queue their paths in a
 * Batch, run it once over the text, and then read the entries back by the indexes kept in
 * StatusReads. Nothing is taken from the answer until its operation word has proved to be a
 * GetStatusResponse. The full parser then scans again for values that can occur several times, and
 * once more for the detail items named by the ids found there. Its steps run in a fixed order and
 * a failing one ends the parse, so fields filled by earlier steps stay filled.
 */
#include "printkit/vesk/VeskStatus.h"

#include <cstdio>
#include <cstring>

#include "printkit/vesk/VeskHolders.h"
#include "printkit/vesk/VeskListRead.h"
#include "printkit/vesk/VeskQuery.h"
#include "printkit/vesk/VeskRecords.h"
#include "printkit/vesk/VeskResponse.h"
#include "printkit/vesk/VeskTables.h"
#include "printkit/vesk/VeskText.h"
#include "printkit/vesk/VeskValueList.h"

using vesk::Batch;
using vesk::FoundText;

namespace {

VESK_QUERY_ITEM item(const char* path) { return VESK_QUERY_ITEM{path, static_cast<uint32_t>(strlen(path)), nullptr, 0}; }

// A path that was not found, a text that cannot be read and a word missing from the table all give
// VESK_ROW_NONE, so callers cannot tell these cases apart.
uint16_t rowOf(const VESK_VALUE_NAME* table, uint16_t rows, const char* text, const VESK_QUERY_ENTRY& e) {
  if (e.status != VESK_QUERY_FOUND) return VESK_ROW_NONE;
  FoundText word(text, e.valueOffset, e.valueLength);
  int32_t row = word.ok() ? VESK_FindRow(table, rows, word.data(), word.size()) : -1;
  return row < 0 ? VESK_ROW_NONE : static_cast<uint16_t>(row);
}

// Copies a found text into a field; false when it does not fit.
bool copyText(char* field, size_t room, const char* text, uint32_t offset, uint32_t length) {
  FoundText found(text, offset, length);
  // The extra 1 is for the terminator: an 8-byte field takes at most 7 characters. A text that is
  // too long leaves the field untouched rather than cut.
  if (!found.ok() || found.size() + 1 > room) return false;
  memcpy(field, found.data(), found.size());
  field[found.size()] = '\0';
  return true;
}

// A found number; false, with the field left as it was, when the text is not one.
bool readNumber(const char* text, uint32_t offset, uint32_t length, int32_t* number) {
  FoundText found(text, offset, length);
  if (!found.ok()) return false;
  int32_t n = VESK_ParseNumber(found.data(), static_cast<int32_t>(found.size()));
  // VESK_NO_NUMBER is the parser's failure value, so it must be caught before the caller's number
  // is overwritten. Callers rely on this to keep their preset defaults.
  if (n == VESK_NO_NUMBER) return false;
  *number = n;
  return true;
}

constexpr int kBins = 7;
// The order is fixed: takeSummary reads these results by position, from status at 0 to the support
// code at 4.
const char* const kSummary[5] = {VESK_PRINT_PATH "oxel:status", VESK_PRINT_PATH "oxel:status_detail",
                                 VESK_PRINT_PATH "oxel:jobstatus/oxel:jobID",
                                 VESK_PRINT_PATH "oxel:jobstatus/oxel:jobprogress",
                                 VESK_PRINT_PATH "oxel:current_support_code"};

// The single-result readings of a status answer, in one scan.
struct StatusReads {
  int32_t operation = -1;
  int32_t summary[5];
  // Three indexes per bin, in the order type, size, width, at bin * 3 + k. The width of the third
  // bin (bin 2) is therefore at 8. These stay unset until queueRest runs.
  int32_t paper[kBins * 3];
  vesk::List icons, level;

  void queueSummary(Batch& b) {
    operation = b.add("cmd/oxel:contents/oxel:operation");
    for (int k = 0; k < 5; ++k) summary[k] = b.add(kSummary[k]);
  }
  void queueRest(Batch& b) {
    static const char* const kElements[3] = {"currentpapertype", "currentpapersize", "current_papersize_width"};
    for (int bin = 0; bin < kBins; ++bin) {
      for (int k = 0; k < 3; ++k) {
        char p[160];
        // Bins count from 0 in the arrays but from 1 in the path, so bin 0 asks for inputbin_p1
        // and bin 6 for inputbin_p7.
        snprintf(p, sizeof(p), VESK_PRINT_PATH "oxel:%s physicalinputbin=\"inputbin_p%d\"", kElements[k], bin + 1);
        paper[bin * 3 + k] = b.add(p);
      }
    }
    icons.queue(b, VESK_PRINT_PATH "oxel:battery_info/%s:%s", "icon", VESK_LIST_MODE_VALUES, VESK_TABLE(BATTERY_ICON));
    level.queue(b, VESK_PRINT_PATH "oxel:battery_info/%s:%s", "level", VESK_LIST_MODE_VALUES, nullptr, 0);
  }
  // Covers the operation and summary indexes. The paper indexes are checked later by
  // takeCurrentPaper, and the battery lists report through their own take.
  bool queued() const {
    if (operation < 0) return false;
    for (int32_t i : summary) {
      if (i < 0) return false;
    }
    return true;
  }
};

bool isStatusAnswer(const Batch& b, const StatusReads& s) {
  return rowOf(VESK_TABLE(OPERATION), b.text(), b.entry(s.operation)) == VESK_ROW_GETSTATUS_RESPONSE;
}

int32_t takeSummary(const Batch& b, const StatusReads& s, VESK_STATUS_INFO* info) {
  const char* text = b.text();
  // This check comes before any write, so another kind of answer leaves the fields at their
  // initial values.
  if (!isStatusAnswer(b, s)) return VESK_ERROR_OPERATION;
  const VESK_QUERY_ENTRY* e[5];
  for (int k = 0; k < 5; ++k) e[k] = &b.entry(s.summary[k]);
  info->status = rowOf(VESK_TABLE(STATUS), text, *e[0]);
  info->status_detail = rowOf(VESK_TABLE(STATUS_DETAIL), text, *e[1]);
  // A missing job ID is accepted and leaves the field as it was initialised, while one that is
  // present but does not fit fails the whole parse. The support code below follows the same rule.
  if (e[2]->status == VESK_QUERY_FOUND &&
      !copyText(info->jobID, sizeof(info->jobID), text, e[2]->valueOffset, e[2]->valueLength))
    return VESK_ERROR_PARAMETER;
  info->jobprogress = rowOf(VESK_TABLE(JOBPROGRESS), text, *e[3]);
  if (e[4]->status == VESK_QUERY_FOUND && !copyText(info->current_support_code, sizeof(info->current_support_code),
                                                    text, e[4]->valueOffset, e[4]->valueLength))
    return VESK_ERROR_PARAMETER;
  // Must come after both the detail row and the support code are stored, because a mismatch code
  // overrides whatever detail the printer reported. With no code in the answer, the test sees the
  // field's initial value.
  if (VESK_IsMismatchSupportCode(info->current_support_code)) info->status_detail = 7;
  return 0;
}

int32_t takeCurrentPaper(const Batch& b, const StatusReads& s, const VESK_PAPERSIZE_TABLE* sizes,
                         VESK_STATUS_INFO* info) {
  const char* text = b.text();
  for (int32_t i : s.paper) {
    if (i < 0) return VESK_ERROR_MEMORY;
  }
  int kept = 0;
  // bin walks the printer's bins while kept walks the output, so skipped bins leave no gaps. If
  // just bins 0 and 2 are usable, they fill entries 0 and 1, with inputbin 5 and 7.
  for (int bin = 0; bin < kBins && kept < VESK_STATUS_BINS; ++bin) {
    const VESK_QUERY_ENTRY& type = b.entry(s.paper[bin * 3]);
    const VESK_QUERY_ENTRY& size = b.entry(s.paper[bin * 3 + 1]);
    const VESK_QUERY_ENTRY& width = b.entry(s.paper[bin * 3 + 2]);
    uint16_t typeRow = rowOf(VESK_TABLE(PAPERTYPE), text, type);
    uint16_t roll = 0;
    // The plain paper table is tried first and the roll table second. A stored type row has
    // meaning only together with rollpaper, which tells which of the two tables it indexes.
    if (typeRow == VESK_ROW_NONE) {
      typeRow = rowOf(VESK_TABLE(ROLLPAPERTYPE), text, type);
      roll = typeRow != VESK_ROW_NONE ? 1 : 0;
    }
    uint16_t sizeRow = rowOf(sizes->rows, sizes->rowCount, text, size);
    int32_t w = VESK_NUM_NONE;
    // The width is judged before the bin can be skipped, so a bad width fails the parse even for a
    // bin whose type or size is unknown. A width that is simply absent stays VESK_NUM_NONE.
    if (width.status == VESK_QUERY_NO_TEXT || width.status == VESK_QUERY_EMPTY_TAG) return VESK_ERROR_BUFFER;
    if (width.status == VESK_QUERY_FOUND && !readNumber(text, width.valueOffset, width.valueLength, &w)) {
      return VESK_ERROR_LIST;
    }
    if (typeRow == VESK_ROW_NONE || sizeRow == VESK_ROW_NONE) continue;
    info->currentpapertype[kept] = typeRow;
    info->currentpapersize[kept] = sizeRow;
    info->rollpaper[kept] = roll;
    info->current_papersize_width[kept] = w;
    // Bins 0 to 4 become 5 to 9; the last two have no such number and get VESK_ROW_NONE.
    info->inputbin[kept] = bin < 5 ? static_cast<uint16_t>(5 + bin) : VESK_ROW_NONE;
    ++kept;
  }
  return 0;
}

// The readings that need every match, in one scan of their own.
enum { kTca, kItemId, kModel, kColor, kIcon, kLevel, kOrder, kMultiCount };

int32_t readMatches(const char* text, uint32_t length, vesk::QuerySetMulti& set) {
  // The items must stand in the order of the enum above, since the results are picked out by those
  // constants.
  VESK_QUERY_ITEM items[kMultiCount] = {
      item(VESK_PRINT_PATH "oxel:marker_info/oxel:ink/zun:tca"),
      item(VESK_PRINT_PATH "oxel:status_detail_list/oxel:item id"),
      item(VESK_PRINT_PATH "oxel:marker_info/oxel:ink/oxel:model"),
      item(VESK_PRINT_PATH "oxel:marker_info/oxel:ink/oxel:color"),
      item(VESK_PRINT_PATH "oxel:marker_info/oxel:ink/oxel:icon"),
      item(VESK_PRINT_PATH "oxel:marker_info/oxel:ink/oxel:level"),
      item(VESK_PRINT_PATH "oxel:marker_info/oxel:ink/oxel:order")};
  return VESK_QueryMulti(text, length, items, kMultiCount, set.out());
}

void takeInkTca(const char* text, const VESK_QUERY_ENTRY_MULTI& e, VESK_STATUS_INFO* info) {
  if (!e.matchCount) {
    info->ink_tca = VESK_ROW_NONE;
    return;
  }
  // The result is 2 when every match is exactly "AC", and 1 as soon as one match differs or cannot
  // be read. No match at all was handled above.
  bool allAc = true;
  for (uint32_t i = 0; i < e.matchCount && allAc; ++i) {
    FoundText word(text, e.matches[i].offset, e.matches[i].length);
    allAc = word.ok() && word.size() == 2 && memcmp(word.data(), "AC", 2) == 0;
  }
  info->ink_tca = allAc ? 2 : 1;
}

// The status detail items: the first ones, each read under the item with its
// id, all in one scan. A failure inside one item ends that item only.
void readDetailItems(const char* text, uint32_t length, const VESK_QUERY_ENTRY_MULTI& ids, VESK_STATUS_INFO* info) {
  static const char* const kFormats[4] = {
      VESK_PRINT_PATH "oxel:status_detail_list/oxel:item id=\"%s\"/oxel:summary",
      VESK_PRINT_PATH "oxel:status_detail_list/oxel:item id=\"%s\"/oxel:severity",
      VESK_PRINT_PATH "oxel:status_detail_list/oxel:item id=\"%s\"/oxel:error_code",
      VESK_PRINT_PATH "oxel:status_detail_list/oxel:item id=\"%s\"/oxel:suffix_code"};
  uint32_t n = ids.matchCount < VESK_STATUS_ITEMS ? ids.matchCount : VESK_STATUS_ITEMS;
  // The count covers listed items, including those that turn out unreadable. These keep their
  // place with whatever values they held before, so item i always belongs to match i.
  info->itemCount = static_cast<uint16_t>(n);
  int32_t paths[VESK_STATUS_ITEMS][4];
  bool readable[VESK_STATUS_ITEMS] = {};
  Batch b;
  for (uint32_t i = 0; i < n; ++i) {
    const VESK_QUERY_MATCH& m = ids.matches[i];
    // A match of "12" with its quotes has length 4; skipping one character and dropping two leaves
    // 12.
    if (m.length < 2) continue;  // the value comes with its quotes
    FoundText id(text, m.offset + 1, m.length - 2);
    // An id that is no number, or that a path cannot name, leaves its item unread.
    if (!id.ok() || id.size() >= VESK_PATH_ROOM || memchr(id.data(), '"', id.size())) continue;
    int32_t number = VESK_ParseNumber(id.data(), static_cast<int32_t>(id.size()));
    if (number == VESK_NO_NUMBER) continue;
    info->items[i].id = number;
    // The path is built from the id as the printer wrote it, not from the parsed number, so that
    // it matches the same text in the answer.
    char idText[VESK_PATH_ROOM];
    memcpy(idText, id.data(), id.size());
    idText[id.size()] = '\0';
    readable[i] = true;
    for (int k = 0; k < 4 && readable[i]; ++k) {
      char path[VESK_PATH_ROOM];
      const char* args[1] = {idText};
      int32_t len = VESK_RenderPath(path, kFormats[k], args, 1);
      paths[i][k] = len < 0 ? -1 : b.add(path, static_cast<uint32_t>(len));
      // One path that cannot be rendered or queued drops the whole item. Its entries in paths may
      // then be unset, so later code must test readable first.
      readable[i] = paths[i][k] >= 0;
    }
  }
  bool any = false;
  for (uint32_t i = 0; i < n; ++i) any = any || readable[i];
  if (!any || b.run(text, length) < 0) return;
  for (uint32_t i = 0; i < n; ++i) {
    if (!readable[i]) continue;
    VESK_STATUS_DETAIL_ITEM* out = &info->items[i];
    out->summary = rowOf(VESK_TABLE(DETAIL_SUMMARY), text, b.entry(paths[i][0]));
    out->severity = rowOf(VESK_TABLE(DETAIL_SEVERITY), text, b.entry(paths[i][1]));
    const VESK_QUERY_ENTRY& code = b.entry(paths[i][2]);
    if (code.status == VESK_QUERY_FOUND) {
      // A longer code is cut to fit.
      FoundText found(text, code.valueOffset, code.valueLength);
      // Leaves this item here, so its suffix code is not read either; the summary and severity
      // already stored remain.
      if (!found.ok()) continue;
      uint32_t c = found.size() < sizeof(out->error_code) - 1 ? found.size() : sizeof(out->error_code) - 1;
      memcpy(out->error_code, found.data(), c);
      out->error_code[c] = '\0';
    }
    const VESK_QUERY_ENTRY& suffix = b.entry(paths[i][3]);
    if (suffix.status == VESK_QUERY_FOUND) readNumber(text, suffix.valueOffset, suffix.valueLength, &out->suffix_code);
  }
}

int32_t takeInks(const char* text, const VESK_QUERY_ENTRY_MULTI* e, VESK_STATUS_INFO* info) {
  // Five parallel lists start here: 0 model, 1 color, 2 icon, 3 level, 4 order. Match i of each
  // list is taken to describe the same ink.
  const VESK_QUERY_ENTRY_MULTI* inks = e + kModel;
  uint32_t count = inks[0].matchCount;
  for (int k = 1; k < 5; ++k) {
    // With unequal counts the lists cannot be paired, for example 4 models but 3 levels. The
    // answer is then treated as having no inks, which is not an error.
    if (inks[k].matchCount != count) {
      info->inkCount = 0;
      return 0;
    }
  }
  if (count > VESK_STATUS_INKS) return VESK_ERROR_LIST;
  for (uint32_t i = 0; i < count; ++i) {
    VESK_INK_INFO& ink = info->inks[i];
    auto match = [&](int k) { return inks[k].matches[i]; };
    int32_t o = 0;
    // The order may run from 0 up to and including the ink count: with 4 inks, 4 passes and 5
    // fails.
    if (!readNumber(text, match(4).offset, match(4).length, &o) || o < 0 || static_cast<uint32_t>(o) > count) {
      return VESK_ERROR_LIST;
    }
    ink.order = o;
    if (!copyText(ink.model, sizeof(ink.model), text, match(0).offset, match(0).length) ||
        !copyText(ink.color, sizeof(ink.color), text, match(1).offset, match(1).length)) {
      return VESK_ERROR_LIST;
    }
    FoundText icon(text, match(2).offset, match(2).length);
    // An unknown icon word gives a negative row and does not fail the parse, unlike a bad order,
    // model, color or level.
    ink.icon = icon.ok() ? VESK_FindRow(VESK_TABLE(INK_ICON), icon.data(), icon.size()) : -1;
    if (!readNumber(text, match(3).offset, match(3).length, &ink.level)) return VESK_ERROR_LIST;
    // Raised after each finished ink, so when a later one fails the count covers just the complete
    // entries.
    info->inkCount = static_cast<uint16_t>(i + 1);
  }
  info->inkCount = static_cast<uint16_t>(count);
  return 0;
}

int32_t takeBattery(const Batch& b, StatusReads& s, VESK_STATUS_INFO* info) {
  int32_t r = s.icons.take(b);
  if (r < 0) return r;
  r = s.level.take(b);
  if (r < 0) return r;
  // Icons and level are stored together or not at all. If either list is empty, the battery fields
  // keep their initial values and the parse still succeeds.
  if (!s.icons.count() || !s.level.count()) return 0;
  if (s.icons.count() > 6 || s.level.count() > 1) return VESK_ERROR_LIST;
  for (uint32_t i = 0; i < s.icons.count(); ++i) info->battery_icon[i] = s.icons.at(i).value;
  info->battery_level = s.level.at(0).value;
  return 0;
}

// Resets just the fields that takeSummary fills, so VESK_ParseStatusSummary leaves the rest of the
// caller's record as it was.
void initSummary(VESK_STATUS_INFO* info) {
  info->status = info->status_detail = info->jobprogress = VESK_ROW_NONE;
  memset(info->jobID, 0, sizeof(info->jobID));
  memset(info->current_support_code, 0, sizeof(info->current_support_code));
}

}  // namespace

// The comparison is exact and case-sensitive, so "410a" does not match. A null code gives 0.
int32_t VESK_IsMismatchSupportCode(const char* code) {
  return code && (strcmp(code, "4103") == 0 || strcmp(code, "410A") == 0) ? 1 : 0;
}

int32_t VESK_ParseStatusSummary(const char* text, uint32_t length, VESK_STATUS_INFO* info) {
  // Done before the arguments are checked, so even a call refused for missing text leaves no stale
  // summary behind.
  if (info) initSummary(info);
  if (!text || !length || !info) return VESK_ERROR_PARAMETER;
  Batch b;
  StatusReads s;
  s.queueSummary(b);
  if (!s.queued()) return VESK_ERROR_MEMORY;
  // An answer the scan refuses is no GetStatusResponse.
  if (b.run(text, length) < 0) return VESK_ERROR_OPERATION;
  return takeSummary(b, s, info);
}

int32_t VESK_ParseStatusResponsePrint(const VESK_PAPERSIZE_TABLE* paperSizes, const char* text, uint32_t length,
                                      VESK_STATUS_INFO* info) {
  if (info) VESK_InitStatusInfo(info);
  if (!paperSizes || !paperSizes->rows || !paperSizes->rowCount || !text || !length || !info) {
    return VESK_ERROR_PARAMETER;
  }
  Batch b;
  StatusReads s;
  // Summary, paper and battery paths share one batch, so a single run answers them all. Everything
  // must be queued before that run.
  s.queueSummary(b);
  s.queueRest(b);
  if (!s.queued()) return VESK_ERROR_MEMORY;
  if (b.run(text, length) < 0) return VESK_ERROR_OPERATION;
  int32_t r = takeSummary(b, s, info);
  if (r < 0) return r;
  if ((r = takeCurrentPaper(b, s, paperSizes, info)) < 0) return r;
  vesk::QuerySetMulti matches;
  if ((r = readMatches(text, length, matches)) < 0) return r;
  takeInkTca(text, matches->entries[kTca], info);
  readDetailItems(text, length, matches->entries[kItemId], info);
  if ((r = takeInks(text, matches->entries, info)) < 0) return r;
  // The battery values come from the first scan but are taken last, so an error in the paper or
  // ink steps leaves them unset.
  return takeBattery(b, s, info);
}
