#pragma once
// Value lists of printer responses: list elements whose items are words of a
// vocabulary table (or numbers), read through the query engine.

#include "printkit/vesk/VeskTypes.h"

#define VESK_PATH_ROOM 2048

// One element in the three namespaces oxel, zun and zopn at once.
int32_t VESK_ReadValueList(const char* text, uint32_t length, VESK_VALUE_LIST_REQUEST* request);
// Several elements of one namespace into fixed slots (table rows - 1 each).
int32_t VESK_ReadValueLists(const char* text, uint32_t length, VESK_VALUE_LIST_REQUEST* requests, uint32_t count,
                            const char* extra, uint32_t nameSpace);

int32_t VESK_CountListItems(const char* text, int32_t length, int32_t* count);
int32_t VESK_LookupListItem(const VESK_VALUE_NAME* table, uint16_t rowCount, const char* text, int32_t length,
                            int32_t* row, int32_t* value);
int32_t VESK_CopyFirstListItem(const char* text, int32_t length, char* buffer, int32_t bufferSize);
char* VESK_DupFirstListItem(const char* text, int32_t length);
// With a table: the item's row; without: the item as a number, -3 when it is
// not one.
int32_t VESK_LookupValue(const VESK_VALUE_NAME* table, uint16_t rowCount, const char* item, int32_t itemLength,
                         int32_t* value, int16_t* order);
// The decimal number of a text that holds one and nothing else (whitespace
// around it aside); VESK_NO_NUMBER when it holds none, holds more, or the
// number does not fit a signed 32-bit value.
int32_t VESK_ParseNumber(const char* text, int32_t length);

// Renders a path format into a VESK_PATH_ROOM buffer; -4 when it does not fit.
int32_t VESK_RenderPath(char* buffer, const char* format, const char* const* args, int32_t count);
// Splits a list text into items (runs without whitespace, "," and ":").
// Calls item(context, start, length) for each; stops at a negative answer.
int32_t VESK_ForEachListItem(const char* text, uint32_t length, int32_t (*item)(void*, const char*, uint32_t),
                             void* context);

// The steps of the two readers, for readers that run several lists in one
// scan: render the paths, then fill the request from the entries the scan
// gave them.
namespace vesk {
struct ListPaths {
  char text[3][VESK_PATH_ROOM];
  uint32_t length[3];
};
int32_t renderListPaths(const VESK_VALUE_LIST_REQUEST& request, ListPaths& paths);
int32_t fillValueList(const char* text, const VESK_QUERY_ENTRY* const entries[3], VESK_VALUE_LIST_REQUEST* request);
// Slots: allocate, render the path, fill from the one entry.
int32_t prepareSlots(VESK_VALUE_LIST_REQUEST* request);
int32_t renderSlotPath(const VESK_VALUE_LIST_REQUEST& request, const char* extra, uint32_t nameSpace,
                       char (&path)[VESK_PATH_ROOM], uint32_t* length);
int32_t fillSlots(const char* text, const VESK_QUERY_ENTRY& entry, VESK_VALUE_LIST_REQUEST* request,
                  uint32_t nameSpace);
}  // namespace vesk
