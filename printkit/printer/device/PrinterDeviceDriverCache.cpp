// The driver cache: what a driver-processed printer offers, read once from
// its driver and kept in SDK values, so that later requests need not switch
// the driver through every state again.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "printkit/base/JsonObject.h"
#include "printkit/base/SdkLogger.h"
#include "printkit/printer/device/PrinterDevice.h"
#include "printkit/printer/driver/DriverSettingsMapper.h"

namespace orvane::sdk::rendering::printer {

namespace {

// Turns what a driver reported about itself into SDK values and keeps them as one JSON text in
// driverCapability. createDriverCache drops what reduced models do not offer, translates the lists
// through CacheMapper and stores the text as its last step. parseDriverDefaultSetting and
// parseDriverCDRData read parts of that text back, so the key names written and read must stay the
// same. The default settings of a driver-processed printer and its disc printing depend on those
// two readers.
constexpr const char* kLogSource = "printer\\PrinterDevice";

using driver::AvailabilityRecord;
using driver::CDriverSettingsMapper;
using driver::MapperTable;
using nlohmann::json;

// Models that keep their input bins and disc printing whatever follows.
const char* const kFullFeatureModels[] = {
    "Orvane PX-91", "Orvane PX-93", "Orvane PX-95", "Orvane PX-97", "Orvane VANTO XP-8", "Orvane VANTO XP-9",
    "Orvane VERDO EP-8", "Orvane VERDO EP-9", "Orvane PM-A9", "Orvane PM-G9", "Orvane SC-P9", "Orvane LW-K9",
};
// Family prefixes and models without them.
const char* const kReducedModels[] = {
    "Orvane VANTO", "Orvane VERDO", "Orvane EW-", "Orvane LX-", "Orvane DM-", "Orvane TM-", "Orvane PM-", "Orvane SC-",
    "Orvane PX-920", "Orvane PX-921", "Orvane PX-922", "Orvane PX-923", "Orvane PX-924", "Orvane PX-925",
    "Orvane PX-926", "Orvane PX-927", "Orvane PX-928", "Orvane PX-929", "Orvane PX-A1", "Orvane PX-A2",
    "Orvane PX-A3", "Orvane PX-A4", "Orvane PX-A5", "Orvane PX-A6", "Orvane PX-A7", "Orvane PX-A8",
    "Orvane PX-A9", "Orvane PX-B1", "Orvane PX-B2", "Orvane PX-B3", "Orvane PX-B4", "Orvane PX-B5",
    "Orvane PX-B6", "Orvane PX-B7", "Orvane PX-B8", "Orvane PX-B9", "Orvane PX-C1", "Orvane PX-C2",
    "Orvane PX-C3", "Orvane PX-C4", "Orvane PX-C5", "Orvane PX-C6", "Orvane PX-C7", "Orvane PX-C8",
    "Orvane PX-C9", "Orvane PX-D1", "Orvane PX-D2", "Orvane PX-D3", "Orvane PX-D4", "Orvane PX-D5",
    "Orvane PX-D6", "Orvane PX-D7", "Orvane PX-D8", "Orvane PX-D9", "Orvane PX-E1",
};
// Exact names that lose them too.
const char* const kReducedExactModels[] = {"Orvane PX-S", "Orvane PX-T"};

// The counts must be changed together with the lists. They also catch a forgotten comma, which
// would join two names into one and lower the count.
static_assert(std::size(kFullFeatureModels) == 12 && std::size(kReducedModels) == 55 &&
              std::size(kReducedExactModels) == 2);

// Searching backwards from position 0 can match only at the start, so the rest of the name is not
// scanned.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// These are driver media numbers, not SDK ids: they are removed from the list before it is
// translated.
constexpr int32_t kDiscTrayMedia[] = {31, 32};

// Driver values to SDK values, with the device's paper pairs.
class CacheMapper {
 public:
  // Direction 1 makes the shared tables run from driver to SDK. The paper pairs are fetched once
  // here and serve every later paper lookup.
  CacheMapper(driver::CPrinterAccess& access, int32_t discPaper) : discPaper_(discPaper) {
    m.setDirection(1);
    std::vector<std::pair<int32_t, int32_t>> pairs;
    access.getPaperSizeMap(driver::getDriverValues(m.paperSizeTable), pairs);
    paperPairs_.assign(pairs.begin(), pairs.end());
  }
  // A DEVMODE paper number to its SDK size id; the disc paper through the disc value.
  bool paper(int32_t number, int32_t& out) const {
    // The disc number belongs to this driver, so it is tested first and replaced by the fixed disc
    // value that the table knows.
    if (number == discPaper_) return m.convert(m.paperSizeTable, driver::kDiscPaperValue, out);
    return m.convertThrough(m.paperSizeTable, paperPairs_, number, out);
  }
  // Papers without an SDK id are left out. Several driver numbers may lead to the same id, so the
  // result is sorted and made unique: ids 7, 4, 7 become 4, 7. Sorting has to come first, as
  // unique removes only neighbours.
  std::vector<int32_t> papers(const std::vector<int32_t>& numbers) const {
    std::vector<int32_t> out;
    for (int32_t n : numbers) {
      int32_t id = 0;
      if (paper(n, id)) out.push_back(id);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }
  int32_t one(const MapperTable& table, int32_t value) const {
    // Preset because the result of convert is not looked at.
    int32_t out = driver::kNoMatch;
    m.convert(table, value, out);
    return out;
  }
  CDriverSettingsMapper m;

 private:
  int32_t discPaper_;
  MapperTable paperPairs_;
};

json areas(const CacheMapper& map, const std::vector<std::unique_ptr<driver::PrintArea>>& list) {
  // Starts as an object so that an empty list is written as {} and not as null.
  json out = json::object();
  for (const auto& a : list) {
    int32_t id = 0;
    if (!map.paper(a->paperSize, id)) continue;
    // Keyed by the SDK id as text. If two driver papers share an id, the later area replaces the
    // earlier one.
    out[std::to_string(id)] = {{"width", a->width},           {"height", a->height},
                               {"marginTop", a->marginTop},   {"marginBottom", a->marginBottom},
                               {"marginLeft", a->marginLeft}, {"marginRight", a->marginRight}};
  }
  return out;
}

// Makes one item per record: the attribute states the condition, and the list under the given key
// states what is available under it. Records whose condition cannot be translated are left out.
json available(const CacheMapper& map, const std::vector<AvailabilityRecord>& records, const MapperTable& table,
               const char* key) {
  json items = json::array();
  std::vector<int32_t> mediaSeen;
  for (const AvailabilityRecord& r : records) {
    json attribute = json::object();
    int32_t id = 0, b = 0, c = 0;
    // The kind decides the condition: 0 a paper size, 1 a media, 2 media with borderless and
    // colour mode, and anything else an empty attribute. A continue inside the switch moves on to
    // the next record, so nothing is added for this one.
    switch (r.kind) {
      case 0:
        if (!map.paper(r.paperSize, id)) continue;
        attribute["papersize"] = id;
        break;
      case 1:
        // The conversion must run first, as it supplies the id to look for. If two driver media
        // share an SDK id, the first record wins.
        if (!map.m.convert(map.m.mediaTypeTable, r.mediaType, id) ||
            std::find(mediaSeen.begin(), mediaSeen.end(), id) != mediaSeen.end())
          continue;
        mediaSeen.push_back(id);
        attribute["papertype"] = id;
        break;
      case 2:
        if (!map.m.convert(map.m.mediaTypeTable, r.mediaType, id) ||
            !map.m.convert(map.m.borderlessTable, r.borderless, b) || !map.m.convert(map.m.colorModeTable, r.colorMode, c))
          continue;
        attribute = {{"papertype", id}, {"borderlessprint", b}, {"printcolormode", c}};
        break;
      default:
        break;
    }
    items.push_back({{"attribute", attribute}, {key, map.m.convertList(table, r.values)}});
  }
  return items;
}

}  // namespace

bool CPrinterDevice::isDriverFullFeatureModel() const {
  // The full list must be tested first, because its names also match shorter prefixes in the
  // reduced list: "Orvane PM-A9" starts with "Orvane PM-". A model in none of the lists counts as
  // full.
  for (const char* name : kFullFeatureModels)
    if (startsWith(modelName, name)) return true;
  for (const char* entry : kReducedModels)
    if (startsWith(modelName, entry)) return false;
  // Compared whole, not as a prefix: "Orvane PX-S" is reduced, while "Orvane PX-S5" is not.
  for (const char* name : kReducedExactModels)
    if (modelName == name) return false;
  return true;
}

// Changes info itself for reduced models, so the caller sees the shortened lists afterwards.
// Exceptions derived from std::exception end here as false.
bool CPrinterDevice::createDriverCache(driver::PrinterInfo& info, const ::platform::win32::FILETIME& driverUpdateTime) {
  KREL_LOG(kTrace, "createDriverCache START %s", modelName.c_str());
  bool ok = false;
  try {
    // Thrown so that this case shares the log line and the false result of the handler below.
    if (!printerAccess) throw std::runtime_error("no printer access");
    const int32_t disc = info.cdrData.orgPaper;
    // Has to happen before the translation, since the disc paper and the tray media are compared
    // as driver numbers.
    if (!isDriverFullFeatureModel()) {
      info.inputBinList.clear();
      info.inputBinAvailability.clear();
      std::erase(info.sizeList, disc);
      for (int32_t media : kDiscTrayMedia) std::erase(info.mediaList, media);
    }
    const CacheMapper map(*printerAccess, disc);
    const CDriverSettingsMapper& m = map.m;
    json cache;
    const driver::DriverCdrData& cdr = info.cdrData;
    // Stored as the driver gave them, without translation: convPrintDriverSetting puts orgPaper
    // straight back into a driver record.
    cache["cdrdata"] = {{"orgPaper", cdr.orgPaper}, {"paper", cdr.paper},
                        {"xCenter", cdr.xCenter},   {"yCenter", cdr.yCenter},
                        {"xPrintOffset", cdr.xPrintOffset}, {"yPrintOffset", cdr.yPrintOffset}};
    // Preset for a paper that has no SDK size, because the result of the lookup is not tested.
    int32_t size = driver::kNoMatch;
    map.paper(info.currentPaperSize, size);
    int32_t inputBin = driver::kNoMatch;
    m.convertWithKey(m.inputBinTable, printerAccess->getInputBinList(), info.defaultPaperSource, inputBin);
    // An unset -1 is caught before the tables are asked: it is stored as 0 for borderless but
    // stays -1 for colour mode and duplex. All seven keys are required by
    // parseDriverDefaultSetting.
    cache["defaultSetting"] = {
        {"size", size},
        {"media", map.one(m.mediaTypeTable, info.defaultMedia)},
        {"borderless", info.defaultBorderless == -1 ? 0 : map.one(m.borderlessTable, info.defaultBorderless)},
        {"colorMode", info.defaultGrayscale == -1 ? -1 : map.one(m.colorModeTable, info.defaultGrayscale)},
        {"duplex", info.defaultDuplex == -1 ? -1 : map.one(m.duplexTable, info.defaultDuplex)},
        {"printQuality", map.one(m.printQualityTable, info.defaultPrintQuality)},
        {"inputbinid", inputBin},
    };
    // Sizes go through papers because they need the device's pairs and the disc case; the other
    // lists need only their table.
    cache["capability"] = {
        {"sizeList", map.papers(info.sizeList)},
        {"mediaList", m.convertList(m.mediaTypeTable, info.mediaList)},
        {"marginWideRecommendMediaList", m.convertList(m.mediaTypeTable, info.safetyMarginMediaList)},
        {"colorModeList", m.convertList(m.colorModeTable, info.colorModeList)},
        {"duplexList", m.convertList(m.duplexTable, info.duplexList)},
        {"borderlessList", m.convertList(m.borderlessTable, info.borderlessList)},
        {"printQualityList", m.convertList(m.printQualityTable, info.printQualityList)},
        {"inputbinidList", m.convertList(m.inputBinTable, info.inputBinList)},
        {"printableArea",
         {{"border", areas(map, info.borderAreas)},
          {"borderless", areas(map, info.borderlessAreas)},
          {"duplex", areas(map, info.duplexAreas)}}},
    };
    cache["availableList"] = {
        {"borderlessprint", available(map, info.borderlessAvailability, m.borderlessTable, "availableborderlessprint")},
        {"duplexprint", available(map, info.duplexAvailability, m.duplexTable, "availableduplexprint")},
        {"inputbinid", available(map, info.inputBinAvailability, m.inputBinTable, "availableinputbinid")},
        {"printcolormode", available(map, info.colorModeAvailability, m.colorModeTable, "availableprintcolormode")},
        {"printquality", available(map, info.printQualityAvailability, m.printQualityTable, "availableprintquality")},
    };
    cache["driverUpdateTime"] = {{"highDateTime", driverUpdateTime.dwHighDateTime},
                                 {"lowDateTime", driverUpdateTime.dwLowDateTime}};
    // Assigned last, so that an exception on the way leaves the previous cache text in place.
    driverCapability = cache.dump();
    ok = true;
  } catch (const std::exception&) {
    KREL_LOG(kError, "createDriverCache error %s", modelName.c_str());
  }
  KREL_LOG(kTrace, "createDriverCache END %s", modelName.c_str());
  return ok;
}

// Fills all seven settings or none, and does not touch the other members of the record.
bool CPrinterDevice::parseDriverDefaultSetting(CPrintSettings& settings) const {
  rendering::json::CJsonObject cache;
  if (!cache.parseQuietly(driverCapability)) return false;
  const auto d = cache.objectAt("defaultSetting");
  if (!d) return false;
  const std::pair<const char*, int32_t*> fields[] = {
      {"size", &settings.size},         {"media", &settings.media},
      {"borderless", &settings.borderless}, {"colorMode", &settings.colorMode},
      {"duplex", &settings.duplex},     {"printQuality", &settings.printQuality},
      {"inputbinid", &settings.inputbinid}};
  // Values are gathered here first and copied only when the last one has been found. If inputbinid
  // is missing, the six read before it are dropped and the caller's record stays as it was.
  int32_t values[std::size(fields)];
  for (size_t i = 0; i < std::size(fields); ++i) {
    const auto value = d->integerAt(fields[i].first);
    if (!value) return false;
    values[i] = static_cast<int32_t>(*value);
  }
  for (size_t i = 0; i < std::size(fields); ++i) *fields[i].second = values[i];
  return true;
}

// On a failure cdrData keeps what it held. Without disc data, convPrintDriverSetting refuses disc
// media.
void CPrinterDevice::parseDriverCDRData() {
  rendering::json::CJsonObject cache;
  if (!cache.parseQuietly(driverCapability) || !cache.isObject()) {
    KREL_LOG(kError, "parseDriverCDRData error %s", modelName.c_str());
    return;
  }
  const auto c = cache.objectAt("cdrdata");
  if (!c) {
    KREL_LOG(kError, "parseDriverCDRData : CDRData not exist. %s", modelName.c_str());
    return;
  }
  // A missing number is read as 0, so an incomplete entry still gives disc data.
  auto read = [&](const char* key) { return static_cast<int32_t>(c->integerAt(key).value_or(0)); };
  // The values are assigned by position, so their order here must follow the order of the
  // structure's members.
  cdrData = std::make_unique<DriverCdrData>(DriverCdrData{read("orgPaper"), read("paper"), read("xCenter"),
                                                           read("yCenter"), read("xPrintOffset"), read("yPrintOffset")});
}

}  // namespace orvane::sdk::rendering::printer
