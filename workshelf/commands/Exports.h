#pragma once
// The functions of libworkshelf.so. Each answer is a NUL-terminated UTF-8
// text from malloc, handed back to freeReturnValue by the caller; null when
// the copy could not be allocated.
#include "workshelf/commands/Export.h"

extern "C" {
WORKSHELF_EXPORT char* initialize(const char* initJson);
WORKSHELF_EXPORT char* execute(const char* methodName, const char* params);
WORKSHELF_EXPORT char* term(const char* text);
WORKSHELF_EXPORT void freeReturnValue(void* text);
// Ends every wait of a network command on a service now, and every later one
// at once, until the next initialize: a host that must let its calls leave
// before it calls term calls this first.
WORKSHELF_EXPORT void cancelNetworkWaits();
}
