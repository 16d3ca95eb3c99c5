#include "printkit/vesk/VeskSettings.h"

#include "printkit/vesk/VeskCapability.h"
#include "printkit/vesk/VeskListRead.h"
#include "printkit/vesk/VeskRecords.h"
#include "printkit/vesk/VeskResponse.h"
#include "printkit/vesk/VeskTables.h"
#include "printkit/vesk/VeskText.h"

using vesk::List;

namespace {

enum class Rule { Required, One, Number, Stapleside, Duplex, Multitray, Inputbin };

struct Element {
  const char* format;
  const char* name;
  const VESK_VALUE_NAME* table;  // null: the caller's paper sizes (Required) or a number
  uint16_t rows;
  Rule rule;
  size_t field;  // offset of the field in VESK_PRINT_SETTINGS
};

#define U16(f) offsetof(VESK_PRINT_SETTINGS, f)
const Element kElements[] = {
    {VESK_PRINT_PATH_FORMAT, "papersize", nullptr, 0, Rule::Required, U16(papersize)},
    {VESK_PRINT_PATH_FORMAT, "papertype", VESK_TABLE(PAPERTYPE), Rule::Required, U16(papertype)},
    {VESK_PRINT_PATH_FORMAT, "borderlessprint", VESK_TABLE(BORDERLESSPRINT), Rule::One, U16(borderlessprint)},
    {VESK_PRINT_PATH_FORMAT, "printcolormode", VESK_TABLE(PRINTCOLORMODE), Rule::One, U16(printcolormode)},
    {VESK_PRINT_PATH_FORMAT, "stapleside", VESK_TABLE(STAPLESIDE), Rule::Stapleside, 0},
    {VESK_PRINT_PATH_FORMAT, "duplexprint", VESK_TABLE(DUPLEXPRINT), Rule::Duplex, U16(duplexprint)},
    {VESK_PRINT_PATH_FORMAT, "printquality type=\"simple\"", VESK_TABLE(PRINTQUALITY), Rule::One, U16(printquality)},
    {VESK_PRINT_PATH_FORMAT, "inputbin", VESK_TABLE(INPUTBIN), Rule::Inputbin, U16(inputbin)},
    {VESK_CAPM_PATH_FORMAT, "papergap_capm", VESK_TABLE(PAPERGAP_CAPM), Rule::One, U16(papergap_capm)},
    {VESK_CAPM_PATH_FORMAT, "loadingmediatype_capm", VESK_TABLE(LOADINGMEDIATYPE_CAPM), Rule::One,
     U16(loadingmediatype_capm)},
    {VESK_MULTITRAY_PATH_FORMAT, "multitray_type", VESK_TABLE(MULTITRAY_TYPE), Rule::One, U16(multitray_type)},
    {VESK_MULTITRAY_PATH_FORMAT, "multitray_object_pos", VESK_TABLE(MULTITRAY_OBJECT_POS), Rule::Multitray,
     U16(multitray_object_pos)},
    {VESK_PRINT_PATH_FORMAT, "printquality type=\"level\"", VESK_TABLE(PRINTQUALITY_LEVEL), Rule::One,
     U16(printquality_level)},
    {VESK_PRINT_PATH_FORMAT, "custom_papertype", VESK_TABLE(CUSTOM_PAPERTYPE), Rule::One, U16(custom_papertype)},
    {VESK_PRINT_PATH_FORMAT, "print_purpose", VESK_TABLE(PRINT_PURPOSE), Rule::One, U16(print_purpose)},
    {VESK_PRINT_PATH_FORMAT, "printcolormode_intent", VESK_TABLE(PRINTCOLORMODE_INTENT), Rule::One,
     U16(printcolormode_intent)},
    {VESK_PRINT_PATH_FORMAT, "paper_orient", VESK_TABLE(PAPER_ORIENT), Rule::One, U16(paper_orient)},
    {VESK_PRINT_PATH_FORMAT, "printarea_left", nullptr, 0, Rule::Number, U16(printarea_left)},
    {VESK_PRINT_PATH_FORMAT, "printarea_top", nullptr, 0, Rule::Number, U16(printarea_top)},
    {VESK_PRINT_PATH_FORMAT, "printarea_width", nullptr, 0, Rule::Number, U16(printarea_width)},
    {VESK_PRINT_PATH_FORMAT, "printarea_height", nullptr, 0, Rule::Number, U16(printarea_height)},
    {VESK_PRINT_PATH_FORMAT, "rollfit", VESK_TABLE(ROLLFIT), Rule::One, U16(rollfit)},
    {VESK_PRINT_PATH_FORMAT, "paper_save", VESK_TABLE(PAPER_SAVE), Rule::One, U16(paper_save)},
    {VESK_PRINT_PATH_FORMAT, "grayscale_through_mode", VESK_TABLE(GRAYSCALE_THROUGH_MODE), Rule::One,
     U16(grayscale_through_mode)},
    {VESK_PRINT_PATH_FORMAT, "rotate", VESK_TABLE(ROTATE), Rule::One, U16(rotate)},
    {VESK_PRINT_PATH_FORMAT, "fit_page", VESK_TABLE(FIT_PAGE), Rule::One, U16(fit_page)},
    {VESK_PRINT_PATH_FORMAT, "rendering_resolution", VESK_TABLE(RENDERING_RESOLUTION), Rule::One,
     U16(rendering_resolution)},
    {VESK_PRINT_PATH_FORMAT, "papersize_custom_width", nullptr, 0, Rule::Number, U16(papersize_custom_width)},
    {VESK_PRINT_PATH_FORMAT, "papersize_custom_height", nullptr, 0, Rule::Number, U16(papersize_custom_height)},
    {VESK_PRINT_PATH_FORMAT, "imagecorrection", VESK_TABLE(IMAGECORRECTION), Rule::One, U16(imagecorrection)},
    {VESK_PRINT_PATH_FORMAT, "sharpness", VESK_TABLE(SHARPNESS), Rule::One, U16(sharpness)},
    {VESK_PRINT_PATH_FORMAT, "printscaling", VESK_TABLE(PRINTSCALING), Rule::One, U16(printscaling)},
    {VESK_PRINT_PATH_FORMAT, "borderlessextension", VESK_TABLE(BORDERLESSEXTENSION), Rule::One,
     U16(borderlessextension)},
    {VESK_PRINT_PATH_FORMAT, "spotcolor_filter", nullptr, 0, Rule::Number, U16(spotcolor_filter)},
};
#undef U16
static_assert(sizeof(kElements) / sizeof(kElements[0]) == 34);

uint16_t& rowField(VESK_PRINT_SETTINGS* s, size_t offset) {
  return *reinterpret_cast<uint16_t*>(reinterpret_cast<char*>(s) + offset);
}
int32_t& numberField(VESK_PRINT_SETTINGS* s, size_t offset) {
  return *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(s) + offset);
}

