#include "contentlink/base/Objects.h"

#include "contentlink/base/Log.h"

namespace contentlink {

platform::client::ObjectConverter& Converter() {
  // Never destroyed, like the log it writes to.
  static auto* converter = new platform::client::ObjectConverter(Log(), "contentlink");
  return *converter;
}

}  // namespace contentlink
