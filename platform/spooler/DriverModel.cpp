/*
 * Turns a JSON description of a driver into a DriverModel and works out which papers, choices,
 * records and resolution apply to a given device mode. A missing or mistyped entry falls back to a
 * default or is skipped, while a document that is not an object yields no model. defaultDevMode
 * writes a private part made of a tagged header and item/value pairs, and privateValue searches
 * that same layout, so the two must change together. Choices, papers and resolution are judged
 * through currentValue, which prefers the device mode's own value to the model's default.
 */
#include "platform/spooler/DriverModel.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "platform/settings/LayerSettings.h"
#include "platform/spooler/DriverItems.h"
#include "platform/text/Utf.h"

namespace platform::spooler {
namespace {

using nlohmann::json;

// Only JSON integers count: 2.5 or "3" gives the fallback, just as a missing key does.
template <typename T>
T numberOr(const json& object, const char* key, T fallback) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return fallback;
  return static_cast<T>(it->get<int64_t>());
}

bool flag(const json& object, const char* key, bool fallback) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// Entries that are not integers are dropped and the rest keep their order; a missing key or a
// non-array gives an empty list.
std::vector<int32_t> numbers(const json& object, const char* key) {
  std::vector<int32_t> out;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return out;
  for (const json& v : *it)
    if (v.is_number_integer()) out.push_back(static_cast<int32_t>(v.get<int64_t>()));
  return out;
}

// The private part starts with this header, followed by `count` pairs. Both structs are 8 bytes
// without padding, and their layout is what device modes already handed out contain.
struct PrivateHeader {
  uint32_t tag;
  uint32_t count;
};
struct PrivatePair {
  int32_t item;
  int32_t value;
};

}  // namespace

// The first match in model order wins if a number appears twice; the pointer leads into `papers`
// and lasts only while that vector is unchanged.
const DriverPaper* DriverModel::paperByNumber(int32_t number) const {
  for (const DriverPaper& p : papers)
    if (p.number == number) return &p;
  return nullptr;
}

const DriverPaper* DriverModel::paperByDriverValue(int32_t value) const {
  for (const DriverPaper& p : papers)
    if (p.driverValue == value) return &p;
  return nullptr;
}

std::vector<const DriverPaper*> DriverModel::listedPapers() const {
  std::vector<const DriverPaper*> out;
  for (const DriverPaper& p : papers)
    if (p.listed) out.push_back(&p);
  return out;
}

// Pads the path with extra separators before the file name, which leave it naming the same file,
// until its UTF-16 form with terminator fills extensionPathBytes. For "/a/b.so" and 20 bytes, 8
// units are needed and 10 wanted, so two slashes go in: "/a///b.so". A path already long enough,
// or one without a slash, stays as it is.
std::u16string DriverModel::escapePath() const {
  if (extensionPath.empty()) return {};
  std::string path = extensionPath;
  const size_t slash = path.rfind('/');
  // Every extra separator adds one UTF-16 unit (two bytes).
  const size_t units = text::utf8ToUtf16(path).size() + 1;
  if (slash != std::string::npos && extensionPathBytes / 2 > units)
    path.insert(slash, extensionPathBytes / 2 - units, '/');
  return text::utf8ToUtf16(path);
}

