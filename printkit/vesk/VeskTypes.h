/*
 * Defines the result codes, markers and plain records that pass between callers, the query engine
 * and the list readers. A reader renders a request's path format, runs it as a query item, and
 * turns the resulting entry's offset and length into value list entries. Many records hold bare
 * pointers, so whatever they point to must stay alive while the record is in use.
 */
#pragma once
// Records of the printer command library. Field order is fixed: callers fill
// and read these records field by field, and versioned records grow only at
// their end.

#include <climits>
#include <cstddef>
#include <cstdint>

// Result codes.
#define VESK_OK 0
// Callers detect failure with r < 0, so error codes have to stay negative. VESK_RenderFormat
// returns -1, -2 and -4 as plain numbers, which must stay in step with these names.
#define VESK_ERROR_MEMORY (-1)
#define VESK_ERROR_PARAMETER (-2)
#define VESK_ERROR_LIST (-3)
#define VESK_ERROR_BUFFER (-4)
#define VESK_ERROR_OPERATION (-5)
#define VESK_ERROR_RESULT (-6)
#define VESK_NOTHING (-7)
#define VESK_ERROR_VERSION (-8)
#define VESK_ERROR_NO_OPERATION (-9)
#define VESK_ERROR_CONFLICT (-18)
#define VESK_ERROR_TOO_LONG (-100)

// "Not set" markers.
#define VESK_ROW_NONE 0xFFFF
#define VESK_NUM_NONE (-1)
#define VESK_ORIGIN_NONE INT_MAX
// What the number reader answers when a text holds no (representable) number.
#define VESK_NO_NUMBER INT_MIN

// Command size limits.
#define VESK_COMMAND_LIMIT_LONG 2048
#define VESK_COMMAND_LIMIT_SHORT 1024

// ---- query engine -------------------------------------------------------

#define VESK_QUERY_FOUND 1
// Presence mode counts FOUND, NO_TEXT and EMPTY_TAG as present, while value reading takes items
// from FOUND entries alone.
#define VESK_QUERY_ABSENT (-101)
#define VESK_QUERY_NO_TEXT (-102)
#define VESK_QUERY_EMPTY_TAG (-103)
// Shares the number -9 with VESK_ERROR_NO_OPERATION, so the number tells them apart only together
// with the call it came from.
#define VESK_QUERY_NO_PATH (-9)

struct VESK_QUERY_ITEM {
  const char* path;
  uint32_t pathLength;
  void* reserved;
  uint32_t reservedSize;
};

struct VESK_QUERY_ENTRY {
  const char* path;
  uint32_t pathLength;
  // Offset and length locate the value inside the searched text, so that text must outlive the
  // entry. The list readers use them only when status is VESK_QUERY_FOUND.
  uint32_t valueOffset;
  uint32_t valueLength;
  void* reserved;
  uint32_t zero;
  uint32_t reservedSize;
  int32_t status;
};

struct VESK_QUERY_SET {
  const char* text;
  uint32_t textLength;
  char* scratch;
  uint32_t scratchSize;
  // Entries follow the order of the query items: VESK_ReadValueList relies on entries 0, 1 and 2
  // being its three namespaces.
  VESK_QUERY_ENTRY* entries;
  uint32_t entryCount;
  uint32_t endPosition;
};

struct VESK_QUERY_MATCH {
  uint32_t offset;
  uint32_t length;
};

struct VESK_QUERY_ENTRY_MULTI {
  const char* path;
  uint32_t pathLength;
  VESK_QUERY_MATCH* matches;
  uint32_t matchCount;
  uint32_t zero1;
  uint32_t zero2;
  int32_t status;
};

struct VESK_QUERY_SET_MULTI {
  const char* text;
  uint32_t textLength;
  char* scratch;
  uint32_t scratchSize;
  VESK_QUERY_ENTRY_MULTI* entries;
  uint32_t entryCount;
  uint32_t endPosition;
};

// ---- value lists --------------------------------------------------------

struct VESK_VALUE_NAME {
  // VESK_LookupListItem skips a row with a null name. A match on row 3 whose value is 7 gives a
  // list entry with value 3 and order 7.
  const char* name;
  int16_t value;  // order value, -1 when the row has none
};

// With a table, an unknown word has value 65535 in fixed slots and is dropped from ordinary lists.
// Presence codes are 2 for present and 1 for absent. An order of -1 sorts first in ordinary lists
// but last in slots.
struct VESK_VALUE_LIST_ENTRY {
  int32_t value;       // row index, number, or presence code
  uint16_t nameSpace;  // 0 oxel, 1 zun, 2 zopn
  int16_t order;
};

#define VESK_LIST_MODE_VALUES 0
#define VESK_LIST_MODE_PRESENCE 1

