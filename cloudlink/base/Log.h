#pragma once
// The library's one log: "cloudlink.log" in the folder Initialize names.
#include "platform/client/ClientLog.h"
#include "platform/client/ObjectHandles.h"

namespace cloudlink {

platform::client::ClientLog& Log();
// The object handles the exports read and the jobs hand to onSuccess.
platform::client::ObjectConverter& Converter();

}  // namespace cloudlink
