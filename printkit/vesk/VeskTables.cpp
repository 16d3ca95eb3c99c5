/*
 * Holds the fixed tables that pair a protocol word with a small record code and a second number. A
 * record keeps the row index, so turning a code into text is a plain array access, and turning
 * text into a code is a search for the row with that name. The two functions at the end wrap the
 * paper sizes as a pointer and a row count: one hands out the standard table as it stands, the
 * other a copy whose nameless rows are filled with large sheets. Both return the same static
 * object on each call, so callers share it and must not free it.
 */
#include "printkit/vesk/VeskTables.h"

#include <algorithm>
#include <array>

// A row's index is the code the records keep, so rows never change places.

const VESK_VALUE_NAME VESK_TABLE_SERVICETYPE[] = {
    {"print", -1},
    {"device", -1},
    {"scan", -1},
    {"maintenance", -1},
    {"media", -1},
    {"joblog", -1},
    {"counter", -1},
    {"pli", -1},
    {"remotesetup", -1},
    {"fax", -1},
    {"eis", -1},
};
// The row count lives apart from the rows, and this check ties the two together: adding a row
// without raising the constant, or the other way round, stops the build. It sees only the count.
// Two swapped rows still compile and silently change what stored codes mean. Service types start
// with a real name at index 0, so here a zeroed code reads as print.
static_assert(sizeof(VESK_TABLE_SERVICETYPE) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_SERVICETYPE);

// Row 0 has no name, so a code left at 0 stands for no value, while OK is 1 and NG is 2. Code that
// searches a table like this must step over null names before it compares strings, since strcmp on
// a null pointer is undefined.
const VESK_VALUE_NAME VESK_TABLE_RESULT[] = {
    {nullptr, -1},
    {"OK", -1},
    {"NG", -1},
};
static_assert(sizeof(VESK_TABLE_RESULT) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_RESULT);

// Three numbers meet in each row and none follows from another: custom-media-type-orvane-3 sits in
// row 2 and carries 4. The second number is not unique either, as auto (row 27) and
// custom-media-type-orvane-64 (row 41) both carry 400, so it cannot be turned back into one row.
// Names must be compared whole, because custom-media-type-orvane-1 is also the start of
// custom-media-type-orvane-16. Rows 38 and 39 are nameless but hold their places, which keeps
// custom-media-type-orvane-62 at 40.
const VESK_VALUE_NAME VESK_TABLE_PAPERTYPE[] = {
    {nullptr, -1},
    {"stationery", 1},
    {"custom-media-type-orvane-3", 4},
    {"custom-media-type-orvane-4", 5},
    {"custom-media-type-orvane-16", 6},
    {"custom-media-type-orvane-5", 7},
    {"custom-media-type-orvane-2", 9},
    {"custom-media-type-orvane-1", 10},
    {"custom-media-type-orvane-17", 11},
    {"custom-media-type-orvane-6", 12},
    {"custom-media-type-orvane-14", 13},
    {"custom-media-type-orvane-15", 14},
    {"photographic", 18},
    {"custom-media-type-orvane-11", 150},
    {"custom-media-type-orvane-12", 152},
    {"custom-media-type-orvane-9", 370},
    {"custom-media-type-orvane-19", 390},
    {"custom-media-type-orvane-18", 100},
    {"custom-media-type-orvane-43", 200},
    {"custom-media-type-orvane-33", 371},
    {"custom-media-type-orvane-34", 372},
    {"custom-media-type-orvane-47", 373},
    {"custom-media-type-orvane-48", 374},
    {"custom-media-type-orvane-50", 375},
    {"custom-media-type-orvane-51", 376},
    {"custom-media-type-orvane-45", 300},
    {"custom-media-type-orvane-49", 350},
    {"auto", 400},
    {"custom-media-type-orvane-custom", 450},
    {"custom-media-type-orvane-55", 8},
    {"custom-media-type-orvane-25", 50},
    {"custom-media-type-orvane-54", 52},
    {"custom-media-type-orvane-58", 51},
    {"custom-media-type-orvane-60", 17},
    {"custom-media-type-orvane-59", 53},
    {"custom-media-type-orvane-56", 360},
    {"custom-media-type-orvane-57", 361},
    {"custom-media-type-orvane-61", 54},
    {nullptr, -1},
    {nullptr, -1},
    {"custom-media-type-orvane-62", 16},
    {"custom-media-type-orvane-64", 400},
    {"custom-media-type-orvane-66", 2},
    {"custom-media-type-orvane-63", 3},
    {"custom-media-type-orvane-68", 201},
    {"custom-media-type-orvane-42", 380},
};
static_assert(sizeof(VESK_TABLE_PAPERTYPE) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_PAPERTYPE);

