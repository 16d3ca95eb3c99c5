/*
 * Builds the JSON answer telling which settings go together on a printer, either from a protocol
 * printer's capability response or from a stored driver capability text. The first way walks the
 * response in passes: input bins once, then paper sizes, then media types, and for the
 * large-format table the bins again. The passes share five collectors, so the duplex, borderless
 * and input-bin arrays can mix entries keyed by paper size with entries keyed by media type. The
 * second way only lifts a ready-made list out of the driver text and marks it as successful.
 */
#include "printkit/printer/settings/AvailableSettings.h"

#include <cstddef>
#include <vector>

#include <nlohmann/json.hpp>

#include "printkit/base/JsonObject.h"
#include "printkit/base/SdkError.h"
#include "printkit/vesk/VeskCapability.h"

namespace orvane::sdk::rendering::printer {

namespace {

using Json = nlohmann::json;

// Ends the fixed-size id lists of a record; whatever stands behind it is ignored.
constexpr uint16_t kEnd = 0xFFFF;
constexpr int32_t kListed = 2;
constexpr int32_t kBorderOff = 1;
constexpr int32_t kBorderOn = 2;
constexpr uint16_t kStationery = 1;
// Position in the second dimension of the quality table. It equals kBorderOn because the
// borderless value itself is the index there.
constexpr size_t kBorderlessOnIndex = 2;

const char* const kQualityLimitedModels[] = {
    "Orvane PX-Q1", "Orvane PX-Q2", "Orvane PX-Q3", "Orvane PX-Q5", "Orvane PX-Q7",
    "Orvane EW-Q1", "Orvane EW-Q2", "Orvane LX-Q10", "Orvane VANTO XP-Q2", "Orvane VERDO EP-Q3",
};
static_assert(std::size(kQualityLimitedModels) == 10);

// One of the five arrays of the answer: its entries, and whether any entry
// received an id (an array where none did is answered empty).
struct Entries {
  Json items = Json::array();
  // Turns true once and never back, so a single counted entry with ids brings out the whole array,
  // including entries whose id list is empty.
  bool put = false;

