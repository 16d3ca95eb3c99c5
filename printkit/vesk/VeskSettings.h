#pragma once
// The printer's current settings from its GetConfiguration answer, and the
// check of a settings record against the printer's GetCapability answer.

#include "printkit/vesk/VeskTypes.h"

int32_t VESK_ParseCapabilityResponsePrint_DefaultSettings(const VESK_PAPERSIZE_TABLE* paperSizes,
                                                          const char* configuration, uint32_t configurationLength,
                                                          const char* capability, uint32_t capabilityLength,
                                                          VESK_PRINT_SETTINGS* settings);
int32_t VESK_CheckConflict(const VESK_PAPERSIZE_TABLE* paperSizes, const char* capability, uint32_t capabilityLength,
                           const VESK_PRINT_SETTINGS* settings);
