/*
 * Brings command records to a known starting state by assigning field after field instead of
 * clearing memory, because the starting value depends on the kind of field: table rows take
 * VESK_ROW_NONE, numbers VESK_NUM_NONE or INT_MAX, text buffers zero bytes, and some flags 1. The
 * functions share no state, so their order does not matter, and each one checks for a null record
 * before touching it. Only the print settings depend on something the caller has already stored,
 * their version. The last function reads a record instead of resetting it.
 */
#include "printkit/vesk/VeskRecords.h"

#include <cstring>

namespace {

// N is deduced from the array itself, so the whole array is filled whatever its declared length,
// and a plain pointer does not compile.
template <size_t N>
void fillRows(uint16_t (&rows)[N]) {
  for (auto& r : rows) r = VESK_ROW_NONE;
}

// The value is a parameter because some records mark an unset number with INT_MAX and others with
// VESK_NUM_NONE.
template <size_t N>
void fillNumbers(int32_t (&numbers)[N], int32_t value) {
  for (auto& n : numbers) n = value;
}

}  // namespace

// The version is read, not set, so it must hold a value from 0 to 7 before the call. The steps add
// up: version 2 resets the three base fields, printcolormode and duplexprint, and leaves
// printquality and everything later untouched. A new field belongs under the version that
// introduced it, or callers with an older version get writes to fields they did not declare.
int32_t VESK_InitPrintSettings(VESK_PRINT_SETTINGS* s) {
  if (!s) return VESK_ERROR_PARAMETER;
  if (s->version > 7) return VESK_ERROR_BUFFER;
  const uint16_t v = s->version;
  s->papersize = s->papertype = s->borderlessprint = VESK_ROW_NONE;
  if (v >= 1) s->printcolormode = VESK_ROW_NONE;
  if (v >= 2) s->duplexprint = VESK_ROW_NONE;
  if (v >= 3) s->printquality = s->inputbin = s->papergap_capm = s->loadingmediatype_capm = VESK_ROW_NONE;
  if (v >= 4) s->multitray_type = s->multitray_object_pos = VESK_ROW_NONE;
  if (v >= 5) {
    s->printquality_level = s->custom_papertype = s->print_purpose = s->printcolormode_intent = s->paper_orient =
        VESK_ROW_NONE;
    // The origin has a marker of its own, VESK_ORIGIN_NONE, while width and height use the general
    // number marker; test each field against the one it was given here.
    s->printarea_left = s->printarea_top = VESK_ORIGIN_NONE;
    s->printarea_width = s->printarea_height = VESK_NUM_NONE;
    s->rollfit = s->paper_save = s->grayscale_through_mode = s->rotate = s->fit_page = s->rendering_resolution =
        VESK_ROW_NONE;
    s->papersize_custom_width = s->papersize_custom_height = VESK_NUM_NONE;
  }
  if (v >= 6) s->imagecorrection = s->sharpness = s->printscaling = s->borderlessextension = VESK_ROW_NONE;
  if (v >= 7) s->spotcolor_filter = VESK_NUM_NONE;
  return 0;
}

int32_t VESK_InitStartJobParam(VESK_STARTJOB_PARAM* p) {
  if (!p) return VESK_ERROR_PARAMETER;
  p->jobID = p->bidi = p->job_description = p->jobname = p->username = p->computername = p->jkey1 = nullptr;
  p->key_misdetection = p->forcepmdetection = p->servicetype = p->host_environment = p->job_execution_mode =
      p->job_execution_timing = p->box = p->host_application_id = VESK_ROW_NONE;
  return 0;
}

int32_t VESK_INIT_STARTJOB_CAPABILITY_INFO(VESK_STARTJOB_CAPABILITY_INFO* info) {
  if (!info) return VESK_ERROR_PARAMETER;
  fillRows(info->job_execution_mode);
  fillRows(info->job_execution_timing);
  info->box_min = info->box_max = VESK_ROW_NONE;
  // These five fields start at 1, not at the row marker, so a test for VESK_ROW_NONE does not
  // apply to them.
  info->jobname = info->username = info->computername = info->job_description = info->jkey1 = 1;
  return 0;
}

int32_t VESK_INIT_SETJOB_CAPABILITY_INFO(VESK_SETJOB_CAPABILITY_INFO* info) {
  if (!info) return VESK_ERROR_PARAMETER;
  info->jobcopies_min = info->jobcopies_max = VESK_ROW_NONE;
  fillRows(info->mismatch_mode);
  return 0;
}

