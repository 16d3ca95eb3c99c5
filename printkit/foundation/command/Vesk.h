#pragma once
// The printer command library in one include.

#include "printkit/foundation/command/VeskBuilders.h"
#include "printkit/foundation/command/VeskCapability.h"
#include "printkit/foundation/command/VeskNamespaces.h"
#include "printkit/foundation/command/VeskQuery.h"
#include "printkit/foundation/command/VeskRecords.h"
#include "printkit/foundation/command/VeskResponse.h"
#include "printkit/foundation/command/VeskSettings.h"
#include "printkit/foundation/command/VeskStatus.h"
#include "printkit/foundation/command/VeskTables.h"
#include "printkit/foundation/command/VeskText.h"
#include "printkit/foundation/command/VeskTypes.h"
#include "printkit/foundation/command/VeskValueList.h"