  // With `countsAsPut` false the entry is stored but cannot bring the array out by itself; it
  // shows only if another entry counted.
  void add(Json attribute, const char* member, const std::vector<int32_t>& ids, bool countsAsPut = true) {
    if (countsAsPut && !ids.empty()) put = true;
    items.push_back({{"attribute", std::move(attribute)}, {member, ids}});
  }
  Json answer() const { return put ? items : Json::array(); }
};

// Stops at the end mark or at the end of the array, so a completely filled list needs no mark.
// Example: {1, 2, 0xFFFF, 7} gives {1, 2}.
template <size_t N>
std::vector<int32_t> idsUntilEnd(const uint16_t (&list)[N]) {
  std::vector<int32_t> ids;
  for (uint16_t v : list) {
    if (v == kEnd) break;
    ids.push_back(v);
  }
  return ids;
}

// The input-bin ids of every record whose physical code is listed, in list order.
template <size_t N>
std::vector<int32_t> inputBinIds(const uint16_t (&codes)[N], const std::vector<VESK_INPUTBIN_DEPENDENT_INFO>& bins) {
  std::vector<int32_t> ids;
  // A code without a matching bin adds nothing, and two bins sharing a code both add their id.
  for (int32_t code : idsUntilEnd(codes))
    for (const VESK_INPUTBIN_DEPENDENT_INFO& bin : bins)
      if (bin.inputbin == code) ids.push_back(bin.inputbinid);
  return ids;
}

// One zero margin is enough for the mode to count as not offered.
bool allSet(const int32_t (&margins)[4]) {
  return margins[0] != 0 && margins[1] != 0 && margins[2] != 0 && margins[3] != 0;
}

std::vector<VESK_INPUTBIN_DEPENDENT_INFO> readInputBins(const char* text, uint32_t length) {
  VESK_INPUTBIN_DEPENDENT_INFO* bins = nullptr;
  int32_t count = 0;
  std::vector<VESK_INPUTBIN_DEPENDENT_INFO> out;
  // The records are copied out before the parser's list is freed. The list is freed even when
  // parsing failed but left a pointer, and the caller then gets an empty vector.
  if (VESK_ParseCapabilityResponsePrint_InputbinDependentInfo(text, length, &bins, &count) == 0 && bins != nullptr)
    out.assign(bins, bins + count);
  if (bins != nullptr) VESK_FreeList(bins);
  return out;
}

}  // namespace

// The listed name may stand anywhere in the model name, so "Orvane PX-Q1 series" matches as well.
bool IsQualityLimitedModel(const std::string& modelName) {
  for (const char* name : kQualityLimitedModels)
    if (modelName.find(name) != std::string::npos) return true;
  return false;
}

std::string AvailableSettingsListError() {
  json::CJsonObject answer;
  answer.setBoolString("result", false);
  util::SetErrorInfo(util::SYSTEM_ERROR, answer);
  return answer.toString();
}

std::string BuildAvailableSettingsList(const VESK_PAPERSIZE_TABLE* paperSizes, const char* text, uint32_t length,
                                       const CPrinterCapability& capability, const std::string& modelName) {
  const std::vector<VESK_INPUTBIN_DEPENDENT_INFO> bins = readInputBins(text, length);
  // The table is recognised by its address, not its content, so callers must pass the very pointer
  // these functions return. A null table is neither kind.
  const bool standard = paperSizes != nullptr && paperSizes == StandardPaperSizeTable();
  const bool large = paperSizes != nullptr && paperSizes == LargeFormatPaperSizeTable();
  Entries colorModes, duplex, borderless, qualities, inputBins;

  VESK_PAPERSIZE_DEPENDENT_INFO paper{};
  paper.version = 4;
  // Index -1 asks for the number of records, which comes back through `index`; the return value
  // only tells failure, and a failure counts as no records.
  int32_t index = -1;
  int32_t count = VESK_ParseCapabilityResponsePrint_PapersizeDependentInfo(paperSizes, text, length, &index, &paper);
  count = count < 0 ? 0 : index;
  for (int32_t i = 0; i < count; ++i) {
    // The record is emptied and its version set again before each read, so no value of the
    // previous paper size can remain in it.
    paper = VESK_PAPERSIZE_DEPENDENT_INFO{};
    paper.version = 4;
    index = i;
    if (VESK_ParseCapabilityResponsePrint_PapersizeDependentInfo(paperSizes, text, length, &index, &paper) < 0)
      continue;
    const Json attribute = {{"papersize", paper.papersize}};
    inputBins.add(attribute, "availableinputbinid", inputBinIds(paper.availableinputbin, bins));
    // Input bins are answered for whatever table was used, duplex and borderless per paper size
    // only for the standard one.
    if (!standard) continue;
    const std::vector<int32_t>& listed = capability.duplexList;
    const bool duplexArea = paper.printarea_duplex_width != 0 && paper.printarea_duplex_height != 0;
    // A paper without a duplex area gets only id 1, uncounted. With a printer list of {1, 2, 3}, a
    // paper with an area gets all three; if no entry counts, the duplex array is answered empty.
    if (listed.empty() || duplexArea) duplex.add(attribute, "availableduplexprint", listed);
    else duplex.add(attribute, "availableduplexprint", {1}, false);
    std::vector<int32_t> modes;
    if (paper.printarea_border_width != 0 && paper.printarea_border_height != 0) modes.push_back(kBorderOff);
    if (paper.printarea_borderless_width != 0 && paper.printarea_borderless_height != 0) modes.push_back(kBorderOn);
    borderless.add(attribute, "availableborderlessprint", modes);
  }

  const bool limited = IsQualityLimitedModel(modelName);
  VESK_PAPERTYPE_DEPENDENT_INFO media{};
  media.version = 4;
  index = -1;
  count = VESK_ParseCapabilityResponsePrint_PapertypeDependentInfo(text, length, &index, &media);
  count = count < 0 ? 0 : index;
  for (int32_t i = 0; i < count; ++i) {
    media = VESK_PAPERTYPE_DEPENDENT_INFO{};
    media.version = 4;
    index = i;
    if (VESK_ParseCapabilityResponsePrint_PapertypeDependentInfo(text, length, &index, &media) < 0) continue;
    const Json attribute = {{"papertype", media.papertype}};
    colorModes.add(attribute, "availableprintcolormode", idsUntilEnd(media.printcolormode));
    duplex.add(attribute, "availableduplexprint", idsUntilEnd(media.duplexprint));
    std::vector<int32_t> modes;
    if (media.borderless_off == kListed) modes.push_back(kBorderOff);
    if (media.borderless_on == kListed) modes.push_back(kBorderOn);
    borderless.add(attribute, "availableborderlessprint", modes);
    // Both loop indices are themselves the setting values written into the attribute. Combinations
    // without a quality get no entry.
    for (size_t c = 0; c < VESK_QUALITY_MODES; ++c) {
      for (size_t b = 0; b < VESK_QUALITY_BORDER; ++b) {
        std::vector<int32_t> ids = idsUntilEnd(media.printquality[c][b]);
        if (ids.empty()) continue;
        // Runs after the check for an empty list, so {2, 3, 4} becomes {3}, while {2, 4} stays as
        // an entry with no ids.
        if (limited && media.papertype == kStationery && b == kBorderlessOnIndex)
          std::erase_if(ids, [](int32_t q) { return q == 2 || q == 4; });
        qualities.add({{"papertype", media.papertype},
                       {"printcolormode", static_cast<int32_t>(c)},
                       {"borderlessprint", static_cast<int32_t>(b)}},
                      "availableprintquality", ids);
      }
    }
    inputBins.add(attribute, "availableinputbinid", inputBinIds(media.availableinputbin, bins));
  }

  // For the large-format table the borderless choice hangs on the bin, so it is read from the
  // bin's margins instead of the paper's print areas.
  if (large) {
    for (const VESK_INPUTBIN_DEPENDENT_INFO& bin : bins) {
      std::vector<int32_t> modes;
      if (allSet(bin.margin_border)) modes.push_back(kBorderOff);
      if (allSet(bin.margin_borderless)) modes.push_back(kBorderOn);
      borderless.add({{"inputbinid", bin.inputbinid}}, "availableborderlessprint", modes);
    }
  }

  const Json answer = {{"printcolormode", colorModes.answer()}, {"duplexprint", duplex.answer()},
                       {"borderlessprint", borderless.answer()}, {"printquality", qualities.answer()},
                       {"inputbinid", inputBins.answer()},        {"result", "true"}};
  return answer.dump();
}

std::string BuildVirtualAvailableSettingsList(const std::string& driverCapability) {
  try {
    json::CJsonObject cache;
    cache.parse(driverCapability);
    json::CJsonObject::Value list = cache.getObject("availableList");
    if (!list) return AvailableSettingsListError();
    // The result flag is written into the list object itself, so the answer is the stored list
    // with one more key, not a wrapper around it.
    std::unique_ptr<json::CJsonObject> answer = list->toJsonObject();
    answer->setBoolString("result", true);
    return answer->toString();
  } catch (const std::exception&) {
    return AvailableSettingsListError();
  }
}

}  // namespace orvane::sdk::rendering::printer
