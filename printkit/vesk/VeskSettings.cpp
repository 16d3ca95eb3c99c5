/*
 * Turns a printer's configuration response into a settings record, and tests such a record against
 * the printer's capability response. The parser is driven by kElements: it queues a list per row,
 * scans the configuration once, then stores the results in table order, some of them through a
 * special rule. The conflict check runs a fixed row of small functions over one shared Conflict;
 * its first two look up the records that depend on paper type, paper size and input bin, and later
 * ones read them. The two halves share encodings: an input bin is kept as its id, and object
 * position 3 stands for positions 1 and 2 together.
 */
#include "printkit/vesk/VeskSettings.h"

#include "printkit/vesk/VeskCapability.h"
#include "printkit/vesk/VeskHolders.h"
#include "printkit/vesk/VeskListRead.h"
#include "printkit/vesk/VeskRecords.h"
#include "printkit/vesk/VeskResponse.h"
#include "printkit/vesk/VeskTables.h"
#include "printkit/vesk/VeskText.h"

using vesk::List;

namespace {

// How the parser treats the values found for an element. Required ends the parse when there is
// none; the other rules leave the field as initialised. Number takes the first value and ignores
// further ones, Multitray accepts up to two, and the rest fail on a second value. Stapleside is
// not stored but held back for Duplex, and Inputbin is translated through the capability response.
enum class Rule { Required, One, Number, Stapleside, Duplex, Multitray, Inputbin };

// One row of the parser's table: where the element is found, how its text becomes a value, and
// where that value goes.
struct Element {
  const char* format;
  const char* name;
  const VESK_VALUE_NAME* table;  // null: the caller's paper sizes (Required) or a number
  uint16_t rows;
  // Also decides the width of the write: Number writes an int32_t, the storing rules other than it
  // a uint16_t. A rule that does not fit the field's type would overwrite its neighbour or fill
  // half of it.
  Rule rule;
  // Stapleside rows carry 0 here, and the parser does not use it for them.
  size_t field;  // offset of the field in VESK_PRINT_SETTINGS
};

// Gives just the offset, for 16-bit and 32-bit fields alike; the width comes from the rule.
#define U16(f) offsetof(VESK_PRINT_SETTINGS, f)
// The order matters. The two Required rows come first, so a response without them ends before
// other fields are judged, and stapleside must stand before duplexprint, which uses the value
// remembered from it. The two printquality rows differ by their type attribute and fill separate
// fields.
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
// A row added or removed must be matched here; the parser's arrays take their size from the table
// itself.
static_assert(sizeof(kElements) / sizeof(kElements[0]) == 34);

// The offset must come from a uint16_t field of the record, since the cast checks nothing.
uint16_t& rowField(VESK_PRINT_SETTINGS* s, size_t offset) {
  return *reinterpret_cast<uint16_t*>(reinterpret_cast<char*>(s) + offset);
}
// The same for the int32_t fields, those of the Number rows.
int32_t& numberField(VESK_PRINT_SETTINGS* s, size_t offset) {
  return *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(s) + offset);
}

// For the 16-bit row fields. The numeric fields have their own unset marks, VESK_NUM_NONE and
// VESK_ORIGIN_NONE.
bool given(uint16_t row) { return row != VESK_ROW_NONE; }

// Membership of a value in one capability list of the print service.
bool listed(const char* cap, uint32_t capLength, const char* format, const char* element,
            const VESK_VALUE_NAME* table, uint16_t rows, int32_t value) {
  // The lookup answers the position in the printer's list, or a negative number. A failed lookup
  // therefore counts as not listed, and callers cannot tell the two apart.
  VESK_VALUE_LIST_REQUEST req = VESK_PrintRequest(format, element, VESK_LIST_MODE_VALUES, table, rows);
  return VESK_FindCapabilityValue(cap, capLength, value, &req) >= 0;
}

