#pragma once
// The library's one log: "cloudlink.log" in the folder Initialize names.
#include "platform/client/ClientLog.h"

namespace cloudlink {

platform::client::ClientLog& Log();

}  // namespace cloudlink
