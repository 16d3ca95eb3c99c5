#include "contentlink/base/Log.h"

namespace contentlink {

// Destroyed at unload after the accessor, whose threads log until it is
// gone: its GetInstance reaches the log first.
platform::client::ClientLog& Log() {
  static platform::client::ClientLog log("contentlink.log");
  return log;
}

}  // namespace contentlink
