#pragma once
// The library's one log: "contentlink.log" in the folder Initialize names.
#include "platform/client/ClientLog.h"

namespace contentlink {

platform::client::ClientLog& Log();

}  // namespace contentlink