// Codes here are counted separately from VESK_TABLE_PAPERTYPE: row 1 is stationery there and the
// name ending in 0044 here, so a stored code means nothing without knowing its table. Nineteen
// rows share the second number 9999, so that number does not identify a row. The names differ only
// in their last digits, which means a comparison cut short would take the first named row for
// every one of them.
const VESK_VALUE_NAME VESK_TABLE_CUSTOM_PAPERTYPE[] = {
    {nullptr, -1},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000044", 1},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000007", 9999},
    {"custom-media-type-orvane-00000000-0000-0000-0000-00000000011B", 9999},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000129", 37},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000002005", 34},
    {"custom-media-type-orvane-00000000-0000-0000-0000-0000000000CC", 9999},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000057", 9999},
    {"custom-media-type-orvane-00000000-0000-0000-0000-00000000004C", 50},
    {"custom-media-type-orvane-00000000-0000-0000-0000-00000000001A", 9999},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000002010", 9999},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000002011", 9999},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000002012", 9999},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000002013", 9999},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000002014", 9999},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000002015", 9999},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000002016", 9999},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000002017", 9999},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000002018", 9999},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000002019", 9999},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000002020", 9999},
    {"custom-media-type-orvane-00000000-0000-0000-0000-00000000010E", 2},
    {"custom-media-type-orvane-00000000-0000-0000-0000-00000000012F", 3},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000106", 5},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000002024", 7},
    {"custom-media-type-orvane-00000000-0000-0000-0000-00000000001E", 14},
    {"custom-media-type-orvane-00000000-0000-0000-0000-0000000000F6", 15},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000138", 16},
    {"custom-media-type-orvane-00000000-0000-0000-0000-0000000000D7", 17},
    {"custom-media-type-orvane-00000000-0000-0000-0000-0000000000F1", 18},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000164", 19},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000111", 20},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000149", 23},
    {"custom-media-type-orvane-00000000-0000-0000-0000-00000000014A", 24},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000139", 25},
    {"custom-media-type-orvane-00000000-0000-0000-0000-00000000013A", 26},
    {"custom-media-type-orvane-00000000-0000-0000-0000-00000000014B", 27},
    {"custom-media-type-orvane-00000000-0000-0000-0000-00000000014C", 28},
    {"custom-media-type-orvane-00000000-0000-0000-0000-00000000014D", 29},
    {"custom-media-type-orvane-00000000-0000-0000-0000-00000000014E", 30},
    {"custom-media-type-orvane-00000000-0000-0000-0000-00000000013B", 31},
    {"custom-media-type-orvane-00000000-0000-0000-0000-00000000013C", 32},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000110", 33},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000141", 35},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000142", 36},
    {"custom-media-type-orvane-00000000-0000-0000-0000-00000000002B", 44},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000039", 52},
    {"custom-media-type-orvane-00000000-0000-0000-0000-00000000003A", 53},
    {"custom-media-type-orvane-00000000-0000-0000-0000-00000000003B", 54},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000124", 55},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000125", 56},
    {"custom-media-type-orvane-00000000-0000-0000-0000-00000000003C", 57},
    {"custom-media-type-orvane-00000000-0000-0000-0000-00000000012B", 63},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000046", 64},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000137", 65},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000024", 66},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000025", 67},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000120", 71},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000128", 73},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000105", 74},
    {"custom-media-type-orvane-00000000-0000-0000-0000-00000000012A", 76},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000104", 77},
    {"custom-media-type-orvane-00000000-0000-0000-0000-00000000005B", 78},
    {"custom-media-type-orvane-00000000-0000-0000-0000-0000000000CA", 87},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000048", 88},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000002065", 69},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000002066", 49},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000002067", 9999},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000002068", 51},
    {"custom-media-type-orvane-00000000-0000-0000-0000-0000000000CE", 4},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000002070", 84},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000002071", 85},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000002072", 70},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000002073", 72},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000002074", 75},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000002075", 68},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000002076", 6},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000002077", 83},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000002078", 8},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000002079", 9},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000002080", 10},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000002081", 11},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000002082", 12},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000002083", 13},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000002084", 9999},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000002085", 9999},
    {"custom-media-type-orvane-00000000-0000-0000-0000-00000000015D", 38},
    {"custom-media-type-orvane-00000000-0000-0000-0000-00000000015E", 39},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000153", 58},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000154", 59},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000004005", 61},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000160", 62},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000156", 21},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000157", 22},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000004009", 46},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000004010", 47},
    {"custom-media-type-orvane-00000000-0000-0000-0000-00000000015F", 48},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000158", 79},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000159", 80},
    {"custom-media-type-orvane-00000000-0000-0000-0000-00000000015A", 81},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000155", 92},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000004016", 60},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000004017", 42},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000004018", 43},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000004019", 40},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000004020", 41},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000004021", 86},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000004022", 89},
    {"custom-media-type-orvane-00000000-0000-0000-0000-00000000015C", 90},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000004024", 91},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000004025", 93},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000004026", 82},
    {"custom-media-type-orvane-00000000-0000-0000-0000-00000000002D", 94},
    {"custom-media-type-orvane-00000000-0000-0000-0000-00000000002E", 95},
    {"custom-media-type-orvane-00000000-0000-0000-0000-00000000002F", 96},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000030", 97},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000031", 98},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000032", 99},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000033", 100},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000034", 101},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000035", 102},
    {"custom-media-type-orvane-00000000-0000-0000-0000-000000000036", 103},
    {"custom-media-type-orvane-00000000-0000-0000-0000-00000000B001", 104},
    {"custom-media-type-orvane-00000000-0000-0000-0000-00000000B002", 105},
};
static_assert(sizeof(VESK_TABLE_CUSTOM_PAPERTYPE) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_CUSTOM_PAPERTYPE);

// The number at the end of a name is not its code: the name ending in 37 is row 1, 39 is row 2 and
// 41 is row 3. None of these three names occurs in VESK_TABLE_PAPERTYPE, so a search there does
// not find them.
const VESK_VALUE_NAME VESK_TABLE_ROLLPAPERTYPE[] = {
    {nullptr, -1},
    {"custom-media-type-orvane-37", -1},
    {"custom-media-type-orvane-39", -1},
    {"custom-media-type-orvane-41", -1},
};
static_assert(sizeof(VESK_TABLE_ROLLPAPERTYPE) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_ROLLPAPERTYPE);

// OFF comes before ON here, giving 1 and 2. Other switches in these tables, such as
// VESK_TABLE_ROLLFIT, have ON first, so a switch code must be read with its own table and not
// copied from one setting to another.
const VESK_VALUE_NAME VESK_TABLE_BORDERLESSPRINT[] = {
    {nullptr, -1},
    {"OFF", 1},
    {"ON", 2},
};
static_assert(sizeof(VESK_TABLE_BORDERLESSPRINT) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_BORDERLESSPRINT);

// In this table the second number equals the row, from color at 1 to auto at 5. That is not a
// general rule, as the paper tables show, so code should still pick the column it means.
const VESK_VALUE_NAME VESK_TABLE_PRINTCOLORMODE[] = {
    {nullptr, -1},
    {"color", 1},
    {"monochrome", 2},
    {"warmblack", 3},
    {"coldblack", 4},
    {"auto", 5},
};
static_assert(sizeof(VESK_TABLE_PRINTCOLORMODE) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_PRINTCOLORMODE);

