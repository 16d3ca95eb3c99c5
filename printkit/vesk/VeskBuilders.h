#pragma once
// Builders of the printer commands. Each renders one XML command, without
// line breaks, into the caller's buffer of VESK_COMMAND_LIMIT_LONG or
// VESK_COMMAND_LIMIT_SHORT bytes. Every text that comes from outside is
// escaped, so no value can change the command's structure, and cleaned of what
// XML cannot carry, so the command stays well-formed.

#include "printkit/vesk/VeskTypes.h"

int32_t VESK_MakeCommand_StartJob(const VESK_STARTJOB_PARAM* param, char* out, void* reserved, int32_t* outLength);
int32_t VESK_MakeCommand_SetPageConfiguration(const VESK_PAGECONFIG_PARAM* param, char* out, void* reserved,
                                              int32_t* outLength);
int32_t VESK_MakeCommand_EndJob(const VESK_ENDJOB_PARAM* param, char* out, void* reserved, int32_t* outLength);
int32_t VESK_MakeCommand_SendData(const VESK_SENDDATA_PARAM* param, char* out, void* reserved, int32_t* outLength);
int32_t VESK_MakeCommand_GetCapability(const VESK_REQUEST_PARAM* param, char* out, void* reserved,
                                       int32_t* outLength);
int32_t VESK_MakeCommand_GetConfiguration(const VESK_REQUEST_PARAM* param, char* out, void* reserved,
                                          int32_t* outLength);
int32_t VESK_MakeCommand_GetStatus(const VESK_REQUEST_PARAM* param, char* out, void* reserved, int32_t* outLength);
int32_t VESK_MakeCommand_SetConfiguration(const VESK_SETCONFIG_PARAM* param, const VESK_PAPERSIZE_TABLE* paperSizes,
                                          const char* capability, uint32_t capabilityLength, char* out,
                                          void* reserved, int32_t* outLength);
int32_t VESK_MakeCommand_SetJobConfiguration(const VESK_SETJOB_PARAM* param, const char* capability,
                                             uint32_t capabilityLength, char* out, void* reserved,
                                             int32_t* outLength);

int32_t VESK_MeasureCommandItems(const VESK_COMMAND_ITEM* items, int32_t count);
int32_t VESK_RenderCommandItems(char* destination, int32_t size, const VESK_COMMAND_ITEM* items, int32_t count);
