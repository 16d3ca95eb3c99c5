// The print areas of roll paper on a large-format printer: the loaded rolls
// of a status response, the roll-fit print area of an image, the roll widths,
// and the print area a large-format job sends.
#include <algorithm>
#include <cstdint>

#include "printkit/base/JsonObject.h"
#include "printkit/base/SdkError.h"
#include "printkit/base/SdkLogger.h"
#include "printkit/printer/capability/PrinterCapability.h"
#include "printkit/vesk/VeskStatus.h"

namespace orvane::sdk::rendering::printer {

namespace {

constexpr const char* kLogSource = "printer\\PrinterCapability";
// Marks a status slot without a paper type or paper size.
constexpr uint16_t kNone16 = 0xFFFF;
constexpr int32_t kRollOne = 39;
constexpr int32_t kRollTwo = 40;
constexpr uint16_t kBorderless = 2;
constexpr uint16_t kUserDefinedSize = 81;
constexpr uint16_t kRotate90 = 3;

using json::CJsonObject;

struct Margins {
  int32_t top = 0, left = 0, bottom = 0, right = 0;
};

Margins marginsOf(const VESK_INPUTBIN_DEPENDENT_INFO& bin, bool borderless) {
  const int32_t* m = borderless ? bin.margin_borderless : bin.margin_border;
  // The library's array runs top, left, bottom, right, the same order as the fields of Margins.
  return {m[0], m[1], m[2], m[3]};
}

// The first entry of an input-bin id: margins belong to the bin the roll is
// loaded in, whatever its position among the rolls of the status.
const VESK_INPUTBIN_DEPENDENT_INFO* binEntry(const std::vector<VESK_INPUTBIN_DEPENDENT_INFO>& bins, int32_t id) {
  const auto it = std::find_if(bins.begin(), bins.end(), [id](const auto& b) { return b.inputbinid == id; });
  // Points into the vector, so it holds only until that vector is changed.
  return it == bins.end() ? nullptr : &*it;
}

std::string rollFitFailure(const char* detail) {
  KREL_LOG(kError, "GetPrintAreaForRollFit : %s", detail);
  return RollFitFailureAnswer(util::ARGUMENT_ERROR);
}

// Negative values become 0 and values above INT32_MAX become INT32_MAX, so the narrowing cannot
// wrap.
int32_t nonNegative(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, 0, INT32_MAX)); }

}  // namespace

std::string RollFitFailureAnswer(int32_t code) {
  CJsonObject area;
  // The keys of a successful answer are all present, with empty text in place of numbers.
  for (const char* key : {"width", "height", "marginTop", "marginLeft", "marginBottom", "marginRight"})
    area.setCString(key, "");
  CJsonObject answer;
  answer.setCString("result", "false");
  answer.setObject("printableArea", area);
  util::SetErrorInfo(code, answer);
  return answer.toString();
}

std::string RollWidthFailureAnswer(int32_t code) {
  CJsonObject answer;
  answer.setCString("result", "false");
  // An empty object, because a successful answer has one member for each loaded roll, keyed by
  // bin.
  answer.setObject("printableArea", CJsonObject());
  util::SetErrorInfo(code, answer);
  return answer.toString();
}

// Appends one entry to each of the four roll lists for every usable slot, so position k means the
// same roll in all of them. Callers clear the lists first. The bins come from the capability, so
// ParseCapability must have run on a large-format printer; otherwise no slot matches.
bool CPrinterCapability::ParseRollStatus(const char* text, uint32_t length) {
  VESK_STATUS_INFO status{};
  if (VESK_ParseStatusResponsePrint(m_PaperSizeTable, text, length, &status) != 0) return false;
  for (int i = 0; i < VESK_STATUS_BINS; ++i) {
    if (status.currentpapertype[i] == kNone16 || status.currentpapersize[i] == kNone16 ||
        status.current_papersize_width[i] == -1)
      continue;
    // The status names a bin by `inputbin`, while settings and answers use `inputbinid`; the
    // capability record links the two. A bin the capability does not list is skipped.
    const auto bin = std::find_if(m_RollInputbinInfoList.begin(), m_RollInputbinInfoList.end(),
                                  [&](const auto& b) { return b.inputbin == status.inputbin[i]; });
    if (bin == m_RollInputbinInfoList.end()) continue;
    m_RollInputbinidList.push_back(bin->inputbinid);
    m_RollPapertypeList.push_back(status.currentpapertype[i]);
    m_RollPapersizeList.push_back(status.currentpapersize[i]);
    m_RollWidthList.push_back(status.current_papersize_width[i]);
  }
  return true;
}