// The word auto is row 1 here but row 5 in VESK_TABLE_PRINTCOLORMODE, so a code for one colour
// setting cannot be used for the other. The name mono is also the start of mono_bilevel, which
// calls for a full comparison.
const VESK_VALUE_NAME VESK_TABLE_PRINTCOLORMODE_INTENT[] = {
    {nullptr, -1},
    {"auto", -1},
    {"none", -1},
    {"pro", -1},
    {"poster", -1},
    {"mono", -1},
    {"mono_bilevel", -1},
    {"correct", -1},
    {"spotposter", -1},
};
static_assert(sizeof(VESK_TABLE_PRINTCOLORMODE_INTENT) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_PRINTCOLORMODE_INTENT);

// Rows 2, 3 and 4 are all written as ON and differ only in their second number. Going from code to
// text loses that difference: 3 becomes ON, and a search that stops at the first match brings ON
// back as 2. Whoever needs to tell 3 or 4 from 2 must get it from something other than this word.
const VESK_VALUE_NAME VESK_TABLE_DUPLEXPRINT[] = {
    {nullptr, -1},
    {"OFF", 1},
    {"ON", 2},
    {"ON", 3},
    {"ON", 4},
};
static_assert(sizeof(VESK_TABLE_DUPLEXPRINT) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_DUPLEXPRINT);

// The long side comes first, as 1. VESK_TABLE_PAPER_ORIENT has the short edge first, so the two
// codes run in opposite order and cannot be compared with each other.
const VESK_VALUE_NAME VESK_TABLE_STAPLESIDE[] = {
    {nullptr, -1},
    {"longside", 1},
    {"shortside", 2},
};
static_assert(sizeof(VESK_TABLE_STAPLESIDE) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_STAPLESIDE);

// The named qualities run from best (2) down to fast_draft (4), with auto ahead of them at 1. A
// larger code therefore means a lower quality, and auto has to be handled before codes are
// compared by size.
const VESK_VALUE_NAME VESK_TABLE_PRINTQUALITY[] = {
    {nullptr, -1},
    {"auto", -1},
    {"best", -1},
    {"normal", -1},
    {"fast_draft", -1},
};
static_assert(sizeof(VESK_TABLE_PRINTQUALITY) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_PRINTQUALITY);

// The digits are text, and auto in row 1 pushes them one place on: level "1" is row 2 and level
// "5" is row 6. Using the level itself as a code would pick the row before the right one, and
// level 1 would come out as auto.
const VESK_VALUE_NAME VESK_TABLE_PRINTQUALITY_LEVEL[] = {
    {nullptr, -1},
    {"auto", -1},
    {"1", -1},
    {"2", -1},
    {"3", -1},
    {"4", -1},
    {"5", -1},
};
static_assert(sizeof(VESK_TABLE_PRINTQUALITY_LEVEL) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_PRINTQUALITY_LEVEL);

// These words name other settings rather than values. The first two are spelled without the
// separators a reader might expect, and must stay exactly as written for a text search to find
// them.
const VESK_VALUE_NAME VESK_TABLE_PRINTQUALITY_DEPENDENCY[] = {
    {nullptr, -1},
    {"printcolormode", -1},
    {"papertype", -1},
    {"borderlessprint", -1},
};
static_assert(sizeof(VESK_TABLE_PRINTQUALITY_DEPENDENCY) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_PRINTQUALITY_DEPENDENCY);

// Four general choices come before the numbered bins, so inputbin_p1 is row 5 and inputbin_p5 is
// row 9: the bin number plus 4.
const VESK_VALUE_NAME VESK_TABLE_INPUTBIN[] = {
    {nullptr, -1},
    {"auto", -1},
    {"roll_auto", -1},
    {"cassette_auto", -1},
    {"manual_auto", -1},
    {"inputbin_p1", -1},
    {"inputbin_p2", -1},
    {"inputbin_p3", -1},
    {"inputbin_p4", -1},
    {"inputbin_p5", -1},
};
static_assert(sizeof(VESK_TABLE_INPUTBIN) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_INPUTBIN);

// The numbers in the names give no clue to the row. CASSETTE_01 and CASSETTE_02 are rows 12 and
// 13, but CASSETTE_03 is 16 and CASSETTE_04 is 18, so a cassette's code must be looked up and
// never worked out. CASSETTE alone (row 4) is the start of sixteen other names, and a prefix test
// would stop there for all of them. CASSETTE2, CASSETTE0 and CASSETTE_02 are separate rows too, so
// the underscore and the zeros count.
const VESK_VALUE_NAME VESK_TABLE_INPUTBINID[] = {
    {nullptr, -1},
    {"MANUAL", -1},
    {"AUTO", -1},
    {"TRACTOR", -1},
    {"CASSETTE", -1},
    {"CASSETTE2", -1},
    {"SWITCH", -1},
    {"SWITCH2", -1},
    {"AUTO2", -1},
    {"CASSETTE0", -1},
    {"TRAY", -1},
    {"DISCTRAY", -1},
    {"CASSETTE_01", -1},
    {"CASSETTE_02", -1},
    {"PRINTER_SW_SELECT", -1},
    {"AUTO_CONTINUOUS_FEED", -1},
    {"CASSETTE_03", -1},
    {"FRONT_TRAY", -1},
    {"CASSETTE_04", -1},
    {"CASSETTE_05", -1},
    {"AUTO_SELECT", -1},
    {"MANUAL02", -1},
    {"MANUAL03", -1},
    {"CASSETTE_06", -1},
    {"CASSETTE_AUTO", -1},
    {"CASSETTE_UPPER", -1},
    {"CASSETTE_LOWER", -1},
    {"CASSETTE_07", -1},
    {"CASSETTE_08", -1},
    {"CASSETTE_09", -1},
    {"CASSETTE_AUTO2", -1},
    {"CASSETTE_10", -1},
    {"ROL", -1},
    {"CUT", -1},
    {"AUTO_WIDE", -1},
    {"AUTO_NARROW", -1},
    {"FRONT_FOR_PLAINPAPER", -1},
    {"CUT_SHEET", -1},
    {"ROLL_AUTO", -1},
    {"ROLL_01", -1},
    {"ROLL_02", -1},
    {"MEDIATRAY", -1},
    {"MULTITRAY", -1},
    {"MULTITRAYFORDISC", -1},
    {"FLATPATH", -1},
};
static_assert(sizeof(VESK_TABLE_INPUTBINID) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_INPUTBINID);

