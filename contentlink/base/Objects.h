#pragma once
// The library's one converter of object handles, logging as "contentlink".
#include "platform/client/ObjectHandles.h"

namespace contentlink {

platform::client::ObjectConverter& Converter();

}  // namespace contentlink