bool given(uint16_t row) { return row != VESK_ROW_NONE; }

// Membership of a value in one capability list of the print service.
bool listed(const char* cap, uint32_t capLength, const char* format, const char* element,
            const VESK_VALUE_NAME* table, uint16_t rows, int32_t value) {
  VESK_VALUE_LIST_REQUEST req = VESK_PrintRequest(format, element, VESK_LIST_MODE_VALUES, table, rows);
  return VESK_FindCapabilityValue(cap, capLength, value, &req) >= 0;
}

// The borderless mode the printer honours for a request of OFF (1) or ON (2).
uint16_t honouredBorderless(uint16_t request, const VESK_PAPERTYPE_DEPENDENT_INFO& type,
                            const VESK_PAPERSIZE_DEPENDENT_INFO& size, const VESK_INPUTBIN_DEPENDENT_INFO& bin) {
  const bool off = type.borderless_off == 2, on = type.borderless_on == 2;
  const bool bordered = size.printarea_border_width != 0 && size.printarea_border_height != 0;
  const bool borderless = size.printarea_borderless_width != 0 && size.printarea_borderless_height != 0;
  bool binBorder = true, binBorderless = true;
  for (int i = 0; i < 4; ++i) {
    binBorder = binBorder && bin.margin_border[i] != -1;
    binBorderless = binBorderless && bin.margin_borderless[i] != INT_MAX;
  }
  if (request == 2) {
    if (on && borderless) return 2;
    if (off && bordered) return 1;
    if (on && binBorderless) return 2;
    if (off && binBorder) return 1;
  } else {
    if (off && bordered) return 1;
    if (on && borderless) return 2;
    if (off && binBorder) return 1;
    if (on && binBorderless) return 2;
  }
  return 0;
}

template <size_t N>
bool among(const uint16_t (&rows)[N], uint16_t value, size_t first = N) {
  for (size_t i = 0; i < N && i < first; ++i) {
    if (rows[i] == value) return true;
  }
  return false;
}

}  // namespace