// The borderless mode the printer honours for a request of OFF (1) or ON (2).
uint16_t honouredBorderless(uint16_t request, const VESK_PAPERTYPE_DEPENDENT_INFO& type,
                            const VESK_PAPERSIZE_DEPENDENT_INFO& size, const VESK_INPUTBIN_DEPENDENT_INFO& bin) {
  // In both fields 2 is the value that counts as the paper type offering the mode.
  const bool off = type.borderless_off == 2, on = type.borderless_on == 2;
  // An area counts when both its sides are non-zero; a width without a height is no area.
  const bool bordered = size.printarea_border_width != 0 && size.printarea_border_height != 0;
  const bool borderless = size.printarea_borderless_width != 0 && size.printarea_borderless_height != 0;
  // One unset margin out of the four rules the bin out for that mode. The marks differ: -1 for the
  // bordered margins, INT_MAX for the borderless ones.
  bool binBorder = true, binBorderless = true;
  for (int i = 0; i < 4; ++i) {
    binBorder = binBorder && bin.margin_border[i] != -1;
    binBorderless = binBorderless && bin.margin_borderless[i] != INT_MAX;
  }
  // The paper size's areas are tried for both modes before the bin's margins are looked at, with
  // the requested mode first in each round. For example, a request of 2 with both modes offered,
  // no borderless area but a bordered one gives 1, even if the bin has all four borderless
  // margins.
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
  // Neither mode can be had. As 0 equals no valid request, checkBorderless reports a conflict.
  return 0;
}

// Searches the first entries of a fixed array, the whole of it by default. The loop stops at the
// smaller of N and first, so a limit larger than the array does not read past its end.
template <size_t N>
bool among(const uint16_t (&rows)[N], uint16_t value, size_t first = N) {
  for (size_t i = 0; i < N && i < first; ++i) {
    if (rows[i] == value) return true;
  }
  return false;
}

}  // namespace

