#include "contentlink/base/Objects.h"

#include "contentlink/base/Log.h"

namespace contentlink {

platform::client::ObjectConverter& Converter() {
  // Made after the log it writes to, so destroyed before it; after the accessor
  // (its GetInstance reaches this first).
  static platform::client::ObjectConverter converter(Log(), "contentlink");
  return converter;
}

}  // namespace contentlink