int32_t VESK_ParseCapabilityResponsePrint_DefaultSettings(const VESK_PAPERSIZE_TABLE* paperSizes,
                                                          const char* configuration, uint32_t configurationLength,
                                                          const char* capability, uint32_t capabilityLength,
                                                          VESK_PRINT_SETTINGS* settings) {
  if (!paperSizes || !paperSizes->rows || !paperSizes->rowCount || !configuration || !configurationLength ||
      !settings) {
    return VESK_ERROR_PARAMETER;
  }
  if (settings->version != 7) return VESK_ERROR_VERSION;
  VESK_InitPrintSettings(settings);
  int32_t r = VESK_CheckResponseResult(configuration, configurationLength, VESK_ROW_GETCONFIGURATION_RESPONSE);
  if (r < 0) return r;
  int32_t stapleside = VESK_ROW_NONE;
  for (const Element& e : kElements) {
    const VESK_VALUE_NAME* table = e.table;
    uint16_t rows = e.rows;
    if (e.rule == Rule::Required && !table) {
      table = paperSizes->rows;
      rows = paperSizes->rowCount;
    }
    List l;
    r = l.read(configuration, configurationLength, e.format, e.name, VESK_LIST_MODE_VALUES, table, rows);
    if (r < 0) return r;
    const uint32_t n = l.count();
    if (e.rule == Rule::Number) {
      if (n) numberField(settings, e.field) = l.at(0).value;
      continue;
    }
    if (e.rule == Rule::Required && !n) return VESK_NOTHING;
    if (!n) continue;
    if (e.rule == Rule::Multitray) {
      if (n > 2) return VESK_ERROR_PARAMETER;
      rowField(settings, e.field) = n == 2 ? 3 : static_cast<uint16_t>(l.at(0).value);
      continue;
    }
    if (n > 1) return VESK_ERROR_PARAMETER;
    const int32_t row = l.at(0).value;
    switch (e.rule) {
      case Rule::Stapleside:
        stapleside = row;
        break;
      case Rule::Duplex:
        rowField(settings, e.field) =
            row == 2 && (stapleside == 1 || stapleside == 2) ? static_cast<uint16_t>(2 + stapleside)
                                                              : static_cast<uint16_t>(row);
        break;
      case Rule::Inputbin: {
        if (!capability || !capabilityLength) return VESK_ERROR_PARAMETER;
        int32_t id = VESK_InputbinToInputbinId(capability, capabilityLength, static_cast<uint16_t>(row)) & 0xFFFF;
        if (id == VESK_ROW_NONE) return VESK_NOTHING;
        settings->inputbin = static_cast<uint16_t>(id);
        break;
      }
      default:
        rowField(settings, e.field) = static_cast<uint16_t>(row);
        break;
    }
  }
  return 0;
}

