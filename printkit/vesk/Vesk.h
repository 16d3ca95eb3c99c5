#pragma once
// The printer command library in one include.

#include "printkit/vesk/VeskBuilders.h"
#include "printkit/vesk/VeskCapability.h"
#include "printkit/vesk/VeskNamespaces.h"
#include "printkit/vesk/VeskQuery.h"
#include "printkit/vesk/VeskRecords.h"
#include "printkit/vesk/VeskResponse.h"
#include "printkit/vesk/VeskSettings.h"
#include "printkit/vesk/VeskStatus.h"
#include "printkit/vesk/VeskTables.h"
#include "printkit/vesk/VeskText.h"
#include "printkit/vesk/VeskTypes.h"
#include "printkit/vesk/VeskValueList.h"