const VESK_VALUE_NAME VESK_TABLE_PAPERGAP_CAPM[] = {
    {nullptr, -1},
    {"auto", -1},
    {"narrow", -1},
    {"middle", -1},
};
static_assert(sizeof(VESK_TABLE_PAPERGAP_CAPM) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_PAPERGAP_CAPM);

// Two of these words are paper types as well, but with other codes: photographic is 3 here and 12
// in VESK_TABLE_PAPERTYPE, and stationery is 2 here and 1 there. A code has to be turned into its
// word before it can move between the two tables.
const VESK_VALUE_NAME VESK_TABLE_LOADINGMEDIATYPE_CAPM[] = {
    {nullptr, -1},
    {"auto", -1},
    {"stationery", -1},
    {"photographic", -1},
};
static_assert(sizeof(VESK_TABLE_LOADINGMEDIATYPE_CAPM) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_LOADINGMEDIATYPE_CAPM);

// The word none in row 1 is a value that can be written out, unlike row 0, which has no text at
// all. Code must keep the two apart: 1 says none, 0 says nothing.
const VESK_VALUE_NAME VESK_TABLE_MULTITRAY_TYPE[] = {
    {nullptr, -1},
    {"none", -1},
    {"card", -1},
    {"nail_seal", -1},
    {"other", -1},
};
static_assert(sizeof(VESK_TABLE_MULTITRAY_TYPE) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_MULTITRAY_TYPE);

// The last name, "1,2", is one value with a comma inside it, so text split at commas before the
// search would never reach row 3. The codes also happen to combine as bits, since row 3 is 1 | 2.
const VESK_VALUE_NAME VESK_TABLE_MULTITRAY_OBJECT_POS[] = {
    {nullptr, -1},
    {"1", -1},
    {"2", -1},
    {"1,2", -1},
};
static_assert(sizeof(VESK_TABLE_MULTITRAY_OBJECT_POS) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_MULTITRAY_OBJECT_POS);

const VESK_VALUE_NAME VESK_TABLE_PRINT_PURPOSE[] = {
    {nullptr, -1},
    {"auto", -1},
    {"photo", -1},
    {"proof", -1},
    {"cad", -1},
    {"fluorescence", -1},
};
static_assert(sizeof(VESK_TABLE_PRINT_PURPOSE) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_PRINT_PURPOSE);

// As in the agreement tables below, unknown is a real word with its own code, 3, and not the same
// as the nameless row 0.
const VESK_VALUE_NAME VESK_TABLE_PAPER_ORIENT[] = {
    {nullptr, -1},
    {"shortedge", -1},
    {"longedge", -1},
    {"unknown", -1},
};
static_assert(sizeof(VESK_TABLE_PAPER_ORIENT) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_PAPER_ORIENT);

// ON is 1 and OFF is 2. Neither is 0, so testing the code as a truth value would treat OFF as set;
// compare it with the row instead.
const VESK_VALUE_NAME VESK_TABLE_ROLLFIT[] = {
    {nullptr, -1},
    {"ON", -1},
    {"OFF", -1},
};
static_assert(sizeof(VESK_TABLE_ROLLFIT) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_ROLLFIT);

// With auto in row 1, ON moves to 2 and OFF to 3. A plain switch such as VESK_TABLE_ROLLFIT gives
// 2 to OFF, so the same code has the opposite meaning there.
const VESK_VALUE_NAME VESK_TABLE_PAPER_SAVE[] = {
    {nullptr, -1},
    {"auto", -1},
    {"ON", -1},
    {"OFF", -1},
};
static_assert(sizeof(VESK_TABLE_PAPER_SAVE) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_PAPER_SAVE);

const VESK_VALUE_NAME VESK_TABLE_GRAYSCALE_THROUGH_MODE[] = {
    {nullptr, -1},
    {"ON", -1},
    {"OFF", -1},
};
static_assert(sizeof(VESK_TABLE_GRAYSCALE_THROUGH_MODE) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_GRAYSCALE_THROUGH_MODE);

// The angles are text, not numbers to calculate with: "0" is row 2 and "90" is row 3. A code of 0
// means no name, not an angle of zero.
const VESK_VALUE_NAME VESK_TABLE_ROTATE[] = {
    {nullptr, -1},
    {"auto", -1},
    {"0", -1},
    {"90", -1},
};
static_assert(sizeof(VESK_TABLE_ROTATE) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_ROTATE);

const VESK_VALUE_NAME VESK_TABLE_FIT_PAGE[] = {
    {nullptr, -1},
    {"auto", -1},
    {"ON", -1},
    {"OFF", -1},
};
static_assert(sizeof(VESK_TABLE_FIT_PAGE) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_FIT_PAGE);

// The code is the row, not the resolution, so 1 stands for "300" and 2 for "600". A caller that
// needs the figure must read it from the name.
const VESK_VALUE_NAME VESK_TABLE_RENDERING_RESOLUTION[] = {
    {nullptr, -1},
    {"300", -1},
    {"600", -1},
};
static_assert(sizeof(VESK_TABLE_RENDERING_RESOLUTION) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_RENDERING_RESOLUTION);

// Here auto comes last, as 3, after OFF at 1 and ON at 2, while VESK_TABLE_PAPER_SAVE puts auto
// first. VESK_TABLE_SHARPNESS has the same rows in the same order, so these two settings do agree
// on their codes.
const VESK_VALUE_NAME VESK_TABLE_IMAGECORRECTION[] = {
    {nullptr, -1},
    {"OFF", 1},
    {"ON", 2},
    {"auto", 3},
};
static_assert(sizeof(VESK_TABLE_IMAGECORRECTION) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_IMAGECORRECTION);

const VESK_VALUE_NAME VESK_TABLE_SHARPNESS[] = {
    {nullptr, -1},
    {"OFF", 1},
    {"ON", 2},
    {"auto", 3},
};
static_assert(sizeof(VESK_TABLE_SHARPNESS) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_SHARPNESS);

const VESK_VALUE_NAME VESK_TABLE_PRINTSCALING[] = {
    {nullptr, -1},
    {"fittoprintarea", 1},
    {"fittopaper", 2},
};
static_assert(sizeof(VESK_TABLE_PRINTSCALING) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_PRINTSCALING);

