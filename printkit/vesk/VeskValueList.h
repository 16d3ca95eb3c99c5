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
int32_t VESK_LookupValue(const VESK_VALUE_NAME* table, uint16_t rowCount, const char* item, int32_t itemLength,
                         int32_t* value, int16_t* order);
// The decimal number of a text; VESK_NO_NUMBER when there is none or it does
// not fit a signed 32-bit value.
int32_t VESK_ParseNumber(const char* text, int32_t length);

// Renders a path format into a VESK_PATH_ROOM buffer; -4 when it does not fit.
int32_t VESK_RenderPath(char* buffer, const char* format, const char* const* args, int32_t count);
// Splits a list text into items (runs without whitespace, "," and ":").
// Calls item(context, start, length) for each; stops at a negative answer.
int32_t VESK_ForEachListItem(const char* text, uint32_t length, int32_t (*item)(void*, const char*, uint32_t),
                             void* context);
