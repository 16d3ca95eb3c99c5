#include "platform/locale/PaperSize.h"
#include "workshelf/commands/PovaDesktop.h"

namespace orvane::workshelf {

std::string PovaDesktop::startApplication(const std::string& params) {
  logArg(__LINE__, "startApplication", params);
  return "{}";
}

std::string PovaDesktop::terminateApplication(const std::string& params) {
  logArg(__LINE__, "terminateApplication", params);
  return "{}";
}

// A bare text, not JSON; a paper size that cannot be read is not letter.
std::string PovaDesktop::isLocalePaperLetter(const std::string&) {
  return platform::locale::userPaperSize() == platform::locale::kPaperLetter ? "true" : "false";
}

}  // namespace orvane::workshelf
