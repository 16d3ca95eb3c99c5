/*
 * Turns the printer file's JSON into printer records, each holding its own copy of its driver's
 * record, so a caller needs no second lookup. The lookups by name and by default mark read and
 * parse the file afresh at each call and share no cache, so an edit shows at the next call. A
 * missing or mistyped member falls back to a default instead of failing the whole file; a document
 * without a "printers" array is refused.
 */
#include "platform/spooler/PrinterDatabase.h"

#include <nlohmann/json.hpp>

#include "platform/fs/RegularFile.h"
#include "platform/settings/LayerSettings.h"
#include "platform/text/BoundedJson.h"
#include "platform/text/Names.h"

namespace platform::spooler {
namespace {

std::string text(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

// A negative number, a fraction or a number in quotes is not an unsigned JSON number and gives 0,
// just as a missing key does.
uint32_t number(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_number_unsigned() ? it->get<uint32_t>() : 0;
}

// An empty path stays empty, so that a file the driver does not name is not mistaken for the
// folder itself.
std::string below(const std::string& folder, const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  return folder + "/" + path;
}

// "a.b.c.d" as one number of four 16-bit parts; 0 for a text of another shape.
uint64_t versionNumber(const std::string& text) {
  uint64_t version = 0;
  size_t at = 0;
  for (int part = 0; part < 4; ++part) {
    size_t end = at;
    uint64_t value = 0;
    // The bound on the value ends the loop at the digit that takes it past 65535, so a long run of
    // digits cannot overflow before the check below refuses it.
    while (end < text.size() && text[end] >= '0' && text[end] <= '9' && value <= 0xFFFF)
      value = value * 10 + static_cast<uint64_t>(text[end++] - '0');
    if (end == at || value > 0xFFFF) return 0;
    version = version << 16 | value;
    if (part < 3 && (end >= text.size() || text[end] != '.')) return 0;
    at = end + 1;
    // Text after the fourth part, as in "1.2.3.4.5" or a trailing space, makes the whole version
    // 0.
    if (part == 3 && end != text.size()) return 0;
  }
  return version;
}

DriverRecord driverOf(const std::string& name, const nlohmann::json& d, const std::string& folder) {
  DriverRecord r;
  r.name = name;
  if (d.contains("version") && d["version"].is_number_unsigned()) r.version = d["version"].get<uint32_t>();
  // Asked for only when the key is there, so that a missing one leaves the record's default; a key
  // that is there but holds no text gives an empty string.
  if (d.contains("environment")) r.environment = text(d, "environment");
  r.driverPath = below(folder, text(d, "driverPath"));
  r.dataFile = below(folder, text(d, "dataFile"));
  r.configFile = below(folder, text(d, "configFile"));
  r.helpFile = below(folder, text(d, "helpFile"));
  if (d.contains("dependentFiles") && d["dependentFiles"].is_array())
    for (const auto& f : d["dependentFiles"])
      if (f.is_string() && !f.get<std::string>().empty()) r.dependentFiles.push_back(below(folder, f.get<std::string>()));
  r.monitorName = text(d, "monitorName");
  if (d.contains("defaultDataType")) r.defaultDataType = text(d, "defaultDataType");
  r.manufacturer = text(d, "manufacturer");
  r.modelFile = below(folder, text(d, "model"));
  r.driverVersion = versionNumber(text(d, "driverVersion"));
  return r;
}


}  // namespace

std::string spoolerFolder() { return settings::settingPath("spoolerFolder", "spooler"); }

std::optional<std::vector<PrinterRecord>> parsePrinters(const std::string& json, const std::string& folder) {
  const nlohmann::json doc = text::parseJson(json);
  if (!doc.is_object() || !doc.contains("printers") || !doc["printers"].is_array()) return std::nullopt;
  // Without a usable "drivers" object an empty one stands in, so the search below simply finds no
  // driver and the printers still load.
  const nlohmann::json drivers = doc.contains("drivers") && doc["drivers"].is_object() ? doc["drivers"]
                                                                                      : nlohmann::json::object();
  std::vector<PrinterRecord> printers;
  for (const auto& p : doc["printers"]) {
    // An entry without a name could not be looked up; it is skipped and the others are kept.
    if (!p.is_object() || text(p, "name").empty()) continue;
    PrinterRecord r;
    r.name = text(p, "name");
    r.serverName = text(p, "serverName");
    r.shareName = text(p, "shareName");
    r.portName = text(p, "portName");
    r.comment = text(p, "comment");
    r.location = text(p, "location");
    r.attributes = number(p, "attributes");
    r.status = number(p, "status");
    // Only a JSON true counts; 1 or "true" does not mark the default.
    r.isDefault = p.contains("default") && p["default"].is_boolean() && p["default"].get<bool>();
    const std::string driverName = text(p, "driverName");
    r.driverName = driverName;
    const auto d = drivers.find(driverName);
    // A printer whose driver is not described has none (an empty name).
    if (d != drivers.end() && d->is_object()) r.driver = driverOf(driverName, *d, folder);
    printers.push_back(std::move(r));
  }
  // May be an empty list, which is a valid file without printers and differs from nullopt.
  return printers;
}

std::optional<std::vector<PrinterRecord>> loadTestBedPrinters() {
  const std::string folder = spoolerFolder();
  if (folder.empty()) return std::nullopt;
  std::string bytes;
  if (!fs::readRegularFile(folder + "/printers.json", bytes)) return std::nullopt;
  return parsePrinters(bytes, folder);
}

std::optional<PrinterRecord> findTestBedPrinter(const std::string& name) {
  const auto printers = loadTestBedPrinters();
  if (!printers) return std::nullopt;
  // Of names that differ only in case, the first in file order wins.
  for (const PrinterRecord& p : *printers)
    if (text::equalsIgnoringAsciiCase(p.name, name)) return p;
  return std::nullopt;
}

std::optional<PrinterRecord> defaultTestBedPrinter() {
  const auto printers = loadTestBedPrinters();
  if (!printers) return std::nullopt;
  for (const PrinterRecord& p : *printers)
    if (p.isDefault) return p;
  return std::nullopt;
}

}  // namespace platform::spooler