struct VESK_VALUE_LIST_REQUEST {
  // Allocated by the reader and handed to the caller, who returns it through VESK_Free. An
  // ordinary list without items gives null and a count of 0.
  VESK_VALUE_LIST_ENTRY* results;
  uint32_t reserved;
  // Being 16-bit, it caps an ordinary list at 65535 entries. For fixed slots it is rowCount - 1,
  // so 5 rows give 4 slots, and fewer than 2 rows are refused.
  uint16_t resultCount;
  // Its %s markers receive the namespace prefix, then elementName, then for fixed slots the
  // caller's extra text.
  const char* pathFormat;
  const char* elementName;
  int32_t mode;
  const VESK_VALUE_NAME* table;
  uint16_t rowCount;
};

// ---- command records ----------------------------------------------------

struct VESK_COMMAND_ITEM {
  const char* format;
  const char* args[10];
  int16_t argCount;
};

struct VESK_PAPERSIZE_TABLE {
  const VESK_VALUE_NAME* rows;
  uint16_t rowCount;
};

// The longest texts (in bytes) a StartJob command carries.
#define VESK_STARTJOB_JOBNAME_LIMIT 255
// Multibyte text reaches a byte limit with fewer characters: 64 bytes hold 21 characters of three
// bytes each.
#define VESK_STARTJOB_USERNAME_LIMIT 128
#define VESK_STARTJOB_COMPUTERNAME_LIMIT 64
#define VESK_STARTJOB_DESCRIPTION_LIMIT 64

struct VESK_STARTJOB_PARAM {
  uint16_t version;
  const char* jobID;
  const char* bidi;
  uint16_t key_misdetection;
  uint16_t forcepmdetection;
  uint16_t servicetype;
  uint16_t host_environment;
  const char* job_description;
  uint16_t job_execution_mode;
  uint16_t job_execution_timing;
  uint16_t box;
  const char* jobname;
  const char* username;
  const char* computername;
  const char* jkey1;
  uint16_t host_application_id;
};

struct VESK_PAGECONFIG_PARAM {
  uint16_t version;
  const char* jobID;
  uint16_t nextpage;
  uint16_t printpreparation;
};

struct VESK_ENDJOB_PARAM {
  uint16_t version;
  uint16_t servicetype;
  const char* jobID;
  int32_t impression_num;
};

struct VESK_SENDDATA_PARAM {
  uint16_t version;
  const char* jobID;
  uint16_t format;
  int32_t datasize;
  int32_t datawidth;
  int32_t datalength;
};

struct VESK_REQUEST_PARAM {
  uint16_t version;
  uint16_t servicetype;
  const char* jobID;
};

struct VESK_DEVICE_SETTINGS {
  uint16_t version;
  uint16_t selfPLIagreement;
  uint16_t webservice_agreement;
  uint16_t questionnaire_state;
  uint16_t auto_printer_rom_update;
};

struct VESK_PRINT_SETTINGS {
  // Tells which of the groups below the record holds, so check it before reading a later group: a
  // version 3 record ends with loadingmediatype_capm and has no multitray_type. A new field
  // belongs after the last group, because inserting one earlier shifts the offsets that existing
  // callers use.
  uint16_t version;
  // version 0
  uint16_t papersize;
  uint16_t papertype;
  uint16_t borderlessprint;
  // version 1
  uint16_t printcolormode;
  // version 2
  uint16_t duplexprint;
  // version 3
  uint16_t printquality;
  uint16_t inputbin;
  uint16_t papergap_capm;
  uint16_t loadingmediatype_capm;
  // version 4
  uint16_t multitray_type;
  uint16_t multitray_object_pos;
  // version 5
  uint16_t printquality_level;
  uint16_t custom_papertype;
  uint16_t print_purpose;
  uint16_t printcolormode_intent;
  uint16_t paper_orient;
  // These fields are 32-bit and signed, unlike the 16-bit ones around them. Storing -1 in a
  // uint16_t field gives 65535, which equals VESK_ROW_NONE, but here 65535 is an ordinary number
  // and -1 stays -1.
  int32_t printarea_left;
  int32_t printarea_top;
  int32_t printarea_width;
  int32_t printarea_height;
  uint16_t rollfit;
  uint16_t paper_save;
  uint16_t grayscale_through_mode;
  uint16_t rotate;
  uint16_t fit_page;
  uint16_t rendering_resolution;
  int32_t papersize_custom_width;
  int32_t papersize_custom_height;
  // version 6
  uint16_t imagecorrection;
  uint16_t sharpness;
  uint16_t printscaling;
  uint16_t borderlessextension;
  // version 7
  int32_t spotcolor_filter;
};

struct VESK_SETCONFIG_PARAM {
  uint16_t version;
  uint16_t servicetype;
  const char* jobID;
  // Both settings records carry a version of their own, separate from the version of this record.
  const VESK_PRINT_SETTINGS* printSettings;
  const VESK_DEVICE_SETTINGS* deviceSettings;
};

struct VESK_SETJOB_PARAM {
  uint16_t version;
  const char* jobID;
  const char* datetime;
  uint16_t disc_guide;  // guide kind + 1: 2, 3, 4 write disc, disc2, disc3
  uint16_t mediadetection;
  uint16_t jobcopies;
  uint16_t mismatch_mode;
};

