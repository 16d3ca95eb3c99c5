/*
 * Declares the list kinds, two path formats and the readers of the GetCapability answer. Callers
 * pass the answer's text and length each time, as no state is kept between calls. Results come
 * back as an allocated list, a caller's record or the return value itself, where negative values
 * are errors.
 */
#pragma once
// Readers of a printer's GetCapability answer (print service): the lists of
// values each setting accepts, and the records per paper size, paper type and
// input bin. Lists and arrays handed out are released with VESK_FreeList.

#include "printkit/vesk/VeskTypes.h"

// Capability list kinds of VESK_GetCapabilityList.
enum {
  // The numbers are also written as plain case labels in VeskCapability.cpp, so renumbering a kind
  // means changing both places.
  VESK_CAP_PAPERTYPE = 0,
  VESK_CAP_PAPERSIZE = 1,
  VESK_CAP_DUPLEXPRINT = 2,
  VESK_CAP_BORDERLESSPRINT = 3,
  VESK_CAP_PRINTCOLORMODE = 4,
  VESK_CAP_PRINTQUALITY = 5,
  VESK_CAP_INPUTBINID = 6,
  VESK_CAP_PAPERGAP_CAPM = 7,
  VESK_CAP_LOADINGMEDIATYPE_CAPM = 8,
  VESK_CAP_INPUTBIN = 9,
  VESK_CAP_MULTITRAY_TYPE = 10,
  VESK_CAP_MULTITRAY_OBJECT_POS = 11,
  VESK_CAP_PRINTQUALITY_LEVEL = 12,
  VESK_CAP_CUSTOM_PAPERTYPE = 13,
  VESK_CAP_PRINT_PURPOSE = 14,
  VESK_CAP_PRINTCOLORMODE_INTENT = 15,
  VESK_CAP_PAPER_ORIENT = 16,
  // The four print area kinds must stay consecutive, as they are recognized by their range. Their
  // list holds a single 1 or 2, not a measurement.
  VESK_CAP_PRINTAREA_LEFT = 17,
  VESK_CAP_PRINTAREA_TOP = 18,
  VESK_CAP_PRINTAREA_WIDTH = 19,
  VESK_CAP_PRINTAREA_HEIGHT = 20,
  VESK_CAP_ROLLFIT = 21,
  VESK_CAP_PAPER_SAVE = 22,
  VESK_CAP_GRAYSCALE_THROUGH_MODE = 23,
  VESK_CAP_ROTATE = 24,
  VESK_CAP_FIT_PAGE = 25,
  VESK_CAP_RENDERING_RESOLUTION = 26,
  VESK_CAP_IMAGECORRECTION = 29,
  VESK_CAP_SHARPNESS = 30,
  VESK_CAP_PRINTSCALING = 31,
  VESK_CAP_BORDERLESSEXTENSION = 32,
  // Exclusive upper bound: the highest accepted kind is 32. A new last kind has to raise it.
  VESK_CAP_KIND_LAST = 33,
};

// The two %s take the namespace prefix and the element name, in that order.
#define VESK_CAPM_PATH_FORMAT "cmd/oxel:contents/oxel:param_set servicetype=\"print\"/zun:capm_info/%s:%s"
#define VESK_MULTITRAY_PATH_FORMAT "cmd/oxel:contents/oxel:param_set servicetype=\"print\"/zun:multitray_detail/%s:%s"

// On success the caller owns the list and count is at least 1. On a refused call with valid
// pointers the list is null and the count 0.
int32_t VESK_GetCapabilityList(const VESK_PAPERSIZE_TABLE* paperSizes, const char* text, uint32_t length,
                               int32_t kind, uint16_t** list, int32_t* count);
int32_t VESK_GetSpotColorFilterRange(const char* text, uint32_t length, int32_t* minimum, int32_t* maximum);
// This reader and the next return 2 when row 2 is listed and otherwise 0, also on a read error.
int32_t VESK_ParseCapabilityResponsePrint_NextPage(const char* text, uint32_t length);
int32_t VESK_ParseCapabilityResponsePrint_PrintPreparation(const char* text, uint32_t length);
int32_t VESK_ParseCapabilityResponsePrint_MediaDetection(const char* text, uint32_t length, uint16_t value);
int32_t VESK_ParseCapabilityResponsePrint_DateTime(const char* text, uint32_t length);
int32_t VESK_ParseCapabilityResponsePrint_HostEnvironment(const char* text, uint32_t length);
// Describes one paper size per call, the one chosen through index. Return values of zero or below
// do not by themselves mean that the record was filled, because a zero may also come from the
// index step.
int32_t VESK_ParseCapabilityResponsePrint_PapersizeDependentInfo(const VESK_PAPERSIZE_TABLE* paperSizes,
                                                                 const char* text, uint32_t length, int32_t* index,
                                                                 VESK_PAPERSIZE_DEPENDENT_INFO* info);
int32_t VESK_ParseCapabilityResponsePrint_PapertypeDependentInfo(const char* text, uint32_t length, int32_t* index,
                                                                 VESK_PAPERTYPE_DEPENDENT_INFO* info);
// The array has one record per listed bin, repeats included, and belongs to the caller.
int32_t VESK_ParseCapabilityResponsePrint_InputbinDependentInfo(const char* text, uint32_t length,
                                                                VESK_INPUTBIN_DEPENDENT_INFO** bins, int32_t* count);
int32_t VESK_ParseCapabilityResponsePrint_PrintColorModeIntentInfo(const char* text, uint32_t length,
                                                                   VESK_PRINTCOLORMODE_INTENT_INFO** modes,
                                                                   int32_t* count);
// The range and mode fields keep their initial values when the printer does not list them.
int32_t VESK_ParseCapabilityResponsePrint_StartJobCapabilityInfo(const char* text, uint32_t length,
                                                                 VESK_STARTJOB_CAPABILITY_INFO* info);
int32_t VESK_ParseCapabilityResponsePrint_SetJobCapabilityInfo(const char* text, uint32_t length,
                                                               VESK_SETJOB_CAPABILITY_INFO* info);
int32_t VESK_ParseCapabilityResponsePrint_EndJobInfo(const char* text, uint32_t length, VESK_ENDJOB_INFO* info);
// Both conversions read all bin records again on each call, so convert many values from one
// fetched array instead. Compare the result with VESK_ROW_NONE as well as testing for a negative
// value.
int32_t VESK_InputbinToInputbinId(const char* text, uint32_t length, uint16_t inputbin);
int32_t VESK_InputbinIdToInputbin(const char* text, uint32_t length, uint16_t inputbinid);
// The rows are int32_t here, unlike the uint16_t lists of VESK_GetCapabilityList.
int32_t VESK_GetPapergapWideRecommendList(const char* text, uint32_t length, int32_t** rows, int32_t* count);
int32_t VESK_IsPapergapWideRecommended(const char* text, uint32_t length, uint16_t papertype);
// The qualities of one combination; printcolormode, papertype word and
// borderless row are left out of the condition when 0/null.
int32_t VESK_GetAvailablePrintQuality(const char* text, uint32_t length, uint16_t printcolormode,
                                      const char* papertypeWord, uint16_t borderless, uint16_t* cell);
int32_t VESK_FreeList(void* list);
