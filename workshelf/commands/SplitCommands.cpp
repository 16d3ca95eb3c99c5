/*
 * Hands the splitter's parameter text on unparsed, then logs and returns its answer.
 */
#include "workshelf/base/NativeLogger.h"
#include "workshelf/commands/PovaDesktop.h"
#include "workshelf/works/split/SplitPng.h"

namespace orvane::workshelf {

std::string PovaDesktop::splitPNG(const std::string& params) {
  logArg(__LINE__, "splitPNG", params);
  // Qualified in full, because the bare name would find this member and call it without end.
  std::string result = ::orvane::workshelf::splitPNG(params);
  WS_LOG("PovaDesktop.cpp", 2, "PovaDesktop::splitPNG  : result : %s", result.c_str());
  return result;
}

}  // namespace orvane::workshelf