// Fits an image to the width of the roll loaded in the requested bin. The status gives the roll's
// width, the capability gives the bin's margins, and the height follows from the image's
// proportions.
std::string CPrinterCapability::GetPrintAreaForRollFit(const std::string& status, uint32_t width, uint32_t height,
                                                       int32_t inputbinid, int32_t borderless, int32_t dpi) {
  // Tested before the lists are cleared, so a refused argument leaves the rolls of the last status
  // in place.
  if (inputbinid != kRollOne && inputbinid != kRollTwo)
    return rollFitFailure("inputbinid error(It is not roll paper.)");
  // The height keeps the image's aspect ratio, which a zero width has not.
  if (width == 0) return rollFitFailure("width error");
  m_RollInputbinidList.clear();
  m_RollPapertypeList.clear();
  m_RollPapersizeList.clear();
  m_RollWidthList.clear();
  if (!ParseRollStatus(status.c_str(), static_cast<uint32_t>(status.size())))
    return rollFitFailure("VESK_ParseStatusResponsePrint error");
  const auto at = std::find(m_RollInputbinidList.begin(), m_RollInputbinidList.end(), inputbinid);
  // The bin exists on the printer only as far as the status shows a usable roll in it; an empty
  // one ends here.
  if (at == m_RollInputbinidList.end()) return rollFitFailure("m_RollInputbinidList error");
  const size_t k = static_cast<size_t>(at - m_RollInputbinidList.begin());
  if (k >= m_RollWidthList.size()) return rollFitFailure("m_RollWidthList error");
  const VESK_INPUTBIN_DEPENDENT_INFO* bin = binEntry(m_RollInputbinInfoList, inputbinid);
  if (bin == nullptr) return rollFitFailure("m_RollInputbinInfoList error");
  const Margins m = marginsOf(*bin, borderless == kBorderless);

  // 64-bit: a wide roll times a tall image leaves 32 bits; margins wider
  // than the roll leave nothing to print rather than a wrapped width.
  const int64_t printable = std::max<int64_t>(int64_t{m_RollWidthList[k]} - m.left - m.right, 0);
  // The order of the integer steps fixes the rounding. A roll of 60960 with side margins of 300
  // leaves 60360; divided by 10 that is 6036, and at 600 dpi 6036 * 600 / 254 gives 14258.
  const int64_t printableWidth = printable / 10 * dpi / 254;
  // Multiplying before dividing keeps the precision: a 4000 by 3000 image on a width of 14258 gets
  // a height of 10693.
  const uint64_t printableHeight = static_cast<uint64_t>(printableWidth) * height / width;

  CJsonObject area;
  area.setInt("width", nonNegative(printableWidth));
  // Not clamped like the width: a very narrow, tall image can give a height beyond 32 bits.
  area.setUInt64("height", printableHeight);
  area.setInt("marginTop", m.top);
  area.setInt("marginLeft", m.left);
  area.setInt("marginBottom", m.bottom);
  area.setInt("marginRight", m.right);
  CJsonObject answer;
  answer.setCString("result", "true");
  answer.setObject("printableArea", area);
  return answer.toString();
}

std::string CPrinterCapability::GetRollWidthList(const std::string& status) {
  m_RollInputbinidList.clear();
  m_RollPapertypeList.clear();
  m_RollPapersizeList.clear();
  m_RollWidthList.clear();
  if (!ParseRollStatus(status.c_str(), static_cast<uint32_t>(status.size())))
    return RollWidthFailureAnswer(util::ARGUMENT_ERROR);
  CJsonObject rolls;
  // Widths are reported as the status gives them, without margins taken off. With no roll loaded
  // the answer is still "true", with an empty object.
  for (size_t k = 0; k < m_RollInputbinidList.size() && k < m_RollWidthList.size(); ++k) {
    CJsonObject roll;
    roll.setInt("width", m_RollWidthList[k]);
    rolls.setObject(std::to_string(m_RollInputbinidList[k]), roll);
  }
  CJsonObject answer;
  answer.setCString("result", "true");
  answer.setObject("printableArea", rolls);
  return answer.toString();
}

// Fills the print area of a job from its bin, paper size, rotation and borderless setting. The
// settings are written only after every check has passed, so a false answer leaves them unchanged.
bool CPrinterCapability::SetPrintareaSetting(VESK_PRINT_SETTINGS& s) const {
  const VESK_INPUTBIN_DEPENDENT_INFO* bin = binEntry(m_RollInputbinInfoList, s.inputbin);
  if (bin == nullptr) {
    KREL_LOG(kError, "SetPrintareaSetting : m_RollInputbinInfoList error");
    return false;
  }
  const Margins m = marginsOf(*bin, s.borderlessprint == kBorderless);
  int64_t p1 = 0, p2 = 0;
  // Must be tested before the table lookup, because this id takes its dimensions from the job
  // itself, in the order given.
  if (s.papersize == kUserDefinedSize) {
    p1 = s.papersize_custom_width;
    p2 = s.papersize_custom_height;
  } else if (s.papersize < kPaperDimensionCount) {
    p1 = PaperDimensionTable[s.papersize].first;
    p2 = PaperDimensionTable[s.papersize].second;
    if (s.rotate == kRotate90) std::swap(p1, p2);
  }
  // A size without dimensions (none given, or none in the table) has no print area.
  if (p1 <= 0 || p2 <= 0) {
    KREL_LOG(kError, "SetPrintareaSetting : papersize error");
    return false;
  }
  // The margins turn with the page: the bottom margin becomes the left offset and the left margin
  // the top offset. For 2970 by 2100 with top 30, left 20, bottom 50 and right 10, the area starts
  // at 50, 20 and measures 2890 by 2070.
  if (s.rotate == kRotate90) {
    s.printarea_left = m.bottom;
    s.printarea_top = m.left;
    s.printarea_width = nonNegative(p1 - m.top - m.bottom);
    s.printarea_height = nonNegative(p2 - m.right - m.left);
  } else {
    s.printarea_left = m.left;
    s.printarea_top = m.top;
    // Margins wider than the paper give 0 here, and the call still succeeds.
    s.printarea_width = nonNegative(p1 - m.right - m.left);
    s.printarea_height = nonNegative(p2 - m.top - m.bottom);
  }
  return true;
}

}  // namespace orvane::sdk::rendering::printer
