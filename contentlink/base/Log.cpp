#include "contentlink/base/Log.h"

namespace contentlink {

platform::client::ClientLog& Log() {
  // Never destroyed: the threads may log while the library is torn down.
  static auto* log = new platform::client::ClientLog("contentlink.log");
  return *log;
}

}  // namespace contentlink