namespace {

std::optional<DriverModel> modelOf(const json& doc, const std::string& folder) {
  // This also catches text that failed to parse, since a discarded JSON value is not an object.
  if (!doc.is_object()) return std::nullopt;
  DriverModel m;
  m.folder = folder;
  m.interfaceVersion = numberOr<uint32_t>(doc, "interfaceVersion", m.interfaceVersion);
  if (const auto e = doc.find("escape"); e != doc.end() && e->is_object()) {
    m.answersPathQuery = flag(*e, "pathQuery", false);
    m.answersMapping = flag(*e, "mapping", false);
    const auto ext = e->find("extension");
    if (ext != e->end() && ext->is_string() && !ext->get<std::string>().empty()) {
      const std::filesystem::path p(ext->get<std::string>());
      // A relative extension path is taken from the model's folder, not from the process's working
      // directory.
      m.extensionPath = p.is_absolute() ? p.string() : (std::filesystem::path(folder) / p).string();
    }
    m.extensionPathBytes = numberOr<size_t>(*e, "pathBytes", 0);
  }
  // Asked first so that a missing key keeps the model's preset kinds, while an empty array clears
  // them.
  if (doc.contains("openKinds")) m.openKinds = numbers(doc, "openKinds");
  if (const auto d = doc.find("devMode"); d != doc.end() && d->is_object()) {
    m.paperSize = numberOr<int16_t>(*d, "paperSize", m.paperSize);
    m.orientation = numberOr<int16_t>(*d, "orientation", m.orientation);
    m.duplex = numberOr<int16_t>(*d, "duplex", m.duplex);
    m.copies = numberOr<int16_t>(*d, "copies", m.copies);
    m.extensionPrivateBytes = numberOr<int32_t>(*d, "extensionPrivateBytes", -1);
  }
  if (const auto ps = doc.find("papers"); ps != doc.end() && ps->is_array()) {
    for (const json& p : *ps) {
      if (!p.is_object()) continue;
      DriverPaper paper;
      paper.number = numberOr<int16_t>(p, "number", 0);
      // A paper without a driver value of its own uses its number for both.
      paper.driverValue = numberOr<int32_t>(p, "driver", paper.number);
      paper.width = numberOr<int32_t>(p, "width", 0);
      paper.height = numberOr<int32_t>(p, "height", 0);
      paper.listed = flag(p, "listed", true);
      paper.borderless = flag(p, "borderless", true);
      paper.duplex = flag(p, "duplex", true);
      m.papers.push_back(paper);
    }
  }
  m.reportedPaperSizes = numberOr<int32_t>(doc, "reportedPaperSizes", -1);
  m.maxCopies = numberOr<int32_t>(doc, "maxCopies", m.maxCopies);
  m.resolution = numberOr<int32_t>(doc, "resolution", m.resolution);
  m.hardMargin = numberOr<int32_t>(doc, "hardMargin", m.hardMargin);
  m.qualityItem = numberOr<int32_t>(doc, "qualityItem", m.qualityItem);
  if (const auto q = doc.find("qualityResolution"); q != doc.end() && q->is_object())
    for (const auto& [k, v] : q->items()) {
      char* e = nullptr;
      const long quality = std::strtol(k.c_str(), &e, 10);
      // The whole key must be a number, so "12a" and "" are skipped, as are resolutions of zero or
      // less.
      if (e != k.c_str() && *e == '\0' && v.is_number_integer() && v.get<int32_t>() > 0)
        m.qualityResolution[static_cast<int32_t>(quality)] = v.get<int32_t>();
    }
  if (const auto ps = doc.find("personalities"); ps != doc.end() && ps->is_array())
    for (const json& p : *ps)
      if (p.is_string()) m.personalities.push_back(p.get<std::string>());
  if (const auto items = doc.find("items"); items != doc.end() && items->is_object()) {
    for (const auto& [key, value] : items->items()) {
      if (!value.is_object()) continue;
      char* end = nullptr;
      const long number = std::strtol(key.c_str(), &end, 10);
      if (end == key.c_str() || *end != '\0') continue;
      DriverItem item;
      item.choices = numbers(value, "choices");
      item.anyValue = flag(value, "any", false);
      // Without an explicit default the first choice serves: choices 3 and 5 give 3, an empty list
      // gives 0.
      item.defaultValue = numberOr<int32_t>(value, "default", item.choices.empty() ? 0 : item.choices.front());
      // Rules keep the order of the file, which matters because choicesIn takes the first that
      // holds.
      if (const auto rules = value.find("when"); rules != value.end() && rules->is_array()) {
        for (const json& r : *rules) {
          if (!r.is_object() || !r.contains("if") || !r["if"].is_object()) continue;
          ChoiceRule rule;
          for (const auto& [k, v] : r["if"].items())
            if (v.is_number_integer()) rule.conditions[k] = v.get<int32_t>();
          rule.choices = numbers(r, "choices");
          item.rules.push_back(std::move(rule));
        }
      }
      item.record = numbers(value, "record");
      if (const auto byPaper = value.find("byPaper"); byPaper != value.end() && byPaper->is_object())
        for (const auto& [k, v] : byPaper->items()) {
          char* e = nullptr;
          const long paper = std::strtol(k.c_str(), &e, 10);
          // Wrapped in an object because numbers() looks its array up by key.
          if (e != k.c_str() && *e == '\0' && v.is_array())
            item.recordByPaper[static_cast<int32_t>(paper)] = numbers(json{{"v", v}}, "v");
        }
      item.recordCount = numberOr<int32_t>(value, "recordCount", 1);
      item.reportedCount = numberOr<int32_t>(value, "count", -1);
      m.items[static_cast<int32_t>(number)] = item;
    }
  }
  return m;
}

}  // namespace

