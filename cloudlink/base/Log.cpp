#include "cloudlink/base/Log.h"

namespace cloudlink {

platform::client::ClientLog& Log() {
  // Never destroyed: the threads may log while the library is torn down.
  static auto* log = new platform::client::ClientLog("cloudlink.log");
  return *log;
}

platform::client::ObjectConverter& Converter() {
  static auto* converter = new platform::client::ObjectConverter(Log(), "cloudlink");
  return *converter;
}

}  // namespace cloudlink
