// The printer manager's answers about one printer's rolls, the roll-fit print
// area of an image, and its system and driver.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>

#include "printkit/base/JsonObject.h"
#include "printkit/base/KrelException.h"
#include "printkit/base/SdkError.h"
#include "printkit/printer/registry/ManagerArguments.h"

namespace orvane::sdk::rendering::printer {

namespace {

constexpr int32_t kRenderingResolution300 = 1;

// The roll answers need the roll margins of a large-format capability: a
// record whose capability is not read yet (or was read through no table) has none.
bool answersRolls(const CPrinterDevice& r) {
  return r.capability != nullptr && r.paperSizeTable != nullptr && r.paperSizeTable != StandardPaperSizeTable();
}

// An image length of the argument: a number, or a text that begins with one,
// from 1 to the largest 32-bit unsigned value.
std::optional<uint32_t> imageLength(const std::string& argument, const char* key) {
  json::CJsonObject request;
  try {
    request.parse(argument);
  } catch (const util::CKrelException&) {
    return std::nullopt;
  }
  constexpr int64_t kMost = std::numeric_limits<uint32_t>::max();
  if (const auto number = request.integerAt(key, 1, kMost)) return static_cast<uint32_t>(*number);
  const auto t = request.textAt(key);
  if (!t) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long long n = std::strtoll(t->c_str(), &end, 10);
  if (end == t->c_str() || errno == ERANGE || n < 1 || n > kMost) return std::nullopt;
  return static_cast<uint32_t>(n);
}

}  // namespace

std::string CPrinterManager::GetPrintableAreaForRollFit(const std::string& argument) {
  const auto printerId = argumentText(argument, "printerId");
  if (!printerId) return util::MakeErrorResult(util::ARGUMENT_ERROR);
  const auto width = imageLength(argument, "width");
  const auto height = imageLength(argument, "height");
  if (!width || !height) return util::MakeErrorResult(util::ARGUMENT_ERROR);
  CPrinterDevice* r = FindPrinterDevice(*printerId, false);
  if (r == nullptr || r->getDriverSettingData().empty() || !answersRolls(*r))
    return util::MakeErrorResult(util::GETTING_VALUES_ERROR);
  const CPrintSettings s = r->getImgSetting();
  const int32_t dpi = s.renderingResolution == kRenderingResolution300 ? 300 : 600;
  return r->GetPrintAreaForRollFit(*width, *height, s.inputbinid, s.borderless, dpi);
}

std::string CPrinterManager::GetRollWidthList(const std::string& argument) {
  const auto printerId = argumentText(argument, "printerId");
  if (!printerId) return util::MakeErrorResult(util::ARGUMENT_ERROR);
  CPrinterDevice* r = FindPrinterDevice(*printerId, false);
  if (r == nullptr || !r->hasCapabilityCache() || !answersRolls(*r))
    return util::MakeErrorResult(util::GETTING_VALUES_ERROR);
  return r->GetRollWidthList();
}

std::string CPrinterManager::GetInternalInfo(const std::string& argument) {
  const auto printerId = argumentText(argument, "printerId");
  if (!printerId) return util::MakeErrorResult(util::ARGUMENT_ERROR);
  CPrinterDevice* r = FindPrinterDevice(*printerId, false);
  if (r == nullptr || !r->hasCapabilityCache()) return util::MakeErrorResult(util::GETTING_VALUES_ERROR);
  return r->GetInternalInfo();
}

std::string CPrinterManager::GetDriverVersion(const std::string& argument) {
  const auto printerId = argumentText(argument, "printerId");
  if (!printerId) return util::MakeErrorResult(util::ARGUMENT_ERROR);
  CPrinterDevice* r = FindPrinterDevice(*printerId, false);
  if (r == nullptr || !r->hasCapabilityCache()) return util::MakeErrorResult(util::GETTING_VALUES_ERROR);
  return r->GetDriverVersion();
}

}  // namespace orvane::sdk::rendering::printer
