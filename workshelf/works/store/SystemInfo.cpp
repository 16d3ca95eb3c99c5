// Fonts and the operating system, as the script interface asks for them.
#include "platform/system/SystemInfo.h"
#include "workshelf/base/FontList.h"
#include "workshelf/base/InitSettings.h"
#include "workshelf/base/NativeLogger.h"
#include "workshelf/base/PovaLocale.h"
#include "workshelf/works/model/WorkBuilder.h"
#include "workshelf/works/store/Workshelf.h"

namespace orvane::workshelf {

// Besides answering, this hands the family configured for the current LANG to the shared
// WorkBuilder as its default, so the list text and the builder name the same family.
std::string Workshelf::getFontList() {
  NativeLogger::getInstance().log("Workshelf.cpp", 1125, 2, "getFontList\n");
  std::vector<FontEntry> fonts = enumerateFonts();
  const std::string lang = PovaLocale::getInstance().texts().LANG;
  std::string family = InitSettings::getInstance().getString(defaultFontSettingFor(lang));
  WorkBuilder::getInstance().setDefaultFontFamily(family);
  return buildFontListText(fonts, family);
}

std::string Workshelf::getOSVersionName() {
  std::string version = platform::system::osVersionString();
  // The match is exact: "10.0" comes back as it is, while "5.1" or "10.0.1" ends in "".
  for (const char* known : {"6.0", "6.1", "6.2", "6.3", "10.0"}) {
    if (version == known) return version;
  }
  return "";
}

// Written literally, in the fixed key order and spacing peers read it with.
std::string Workshelf::getOSVersion() {
  // An unlisted system gives an empty osVersion and patch "0.0". The real patch version is asked
  // for only on 6.0 and 6.1, so "10.0" also reports "0.0".
  std::string version = getOSVersionName();
  std::string patch = (version == "6.0" || version == "6.1") ? platform::system::patchVersionString() : "0.0";
  return std::string("{ \"arch\": \"") + (platform::system::is64BitX86OrItanium() ? "1" : "0") +
         "\",  \"osVersion\": \"" + version + "\",  \"patchVersion\": \"" + patch +
         "\",  \"osBuildNumber\": \"" + platform::system::buildNumberString() + "\" }";
}

}  // namespace orvane::workshelf