// The caller sets version to 7 beforehand. Fields whose element is missing keep their initialised
// value, and when the parse stops midway the fields stored up to then stay filled, so the record
// is complete only on a 0 answer.
int32_t VESK_ParseCapabilityResponsePrint_DefaultSettings(const VESK_PAPERSIZE_TABLE* paperSizes,
                                                          const char* configuration, uint32_t configurationLength,
                                                          const char* capability, uint32_t capabilityLength,
                                                          VESK_PRINT_SETTINGS* settings) {
  // Done ahead of the argument checks, so a record of the right version is reset even when another
  // argument is then refused.
  if (settings && settings->version == 7) VESK_InitPrintSettings(settings);
  // The capability response is not required here; it is needed only once the configuration names
  // an input bin.
  if (!paperSizes || !paperSizes->rows || !paperSizes->rowCount || !configuration || !configurationLength ||
      !settings) {
    return VESK_ERROR_PARAMETER;
  }
  // Tested after the pointers, so a bad argument is reported before a wrong version.
  if (settings->version != 7) return VESK_ERROR_VERSION;
  // The check and all 34 lists in one scan of the configuration.
  constexpr size_t kCount = sizeof(kElements) / sizeof(kElements[0]);
  vesk::Batch batch;
  batch.addCheck();
  List lists[kCount];
  for (size_t i = 0; i < kCount; ++i) {
    const Element& e = kElements[i];
    // True for papersize alone: its names come from the caller's table. Number rows have no table
    // either, but pass their null and 0 on as they are.
    const bool sizes = e.rule == Rule::Required && !e.table;
    lists[i].queue(batch, e.format, e.name, VESK_LIST_MODE_VALUES, sizes ? paperSizes->rows : e.table,
                   sizes ? paperSizes->rowCount : e.rows);
  }
  int32_t r = batch.run(configuration, configurationLength);
  if (r < 0) return r;
  // The response as a whole must pass before any of its lists is used.
  r = batch.checkResult(VESK_ROW_GETCONFIGURATION_RESPONSE);
  if (r < 0) return r;
  // Starts as unset, so a duplex value without a staple side is stored unchanged.
  int32_t stapleside = VESK_ROW_NONE;
  for (size_t i = 0; i < kCount; ++i) {
    const Element& e = kElements[i];
    List& l = lists[i];
    r = l.take(batch);
    if (r < 0) return r;
    const uint32_t n = l.count();
    if (e.rule == Rule::Number) {
      // Without a value the field keeps its unset mark, which the conflict check later skips.
      if (n) numberField(settings, e.field) = l.at(0).value;
      continue;
    }
    if (e.rule == Rule::Required && !n) return VESK_NOTHING;
    if (!n) continue;
    if (e.rule == Rule::Multitray) {
      if (n > 2) return VESK_ERROR_PARAMETER;
      // Two values mean both positions and are stored as 3; a single one is stored as its own row.
      // checkMultitray takes the 3 apart again.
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
        // Folds the staple side into the duplex value: row 2 with staple side 1 gives 3, and with
        // staple side 2 gives 4. Other duplex rows, and row 2 without one of these sides, are
        // stored as they are.
        rowField(settings, e.field) =
            row == 2 && (stapleside == 1 || stapleside == 2) ? static_cast<uint16_t>(2 + stapleside)
                                                              : static_cast<uint16_t>(row);
        break;
      case Rule::Inputbin: {
        if (!capability || !capabilityLength) return VESK_ERROR_PARAMETER;
        // The configuration names a bin by its row, while the record keeps the printer's id for
        // it. The answer is cut to 16 bits to compare it with VESK_ROW_NONE and to fit the field.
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

namespace {

// The paper type custom-media-type-orvane-custom: the one a custom medium goes with.
constexpr uint16_t kCustomPapertypeRow = 28;

// What the checks of one settings record share: the record, the capability
// answer and the dependent records that its paper type, paper size and input
// bin select (the first two checks fill them).
struct Conflict {
  const VESK_PAPERSIZE_TABLE* paperSizes;
  const char* cap;
  uint32_t capLength;
  // A reference, so the caller's record must outlive the checks; they only read it.
  const VESK_PRINT_SETTINGS& s;
  // Valid once selectTypeAndSize has succeeded.
  VESK_PAPERTYPE_DEPENDENT_INFO type{};
  VESK_PAPERSIZE_DEPENDENT_INFO size{};
  // Filled by selectInputBin; it stays an empty record when the settings name no bin.
  VESK_INPUTBIN_DEPENDENT_INFO bin{};

  // A row of a print-service list: inside its table and listed by the printer.
  bool offered(uint16_t value, const char* element, const VESK_VALUE_NAME* table, uint16_t rows) const {
    // The range test comes first, so a value outside the table is refused without searching the
    // capability response.
    return value < rows && listed(cap, capLength, VESK_PRINT_PATH_FORMAT, element, table, rows, value);
  }
};

// The paper type and paper size select their dependent records.
int32_t selectTypeAndSize(Conflict& c) {
  VESK_VALUE_LIST_REQUEST req =
      VESK_PrintRequest(VESK_PRINT_PATH_FORMAT, "papertype", VESK_LIST_MODE_VALUES, VESK_TABLE(PAPERTYPE));
  // Not just a test: the position found in the printer's list picks the dependent record read
  // below. The same holds for the paper size.
  int32_t typeIndex = VESK_FindCapabilityValue(c.cap, c.capLength, c.s.papertype, &req);
  if (typeIndex < 0) return VESK_ERROR_PARAMETER;
  req = VESK_PrintRequest(VESK_PRINT_PATH_FORMAT, "papersize", VESK_LIST_MODE_VALUES, c.paperSizes->rows,
                          c.paperSizes->rowCount);
  int32_t sizeIndex = VESK_FindCapabilityValue(c.cap, c.capLength, c.s.papersize, &req);
  if (sizeIndex < 0) return VESK_ERROR_PARAMETER;
  c.type.version = 4;
  VESK_InitPapertypeDependentInfo(&c.type);
  int32_t r = VESK_ParseCapabilityResponsePrint_PapertypeDependentInfo(c.cap, c.capLength, &typeIndex, &c.type);
  if (r < 0) return r;
  c.size.version = 4;
  VESK_InitPapersizeDependentInfo(&c.size);
  return VESK_ParseCapabilityResponsePrint_PapersizeDependentInfo(c.paperSizes, c.cap, c.capLength, &sizeIndex,
                                                                  &c.size);
}

// The input bin asked for, or an empty one.
int32_t selectInputBin(Conflict& c) {
  // Initialised before the early return, because checkBorderless reads the bin's margins even when
  // no bin was asked for.
  VESK_InitInputbinDependentInfo(&c.bin);
  if (!given(c.s.inputbin)) return 0;
  vesk::Block<VESK_INPUTBIN_DEPENDENT_INFO> bins;
  int32_t count = 0;
  // Whatever the reason for the failure, it is reported as VESK_ERROR_LIST.
  if (VESK_ParseCapabilityResponsePrint_InputbinDependentInfo(c.cap, c.capLength, bins.out(), &count) < 0)
    return VESK_ERROR_LIST;
  for (int32_t i = 0; i < count; ++i) {
    // Compared by id, the form in which the record keeps its bin, not by row.
    if (bins[i].inputbinid == c.s.inputbin) {
      // Copied, since the list is local to this function while later checks still need the record.
      c.bin = bins[i];
      return 0;
    }
  }
  return VESK_ERROR_PARAMETER;
}

// Borderless as the printer can honour it.
int32_t checkBorderless(Conflict& c) {
  // Values other than 1 and 2 are a parameter error; a valid one the printer would replace is a
  // conflict. So a request of 2 that can only be honoured as 1 fails here instead of being
  // changed.
  if (!given(c.s.borderlessprint)) return 0;
  if (c.s.borderlessprint != 1 && c.s.borderlessprint != 2) return VESK_ERROR_PARAMETER;
  return honouredBorderless(c.s.borderlessprint, c.type, c.size, c.bin) == c.s.borderlessprint ? 0
                                                                                               : VESK_ERROR_CONFLICT;
}

// The colour mode is one of the paper type's.
int32_t checkColorMode(Conflict& c) {
  return !given(c.s.printcolormode) || among(c.type.printcolormode, c.s.printcolormode) ? 0 : VESK_ERROR_CONFLICT;
}

// Duplex needs the paper type's duplex mode and a duplex print area.
int32_t checkDuplex(Conflict& c) {
  // Row 1 passes without a look at the paper's duplex abilities.
  if (!given(c.s.duplexprint) || c.s.duplexprint == 1) return 0;
  const bool duplexArea = c.size.printarea_duplex_width != 0 && c.size.printarea_duplex_height != 0;
  // VESK_ROW_NONE in the first entry marks a paper type without any duplex mode.
  if (c.type.duplexprint[0] == VESK_ROW_NONE || !among(c.type.duplexprint, c.s.duplexprint) || !duplexArea)
    return VESK_ERROR_CONFLICT;
  return 0;
}

// The named quality is one of its colour mode and borderless state.
int32_t checkQuality(Conflict& c) {
  if (!given(c.s.printquality)) return 0;
  // An unset colour mode or borderless state uses index 0 of the quality table. With colour mode 2
  // and borderless unset, the list searched is printquality[2][0].
  const uint16_t mode = given(c.s.printcolormode) ? c.s.printcolormode : 0;
  const uint16_t border = given(c.s.borderlessprint) ? c.s.borderlessprint : 0;
  // Must come before the table is indexed, as both numbers are taken from the caller's record.
  if (mode >= VESK_QUALITY_MODES || border >= VESK_QUALITY_BORDER) return VESK_ERROR_PARAMETER;
  return among(c.type.printquality[mode][border], c.s.printquality, VESK_ROWS_PRINTQUALITY) ? 0 : VESK_ERROR_CONFLICT;
}

// The input bin serves both the paper type and the paper size.
int32_t checkInputBin(Conflict& c) {
  if (!given(c.s.inputbin)) return 0;
  // The dependent records list bins by row, so the stored id is turned back into one, the reverse
  // of what the parser did.
  const uint16_t row = static_cast<uint16_t>(VESK_InputbinIdToInputbin(c.cap, c.capLength, c.s.inputbin) & 0xFFFF);
  // The unset mark is ruled out before the searches, so it cannot be taken for a bin by matching
  // an entry that holds it.
  if (row == VESK_ROW_NONE || !among(c.type.availableinputbin, row, VESK_ROWS_INPUTBIN) ||
      !among(c.size.availableinputbin, row, VESK_ROWS_INPUTBIN))
    return VESK_ERROR_CONFLICT;
  return 0;
}

// The multi-tray kind and object positions the printer lists; both positions
// (3) need each of them listed.
int32_t checkMultitray(Conflict& c) {
  // Kind and positions are judged independently: an unset kind does not skip the positions.
  if (given(c.s.multitray_type) && (c.s.multitray_type >= VESK_ROWS_MULTITRAY_TYPE ||
                                    !listed(c.cap, c.capLength, VESK_MULTITRAY_PATH_FORMAT, "multitray_type",
                                            VESK_TABLE(MULTITRAY_TYPE), c.s.multitray_type)))
    return VESK_ERROR_PARAMETER;
  if (!given(c.s.multitray_object_pos)) return 0;
  if (c.s.multitray_object_pos >= VESK_ROWS_MULTITRAY_OBJECT_POS) return VESK_ERROR_PARAMETER;
  auto position = [&](int32_t v) {
    return listed(c.cap, c.capLength, VESK_MULTITRAY_PATH_FORMAT, "multitray_object_pos",
                  VESK_TABLE(MULTITRAY_OBJECT_POS), v);
  };
  // The printer lists the single positions, so a stored 3 is tested as 1 and 2, and both must be
  // there.
  const bool listedAll =
      c.s.multitray_object_pos == 3 ? position(1) && position(2) : position(c.s.multitray_object_pos);
  return listedAll ? 0 : VESK_ERROR_PARAMETER;
}

// The element text carries the type attribute, which keeps this list apart from the named
// qualities that checkQuality handles.
int32_t checkQualityLevel(Conflict& c) {
  return !given(c.s.printquality_level) ||
                 c.offered(c.s.printquality_level, "printquality type=\"level\"", VESK_TABLE(PRINTQUALITY_LEVEL))
             ? 0
             : VESK_ERROR_PARAMETER;
}

// A custom medium only on the custom paper type.
int32_t checkCustomPapertype(Conflict& c) {
  // Two conditions with one answer: the paper type must be row 28, and the printer must list the
  // medium.
  if (!given(c.s.custom_papertype)) return 0;
  return c.s.papertype == kCustomPapertypeRow &&
                 c.offered(c.s.custom_papertype, "custom_papertype", VESK_TABLE(CUSTOM_PAPERTYPE))
             ? 0
             : VESK_ERROR_PARAMETER;
}

int32_t checkPrintPurpose(Conflict& c) {
  return !given(c.s.print_purpose) || c.offered(c.s.print_purpose, "print_purpose", VESK_TABLE(PRINT_PURPOSE))
             ? 0
             : VESK_ERROR_PARAMETER;
}

// The colour intent is one of its colour mode's.
int32_t checkColorIntent(Conflict& c) {
  if (!given(c.s.printcolormode_intent)) return 0;
  // An intent has meaning only together with a colour mode, so an unset mode is an error here, not
  // a reason to skip.
  if (c.s.printcolormode_intent >= VESK_ROWS_PRINTCOLORMODE_INTENT || !given(c.s.printcolormode) ||
      c.s.printcolormode >= VESK_ROWS_PRINTCOLORMODE)
    return VESK_ERROR_PARAMETER;
  vesk::Block<VESK_PRINTCOLORMODE_INTENT_INFO> modes;
  int32_t count = 0;
  int32_t r = VESK_ParseCapabilityResponsePrint_PrintColorModeIntentInfo(c.cap, c.capLength, modes.out(), &count);
  if (r < 0) return r;
  for (int32_t i = 0; i < count; ++i) {
    // The first entry for the colour mode decides. An intent missing from it is a conflict,
    // whereas a mode without any entry is a parameter error after the loop.
    if (modes[i].printcolormode != c.s.printcolormode) continue;
    return among(modes[i].intents, c.s.printcolormode_intent, VESK_ROWS_PRINTCOLORMODE_INTENT) ? 0
                                                                                               : VESK_ERROR_CONFLICT;
  }
  return VESK_ERROR_PARAMETER;
}

int32_t checkOrientation(Conflict& c) {
  return !given(c.s.paper_orient) || c.offered(c.s.paper_orient, "paper_orient", VESK_TABLE(PAPER_ORIENT))
             ? 0
             : VESK_ERROR_PARAMETER;
}

// Each print-area element set must be one the printer knows.
int32_t checkPrintArea(Conflict& c) {
  // Left and top have a different unset mark from width and height, so the set flags are worked
  // out per field.
  const struct {
    bool set;
    int32_t kind;
  } areas[] = {{c.s.printarea_left != VESK_ORIGIN_NONE, VESK_CAP_PRINTAREA_LEFT},
               {c.s.printarea_top != VESK_ORIGIN_NONE, VESK_CAP_PRINTAREA_TOP},
               {c.s.printarea_width != VESK_NUM_NONE, VESK_CAP_PRINTAREA_WIDTH},
               {c.s.printarea_height != VESK_NUM_NONE, VESK_CAP_PRINTAREA_HEIGHT}};
  for (const auto& a : areas) {
    if (!a.set) continue;
    vesk::Block<uint16_t> list;
    int32_t count = 0;
    int32_t r = VESK_GetCapabilityList(c.paperSizes, c.cap, c.capLength, a.kind, list.out(), &count);
    if (r < 0) return r;
    // The element counts as known when its list starts with 2; the count is tested first because
    // an empty list has no entry to read. The numbers set in the record play no part here.
    if (!count || list[0] != 2) return VESK_ERROR_PARAMETER;
  }
  return 0;
}

// The remaining rows must be listed; for the later ones row 0 means unset.
int32_t checkListedRows(Conflict& c) {
  // VESK_TABLE fills two members, the table and its row count. Image correction and sharpness are
  // looked up under their photo variant, although the parser reads them by the plain name.
  const struct {
    uint16_t value;
    const char* element;
    const VESK_VALUE_NAME* table;
    uint16_t rows;
    bool zeroIsUnset;
  } rows[] = {
      {c.s.rollfit, "rollfit", VESK_TABLE(ROLLFIT), false},
      {c.s.paper_save, "paper_save", VESK_TABLE(PAPER_SAVE), false},
      {c.s.grayscale_through_mode, "grayscale_through_mode", VESK_TABLE(GRAYSCALE_THROUGH_MODE), false},
      {c.s.rotate, "rotate", VESK_TABLE(ROTATE), false},
      {c.s.fit_page, "fit_page", VESK_TABLE(FIT_PAGE), false},
      {c.s.rendering_resolution, "rendering_resolution", VESK_TABLE(RENDERING_RESOLUTION), false},
      {c.s.imagecorrection, "imagecorrection print_use=\"photo\"", VESK_TABLE(IMAGECORRECTION), true},
      {c.s.sharpness, "sharpness print_use=\"photo\"", VESK_TABLE(SHARPNESS), true},
      {c.s.printscaling, "printscaling", VESK_TABLE(PRINTSCALING), true},
      {c.s.borderlessextension, "borderlessextension", VESK_TABLE(BORDERLESSEXTENSION), true},
  };
  for (const auto& row : rows) {
    // With sharpness 0 the row is skipped, while rollfit 0 is looked up like any other value.
    if (!given(row.value) || (row.zeroIsUnset && row.value == 0)) continue;
    if (!c.offered(row.value, row.element, row.table, row.rows)) return VESK_ERROR_PARAMETER;
  }
  return 0;
}

// The spot colour filter lies inside the printer's range.
int32_t checkSpotColorFilter(Conflict& c) {
  if (c.s.spotcolor_filter == VESK_NUM_NONE) return 0;
  int32_t lo = 0, hi = 0;
  int32_t r = VESK_GetSpotColorFilterRange(c.cap, c.capLength, &lo, &hi);
  if (r < 0) return r;
  // Compared as unsigned, so a negative filter becomes a huge number: with a range of 0 to 100, -1
  // turns into 4294967295 and is refused.
  const uint32_t v = static_cast<uint32_t>(c.s.spotcolor_filter);
  return v < static_cast<uint32_t>(lo) || v > static_cast<uint32_t>(hi) ? VESK_ERROR_PARAMETER : 0;
}

// In this order: the first check that fails gives the answer.
int32_t (*const kConflictChecks[])(Conflict&) = {
    selectTypeAndSize, selectInputBin, checkBorderless,   checkColorMode,       checkDuplex,       checkQuality,
    checkInputBin,     checkMultitray, checkQualityLevel, checkCustomPapertype, checkPrintPurpose, checkColorIntent,
    checkOrientation,  checkPrintArea, checkListedRows,   checkSpotColorFilter,
};

}  // namespace

// Answers 0 when the settings can be used together on this printer, otherwise the error of the
// first check that failed. A wrong version counts as a parameter error here, unlike in the parser.
int32_t VESK_CheckConflict(const VESK_PAPERSIZE_TABLE* paperSizes, const char* cap, uint32_t capLength,
                           const VESK_PRINT_SETTINGS* s) {
  // Paper size and paper type must be given, as the first check selects its records by them.
  if (!cap || !capLength || !paperSizes || !paperSizes->rows || !paperSizes->rowCount || !s || s->version != 7 ||
      !given(s->papersize) || !given(s->papertype)) {
    return VESK_ERROR_PARAMETER;
  }
  // The named quality and the quality level exclude each other; this is settled before the
  // capability response is read.
  if (given(s->printquality) && given(s->printquality_level)) return VESK_ERROR_BUFFER;
  // The dependent records are left out here and start zeroed, to be filled by the first two
  // checks.
  Conflict c{paperSizes, cap, capLength, *s};
  // The selecting checks have to run first: the borderless, colour mode, duplex, quality and input
  // bin checks read the records they fill.
  for (auto check : kConflictChecks) {
    int32_t r = check(c);
    if (r < 0) return r;
  }
  return 0;
}
