#include "printkit/vesk/VeskStatus.h"

#include <cstdio>
#include <cstring>

#include "printkit/vesk/VeskListRead.h"
#include "printkit/vesk/VeskQuery.h"
#include "printkit/vesk/VeskRecords.h"
#include "printkit/vesk/VeskResponse.h"
#include "printkit/vesk/VeskTables.h"
#include "printkit/vesk/VeskText.h"
#include "printkit/vesk/VeskValueList.h"

namespace {

VESK_QUERY_ITEM item(const char* path) { return VESK_QUERY_ITEM{path, static_cast<uint32_t>(strlen(path)), nullptr, 0}; }

// Frees a query set on every path out of a reader.
struct SetGuard {
  VESK_QUERY_SET* set = nullptr;
  ~SetGuard() { VESK_DestroyQuerySet(set); }
};
struct MultiGuard {
  VESK_QUERY_SET_MULTI* set = nullptr;
  ~MultiGuard() { VESK_DestroyQuerySetMulti(set); }
};

bool isStatusAnswer(const char* text, uint32_t length) {
  uint16_t operation = VESK_ROW_NONE, service = VESK_ROW_NONE;
  VESK_ParseResponseOperation(text, length, &operation, &service);
  return operation == VESK_ROW_GETSTATUS_RESPONSE;
}

uint16_t rowOf(const VESK_VALUE_NAME* table, uint16_t rows, const char* text, const VESK_QUERY_ENTRY& e) {
  if (e.status != VESK_QUERY_FOUND) return VESK_ROW_NONE;
  int32_t row = VESK_FindRow(table, rows, text + e.valueOffset, e.valueLength);
  return row < 0 ? VESK_ROW_NONE : static_cast<uint16_t>(row);
}

// Copies a found text into a field; false when it does not fit.
bool copyText(char* field, size_t room, const char* text, uint32_t offset, uint32_t length) {
  if (length + 1 > room) return false;
  memcpy(field, text + offset, length);
  field[length] = '\0';
  return true;
}

int32_t readCurrentPaper(const VESK_PAPERSIZE_TABLE* sizes, const char* text, uint32_t length,
                         VESK_STATUS_INFO* info) {
  constexpr int kBins = 7;
  static const char* const kElements[3] = {"currentpapertype", "currentpapersize", "current_papersize_width"};
  char paths[kBins * 3][160];
  VESK_QUERY_ITEM items[kBins * 3];
  for (int b = 0; b < kBins; ++b) {
    for (int k = 0; k < 3; ++k) {
      char* p = paths[b * 3 + k];
      snprintf(p, sizeof(paths[0]), VESK_PRINT_PATH "oxel:%s physicalinputbin=\"inputbin_p%d\"", kElements[k], b + 1);
      items[b * 3 + k] = item(p);
    }
  }
  SetGuard g;
  int32_t r = VESK_Query(text, length, items, kBins * 3, &g.set);
  if (r < 0) return r;
  int kept = 0;
  for (int b = 0; b < kBins && kept < VESK_STATUS_BINS; ++b) {
    const VESK_QUERY_ENTRY& type = g.set->entries[b * 3];
    const VESK_QUERY_ENTRY& size = g.set->entries[b * 3 + 1];
    const VESK_QUERY_ENTRY& width = g.set->entries[b * 3 + 2];
    uint16_t typeRow = rowOf(VESK_TABLE(PAPERTYPE), text, type);
    uint16_t roll = 0;
    if (typeRow == VESK_ROW_NONE) {
      typeRow = rowOf(VESK_TABLE(ROLLPAPERTYPE), text, type);
      roll = typeRow != VESK_ROW_NONE ? 1 : 0;
    }
    uint16_t sizeRow = rowOf(sizes->rows, sizes->rowCount, text, size);
    int32_t w = VESK_NUM_NONE;
    if (width.status == VESK_QUERY_NO_TEXT || width.status == VESK_QUERY_EMPTY_TAG) return VESK_ERROR_BUFFER;
    if (width.status == VESK_QUERY_FOUND) w = VESK_ParseNumber(text + width.valueOffset, static_cast<int32_t>(width.valueLength));
    if (typeRow == VESK_ROW_NONE || sizeRow == VESK_ROW_NONE) continue;
    info->currentpapertype[kept] = typeRow;
    info->currentpapersize[kept] = sizeRow;
    info->rollpaper[kept] = roll;
    info->current_papersize_width[kept] = w;
    info->inputbin[kept] = b < 5 ? static_cast<uint16_t>(5 + b) : VESK_ROW_NONE;
    ++kept;
  }
  return 0;
}

int32_t readInkTca(const char* text, uint32_t length, VESK_STATUS_INFO* info) {
  VESK_QUERY_ITEM q = item(VESK_PRINT_PATH "oxel:marker_info/oxel:ink/zun:tca");
  MultiGuard g;
  int32_t r = VESK_QueryMulti(text, length, &q, 1, &g.set);
  if (r < 0) return r;
  const VESK_QUERY_ENTRY_MULTI& e = g.set->entries[0];
  if (!e.matchCount) {
    info->ink_tca = VESK_ROW_NONE;
    return 0;
  }
  bool allAc = true;
  for (uint32_t i = 0; i < e.matchCount; ++i) {
    allAc = allAc && e.matches[i].length == 2 && memcmp(text + e.matches[i].offset, "AC", 2) == 0;
  }
  info->ink_tca = allAc ? 2 : 1;
  return 0;
}

// One status-detail item, read by its id; a failure leaves it partly filled.
void readDetailItem(const char* text, uint32_t length, const char* id, uint32_t idLength,
                    VESK_STATUS_DETAIL_ITEM* out) {
  char idText[VESK_PATH_ROOM];
  if (idLength >= sizeof(idText)) return;
  memcpy(idText, id, idLength);
  idText[idLength] = '\0';
  static const char* const kFormats[4] = {
      VESK_PRINT_PATH "oxel:status_detail_list/oxel:item id=\"%s\"/oxel:summary",
      VESK_PRINT_PATH "oxel:status_detail_list/oxel:item id=\"%s\"/oxel:severity",
      VESK_PRINT_PATH "oxel:status_detail_list/oxel:item id=\"%s\"/oxel:error_code",
      VESK_PRINT_PATH "oxel:status_detail_list/oxel:item id=\"%s\"/oxel:suffix_code"};
  char paths[4][VESK_PATH_ROOM];
  VESK_QUERY_ITEM items[4];
  for (int k = 0; k < 4; ++k) {
    const char* args[1] = {idText};
    int32_t n = VESK_RenderPath(paths[k], kFormats[k], args, 1);
    if (n < 0) return;
    items[k] = VESK_QUERY_ITEM{paths[k], static_cast<uint32_t>(n), nullptr, 0};
  }
  SetGuard g;
  if (VESK_Query(text, length, items, 4, &g.set) < 0) return;
  out->summary = rowOf(VESK_TABLE(DETAIL_SUMMARY), text, g.set->entries[0]);
  out->severity = rowOf(VESK_TABLE(DETAIL_SEVERITY), text, g.set->entries[1]);
  const VESK_QUERY_ENTRY& code = g.set->entries[2];
  if (code.status == VESK_QUERY_FOUND) {
    uint32_t n = code.valueLength < sizeof(out->error_code) - 1 ? code.valueLength : sizeof(out->error_code) - 1;
    copyText(out->error_code, sizeof(out->error_code), text, code.valueOffset, n);
  }
  const VESK_QUERY_ENTRY& suffix = g.set->entries[3];
  if (suffix.status == VESK_QUERY_FOUND)
    out->suffix_code = VESK_ParseNumber(text + suffix.valueOffset, static_cast<int32_t>(suffix.valueLength));
}

int32_t readDetailList(const char* text, uint32_t length, VESK_STATUS_INFO* info) {
  VESK_QUERY_ITEM q = item(VESK_PRINT_PATH "oxel:status_detail_list/oxel:item id");
  MultiGuard g;
  int32_t r = VESK_QueryMulti(text, length, &q, 1, &g.set);
  if (r < 0) return r;
  const VESK_QUERY_ENTRY_MULTI& e = g.set->entries[0];
  uint32_t n = e.matchCount < VESK_STATUS_ITEMS ? e.matchCount : VESK_STATUS_ITEMS;
  info->itemCount = static_cast<uint16_t>(n);
  for (uint32_t i = 0; i < n; ++i) {
    const VESK_QUERY_MATCH& m = e.matches[i];
    if (m.length < 2) continue;  // the value comes with its quotes
    const char* id = text + m.offset + 1;
    uint32_t idLength = m.length - 2;
    info->items[i].id = VESK_ParseNumber(id, static_cast<int32_t>(idLength));
    readDetailItem(text, length, id, idLength, &info->items[i]);
  }
  return 0;
}

int32_t readInks(const char* text, uint32_t length, VESK_STATUS_INFO* info) {
  VESK_QUERY_ITEM items[5] = {
      item(VESK_PRINT_PATH "oxel:marker_info/oxel:ink/oxel:model"),
      item(VESK_PRINT_PATH "oxel:marker_info/oxel:ink/oxel:color"),
      item(VESK_PRINT_PATH "oxel:marker_info/oxel:ink/oxel:icon"),
      item(VESK_PRINT_PATH "oxel:marker_info/oxel:ink/oxel:level"),
      item(VESK_PRINT_PATH "oxel:marker_info/oxel:ink/oxel:order")};
  MultiGuard g;
  int32_t r = VESK_QueryMulti(text, length, items, 5, &g.set);
  if (r < 0) return r;
  const VESK_QUERY_ENTRY_MULTI* e = g.set->entries;
  uint32_t count = e[0].matchCount;
  for (int k = 1; k < 5; ++k) {
    if (e[k].matchCount != count) {
      info->inkCount = 0;
      return 0;
    }
  }
  if (count > VESK_STATUS_INKS) return VESK_ERROR_LIST;
  for (uint32_t i = 0; i < count; ++i) {
    VESK_INK_INFO& ink = info->inks[i];
    const VESK_QUERY_MATCH& order = e[4].matches[i];
    int32_t o = VESK_ParseNumber(text + order.offset, static_cast<int32_t>(order.length));
    if (o < 0 || static_cast<uint32_t>(o) > count) return VESK_ERROR_LIST;
    ink.order = o;
    if (!copyText(ink.model, sizeof(ink.model), text, e[0].matches[i].offset, e[0].matches[i].length) ||
        !copyText(ink.color, sizeof(ink.color), text, e[1].matches[i].offset, e[1].matches[i].length)) {
      return VESK_ERROR_LIST;
    }
    int32_t icon = VESK_FindRow(VESK_TABLE(INK_ICON), text + e[2].matches[i].offset, e[2].matches[i].length);
    ink.icon = icon;
    ink.level = VESK_ParseNumber(text + e[3].matches[i].offset, static_cast<int32_t>(e[3].matches[i].length));
    info->inkCount = static_cast<uint16_t>(i + 1);
  }
  info->inkCount = static_cast<uint16_t>(count);
  return 0;
}

int32_t readBattery(const char* text, uint32_t length, VESK_STATUS_INFO* info) {
  if (!isStatusAnswer(text, length)) return VESK_ERROR_OPERATION;
  vesk::List icons, level;
  int32_t r = icons.read(text, length, VESK_PRINT_PATH "oxel:battery_info/%s:%s", "icon", VESK_LIST_MODE_VALUES,
                         VESK_TABLE(BATTERY_ICON));
  if (r < 0) return r;
  r = level.read(text, length, VESK_PRINT_PATH "oxel:battery_info/%s:%s", "level", VESK_LIST_MODE_VALUES, nullptr, 0);
  if (r < 0) return r;
  if (!icons.count() || !level.count()) return 0;
  if (icons.count() > 6 || level.count() > 1) return VESK_ERROR_LIST;
  for (uint32_t i = 0; i < icons.count(); ++i) info->battery_icon[i] = icons.at(i).value;
  info->battery_level = level.at(0).value;
  return 0;
}

}  // namespace