// Each name is one less than its row: "0" is row 1 and "3" is row 4. The second number follows the
// row, so it is also one more than the text that goes with it.
const VESK_VALUE_NAME VESK_TABLE_BORDERLESSEXTENSION[] = {
    {nullptr, -1},
    {"0", 1},
    {"1", 2},
    {"2", 3},
    {"3", 4},
};
static_assert(sizeof(VESK_TABLE_BORDERLESSEXTENSION) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_BORDERLESSEXTENSION);

// OFF comes first here, as in the borderless table, whereas the two detection switches below begin
// with ON.
const VESK_VALUE_NAME VESK_TABLE_NEXTPAGE[] = {
    {nullptr, -1},
    {"OFF", -1},
    {"ON", -1},
};
static_assert(sizeof(VESK_TABLE_NEXTPAGE) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_NEXTPAGE);

const VESK_VALUE_NAME VESK_TABLE_PRINTPREPARATION[] = {
    {nullptr, -1},
    {"manualfeed", -1},
    {"disc", -1},
};
static_assert(sizeof(VESK_TABLE_PRINTPREPARATION) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_PRINTPREPARATION);

const VESK_VALUE_NAME VESK_TABLE_KEY_MISDETECTION[] = {
    {nullptr, -1},
    {"ON", -1},
    {"OFF", -1},
};
static_assert(sizeof(VESK_TABLE_KEY_MISDETECTION) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_KEY_MISDETECTION);

const VESK_VALUE_NAME VESK_TABLE_FORCEPMDETECTION[] = {
    {nullptr, -1},
    {"ON", -1},
    {"OFF", -1},
};
static_assert(sizeof(VESK_TABLE_FORCEPMDETECTION) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_FORCEPMDETECTION);

// Names overlap, with windows (row 1) being the start of windows_mobile (row 4), so a search by
// prefix would report the first for both. The named catch-all, other, is row 7 and differs from
// row 0, which has no text.
const VESK_VALUE_NAME VESK_TABLE_HOST_ENVIRONMENT[] = {
    {nullptr, -1},
    {"windows", -1},
    {"mac", -1},
    {"linux", -1},
    {"windows_mobile", -1},
    {"ios", -1},
    {"android", -1},
    {"other", -1},
};
static_assert(sizeof(VESK_TABLE_HOST_ENVIRONMENT) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_HOST_ENVIRONMENT);

// Two names end in the third: not_store (1) and with_store (2) both contain store (3). Only a full
// comparison tells them apart; a search for store inside the text would match all three.
const VESK_VALUE_NAME VESK_TABLE_JOB_EXECUTION_MODE[] = {
    {nullptr, -1},
    {"not_store", -1},
    {"with_store", -1},
    {"store", -1},
};
static_assert(sizeof(VESK_TABLE_JOB_EXECUTION_MODE) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_JOB_EXECUTION_MODE);

const VESK_VALUE_NAME VESK_TABLE_JOB_EXECUTION_TIMING[] = {
    {nullptr, -1},
    {"immediate", -1},
    {"wait_script_end", -1},
};
static_assert(sizeof(VESK_TABLE_JOB_EXECUTION_TIMING) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_JOB_EXECUTION_TIMING);

// Both auto and none are values with text of their own, 1 and 2. Code that wants to know whether a
// mode was given at all should test for 0 and not for none.
const VESK_VALUE_NAME VESK_TABLE_MISMATCH_MODE[] = {
    {nullptr, -1},
    {"auto", -1},
    {"none", -1},
    {"pause", -1},
    {"warning", -1},
    {"hold", -1},
};
static_assert(sizeof(VESK_TABLE_MISMATCH_MODE) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_MISMATCH_MODE);

const VESK_VALUE_NAME VESK_TABLE_MEDIADETECTION[] = {
    {nullptr, -1},
    {"ON", -1},
    {"OFF", -1},
};
static_assert(sizeof(VESK_TABLE_MEDIADETECTION) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_MEDIADETECTION);

// Repeats the pattern of VESK_TABLE_DUPLEXPRINT: codes 2, 3 and 4 all give the text ON, and a
// search by name that stops at the first match only ever returns 2.
const VESK_VALUE_NAME VESK_TABLE_DEVICE_SIDE_GUIDE[] = {
    {nullptr, -1},
    {"OFF", 1},
    {"ON", 2},
    {"ON", 3},
    {"ON", 4},
};
static_assert(sizeof(VESK_TABLE_DEVICE_SIDE_GUIDE) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_DEVICE_SIDE_GUIDE);

// JPEG in row 2 is the start of JPEGPAGE in row 3, so the comparison must cover the whole word.
// Upper and lower case are mixed within names such as PWGRaster, so the spelling has to be kept
// letter for letter.
const VESK_VALUE_NAME VESK_TABLE_FORMAT[] = {
    {nullptr, -1},
    {"RAW", -1},
    {"JPEG", -1},
    {"JPEGPAGE", -1},
    {"PWGRaster", -1},
    {"TIFF", -1},
    {"PING", -1},
    {"SGRaster", -1},
    {"PDF", -1},
};
static_assert(sizeof(VESK_TABLE_FORMAT) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_FORMAT);

// An answer of unknown is code 1, and disagree is 2, so a test for "not zero" does not mean
// agreement. Only 3 does. VESK_TABLE_WEBSERVICE_AGREEMENT uses the same three words with the same
// codes.
const VESK_VALUE_NAME VESK_TABLE_SELFPLIAGREEMENT[] = {
    {nullptr, -1},
    {"unknown", -1},
    {"disagree", -1},
    {"agree", -1},
};
static_assert(sizeof(VESK_TABLE_SELFPLIAGREEMENT) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_SELFPLIAGREEMENT);

const VESK_VALUE_NAME VESK_TABLE_WEBSERVICE_AGREEMENT[] = {
    {nullptr, -1},
    {"unknown", -1},
    {"disagree", -1},
    {"agree", -1},
};
static_assert(sizeof(VESK_TABLE_WEBSERVICE_AGREEMENT) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_WEBSERVICE_AGREEMENT);

