/*
 * Checks a list of SVG files in order and stops at the first that fails, answering one fixed error
 * text while the file, code and line go to the log.
 */
#include "workshelf/base/ErrorText.h"
#include "workshelf/base/NativeLogger.h"
#include "workshelf/works/store/Workshelf.h"
#include "workshelf/works/svg/SvgSafetyCheck.h"

namespace orvane::workshelf {

// An empty list answers "{}", just like a list whose files all pass.
std::string Workshelf::checkSVG(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    svg::SvgCheckResult result;
    if (!svg::checkSvgFile(path, result)) {
      WS_LOG("Workshelf.cpp", 5, "Invalid SVG: error %s, %d at line %d.\n", path.c_str(), result.code, result.line);
      return invalidSvgText();
    }
    WS_LOG("Workshelf.cpp", 2, "SVG Check OK. %s\n", path.c_str());
  }
  return "{}";
}

std::string Workshelf::invalidSvgText() { return makeErrorText(ErrorCode::kInvalidSvg, "Invalid SVG."); }

}  // namespace orvane::workshelf