struct VESK_STARTJOB_CAPABILITY_INFO {
  uint16_t version;
  uint16_t job_execution_mode[4];
  uint16_t job_execution_timing[3];
  uint16_t box_min;
  uint16_t box_max;
  uint16_t jobname;
  uint16_t username;
  uint16_t computername;
  uint16_t job_description;
  uint16_t jkey1;
};

struct VESK_SETJOB_CAPABILITY_INFO {
  uint16_t version;
  uint16_t jobcopies_min;
  uint16_t jobcopies_max;
  uint16_t mismatch_mode[6];
};

struct VESK_ENDJOB_INFO {
  uint16_t version;
  uint16_t continue_supported;
};

struct VESK_PAPERSIZE_DEPENDENT_INFO {
  uint16_t version;
  uint16_t papersize;
  int32_t printarea_border_width;
  int32_t printarea_border_height;
  int32_t printarea_borderless_width;
  int32_t printarea_borderless_height;
  int32_t printarea_duplex_width;
  int32_t printarea_duplex_height;
  uint16_t nameSpace;
  int32_t margin_border[4];
  int32_t margin_borderless[4];
  int32_t margin_duplex[4];
  // Eleven elements here but ten in VESK_PAPERTYPE_DEPENDENT_INFO, so a loop bound must not be
  // shared between the two.
  uint16_t availableinputbin[11];
};

#define VESK_PAPERTYPE_MODES 7
#define VESK_PAPERTYPE_DUPLEX 6
#define VESK_QUALITY_MODES 6
#define VESK_QUALITY_BORDER 3
#define VESK_QUALITY_SLOTS 6

struct VESK_PAPERTYPE_DEPENDENT_INFO {
  uint16_t version;
  uint16_t papertype;
  uint16_t borderless_off;
  uint16_t borderless_on;
  uint16_t printcolormode[VESK_PAPERTYPE_MODES];
  uint16_t duplexprint[VESK_PAPERTYPE_DUPLEX];
  uint16_t nameSpace;
  // Holds 6 * 3 * 6 = 108 values, with the slot index running fastest: [2][1][4] is element 2 * 18
  // + 1 * 6 + 4 = 46. The first dimension is one shorter than printcolormode, so an index valid
  // there can be out of range here.
  uint16_t printquality[VESK_QUALITY_MODES][VESK_QUALITY_BORDER][VESK_QUALITY_SLOTS];
  uint16_t availableinputbin[10];
};

// Has no version field, so the record itself cannot tell a reader which fields it holds.
struct VESK_INPUTBIN_DEPENDENT_INFO {
  uint16_t nameSpace;
  uint16_t inputbin;
  uint16_t inputbinid;
  int32_t papersize_custom_height_recommended_min;
  int32_t papersize_custom_height_recommended_max;
  int32_t margin_border[4];
  int32_t margin_borderless[4];
  int32_t papersize_custom_width_min;
  int32_t papersize_custom_width_max;
  int32_t papersize_custom_height_min;
  int32_t papersize_custom_height_max;
};

struct VESK_PRINTCOLORMODE_INTENT_INFO {
  uint16_t reserved;
  uint16_t printcolormode;
  uint16_t intents[10];
};

// These counts size the arrays inside VESK_STATUS_INFO. Changing one moves the fields behind the
// first array that uses it, so code built against the old layout would misread them.
#define VESK_STATUS_BINS 8
#define VESK_STATUS_ITEMS 20
#define VESK_STATUS_INKS 31
#define VESK_STATUS_BATTERY_ICONS 7

struct VESK_STATUS_DETAIL_ITEM {
  int32_t id;
  uint16_t severity;
  uint16_t summary;
  // As a C string this holds at most 11 characters and the terminator.
  char error_code[12];
  int32_t suffix_code;
};

struct VESK_INK_INFO {
  char model[32];
  char color[16];
  int32_t icon;
  int32_t level;
  int32_t order;
};

// Everything is stored inline without pointers, so a plain copy of the record is complete and
// independent.
struct VESK_STATUS_INFO {
  uint16_t version;
  uint16_t status;
  uint16_t status_detail;
  char jobID[9];
  uint16_t jobprogress;
  char current_support_code[11];
  uint16_t currentpapertype[VESK_STATUS_BINS];
  uint16_t currentpapersize[VESK_STATUS_BINS];
  uint16_t rollpaper[VESK_STATUS_BINS];
  uint16_t ink_tca;
  int32_t current_papersize_width[VESK_STATUS_BINS];
  uint16_t inputbin[VESK_STATUS_BINS];
  VESK_STATUS_DETAIL_ITEM items[VESK_STATUS_ITEMS];
  uint16_t itemCount;
  VESK_INK_INFO inks[VESK_STATUS_INKS];
  uint16_t inkCount;
  int32_t battery_icon[VESK_STATUS_BATTERY_ICONS];
  int32_t battery_level;
};