const VESK_VALUE_NAME VESK_TABLE_QUESTIONNAIRE_STATE[] = {
    {nullptr, -1},
    {"notanswer", -1},
    {"answer", -1},
    {"reject", -1},
};
static_assert(sizeof(VESK_TABLE_QUESTIONNAIRE_STATE) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_QUESTIONNAIRE_STATE);

// The word not_set has its own row, 1, which moves ON to 2 and OFF to 3. Row 0 remains the case in
// which there is no word to give.
const VESK_VALUE_NAME VESK_TABLE_AUTO_PRINTER_ROM_UPDATE[] = {
    {nullptr, -1},
    {"not_set", -1},
    {"ON", -1},
    {"OFF", -1},
};
static_assert(sizeof(VESK_TABLE_AUTO_PRINTER_ROM_UPDATE) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_AUTO_PRINTER_ROM_UPDATE);

// These codes share words with VESK_TABLE_JOBPROGRESS but not numbers: stopped is 3 here and 2
// there, and busying is 5 here and 4 there. Comparing a printer state with a job's progress by
// code would mix up states, for example taking a stopped job (2) for a processing printer (2).
const VESK_VALUE_NAME VESK_TABLE_STATUS[] = {
    {nullptr, -1},
    {"idle", -1},
    {"processing", -1},
    {"stopped", -1},
    {"notready", -1},
    {"busying", -1},
    {"canceling", -1},
    {"shutting_down", -1},
    {"sleep", -1},
    {"interaction", -1},
};
static_assert(sizeof(VESK_TABLE_STATUS) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_STATUS);

// Similar conditions have other words and rows in VESK_TABLE_DETAIL_SUMMARY. MediaEmpty is 4 here
// while PaperEmpty is 1 there, though MediaJam and PaperJam both happen to be 2. Neither table's
// codes can be used to read the other.
const VESK_VALUE_NAME VESK_TABLE_STATUS_DETAIL[] = {
    {nullptr, -1},
    {"AttentionRequired", -1},
    {"MediaJam", -1},
    {"DoorOpen", -1},
    {"MediaEmpty", -1},
    {"MarkerSupplyAttention", -1},
    {"DeviceBusy", -1},
    {"CUSTOM_MISMATCH", -1},
};
static_assert(sizeof(VESK_TABLE_STATUS_DETAIL) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_STATUS_DETAIL);

const VESK_VALUE_NAME VESK_TABLE_JOBPROGRESS[] = {
    {nullptr, -1},
    {"processing", -1},
    {"stopped", -1},
    {"canceling", -1},
    {"busying", -1},
};
static_assert(sizeof(VESK_TABLE_JOBPROGRESS) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_JOBPROGRESS);

// Other is row 11 but not the last row, as HDD and InkLevel follow it at 12 and 13. A range check
// that ends at Other would drop those two. InkOut (6) is the start of InkOutWarning (7), so a
// prefix match would report the warning as the stronger word.
const VESK_VALUE_NAME VESK_TABLE_DETAIL_SUMMARY[] = {
    {nullptr, -1},
    {"PaperEmpty", -1},
    {"PaperJam", -1},
    {"BatteryLow", -1},
    {"InkEmpty", -1},
    {"InkLow", -1},
    {"InkOut", -1},
    {"InkOutWarning", -1},
    {"InkUnknown", -1},
    {"MaintenanceCartridgeAlmostFull", -1},
    {"MaintenanceCartridgeFull", -1},
    {"Other", -1},
    {"HDD", -1},
    {"InkLevel", -1},
};
static_assert(sizeof(VESK_TABLE_DETAIL_SUMMARY) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_DETAIL_SUMMARY);

// The text is ten times the row: "10" is row 1 and "60" is row 6. Codes therefore keep the order
// of the numbers and can be compared by size, but a value between the steps, such as "15", has no
// row.
const VESK_VALUE_NAME VESK_TABLE_DETAIL_SEVERITY[] = {
    {nullptr, -1},
    {"10", -1},
    {"20", -1},
    {"30", -1},
    {"40", -1},
    {"50", -1},
    {"60", -1},
};
static_assert(sizeof(VESK_TABLE_DETAIL_SEVERITY) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_DETAIL_SEVERITY);

const VESK_VALUE_NAME VESK_TABLE_INK_TCA[] = {
    {nullptr, -1},
    {"AC", -1},
    {"DC", -1},
    {"UD", -1},
    {"CE", -1},
};
static_assert(sizeof(VESK_TABLE_INK_TCA) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_INK_TCA);

// There is no nameless row here: none is row 0, so a zeroed code already gives a valid word. Code
// that treats 0 as "no name" for most tables must not do so for this one.
const VESK_VALUE_NAME VESK_TABLE_INK_ICON[] = {
    {"none", -1},
    {"warning", -1},
    {"question", -1},
    {"error", -1},
};
static_assert(sizeof(VESK_TABLE_INK_ICON) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_INK_ICON);

// The first four rows match VESK_TABLE_INK_ICON, so codes 0 to 3 mean the same icon in both. Codes
// 4 and 5 exist only here and would run past the end of the ink table.
const VESK_VALUE_NAME VESK_TABLE_BATTERY_ICON[] = {
    {"none", -1},
    {"warning", -1},
    {"question", -1},
    {"error", -1},
    {"temperature", -1},
    {"charging", -1},
};
static_assert(sizeof(VESK_TABLE_BATTERY_ICON) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_BATTERY_ICON);

