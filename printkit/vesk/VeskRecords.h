#pragma once
// Initialisers of the command records: each sets the fields to their "not
// set" values; the version is the caller's to set first.

#include "printkit/vesk/VeskTypes.h"

int32_t VESK_InitPrintSettings(VESK_PRINT_SETTINGS* settings);
int32_t VESK_InitStartJobParam(VESK_STARTJOB_PARAM* param);
int32_t VESK_INIT_STARTJOB_CAPABILITY_INFO(VESK_STARTJOB_CAPABILITY_INFO* info);
int32_t VESK_INIT_SETJOB_CAPABILITY_INFO(VESK_SETJOB_CAPABILITY_INFO* info);
int32_t VESK_InitPapersizeDependentInfo(VESK_PAPERSIZE_DEPENDENT_INFO* info);
int32_t VESK_InitPapertypeDependentInfo(VESK_PAPERTYPE_DEPENDENT_INFO* info);
int32_t VESK_InitInputbinDependentInfo(VESK_INPUTBIN_DEPENDENT_INFO* info);
int32_t VESK_InitStatusInfo(VESK_STATUS_INFO* info);
int32_t VESK_GetDiscGuideType(const VESK_PRINT_SETTINGS* settings);
