#pragma once
// Response queries: is a response the successful answer to an operation,
// which operation and service it carries, single capability values, and the
// command-set field of the printer's IEEE 1284 device id.

#include "printkit/vesk/VeskTypes.h"

#define VESK_PRINT_PATH "cmd/oxel:contents/oxel:param_set servicetype=\"print\"/"
#define VESK_PRINT_PATH_FORMAT VESK_PRINT_PATH "%s:%s"
// Elements with an attribute condition: prefix, "element attribute", value.
#define VESK_PRINT_PATH_ATTR_FORMAT VESK_PRINT_PATH "%s:%s=\"%s\""

// Answer rows of the operation table.
#define VESK_ROW_GETCAPABILITY_RESPONSE 2
#define VESK_ROW_GETCONFIGURATION_RESPONSE 4
#define VESK_ROW_GETSTATUS_RESPONSE 14

int32_t VESK_CheckResponseResult(const char* text, uint32_t length, uint32_t expectedRow);
int32_t VESK_ParseResponseOperation(const char* text, uint32_t length, uint16_t* operation, uint16_t* service);
int32_t VESK_CheckCapabilityValue(const char* text, uint32_t length, int32_t value, VESK_VALUE_LIST_REQUEST* request,
                                  int32_t rowBound);
int32_t VESK_FindCapabilityValue(const char* text, uint32_t length, int32_t value, VESK_VALUE_LIST_REQUEST* request);
void VESK_ReleaseValueListRequests(uint32_t count, VESK_VALUE_LIST_REQUEST* requests);
const char* VESK_GetDeviceIdCommandSet(const char* deviceId, int32_t length, int32_t* fieldLength);
int32_t VESK_FindCommandSet(const char* text, int32_t length);
int32_t VESK_IsCommandSetSupported(const char* deviceId, int32_t length);

// The row of a table whose name equals the text exactly, or -1.
int32_t VESK_FindRow(const VESK_VALUE_NAME* table, uint16_t rowCount, const char* text, uint32_t length);
// A request for an element of the print service in the three namespaces.
VESK_VALUE_LIST_REQUEST VESK_PrintRequest(const char* pathFormat, const char* element, int32_t mode,
                                          const VESK_VALUE_NAME* table, uint16_t rowCount);