// From GetCapability (1) to GetJobIDListResponse (30), each request has an odd row and its answer
// the next one: GetStatus is 13 and GetStatusResponse is 14. Rows 15 to 18 have no name but keep
// the count, so PowerOff stays at 19. A new pair must keep request and answer side by side to hold
// the pattern. Each request name is also the start of its answer's name, so prefix matching would
// confuse the two.
const VESK_VALUE_NAME VESK_TABLE_OPERATION[] = {
    {nullptr, -1},
    {"GetCapability", -1},
    {"GetCapabilityResponse", -1},
    {"GetConfiguration", -1},
    {"GetConfigurationResponse", -1},
    {"SetConfiguration", -1},
    {"SetConfigurationResponse", -1},
    {"StartJob", -1},
    {"StartJobResponse", -1},
    {"EndJob", -1},
    {"EndJobResponse", -1},
    {"SendData", -1},
    {"SendDataResponse", -1},
    {"GetStatus", -1},
    {"GetStatusResponse", -1},
    {nullptr, -1},
    {nullptr, -1},
    {nullptr, -1},
    {nullptr, -1},
    {"PowerOff", -1},
    {"PowerOffResponse", -1},
    {"VendorCmd", -1},
    {"VendorCmdResponse", -1},
    {"SetJobConfiguration", -1},
    {"SetJobConfigurationResponse", -1},
    {"CancelJob", -1},
    {"CancelJobResponse", -1},
    {"ResumeError", -1},
    {"ResumeErrorResponse", -1},
    {"GetJobIDList", -1},
    {"GetJobIDListResponse", -1},
};
static_assert(sizeof(VESK_TABLE_OPERATION) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_OPERATION);

// Names begin only at row 3. Rows 1 and 2, which are OK and NG in VESK_TABLE_RESULT, have no text
// here, so a lookup by code must be ready for a null name at 0, 1 and 2, not just at 0.
const VESK_VALUE_NAME VESK_TABLE_RESULT_DETAIL[] = {
    {nullptr, -1},
    {nullptr, -1},
    {nullptr, -1},
    {"DeviceUseOtherJob", -1},
    {"ParameterError", -1},
    {"NotSupportService", -1},
    {"NotSupportOperation", -1},
    {"NotStart", -1},
    {"IllegalJobID", -1},
    {"IllegalOperation", -1},
    {"DataSizeOver", -1},
    {"Initializing", -1},
    {"Suspended", -1},
    {"ShuttingDown", -1},
    {"AuthenticationError", -1},
    {"AuthenticationSettingRequired", -1},
    {"NotConnectServer", -1},
    {"NotConnectInternet", -1},
    {"ConnectTimeout", -1},
    {"OtherConnectError", -1},
    {"PrinterIDError", -1},
};
static_assert(sizeof(VESK_TABLE_RESULT_DETAIL) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_RESULT_DETAIL);

// The separator is part of each name, so looking for these strings inside a longer text finds OXEL
// only when a semicolon or comma follows directly. Text that continues with another letter or
// digit does not match, nor does OXEL at the very end with nothing after it. Row 0 is a real entry
// here.
const VESK_VALUE_NAME VESK_TABLE_COMMAND_SET[] = {
    {"OXEL;", -1},
    {"OXEL,", -1},
};
static_assert(sizeof(VESK_TABLE_COMMAND_SET) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_COMMAND_SET);

// The index is the paper-size id that kLargeSheets refers to, and the second number is the sort
// code. They are independent: iso_a4_210x297mm has id 4 and code 8, while na_ledger_11x17in has id
// 49 and code 4. Nameless rows after row 0 are ids that this table does not offer but that must
// keep their places, because the large table fills them. Removing one would shift every later
// size.
const VESK_VALUE_NAME VESK_TABLE_PAPERSIZE[] = {
    {nullptr, -1},
    {"na_letter_8.5x11in", 1},
    {"na_legal_8.5x14in", 2},
    {"iso_a5_148x210mm", 7},
    {"iso_a4_210x297mm", 8},
    {"iso_a3_297x420mm", 9},
    {"custom_orvane_329x483mm", 10},
    {"jis_b5_182x257mm", 14},
    {"jis_b4_257x364mm", 15},
    {"na_index-4x6_4x6in", 50},
    {"na_5x7_5x7in", 51},
    {"custom_orvane_203x254mm", 53},
    {"custom_orvane_254x304mm", 54},
    {"custom_orvane_355x431mm", 55},
    {"custom_orvane_89x127mm", 57},
    {"custom_orvane_127x178mm", 58},
    {"jpn_hagaki_100x148mm", 150},
    {"custom_orvane_54x86mm", 250},
    {"custom_orvane_55x91mm", 251},
    {"custom_orvane_101x180mm", 252},
    {"na_number-10_4.125x9.5in", 200},
    {"iso_dl_110x220mm", 201},
    {"na_executive_7.25x10.5in", 3},
    {"iso_a6_105x148mm", 6},
    {"custom_orvane_215.9x317.5mm", 17},
    {"custom_orvane_216x355mm", 18},
    {"na_oficio_8.5x13.4in", 19},
    {"na_foolscap_8.5x13in", 20},
    {"custom_orvane_215x345mm", 21},
    {"custom_orvane_127x127mm", 61},
    {"custom_orvane_disc_120x120mm", 253},
    {nullptr, -1},
    {nullptr, -1},
    {nullptr, -1},
    {"iso_a2_420x594mm", 11},
    {nullptr, -1},
    {nullptr, -1},
    {nullptr, -1},
    {nullptr, -1},
    {nullptr, -1},
    {nullptr, -1},
    {nullptr, -1},
    {nullptr, -1},
    {"jis_b3_364x515mm", 16},
    {nullptr, -1},
    {nullptr, -1},
    {nullptr, -1},
    {"na_c_17x22in", 5},
    {nullptr, -1},
    {"na_ledger_11x17in", 4},
    {nullptr, -1},
    {nullptr, -1},
    {nullptr, -1},
    {nullptr, -1},
    {nullptr, -1},
    {nullptr, -1},
    {nullptr, -1},
    {nullptr, -1},
    {nullptr, -1},
    {nullptr, -1},
    {nullptr, -1},
    {nullptr, -1},
    {nullptr, -1},
    {nullptr, -1},
    {nullptr, -1},
    {nullptr, -1},
    {nullptr, -1},
    {nullptr, -1},
    {nullptr, -1},
    {nullptr, -1},
    {nullptr, -1},
    {nullptr, -1},
    {nullptr, -1},
    {nullptr, -1},
    {nullptr, -1},
    {nullptr, -1},
    {nullptr, -1},
    {nullptr, -1},
    {"custom_orvane_7x10in", 52},
    {"custom_orvane_4x4in", 60},
    {"custom_orvane_12x12in", 62},
    {"UserDefinitionSize", 999},
    {"custom_orvane_89x89mm", 59},
    {"custom_orvane_210x594mm", 56},
    {"jis_b6_128x182mm", 12},
    {"custom_orvane_64x182mm", 13},
};
// The same constant sets the size of the array in VESK_BuiltinLargePaperSizeTable, so both tables
// always have equal length, 86 rows, and an id that is in range for one is in range for the other.
static_assert(sizeof(VESK_TABLE_PAPERSIZE) / sizeof(VESK_VALUE_NAME) == VESK_ROWS_PAPERSIZE);