std::optional<DriverModel> parseDriverModel(const std::string& text, const std::string& folder) {
  // The last argument turns exceptions off: malformed text becomes a discarded value, and modelOf
  // answers nullopt.
  return modelOf(json::parse(text, nullptr, false), folder);
}

std::optional<DriverModel> loadDriverModel(const std::string& modelFile) {
  if (modelFile.empty()) return std::nullopt;
  // The file's own folder becomes the base for a relative extension path.
  return modelOf(settings::readJsonFile(modelFile), std::filesystem::path(modelFile).parent_path().string());
}

// One pair for each item of the model, whether or not it has a record: five items take 8 + 5 * 8 =
// 48 bytes.
size_t privatePartBytes(const DriverModel& model) {
  return sizeof(PrivateHeader) + model.items.size() * sizeof(PrivatePair);
}

// Builds the public part and as much of the private part as `privateBytes` holds. The block starts
// zeroed, so fields not set here, and bytes left over after the last whole pair, read as zero.
std::vector<uint8_t> defaultDevMode(const DriverModel& model, const std::u16string& deviceName,
                                    size_t privateBytes) {
  std::vector<uint8_t> block(sizeof(win32::DEVMODEW) + privateBytes, 0);
  auto* dm = reinterpret_cast<win32::DEVMODEW*>(block.data());
  // Leaves the last of the 32 units untouched, so a long name is cut to 31 and still ends in a
  // zero.
  const size_t nameUnits = std::min(deviceName.size(), win32::CCHDEVICENAME - 1);
  std::memcpy(dm->dmDeviceName, deviceName.data(), nameUnits * sizeof(char16_t));
  dm->dmSpecVersion = win32::DM_SPECVERSION;
  // The driver version is the upper half of the interface version: 0x00050002 gives 5.
  dm->dmDriverVersion = static_cast<uint16_t>(model.interfaceVersion >> 16);
  dm->dmSize = sizeof(win32::DEVMODEW);
  dm->dmDriverExtra = static_cast<uint16_t>(privateBytes);
  dm->dmFields = win32::DM_ORIENTATION | win32::DM_PAPERSIZE | win32::DM_COPIES | win32::DM_DUPLEX;
  dm->dmOrientation = model.orientation;
  dm->dmPaperSize = model.paperSize;
  // A paper size the model doesn't list among its papers leaves width and length at zero.
  if (const DriverPaper* p = model.paperByNumber(model.paperSize)) {
    dm->dmPaperWidth = static_cast<int16_t>(p->width);
    dm->dmPaperLength = static_cast<int16_t>(p->height);
  }
  dm->dmScale = 100;
  dm->dmCopies = model.copies;
  dm->dmPrintQuality = static_cast<int16_t>(model.resolution);
  dm->dmYResolution = static_cast<int16_t>(model.resolution);
  dm->dmDuplex = model.duplex;
  if (privateBytes >= sizeof(PrivateHeader)) {
    // Only whole pairs are written: 20 private bytes hold the header and (20 - 8) / 8 = 1 pair,
    // and the header's count says 1 even if the model has more items.
    const size_t fit = (privateBytes - sizeof(PrivateHeader)) / sizeof(PrivatePair);
    PrivateHeader header{kPrivateTag, static_cast<uint32_t>(std::min(fit, model.items.size()))};
    uint8_t* at = block.data() + sizeof(win32::DEVMODEW);
    std::memcpy(at, &header, sizeof header);
    at += sizeof header;
    size_t written = 0;
    for (const auto& [number, item] : model.items) {
      // Stops once `count` pairs are out, before the next one would run past the block.
      if (written++ == header.count) break;
      const PrivatePair pair{number, item.defaultValue};
      std::memcpy(at, &pair, sizeof pair);
      at += sizeof pair;
    }
  }
  return block;
}

