#include "cloudlink/base/Log.h"

namespace cloudlink {

// Both are destroyed at unload after the accessor, whose threads use them
// until it is gone: its GetInstance reaches them first.
platform::client::ClientLog& Log() {
  static platform::client::ClientLog log("cloudlink.log");
  return log;
}

platform::client::ObjectConverter& Converter() {
  static platform::client::ObjectConverter converter(Log(), "cloudlink");
  return converter;
}

}  // namespace cloudlink