// Wraps the standard rows without copying them. The descriptor is static, so the pointer remains
// valid after the return and for the rest of the run. Ids such as 31 are within the row count but
// have a null name, so a caller needs to check the name as well as the range.
const VESK_PAPERSIZE_TABLE* VESK_BuiltinPaperSizeTable() {
  static const VESK_PAPERSIZE_TABLE table = {VESK_TABLE_PAPERSIZE, VESK_ROWS_PAPERSIZE};
  return &table;
}

namespace {

// The sheets only large-format printers take, by paper-size id. Their codes
// follow the standard table's largest ordinary code (253), in id order, so
// that a large-format printer's sizes sort after the sizes both tables know.
struct LargeSheet {
  // Row to overwrite in the copied table, so it must be below VESK_ROWS_PAPERSIZE; the array
  // access that uses it makes no range check.
  uint16_t id;
  // Points at a string literal, which lives as long as the program, so the built table can keep
  // the pointer without copying the text.
  const char* name;
};
// The 43 ids are exactly the nameless rows of VESK_TABLE_PAPERSIZE other than row 0: 31 to 33, 35
// to 42, 44 to 46, 48 and 50 to 77. Ids 34, 43, 47 and 49 are left out because the standard table
// already names them. An id listed here that has a standard name would replace that size for
// large-format printers, and an id listed twice would keep its later entry.
const LargeSheet kLargeSheets[] = {
    {31, "iso_a0_841x1189mm"},
    {32, "iso_a1_594x841mm"},
    {33, "custom_orvane_17x24in"},
    {35, "iso_b0_1000x1414mm"},
    {36, "iso_b1_707x1000mm"},
    {37, "iso_b2_500x707mm"},
    {38, "iso_b3_353x500mm"},
    {39, "iso_b4_250x353mm"},
    {40, "jis_b0_1030x1456mm"},
    {41, "jis_b1_728x1030mm"},
    {42, "jis_b2_515x728mm"},
    {44, "na_e_34x44in"},
    {45, "custom_orvane_28x40in"},
    {46, "na_d_22x34in"},
    {48, "na_super-b_13x19in"},
    {50, "na_arch-e_36x48in"},
    {51, "na_wide-format_30x42in"},
    {52, "custom_orvane_26x38in"},
    {53, "custom_orvane_27x39in"},
    {54, "na_arch-d_24x36in"},
    {55, "na_arch-c_18x24in"},
    {56, "na_arch-b_12x18in"},
    {57, "na_arch-a_9x12in"},
    {58, "iso_c0_917x1297mm"},
    {59, "iso_c1_648x917mm"},
    {60, "iso_c2_458x648mm"},
    {61, "iso_c3_324x458mm"},
    {62, "iso_c4_229x324mm"},
    {63, "custom_orvane_20x24in"},
    {64, "custom_orvane_18x22in"},
    {65, "custom_orvane_14x17in"},
    {66, "custom_orvane_12x16in"},
    {67, "na_10x15_10x15in"},
    {68, "custom_orvane_16x20in"},
    {69, "custom_orvane_60x84in"},
    {70, "custom_orvane_54x76in"},
    {71, "custom_orvane_50x70in"},
    {72, "custom_orvane_44x62in"},
    {73, "custom_orvane_42x60in"},
    {74, "custom_orvane_30x40in"},
    {75, "custom_orvane_20x30in"},
    {76, "custom_orvane_300x900mm"},
    {77, "custom_orvane_329x558mm"},
};
// Added to the id to give the sort code. The ids run from 31 to 77, so the codes run from 269 + 31
// = 300 to 269 + 77 = 346: above 253, and still below the 999 of UserDefinitionSize, which stays
// last. A higher base must keep the sums under 999 to preserve that.
constexpr int16_t kLargeSheetCodeBase = 269;  // id 31 sorts as 300

}  // namespace

// Builds the large-format table on the first call and returns that same one afterwards. Standard
// sizes keep their ids and sort codes, so an id from the standard table means the same size here;
// the difference is that the gaps have names.
const VESK_PAPERSIZE_TABLE* VESK_BuiltinLargePaperSizeTable() {
  // The rows are static because the descriptor below keeps a pointer into them; an ordinary local
  // array would be gone once the function returned. Initialising them from a lambda makes the
  // language run the copy and the fill once, even if several threads make the first call together.
  static const auto rows = [] {
    // The array starts without set values, so the copy that follows has to cover all its rows
    // before any is read. It does, as both sides have VESK_ROWS_PAPERSIZE rows.
    std::array<VESK_VALUE_NAME, VESK_ROWS_PAPERSIZE> r;
    // The copy must come before the loop: done afterwards, it would put the null names back over
    // the large sheets. Working on a copy also leaves the standard table unchanged for the callers
    // of VESK_BuiltinPaperSizeTable.
    std::copy(VESK_TABLE_PAPERSIZE, VESK_TABLE_PAPERSIZE + VESK_ROWS_PAPERSIZE, r.begin());
    // Each sheet replaces its whole row, name and code together. For id 31 the row {nullptr, -1}
    // becomes iso_a0_841x1189mm with 300. The sum is worked out as an int and cast back to
    // int16_t, which the largest value, 346, fits easily.
    for (const LargeSheet& s : kLargeSheets)
      r[s.id] = VESK_VALUE_NAME{s.name, static_cast<int16_t>(kLargeSheetCodeBase + s.id)};
    return r;
  }();
  // Has to follow the rows, since it stores their address. The count is the full row count,
  // including row 0, the only row that is still nameless after the fill.
  static const VESK_PAPERSIZE_TABLE table = {rows.data(), VESK_ROWS_PAPERSIZE};
  return &table;
}
