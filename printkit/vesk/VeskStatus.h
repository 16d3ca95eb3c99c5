#pragma once
// Readers of the printer's GetStatus answer (print service).

#include "printkit/vesk/VeskTypes.h"

int32_t VESK_ParseStatusResponsePrint(const VESK_PAPERSIZE_TABLE* paperSizes, const char* text, uint32_t length,
                                      VESK_STATUS_INFO* info);
int32_t VESK_ParseStatusSummary(const char* text, uint32_t length, VESK_STATUS_INFO* info);
int32_t VESK_IsMismatchSupportCode(const char* code);