int32_t VESK_CheckConflict(const VESK_PAPERSIZE_TABLE* paperSizes, const char* cap, uint32_t capLength,
                           const VESK_PRINT_SETTINGS* s) {
  if (!cap || !capLength || !paperSizes || !paperSizes->rows || !paperSizes->rowCount || !s || s->version != 7 ||
      !given(s->papersize) || !given(s->papertype)) {
    return VESK_ERROR_PARAMETER;
  }
  if (given(s->printquality) && given(s->printquality_level)) return VESK_ERROR_BUFFER;

  // 1. The paper type and paper size select their dependent records.
  VESK_VALUE_LIST_REQUEST req =
      VESK_PrintRequest(VESK_PRINT_PATH_FORMAT, "papertype", VESK_LIST_MODE_VALUES, VESK_TABLE(PAPERTYPE));
  int32_t typeIndex = VESK_FindCapabilityValue(cap, capLength, s->papertype, &req);
  if (typeIndex < 0) return VESK_ERROR_PARAMETER;
  req = VESK_PrintRequest(VESK_PRINT_PATH_FORMAT, "papersize", VESK_LIST_MODE_VALUES, paperSizes->rows,
                          paperSizes->rowCount);
  int32_t sizeIndex = VESK_FindCapabilityValue(cap, capLength, s->papersize, &req);
  if (sizeIndex < 0) return VESK_ERROR_PARAMETER;
  VESK_PAPERTYPE_DEPENDENT_INFO type;
  type.version = 4;
  VESK_InitPapertypeDependentInfo(&type);
  int32_t r = VESK_ParseCapabilityResponsePrint_PapertypeDependentInfo(cap, capLength, &typeIndex, &type);
  if (r < 0) return r;
  VESK_PAPERSIZE_DEPENDENT_INFO size;
  size.version = 4;
  VESK_InitPapersizeDependentInfo(&size);
  r = VESK_ParseCapabilityResponsePrint_PapersizeDependentInfo(paperSizes, cap, capLength, &sizeIndex, &size);
  if (r < 0) return r;

  // 2. The input bin, or an empty one.
  VESK_INPUTBIN_DEPENDENT_INFO bin;
  VESK_InitInputbinDependentInfo(&bin);
  if (given(s->inputbin)) {
    VESK_INPUTBIN_DEPENDENT_INFO* bins = nullptr;
    int32_t count = 0;
    if (VESK_ParseCapabilityResponsePrint_InputbinDependentInfo(cap, capLength, &bins, &count) < 0) {
      return VESK_ERROR_LIST;
    }
    bool found = false;
    for (int32_t i = 0; i < count && !found; ++i) {
      if (bins[i].inputbinid == s->inputbin) {
        bin = bins[i];
        found = true;
      }
    }
    VESK_Free(bins);
    if (!found) return VESK_ERROR_PARAMETER;
  }

  // 3. Borderless as the printer can honour it.
  if (given(s->borderlessprint)) {
    if (s->borderlessprint != 1 && s->borderlessprint != 2) return VESK_ERROR_PARAMETER;
    if (honouredBorderless(s->borderlessprint, type, size, bin) != s->borderlessprint) return VESK_ERROR_CONFLICT;
  }
  // 4. Colour mode of the paper type.
  if (given(s->printcolormode) && !among(type.printcolormode, s->printcolormode)) return VESK_ERROR_CONFLICT;
  // 5. Duplex.
  if (given(s->duplexprint) && s->duplexprint != 1) {
    const bool duplexArea = size.printarea_duplex_width != 0 && size.printarea_duplex_height != 0;
    if (type.duplexprint[0] == VESK_ROW_NONE || !among(type.duplexprint, s->duplexprint) || !duplexArea)
      return VESK_ERROR_CONFLICT;
  }
  // 6. Named quality of the colour mode and borderless state.
  if (given(s->printquality)) {
    uint16_t mode = given(s->printcolormode) ? s->printcolormode : 0;
    uint16_t border = given(s->borderlessprint) ? s->borderlessprint : 0;
    if (mode >= VESK_QUALITY_MODES || border >= VESK_QUALITY_BORDER) return VESK_ERROR_PARAMETER;
    if (!among(type.printquality[mode][border], s->printquality, 5)) return VESK_ERROR_CONFLICT;
  }
  // 7. Input bin of both the paper type and the paper size.
  if (given(s->inputbin)) {
    uint16_t row = static_cast<uint16_t>(VESK_InputbinIdToInputbin(cap, capLength, s->inputbin) & 0xFFFF);
    if (row == VESK_ROW_NONE || !among(type.availableinputbin, row, 10) || !among(size.availableinputbin, row, 10))
      return VESK_ERROR_CONFLICT;
  }
  // 8. Multi-tray.
  if (given(s->multitray_type) &&
      (s->multitray_type >= 5 || !listed(cap, capLength, VESK_MULTITRAY_PATH_FORMAT, "multitray_type",
                                         VESK_TABLE(MULTITRAY_TYPE), s->multitray_type)))
    return VESK_ERROR_PARAMETER;
  if (given(s->multitray_object_pos)) {
    if (s->multitray_object_pos >= 4) return VESK_ERROR_PARAMETER;
    auto pos = [&](int32_t v) {
      return listed(cap, capLength, VESK_MULTITRAY_PATH_FORMAT, "multitray_object_pos",
                    VESK_TABLE(MULTITRAY_OBJECT_POS), v);
    };
    if (s->multitray_object_pos == 3 ? !(pos(1) && pos(2)) : !pos(s->multitray_object_pos))
      return VESK_ERROR_PARAMETER;
  }
  // 9. Quality level, custom paper type, purpose.
  if (given(s->printquality_level) &&
      (s->printquality_level >= 7 || !listed(cap, capLength, VESK_PRINT_PATH_FORMAT, "printquality type=\"level\"",
                                             VESK_TABLE(PRINTQUALITY_LEVEL), s->printquality_level)))
    return VESK_ERROR_PARAMETER;
  if (given(s->custom_papertype) &&
      (s->papertype != 28 || s->custom_papertype >= 124 ||
       !listed(cap, capLength, VESK_PRINT_PATH_FORMAT, "custom_papertype", VESK_TABLE(CUSTOM_PAPERTYPE),
               s->custom_papertype)))
    return VESK_ERROR_PARAMETER;
  if (given(s->print_purpose) &&
      (s->print_purpose >= 6 || !listed(cap, capLength, VESK_PRINT_PATH_FORMAT, "print_purpose",
                                        VESK_TABLE(PRINT_PURPOSE), s->print_purpose)))
    return VESK_ERROR_PARAMETER;
  // 10. Colour intent of the colour mode.
  if (given(s->printcolormode_intent)) {
    if (s->printcolormode_intent >= 9 || !given(s->printcolormode) || s->printcolormode >= 6)
      return VESK_ERROR_PARAMETER;
    VESK_PRINTCOLORMODE_INTENT_INFO* modes = nullptr;
    int32_t count = 0;
    r = VESK_ParseCapabilityResponsePrint_PrintColorModeIntentInfo(cap, capLength, &modes, &count);
    if (r < 0) return r;
    int32_t answer = VESK_ERROR_PARAMETER;
    for (int32_t i = 0; i < count; ++i) {
      if (modes[i].printcolormode != s->printcolormode) continue;
      answer = among(modes[i].intents, s->printcolormode_intent, 9) ? 0 : VESK_ERROR_CONFLICT;
      break;
    }
    VESK_Free(modes);
    if (answer < 0) return answer;
  }
  // 11. Orientation.
  if (given(s->paper_orient) &&
      (s->paper_orient >= 4 || !listed(cap, capLength, VESK_PRINT_PATH_FORMAT, "paper_orient",
                                       VESK_TABLE(PAPER_ORIENT), s->paper_orient)))
    return VESK_ERROR_PARAMETER;
  // 12. Print area elements the printer must know.
  const struct {
    bool set;
    int32_t kind;
  } areas[4] = {{s->printarea_left != VESK_ORIGIN_NONE, VESK_CAP_PRINTAREA_LEFT},
                {s->printarea_top != VESK_ORIGIN_NONE, VESK_CAP_PRINTAREA_TOP},
                {s->printarea_width != VESK_NUM_NONE, VESK_CAP_PRINTAREA_WIDTH},
                {s->printarea_height != VESK_NUM_NONE, VESK_CAP_PRINTAREA_HEIGHT}};
  for (const auto& a : areas) {
    if (!a.set) continue;
    uint16_t* list = nullptr;
    int32_t count = 0;
    r = VESK_GetCapabilityList(paperSizes, cap, capLength, a.kind, &list, &count);
    if (r < 0) return r;
    bool present = count && list[0] == 2;
    VESK_Free(list);
    if (!present) return VESK_ERROR_PARAMETER;
  }
  // 13. Rows that must be listed.
  const struct {
    uint16_t value;
    uint16_t bound;
    const char* element;
    const VESK_VALUE_NAME* table;
    uint16_t rows;
    bool zeroIsUnset;
  } rowsToCheck[] = {
      {s->rollfit, 3, "rollfit", VESK_TABLE(ROLLFIT), false},
      {s->paper_save, 4, "paper_save", VESK_TABLE(PAPER_SAVE), false},
      {s->grayscale_through_mode, 3, "grayscale_through_mode", VESK_TABLE(GRAYSCALE_THROUGH_MODE), false},
      {s->rotate, 4, "rotate", VESK_TABLE(ROTATE), false},
      {s->fit_page, 4, "fit_page", VESK_TABLE(FIT_PAGE), false},
      {s->rendering_resolution, 3, "rendering_resolution", VESK_TABLE(RENDERING_RESOLUTION), false},
      {s->imagecorrection, 4, "imagecorrection print_use=\"photo\"", VESK_TABLE(IMAGECORRECTION), true},
      {s->sharpness, 4, "sharpness print_use=\"photo\"", VESK_TABLE(SHARPNESS), true},
      {s->printscaling, 3, "printscaling", VESK_TABLE(PRINTSCALING), true},
      {s->borderlessextension, 5, "borderlessextension", VESK_TABLE(BORDERLESSEXTENSION), true},
  };
  for (const auto& c : rowsToCheck) {
    if (!given(c.value) || (c.zeroIsUnset && c.value == 0)) continue;
    if (c.value >= c.bound || !listed(cap, capLength, VESK_PRINT_PATH_FORMAT, c.element, c.table, c.rows, c.value))
      return VESK_ERROR_PARAMETER;
  }
  // 14. Spot colour filter inside the printer's range.
  if (s->spotcolor_filter != VESK_NUM_NONE) {
    int32_t lo = 0, hi = 0;
    r = VESK_GetSpotColorFilterRange(cap, capLength, &lo, &hi);
    if (r < 0) return r;
    uint32_t v = static_cast<uint32_t>(s->spotcolor_filter);
    if (v < static_cast<uint32_t>(lo) || v > static_cast<uint32_t>(hi)) return VESK_ERROR_PARAMETER;
  }
  return 0;
}