int32_t VESK_IsMismatchSupportCode(const char* code) {
  return code && (strcmp(code, "4103") == 0 || strcmp(code, "410A") == 0) ? 1 : 0;
}

int32_t VESK_ParseStatusSummary(const char* text, uint32_t length, VESK_STATUS_INFO* info) {
  if (!text || !length || !info) return VESK_ERROR_PARAMETER;
  if (!isStatusAnswer(text, length)) return VESK_ERROR_OPERATION;
  VESK_QUERY_ITEM items[5] = {item(VESK_PRINT_PATH "oxel:status"), item(VESK_PRINT_PATH "oxel:status_detail"),
                              item(VESK_PRINT_PATH "oxel:jobstatus/oxel:jobID"),
                              item(VESK_PRINT_PATH "oxel:jobstatus/oxel:jobprogress"),
                              item(VESK_PRINT_PATH "oxel:current_support_code")};
  SetGuard g;
  int32_t r = VESK_Query(text, length, items, 5, &g.set);
  if (r < 0) return r;
  const VESK_QUERY_ENTRY* e = g.set->entries;
  info->status = rowOf(VESK_TABLE(STATUS), text, e[0]);
  info->status_detail = rowOf(VESK_TABLE(STATUS_DETAIL), text, e[1]);
  if (e[2].status == VESK_QUERY_FOUND &&
      !copyText(info->jobID, sizeof(info->jobID), text, e[2].valueOffset, e[2].valueLength))
    return VESK_ERROR_PARAMETER;
  info->jobprogress = rowOf(VESK_TABLE(JOBPROGRESS), text, e[3]);
  if (e[4].status == VESK_QUERY_FOUND && !copyText(info->current_support_code, sizeof(info->current_support_code),
                                                   text, e[4].valueOffset, e[4].valueLength))
    return VESK_ERROR_PARAMETER;
  if (VESK_IsMismatchSupportCode(info->current_support_code)) info->status_detail = 7;
  return 0;
}

int32_t VESK_ParseStatusResponsePrint(const VESK_PAPERSIZE_TABLE* paperSizes, const char* text, uint32_t length,
                                      VESK_STATUS_INFO* info) {
  if (!paperSizes || !paperSizes->rows || !paperSizes->rowCount || !text || !length || !info) {
    return VESK_ERROR_PARAMETER;
  }
  VESK_InitStatusInfo(info);
  int32_t r = VESK_ParseStatusSummary(text, length, info);
  if (r < 0) return r;
  if ((r = readCurrentPaper(paperSizes, text, length, info)) < 0) return r;
  if ((r = readInkTca(text, length, info)) < 0) return r;
  if ((r = readDetailList(text, length, info)) < 0) return r;
  if ((r = readInks(text, length, info)) < 0) return r;
  return readBattery(text, length, info);
}
