// The font list and the operating system's version.
#include "workshelf/commands/PovaDesktop.h"
#include "workshelf/works/store/Workshelf.h"

namespace orvane::workshelf {

std::string PovaDesktop::getFontList(const std::string& params) {
  logArg(__LINE__, "getFontList", params);
  return Workshelf::getFontList();
}

std::string PovaDesktop::getOSVersion(const std::string& params) {
  logArg(__LINE__, "getOSVersion", params);
  return Workshelf::getOSVersion();
}

}  // namespace orvane::workshelf