// Narrows the listed papers to those that suit the device mode's state; without a device mode all
// listed papers are offered.
std::vector<const DriverPaper*> DriverModel::offeredPapers(const win32::DEVMODEW* devMode) const {
  std::vector<const DriverPaper*> out = listedPapers();
  if (devMode == nullptr) return out;
  const bool borderless = edgeToEdgeIn(devMode);
  // A model without the duplex item never drops papers on that ground.
  const bool twoSided = items.count(item::kDuplex) && currentValue(devMode, item::kDuplex) == 1;
  std::erase_if(out, [&](const DriverPaper* p) { return (borderless && !p->borderless) || (twoSided && !p->duplex); });
  return out;
}

bool DriverModel::edgeToEdgeIn(const win32::DEVMODEW* devMode) const {
  return items.count(item::kEdgeToEdge) && currentValue(devMode, item::kEdgeToEdge) == 1;
}

// Looks in the device mode first, then at the item's default, and gives 0 for an item the model
// doesn't know. The const_cast only serves to share privateValue; nothing is written through the
// pointer.
int32_t DriverModel::currentValue(const win32::DEVMODEW* devMode, int32_t item) const {
  if (const int32_t* v = privateValue(const_cast<win32::DEVMODEW*>(devMode), item)) return *v;
  const auto it = items.find(item);
  return it != items.end() ? it->second.defaultValue : 0;
}

// The first rule whose conditions all hold replaces the item's own choices; a rule without
// conditions always holds, so it hides those after it. With conditions "paper" = 9 and "41" = 1,
// the rule applies when dmPaperSize is 9 and item 41 stands at 1. The result refers into `item`,
// which must outlive it.
const std::vector<int32_t>& DriverModel::choicesIn(const DriverItem& item, const win32::DEVMODEW* devMode) const {
  for (const ChoiceRule& rule : item.rules) {
    bool holds = true;
    for (const auto& [key, value] : rule.conditions) {
      // Without a device mode the model's default paper decides, in line with the defaults
      // currentValue gives for items.
      const int32_t now = key == "paper" ? (devMode ? devMode->dmPaperSize : paperSize)
                                         : currentValue(devMode, std::atoi(key.c_str()));
      if (now != value) holds = false;
    }
    if (holds) return rule.choices;
  }
  return item.choices;
}

// A record for the current paper goes before the general one, even if it is empty. Null means the
// item has neither; otherwise the pointer leads into `item`.
const std::vector<int32_t>* DriverModel::recordIn(const DriverItem& item, const win32::DEVMODEW* devMode) const {
  const int32_t paper = devMode ? devMode->dmPaperSize : paperSize;
  const auto it = item.recordByPaper.find(paper);
  if (it != item.recordByPaper.end()) return &it->second;
  return item.record.empty() ? nullptr : &item.record;
}

// A quality without an entry of its own gets the model's general resolution.
int32_t DriverModel::resolutionIn(const win32::DEVMODEW* devMode) const {
  const auto it = qualityResolution.find(currentValue(devMode, qualityItem));
  return it != qualityResolution.end() ? it->second : resolution;
}

// Finds the item's value inside the device mode itself, so writing through the result changes the
// caller's settings. Null when there is no device mode, the private part is too short for a
// header, its tag is another one, or it has no pair for the item.
int32_t* privateValue(win32::DEVMODEW* devMode, int32_t item) {
  if (devMode == nullptr || devMode->dmDriverExtra < sizeof(PrivateHeader)) return nullptr;
  auto* at = reinterpret_cast<uint8_t*>(devMode) + devMode->dmSize;
  PrivateHeader header;
  std::memcpy(&header, at, sizeof header);
  if (header.tag != kPrivateTag) return nullptr;
  // The header's count is bounded by what dmDriverExtra can hold: a count of 10 in 24 bytes still
  // searches only (24 - 8) / 8 = 2 pairs.
  const size_t fit = (devMode->dmDriverExtra - sizeof(PrivateHeader)) / sizeof(PrivatePair);
  auto* pairs = reinterpret_cast<PrivatePair*>(at + sizeof(PrivateHeader));
  for (size_t i = 0; i < std::min<size_t>(header.count, fit); ++i)
    if (pairs[i].item == item) return &pairs[i].value;
  return nullptr;
}

}  // namespace platform::spooler