int32_t VESK_InitPapersizeDependentInfo(VESK_PAPERSIZE_DEPENDENT_INFO* info) {
  if (!info) return VESK_ERROR_PARAMETER;
  info->papersize = VESK_ROW_NONE;
  // Sizes and margins in this record start at INT_MAX, so arithmetic on a field that was never
  // filled can overflow; compare first.
  info->printarea_border_width = info->printarea_border_height = INT_MAX;
  info->printarea_borderless_width = info->printarea_borderless_height = INT_MAX;
  info->printarea_duplex_width = info->printarea_duplex_height = INT_MAX;
  info->nameSpace = VESK_ROW_NONE;
  fillNumbers(info->margin_border, INT_MAX);
  fillNumbers(info->margin_borderless, INT_MAX);
  fillNumbers(info->margin_duplex, INT_MAX);
  fillRows(info->availableinputbin);
  return 0;
}

int32_t VESK_InitPapertypeDependentInfo(VESK_PAPERTYPE_DEPENDENT_INFO* info) {
  if (!info) return VESK_ERROR_PARAMETER;
  info->papertype = VESK_ROW_NONE;
  info->borderless_off = info->borderless_on = 1;
  fillRows(info->printcolormode);
  fillRows(info->duplexprint);
  info->nameSpace = VESK_ROW_NONE;
  // The table has three dimensions: the two loops walk the outer ones and fillRows sets the
  // innermost array, so changed dimensions need no edit here.
  for (auto& mode : info->printquality) {
    for (auto& cell : mode) fillRows(cell);
  }
  fillRows(info->availableinputbin);
  return 0;
}

int32_t VESK_InitInputbinDependentInfo(VESK_INPUTBIN_DEPENDENT_INFO* info) {
  if (!info) return VESK_ERROR_PARAMETER;
  info->nameSpace = info->inputbin = info->inputbinid = VESK_ROW_NONE;
  info->papersize_custom_height_recommended_min = info->papersize_custom_height_recommended_max = VESK_NUM_NONE;
  fillNumbers(info->margin_border, VESK_NUM_NONE);
  fillNumbers(info->margin_borderless, INT_MAX);
  info->papersize_custom_width_min = info->papersize_custom_width_max = VESK_NUM_NONE;
  info->papersize_custom_height_min = info->papersize_custom_height_max = VESK_NUM_NONE;
  return 0;
}

int32_t VESK_InitStatusInfo(VESK_STATUS_INFO* info) {
  if (!info) return VESK_ERROR_PARAMETER;
  info->status = info->status_detail = info->jobprogress = VESK_ROW_NONE;
  memset(info->jobID, 0, sizeof(info->jobID));
  memset(info->current_support_code, 0, sizeof(info->current_support_code));
  fillRows(info->currentpapertype);
  fillRows(info->currentpapersize);
  for (auto& r : info->rollpaper) r = 0;
  info->ink_tca = 1;
  fillNumbers(info->current_papersize_width, VESK_NUM_NONE);
  fillRows(info->inputbin);
  // Every slot is reset, not just the count, so a slot beyond itemCount never shows an entry from
  // an earlier status.
  for (auto& item : info->items) {
    item.id = INT_MAX;
    item.severity = item.summary = VESK_ROW_NONE;
    memset(item.error_code, 0, sizeof(item.error_code));
    item.suffix_code = VESK_NUM_NONE;
  }
  info->itemCount = 0;
  for (auto& ink : info->inks) {
    memset(ink.model, 0, sizeof(ink.model));
    memset(ink.color, 0, sizeof(ink.color));
    ink.icon = ink.level = ink.order = VESK_NUM_NONE;
  }
  info->inkCount = 0;
  fillNumbers(info->battery_icon, VESK_NUM_NONE);
  info->battery_level = VESK_NUM_NONE;
  return 0;
}

// Maps the papertype row to a guide number: 19 and 20 give 1, 21 gives 2, 22 to 24 give 3, and any
// other row gives 0. The cases are positions in the paper type table, so reordering that table
// means changing them too.
int32_t VESK_GetDiscGuideType(const VESK_PRINT_SETTINGS* s) {
  if (!s) return VESK_ERROR_PARAMETER;
  switch (s->papertype) {
    case 19:
    case 20:
      return 1;
    case 21:
      return 2;
    case 22:
    case 23:
    case 24:
      return 3;
    default:
      return 0;
  }
}
