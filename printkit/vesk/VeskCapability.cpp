#include "printkit/vesk/VeskCapability.h"

#include <cstdio>
#include <cstring>

#include "printkit/vesk/VeskListRead.h"
#include "printkit/vesk/VeskRecords.h"
#include "printkit/vesk/VeskResponse.h"
#include "printkit/vesk/VeskTables.h"
#include "printkit/vesk/VeskText.h"
#include "printkit/vesk/VeskValueList.h"

using vesk::List;
using vesk::Slots;

namespace {

int32_t checkCapability(const char* text, uint32_t length) {
  if (!text || !length) return VESK_ERROR_PARAMETER;
  return VESK_CheckResponseResult(text, length, VESK_ROW_GETCAPABILITY_RESPONSE);
}

struct SimpleKind {
  const char* format;
  const char* element;
  const VESK_VALUE_NAME* table;
  uint16_t rows;
};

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

// A u16 list ended by 0xFFFF, sized for count rows plus room extra rows.
uint16_t* newRowList(uint32_t count, uint32_t room) {
  auto* list = static_cast<uint16_t*>(VESK_Alloc(static_cast<int32_t>(sizeof(uint16_t) * (count + room + 1))));
  if (list) {
    for (uint32_t i = 0; i < count + room + 1; ++i) list[i] = VESK_ROW_NONE;
  }
  return list;
}

// The marked rows, ascending, as a list.
int32_t markedList(const bool* marked, uint32_t rows, uint16_t** list, int32_t* count) {
  uint32_t n = 0;
  for (uint32_t r = 1; r < rows; ++r) n += marked[r] ? 1 : 0;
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

int32_t aggregateOverPapertypes(const char* text, uint32_t length, int32_t kind, uint16_t** list, int32_t* count) {
  bool marked[7] = {};
  const uint32_t rows = kind == VESK_CAP_DUPLEXPRINT ? 5 : kind == VESK_CAP_BORDERLESSPRINT ? 3 : 6;
  int32_t types = -1;
  int32_t r = VESK_ParseCapabilityResponsePrint_PapertypeDependentInfo(text, length, &types, nullptr);
  if (r < 0) return r;
  for (int32_t i = 0; i < types; ++i) {
    VESK_PAPERTYPE_DEPENDENT_INFO info;
    info.version = 4;
    VESK_InitPapertypeDependentInfo(&info);
    int32_t index = i;
    r = VESK_ParseCapabilityResponsePrint_PapertypeDependentInfo(text, length, &index, &info);
    if (r < 0) return r;
    if (kind == VESK_CAP_DUPLEXPRINT) {
      for (uint16_t d : info.duplexprint) {
        if (d < rows) marked[d] = true;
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

int32_t intentList(const char* text, uint32_t length, uint16_t** list, int32_t* count) {
  VESK_PRINTCOLORMODE_INTENT_INFO* modes = nullptr;
  int32_t n = 0;
  int32_t r = VESK_ParseCapabilityResponsePrint_PrintColorModeIntentInfo(text, length, &modes, &n);
  if (r < 0) return r;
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
  for (int32_t i = 0; i < n; ++i) out[i] = bins[i].inputbinid;
  VESK_Free(bins);
  *list = out;
  *count = n;
  return 0;
}

int32_t qualityBaseKnown(const char* text, uint32_t length) {
  List dependent, base;
  int32_t r = dependent.read(text, length, VESK_PRINT_PATH_FORMAT, "available_printquality_dependent",
                             VESK_LIST_MODE_VALUES, VESK_TABLE(PRINTQUALITY_DEPENDENCY));
  if (r < 0) return r;
  r = base.read(text, length, VESK_PRINT_PATH_FORMAT, "available_printquality_base", VESK_LIST_MODE_VALUES,
                VESK_TABLE(PRINTQUALITY));
  if (r < 0) return r;
  return dependent.count() || base.count() ? 1 : 0;
}

int32_t simpleList(const VESK_PAPERSIZE_TABLE* sizes, const char* text, uint32_t length, int32_t kind,
                   uint16_t** list, int32_t* count) {
  SimpleKind k = simpleKind(kind, sizes);
  if (!k.format) return VESK_ERROR_BUFFER;
  if (kind >= VESK_CAP_PRINTAREA_LEFT && kind <= VESK_CAP_PRINTAREA_HEIGHT) {
    List presence;
    int32_t r = presence.read(text, length, k.format, k.element, VESK_LIST_MODE_PRESENCE, nullptr, 0);
    if (r < 0) return r;
    uint16_t* out = newRowList(1, 0);
    if (!out) return VESK_ERROR_MEMORY;
    out[0] = presence.anyPresent() ? 2 : 1;
    *list = out;
    *count = 1;
    return 0;
  }
  if (kind == VESK_CAP_PRINTQUALITY) {
    int32_t known = qualityBaseKnown(text, length);
    if (known < 0) return known;
    if (!known) return VESK_NOTHING;
  }
  List values;
  int32_t r = values.read(text, length, k.format, k.element, VESK_LIST_MODE_VALUES, k.table, k.rows);
  if (r < 0) return r;
  uint32_t n = 0;
  while (n < values.count() && values.at(n).value != VESK_ROW_NONE) ++n;
  if (!n) return VESK_NOTHING;
  uint16_t* out = newRowList(n, kind == VESK_CAP_MULTITRAY_OBJECT_POS ? 1 : 0);
  if (!out) return VESK_ERROR_MEMORY;
  for (uint32_t i = 0; i < n; ++i) out[i] = static_cast<uint16_t>(values.at(i).value);
  if (kind == VESK_CAP_MULTITRAY_OBJECT_POS && n == 2 &&
      ((out[0] == 1 && out[1] == 2) || (out[0] == 2 && out[1] == 1))) {
    out[n++] = 3;
  }
  *list = out;
  *count = static_cast<int32_t>(n);
  return 0;
}

// Keeps the non-empty rows of slots, in order, in a 0xFFFF-ended array.
template <size_t N>
void keepRows(uint16_t (&rows)[N], const VESK_VALUE_LIST_REQUEST& slots) {
  size_t n = 0;
  for (uint16_t i = 0; i < slots.resultCount && n + 1 < N; ++i) {
    if (slots.results[i].value != VESK_ROW_NONE) rows[n++] = static_cast<uint16_t>(slots.results[i].value);
  }
  for (; n < N; ++n) rows[n] = VESK_ROW_NONE;
}

int32_t slotNumber(const VESK_VALUE_LIST_REQUEST& slots, uint16_t i) {
  return i < slots.resultCount ? slots.results[i].value : 0;
}

int32_t checkIndex(const int32_t* index) {
  if (!index || *index < -1 || *index > 65535) return VESK_ERROR_PARAMETER;
  return 0;
}

// The main list of a dependent reader: index -1 asks for the count (answer
// 0), a valid index with a record of version 4 answers 1.
int32_t pickIndex(const List& main, int32_t* index, const uint16_t* version) {
  if (!main.count()) return VESK_NOTHING;
  if (*index == -1) {
    *index = static_cast<int32_t>(main.count());
    return 0;
  }
  if (static_cast<uint32_t>(*index) >= main.count() || !version) return VESK_ERROR_PARAMETER;
  if (*version != 4) return VESK_ERROR_VERSION;
  return 1;
}

// Stores one reading of qualities into the cells its availability selects.
void storeCell(VESK_PAPERTYPE_DEPENDENT_INFO* info, uint16_t mode, int border, const uint16_t* cell) {
  if (mode >= VESK_QUALITY_MODES) return;
  memcpy(info->printquality[mode][border], cell, sizeof(uint16_t) * VESK_QUALITY_SLOTS);
}

void storeByAvailability(VESK_PAPERTYPE_DEPENDENT_INFO* info, uint16_t mode, const uint16_t* cell) {
  bool off = info->borderless_off == 2, on = info->borderless_on == 2;
  if (off) storeCell(info, mode, 1, cell);
  if (on) storeCell(info, mode, 2, cell);
  if (!off && !on) storeCell(info, mode, 0, cell);
}

void fillQualityMatrix(const char* text, uint32_t length, VESK_PAPERTYPE_DEPENDENT_INFO* info) {
  List dependent, base;
  if (dependent.read(text, length, VESK_PRINT_PATH_FORMAT, "available_printquality_dependent", VESK_LIST_MODE_VALUES,
                     VESK_TABLE(PRINTQUALITY_DEPENDENCY)) < 0 ||
      base.read(text, length, VESK_PRINT_PATH_FORMAT, "available_printquality_base", VESK_LIST_MODE_VALUES,
                VESK_TABLE(PRINTQUALITY)) < 0) {
    return;
  }
  if (!dependent.count() && !base.count()) return;
  bool byMode = dependent.has(1), byType = dependent.has(2), byBorder = dependent.has(3);
  const char* typeWord = byType && info->papertype < VESK_ROWS_PAPERTYPE ? VESK_TABLE_PAPERTYPE[info->papertype].name
                                                                          : nullptr;
  bool off = info->borderless_off == 2, on = info->borderless_on == 2;
  uint16_t modes[VESK_PAPERTYPE_MODES];
  int modeCount = 0;
  for (uint16_t m : info->printcolormode) {
    if (m != VESK_ROW_NONE) modes[modeCount++] = m;
  }
  uint16_t cell[VESK_QUALITY_SLOTS];
  if (byMode) {
    for (int i = 0; i < modeCount; ++i) {
      if (byBorder) {
        if (off && VESK_GetAvailablePrintQuality(text, length, modes[i], typeWord, 1, cell) == 0)
          storeCell(info, modes[i], 1, cell);
        if (on && VESK_GetAvailablePrintQuality(text, length, modes[i], typeWord, 2, cell) == 0)
          storeCell(info, modes[i], 2, cell);
      } else if (VESK_GetAvailablePrintQuality(text, length, modes[i], typeWord, 0, cell) == 0) {
        storeByAvailability(info, modes[i], cell);
      }
    }
    return;
  }
  if (modeCount == 0) modes[modeCount++] = 0;
  if (byBorder) {
    for (int b = 1; b <= 2; ++b) {
      if (!(b == 1 ? off : on)) continue;
      if (VESK_GetAvailablePrintQuality(text, length, 0, typeWord, static_cast<uint16_t>(b), cell) != 0) continue;
      for (int i = 0; i < modeCount; ++i) storeCell(info, modes[i], b, cell);
    }
    return;
  }
  if (VESK_GetAvailablePrintQuality(text, length, 0, typeWord, 0, cell) != 0) return;
  for (int i = 0; i < modeCount; ++i) storeByAvailability(info, modes[i], cell);
}

// Reads the list of one u16 element of the common-namespace job options into
// fixed slots: nothing listed leaves the rows empty; a first word outside the
// table with further words is refused.
template <size_t N>
int32_t readJobRows(const char* text, uint32_t length, const char* element, const VESK_VALUE_NAME* table,
                    uint16_t rows, uint16_t (&out)[N]) {
  Slots<1> s;
  s.set(0, VESK_PRINT_PATH_FORMAT, element, table, rows);
  int32_t r = s.read(text, length, nullptr, 0);
  if (r < 0) return r;
  const VESK_VALUE_LIST_REQUEST& q = s.req[0];
  bool any = false;
  for (uint16_t i = 0; i < q.resultCount; ++i) any = any || q.results[i].value != VESK_ROW_NONE;
  if (!any) return 0;
  if (q.results[0].value == VESK_ROW_NONE) return VESK_NOTHING;
  keepRows(out, q);
  return 0;
}

// One number gives minimum and maximum, two give them in order.
int32_t readRange(const char* text, uint32_t length, const char* element, uint16_t* minimum, uint16_t* maximum) {
  List l;
  int32_t r = l.read(text, length, VESK_PRINT_PATH_FORMAT, element, VESK_LIST_MODE_VALUES, nullptr, 0);
  if (r < 0) return r;
  if (l.count() == 0) return 0;
  if (l.count() > 2) return VESK_ERROR_PARAMETER;
  int32_t lo = l.at(0).value, hi = l.at(l.count() - 1).value;
  if (lo < 0 || lo >= VESK_ROW_NONE || hi < 0 || hi >= VESK_ROW_NONE) return VESK_ERROR_PARAMETER;
  *minimum = static_cast<uint16_t>(lo);
  *maximum = static_cast<uint16_t>(hi);
  return 0;
}

uint16_t commonPresence(const char* text, uint32_t length, const char* element, int32_t* failure) {
  List l;
  int32_t r = l.read(text, length, VESK_PRINT_PATH_FORMAT, element, VESK_LIST_MODE_PRESENCE, nullptr, 0);
  if (r < 0) {
    *failure = r;
    return 1;
  }
  return l.count() ? static_cast<uint16_t>(l.at(0).value) : 1;
}

int32_t findBin(const char* text, uint32_t length, uint16_t value, bool byId) {
  VESK_INPUTBIN_DEPENDENT_INFO* bins = nullptr;
  int32_t n = 0;
  int32_t r = VESK_ParseCapabilityResponsePrint_InputbinDependentInfo(text, length, &bins, &n);
  if (r < 0) return r | 0xFFFF;
  int32_t answer = VESK_ROW_NONE;
  for (int32_t i = 0; i < n; ++i) {
    if ((byId ? bins[i].inputbinid : bins[i].inputbin) == value) {
      answer = byId ? bins[i].inputbin : bins[i].inputbinid;
      break;
    }
  }
  VESK_Free(bins);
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
  if (!paperSizes || !paperSizes->rows || !paperSizes->rowCount || !text || !length || !list || !count) {
    return VESK_ERROR_PARAMETER;
  }
  if (kind < 0 || kind >= VESK_CAP_KIND_LAST || kind == 27 || kind == 28) return VESK_ERROR_PARAMETER;
  *list = nullptr;
  *count = 0;
  int32_t r = checkCapability(text, length);
  if (r < 0) return r;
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
  if (!minimum || !maximum) return VESK_ERROR_PARAMETER;
  int32_t r = checkCapability(text, length);
  if (r < 0) return r;
  List l;
  r = l.read(text, length, VESK_PRINT_PATH_FORMAT, "spotcolor_filter", VESK_LIST_MODE_VALUES, nullptr, 0);
  if (r < 0) return r;
  if (l.count() != 2) return VESK_NOTHING;
  *minimum = l.at(0).value;
  *maximum = l.at(1).value;
  return 0;
}

static int32_t listHolds(const char* text, uint32_t length, const char* element, const VESK_VALUE_NAME* table,
                         uint16_t rows, int32_t value) {
  if (checkCapability(text, length) < 0) return 0;
  List l;
  if (l.read(text, length, VESK_PRINT_PATH_FORMAT, element, VESK_LIST_MODE_VALUES, table, rows) < 0) return 0;
  return l.has(value) ? 1 : 0;
}

int32_t VESK_ParseCapabilityResponsePrint_NextPage(const char* text, uint32_t length) {
  return listHolds(text, length, "nextpage", VESK_TABLE(NEXTPAGE), 2) ? 2 : 0;
}

int32_t VESK_ParseCapabilityResponsePrint_PrintPreparation(const char* text, uint32_t length) {
  return listHolds(text, length, "printpreparation", VESK_TABLE(PRINTPREPARATION), 2) ? 2 : 0;
}

int32_t VESK_ParseCapabilityResponsePrint_MediaDetection(const char* text, uint32_t length, uint16_t value) {
  return listHolds(text, length, "mediadetection", VESK_TABLE(MEDIADETECTION), value) ? value : 0;
}

int32_t VESK_ParseCapabilityResponsePrint_DateTime(const char* text, uint32_t length) {
  int32_t r = checkCapability(text, length);
  if (r < 0) return r;
  List l;
  r = l.read(text, length, VESK_PRINT_PATH_FORMAT, "datetime", VESK_LIST_MODE_PRESENCE, nullptr, 0);
  if (r < 0) return r;
  return l.anyPresent() ? 2 : 1;
}

int32_t VESK_ParseCapabilityResponsePrint_HostEnvironment(const char* text, uint32_t length) {
  if (checkCapability(text, length) < 0) return 0;
  List l;
  if (l.read(text, length, VESK_PRINT_PATH_FORMAT, "host_environment", VESK_LIST_MODE_VALUES,
             VESK_TABLE(HOST_ENVIRONMENT)) < 0 ||
      l.count() == 0) {
    return 0;
  }
  return l.has(1) ? 1 : 7;
}

int32_t VESK_ParseCapabilityResponsePrint_PapersizeDependentInfo(const VESK_PAPERSIZE_TABLE* paperSizes,
                                                                 const char* text, uint32_t length, int32_t* index,
                                                                 VESK_PAPERSIZE_DEPENDENT_INFO* info) {
  if (!paperSizes || !paperSizes->rows || !paperSizes->rowCount) return VESK_ERROR_PARAMETER;
  int32_t r = checkIndex(index);
  if (r < 0) return r;
  r = checkCapability(text, length);
  if (r < 0) return r;
  List sizes;
  r = sizes.read(text, length, VESK_PRINT_PATH_FORMAT, "papersize", VESK_LIST_MODE_VALUES, paperSizes->rows,
                 paperSizes->rowCount);
  if (r < 0) return r;
  r = pickIndex(sizes, index, info ? &info->version : nullptr);
  if (r <= 0) return r;
  const VESK_VALUE_LIST_ENTRY& e = sizes.at(static_cast<uint32_t>(*index));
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
  int32_t r = checkIndex(index);
  if (r < 0) return r;
  r = checkCapability(text, length);
  if (r < 0) return r;
  List types, staples;
  r = types.read(text, length, VESK_PRINT_PATH_FORMAT, "papertype", VESK_LIST_MODE_VALUES, VESK_TABLE(PAPERTYPE));
  if (r < 0) return r;
  r = staples.read(text, length, VESK_PRINT_PATH_FORMAT, "stapleside", VESK_LIST_MODE_VALUES, VESK_TABLE(STAPLESIDE));
  if (r < 0) return r;
  r = pickIndex(types, index, info ? &info->version : nullptr);
  if (r <= 0) return r;
  const VESK_VALUE_LIST_ENTRY& e = types.at(static_cast<uint32_t>(*index));
  const char* word = VESK_TABLE_PAPERTYPE[e.value].name;
  Slots<4> s;
  s.set(0, VESK_PRINT_PATH_ATTR_FORMAT, "borderlessprint papertype", VESK_TABLE(BORDERLESSPRINT));
  s.set(1, VESK_PRINT_PATH_ATTR_FORMAT, "printcolormode papertype", VESK_TABLE(PRINTCOLORMODE));
  s.set(2, VESK_PRINT_PATH_ATTR_FORMAT, "duplexprint papertype", VESK_TABLE(DUPLEXPRINT));
  s.set(3, VESK_PRINT_PATH_ATTR_FORMAT, "availableinputbin papertype", VESK_TABLE(INPUTBIN));
  r = s.read(text, length, word, e.nameSpace);
  if (r < 0) return r;
  info->papertype = static_cast<uint16_t>(e.value);
  info->nameSpace = e.nameSpace;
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
  auto addDuplex = [&](uint16_t row) {
    for (uint32_t k = 0; k < n; ++k) {
      if (info->duplexprint[k] == row) return;
    }
    if (n + 1 < VESK_PAPERTYPE_DUPLEX) info->duplexprint[n++] = row;
  };
  for (uint16_t i = 0; i < s.req[2].resultCount; ++i) {
    int32_t row = s.req[2].results[i].value;
    if (row == VESK_ROW_NONE) continue;
    bool stapled = false;
    if (row == 2) {
      for (uint32_t k = 0; k < staples.count(); ++k) {
        int32_t side = staples.at(k).value;
        if (side == 1 || side == 2) {
          addDuplex(static_cast<uint16_t>(side + 2));
          stapled = true;
        }
      }
    }
    if (!stapled) addDuplex(static_cast<uint16_t>(row));
  }
  for (uint32_t k = n; k < VESK_PAPERTYPE_DUPLEX; ++k) info->duplexprint[k] = VESK_ROW_NONE;
  keepRows(info->availableinputbin, s.req[3]);
  for (auto& mode : info->printquality) {
    for (auto& cell : mode) {
      for (auto& q : cell) q = VESK_ROW_NONE;
    }
  }
  fillQualityMatrix(text, length, info);
  return 0;
}

int32_t VESK_GetAvailablePrintQuality(const char* text, uint32_t length, uint16_t printcolormode,
                                      const char* papertypeWord, uint16_t borderless, uint16_t* cell) {
  if (!text || !length || !cell) return VESK_ERROR_PARAMETER;
  char element[VESK_PATH_ROOM];
  size_t used = 0;
  auto add = [&](const char* a, const char* b) {
    size_t la = strlen(a), lb = strlen(b);
    if (used + la + lb + 5 >= sizeof(element)) return false;
    used += static_cast<size_t>(snprintf(element + used, sizeof(element) - used, " %s=\"%s\"", a, b));
    return true;
  };
  used = static_cast<size_t>(snprintf(element, sizeof(element), "available_printquality"));
  if (printcolormode && printcolormode < VESK_ROWS_PRINTCOLORMODE &&
      !add("printcolormode", VESK_TABLE_PRINTCOLORMODE[printcolormode].name))
    return VESK_ERROR_BUFFER;
  if (papertypeWord && !add("papertype", papertypeWord)) return VESK_ERROR_BUFFER;
  if (borderless && borderless < VESK_ROWS_BORDERLESSPRINT &&
      !add("borderlessprint", VESK_TABLE_BORDERLESSPRINT[borderless].name))
    return VESK_ERROR_BUFFER;
  List l;
  int32_t r = l.read(text, length, VESK_PRINT_PATH_FORMAT, element, VESK_LIST_MODE_VALUES, VESK_TABLE(PRINTQUALITY));
  if (r < 0) return r;
  if (!l.count()) {
    r = l.read(text, length, VESK_PRINT_PATH_FORMAT, "available_printquality_base", VESK_LIST_MODE_VALUES,
               VESK_TABLE(PRINTQUALITY));
    if (r < 0) return r;
    if (!l.count()) return VESK_ERROR_PARAMETER;
  }
  uint32_t n = 0;
  for (uint32_t i = 0; i < l.count() && n + 1 < VESK_QUALITY_SLOTS; ++i) {
    if (l.at(i).value != VESK_ROW_NONE) cell[n++] = static_cast<uint16_t>(l.at(i).value);
  }
  for (; n < VESK_QUALITY_SLOTS; ++n) cell[n] = VESK_ROW_NONE;
  return 0;
}

int32_t VESK_ParseCapabilityResponsePrint_InputbinDependentInfo(const char* text, uint32_t length,
                                                                VESK_INPUTBIN_DEPENDENT_INFO** bins, int32_t* count) {
  if (!bins || !count) return VESK_ERROR_PARAMETER;
  *bins = nullptr;
  *count = 0;
  int32_t r = checkCapability(text, length);
  if (r < 0) return r;
  List list;
  r = list.read(text, length, VESK_PRINT_PATH_FORMAT, "inputbin", VESK_LIST_MODE_VALUES, VESK_TABLE(INPUTBIN));
  if (r < 0) return r;
  if (!list.count()) return VESK_NOTHING;
  auto* out = static_cast<VESK_INPUTBIN_DEPENDENT_INFO*>(
      VESK_Alloc(static_cast<int32_t>(sizeof(VESK_INPUTBIN_DEPENDENT_INFO) * list.count())));
  if (!out) return VESK_ERROR_MEMORY;
  for (uint32_t i = 0; i < list.count(); ++i) {
    VESK_InitInputbinDependentInfo(&out[i]);
    const VESK_VALUE_LIST_ENTRY& e = list.at(i);
    Slots<6> s;
    s.set(0, VESK_PRINT_PATH_ATTR_FORMAT, "inputbinid inputbin", VESK_TABLE(INPUTBINID));
    s.set(1, VESK_PRINT_PATH_ATTR_FORMAT, "papersize_custom_height_recommended inputbin", nullptr, 3);
    s.set(2, VESK_PRINT_PATH_ATTR_FORMAT, "margin_border inputbin", nullptr, 5);
    s.set(3, VESK_PRINT_PATH_ATTR_FORMAT, "margin_borderless inputbin", nullptr, 5);
    s.set(4, VESK_PRINT_PATH_ATTR_FORMAT, "papersize_custom_width inputbin", nullptr, 3);
    s.set(5, VESK_PRINT_PATH_ATTR_FORMAT, "papersize_custom_height inputbin", nullptr, 3);
    r = s.read(text, length, VESK_TABLE_INPUTBIN[e.value].name, e.nameSpace);
    if (r >= 0 && s.req[0].results[0].value == VESK_ROW_NONE) r = VESK_NOTHING;
    if (r < 0) {
      VESK_Free(out);
      return r;
    }
    VESK_INPUTBIN_DEPENDENT_INFO& b = out[i];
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
  *bins = out;
  *count = static_cast<int32_t>(list.count());
  return 0;
}

int32_t VESK_ParseCapabilityResponsePrint_PrintColorModeIntentInfo(const char* text, uint32_t length,
                                                                   VESK_PRINTCOLORMODE_INTENT_INFO** modes,
                                                                   int32_t* count) {
  if (!modes || !count) return VESK_ERROR_PARAMETER;
  *modes = nullptr;
  *count = 0;
  int32_t r = checkCapability(text, length);
  if (r < 0) return r;
  uint16_t* colorModes = nullptr;
  int32_t n = 0;
  r = aggregateOverPapertypes(text, length, VESK_CAP_PRINTCOLORMODE, &colorModes, &n);
  if (r < 0) return r;
  auto* out = static_cast<VESK_PRINTCOLORMODE_INTENT_INFO*>(
      VESK_Alloc(static_cast<int32_t>(sizeof(VESK_PRINTCOLORMODE_INTENT_INFO) * static_cast<uint32_t>(n))));
  if (!out) {
    VESK_Free(colorModes);
    return VESK_ERROR_MEMORY;
  }
  for (int32_t i = 0; i < n; ++i) {
    Slots<1> s;
    s.set(0, VESK_PRINT_PATH_ATTR_FORMAT, "printcolormode_intent printcolormode", VESK_TABLE(PRINTCOLORMODE_INTENT));
    r = s.read(text, length, VESK_TABLE_PRINTCOLORMODE[colorModes[i]].name, 0);
    if (r < 0) {
      VESK_Free(out);
      VESK_Free(colorModes);
      return r;
    }
    out[i].printcolormode = colorModes[i];
    for (auto& slot : out[i].intents) slot = VESK_ROW_NONE;
    for (uint16_t k = 0; k < s.req[0].resultCount && k + 1 < 10; ++k) {
      out[i].intents[k] = static_cast<uint16_t>(s.req[0].results[k].value);
    }
  }
  VESK_Free(colorModes);
  *modes = out;
  *count = n;
  return 0;
}

int32_t VESK_ParseCapabilityResponsePrint_StartJobCapabilityInfo(const char* text, uint32_t length,
                                                                 VESK_STARTJOB_CAPABILITY_INFO* info) {
  if (!info) return VESK_ERROR_PARAMETER;
  VESK_INIT_STARTJOB_CAPABILITY_INFO(info);
  int32_t r = checkCapability(text, length);
  if (r < 0) return r;
  r = readJobRows(text, length, "job_execution_mode", VESK_TABLE(JOB_EXECUTION_MODE), info->job_execution_mode);
  if (r < 0) return r;
  r = readJobRows(text, length, "job_execution_timing", VESK_TABLE(JOB_EXECUTION_TIMING), info->job_execution_timing);
  if (r < 0) return r;
  r = readRange(text, length, "box", &info->box_min, &info->box_max);
  if (r < 0) return r;
  int32_t failure = 0;
  info->jobname = commonPresence(text, length, "jobname", &failure);
  info->username = commonPresence(text, length, "username", &failure);
  info->computername = commonPresence(text, length, "computername", &failure);
  info->job_description = commonPresence(text, length, "job_description", &failure);
  info->jkey1 = commonPresence(text, length, "jkey1", &failure);
  return failure;
}

int32_t VESK_ParseCapabilityResponsePrint_SetJobCapabilityInfo(const char* text, uint32_t length,
                                                               VESK_SETJOB_CAPABILITY_INFO* info) {
  if (!info) return VESK_ERROR_PARAMETER;
  VESK_INIT_SETJOB_CAPABILITY_INFO(info);
  int32_t r = checkCapability(text, length);
  if (r < 0) return r;
  r = readRange(text, length, "jobcopies", &info->jobcopies_min, &info->jobcopies_max);
  if (r < 0) return r;
  return readJobRows(text, length, "mismatch_mode", VESK_TABLE(MISMATCH_MODE), info->mismatch_mode);
}

int32_t VESK_ParseCapabilityResponsePrint_EndJobInfo(const char* text, uint32_t length, VESK_ENDJOB_INFO* info) {
  if (!info) return VESK_ERROR_PARAMETER;
  int32_t r = checkCapability(text, length);
  if (r < 0) return r;
  int32_t failure = 0;
  info->continue_supported = commonPresence(text, length, "continue", &failure);
  return failure;
}

int32_t VESK_InputbinToInputbinId(const char* text, uint32_t length, uint16_t inputbin) {
  return findBin(text, length, inputbin, false);
}

int32_t VESK_InputbinIdToInputbin(const char* text, uint32_t length, uint16_t inputbinid) {
  return findBin(text, length, inputbinid, true);
}

int32_t VESK_GetPapergapWideRecommendList(const char* text, uint32_t length, int32_t** rows, int32_t* count) {
  if (!rows || !count) return VESK_ERROR_PARAMETER;
  *rows = nullptr;
  *count = 0;
  int32_t r = checkCapability(text, length);
  if (r < 0) return r;
  List l;
  r = l.read(text, length, VESK_PRINT_PATH_FORMAT, "papergap_wide_recommend_papertype", VESK_LIST_MODE_VALUES,
             VESK_TABLE(PAPERTYPE));
  if (r < 0) return r;
  if (!l.count()) return VESK_NOTHING;
  auto* out = static_cast<int32_t*>(VESK_Alloc(static_cast<int32_t>(sizeof(int32_t) * l.count())));
  if (!out) return VESK_ERROR_MEMORY;
  for (uint32_t i = 0; i < l.count(); ++i) out[i] = l.at(i).value;
  *rows = out;
  *count = static_cast<int32_t>(l.count());
  return 0;
}

int32_t VESK_IsPapergapWideRecommended(const char* text, uint32_t length, uint16_t papertype) {
  int32_t* rows = nullptr;
  int32_t n = 0;
  if (!text || VESK_GetPapergapWideRecommendList(text, length, &rows, &n) < 0) return 0;
  int32_t found = 0;
  for (int32_t i = 0; i < n && !found; ++i) found = rows[i] == papertype;
  VESK_Free(rows);
  return found;
}
