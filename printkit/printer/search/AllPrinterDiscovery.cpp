/*
 * Finds the maker's printers by walking the Windows spooler's list and turns them into devices.
 * Each spooler entry is filtered by its driver's manufacturer, copied into a plain record, and
 * then matched to a known device or built into a new one. The MD5 of the printer name serves as
 * the device id, which ties one search to the next. Spooler failures travel as CKrelException
 * inside the enumeration and become return codes in the two start methods. An ordinary printer is
 * added only if its driver process flag is set or it passes the large-format test.
 */
#include "printkit/printer/search/AllPrinterDiscovery.h"

#include <algorithm>
#include <functional>

#include "printkit/base/KrelException.h"
#include "printkit/base/MessageDigest.h"
#include "printkit/base/SdkError.h"
#include "printkit/base/SdkLogger.h"
#include "printkit/base/StringUtil.h"
#include "printkit/host/Win32APIWrapper.h"

namespace orvane::sdk::rendering::search {

namespace {

constexpr const char* kLogSource = "search/AllPrinterDiscovery.cpp";
constexpr const char* kMaker = "Orvane";

namespace w32 = ::platform::win32;
using printer::CPrinterDevice;
using util::CKrelException;
using util::StringUtil;
using wrapper::CWin32APIWrapper;

CWin32APIWrapper& api() { return *CWin32APIWrapper::getInstance(); }

// The maker's large-format models; a driver name holding one of them names
// such a printer.
const char* const kLargeFormatModels[] = {
    "Orvane LFP-1100", "Orvane LFP-1200", "Orvane LFP-1300", "Orvane LFP-1400", "Orvane LFP-1500",
    "Orvane LFP-1600", "Orvane LFP-1700", "Orvane LFP-1800", "Orvane LFP-2100", "Orvane LFP-2200",
    "Orvane LFP-2300", "Orvane LFP-2400", "Orvane LFP-2500", "Orvane LFP-2600", "Orvane LFP-3100",
    "Orvane LFP-3200", "Orvane LFP-3300", "Orvane LFP-3400", "Orvane LFP-4100", "Orvane LFP-4200",
    "Orvane LFP-4300", "Orvane LFP-4400", "Orvane LFP-5100", "Orvane LFP-5200", "Orvane LFP-5300",
    "Orvane LFP-6100", "Orvane LFP-6200", "Orvane LFP-6300", "Orvane LFP-7100", "Orvane LFP-7200",
    "Orvane LFP-7300", "Orvane LFP-8100", "Orvane LFP-8200", "Orvane LFP-8300", "Orvane LFP-9000",
    "Orvane LFP-9100", "Orvane LFP-9200", "Orvane LFP-9300",
};
// Stops the build when a model is added or dropped without changing the count here.
static_assert(std::size(kLargeFormatModels) == 38);

// Being noreturn, it lets callers carry on after a failed check without a return of their own.
[[noreturn]] void discoveryError(int32_t code) {
  KREL_LOG(kError, "Discovery printer error");
  throw CKrelException(code, "Discovery printer error");
}

std::string text(const char16_t* wide) { return StringUtil::WideCharToUtf8(wide); }

// Asks twice: first for the length in characters, then for the name itself. Without a default
// printer the length stays 0 and the result is empty.
std::string defaultPrinterName() {
  w32::DWORD chars = 0;
  api().GetDefaultPrinterW(nullptr, &chars);
  std::string name;
  if (chars > 0) {
    std::u16string buffer(chars, u'\0');
    if (api().GetDefaultPrinterW(buffer.data(), &chars)) name = text(buffer.c_str());
  }
  KREL_LOG(kInfo, "defaultPrinterName : [%s]", name.c_str());
  return name;
}

// Every spooler printer's level-2 record, in the spooler's order.
void forEachSpoolerPrinter(const std::function<bool(const w32::PRINTER_INFO_2W&)>& visit) {
  w32::DWORD needed = 0, returned = 0;
  const w32::DWORD flags = w32::PRINTER_ENUM_LOCAL | w32::PRINTER_ENUM_CONNECTIONS;
  // Called without a buffer just to learn the size in bytes; its return value is ignored because
  // this call is expected to fail.
  api().EnumPrintersW(flags, nullptr, 2, nullptr, 0, &needed, &returned);
  std::unique_ptr<uint8_t[]> buffer = printer::AllocZeroedArray(needed);
  if (!buffer) discoveryError(util::GETTING_VALUES_ERROR);
  if (!api().EnumPrintersW(flags, nullptr, 2, buffer.get(), needed, &needed, &returned))
    discoveryError(util::MEMORY_ERROR);
  // The strings of an entry point into this same buffer, which is freed on return. A visitor must
  // copy what it keeps, and returns false to end the walk early.
  const auto* entries = reinterpret_cast<const w32::PRINTER_INFO_2W*>(buffer.get());
  for (w32::DWORD i = 0; i < returned; ++i)
    if (!visit(entries[i])) return;
}

// The maker and version of a printer's driver; false when they cannot be read.
struct DriverFacts {
  std::string manufacturer;
  w32::DWORD version = 0;
};
// Opens the printer by name and reads its level-6 driver record. Failure is reported by the return
// value, so the enumerations can skip one printer and go on.
bool driverFactsOf(const std::string& printerName, DriverFacts& facts) {
  std::u16string name = util::ToWideString(printerName);
  w32::HANDLE printer = nullptr;
  api().OpenPrinterW(name.data(), &printer, nullptr);
  bool read = false;
  if (printer != nullptr) {
    w32::DWORD needed = 0;
    api().GetPrinterDriverW(printer, nullptr, 6, nullptr, 0, &needed);
    // A smaller size means the query gave no usable answer, and the cast below would read past the
    // buffer.
    if (needed >= sizeof(w32::DRIVER_INFO_6W)) {
      std::unique_ptr<uint8_t[]> info = printer::AllocZeroedArray(needed);
      if (info && api().GetPrinterDriverW(printer, nullptr, 6, info.get(), needed, &needed)) {
        const auto* d = reinterpret_cast<const w32::DRIVER_INFO_6W*>(info.get());
        facts.manufacturer = text(d->pszMfgName);
        facts.version = d->cVersion;
        read = true;
      }
    }
    // Every path that opened the handle arrives here, because the failures above fall through
    // instead of returning.
    api().ClosePrinter(printer);
  }
  // One printer whose driver cannot be read (a network printer that is gone,
  // say) must not hide the others.
  if (!read) KREL_LOG(kError, "Discovery printer error: the driver of %s cannot be read, left out", printerName.c_str());
  return read;
}

DiscoveredPrinter recordOf(const w32::PRINTER_INFO_2W& entry, const std::string& defaultName) {
  DiscoveredPrinter r;
  r.printerName = text(entry.pPrinterName);
  r.driverName = text(entry.pDriverName);
  r.portName = text(entry.pPortName);
  // Either sign is enough: the user's work-offline attribute or the offline status the spooler
  // reports.
  r.offline = (entry.Attributes & w32::PRINTER_ATTRIBUTE_WORK_OFFLINE) != 0 ||
              (entry.Status & w32::PRINTER_STATUS_OFFLINE) != 0;
  r.isDefault = r.printerName == defaultName;
  return r;
}

std::unique_ptr<CPrinterDevice> deviceOf(const DiscoveredPrinter& r, const std::string& id) {
  auto device = std::make_unique<CPrinterDevice>();
  device->printerNameOfDriver = r.printerName;
  device->printerModelName = r.printerName;
  device->modelName = r.driverName;
  device->offline = r.offline;
  device->isDefault = r.isDefault;
  device->portName = r.portName;
  device->connectType = CAllPrinterDiscovery::getConnectType(r.portName);
  device->printerId = id;
  // Runs once the names, port and id are filled in; startSearch reads driverProcess from the
  // finished device.
  device->driverProcessModel();
  return device;
}

}  // namespace

// Returning true from the visitor means "go on", so each filter skips one entry without ending the
// walk. The port and driver name tests come first because they need no printer handle.
void CAllPrinterDiscovery::enumPrinters(std::vector<DiscoveredPrinter>& records) {
  const std::string defaultName = defaultPrinterName();
  forEachSpoolerPrinter([&](const w32::PRINTER_INFO_2W& entry) {
    const std::string port = text(entry.pPortName);
    if (port == "SHRFAX:" || port == "XPSPort:") return true;
    if (entry.pDriverName != nullptr && text(entry.pDriverName).find("FAX") != std::string::npos) return true;
    DriverFacts facts;
    if (!driverFactsOf(text(entry.pPrinterName), facts)) return true;
    // The maker's name may stand anywhere in the manufacturer text. Drivers with version 4 are
    // left out even when the maker matches.
    if (facts.manufacturer.find(kMaker) == std::string::npos || facts.version == 4) return true;
    records.push_back(recordOf(entry, defaultName));
    return true;
  });
}

bool CAllPrinterDiscovery::enumVirtualPrinters(DiscoveredPrinter& record) {
  const std::string defaultName = defaultPrinterName();
  bool found = false;
  forEachSpoolerPrinter([&](const w32::PRINTER_INFO_2W& entry) {
    DriverFacts facts;
    if (!driverFactsOf(text(entry.pPrinterName), facts)) return true;
    // The driver name must equal the virtual printer's model name exactly; the port, fax and
    // version filters of enumPrinters do not apply here.
    if (facts.manufacturer.find(kMaker) == std::string::npos || text(entry.pDriverName) != printer::kVirtualPrinterModelName)
      return true;
    record = recordOf(entry, defaultName);
    found = true;
    return false;
  });
  return found;
}

int32_t CAllPrinterDiscovery::startSearch(int32_t, DeviceList& devices) {
  std::vector<DiscoveredPrinter> records;
  try {
    // Enumerates before any device is touched, so a spooler failure leaves the caller's list as it
    // was.
    enumPrinters(records);
  } catch (const CKrelException&) {
    return util::START_DISCOVERY_ERROR;
  }
  // Devices the spooler no longer lists stay in the list, but are not found.
  for (auto& device : devices) device->listedBySpooler = false;
  for (const DiscoveredPrinter& r : records) {
    std::string id;
    // The id depends on the printer name alone: a renamed printer counts as a new device, while a
    // changed port or driver keeps the old one.
    if (!util::MessageDigest::GetMD5String(r.printerName, id)) return util::SYSTEM_ERROR;
    auto known = std::find_if(devices.begin(), devices.end(), [&id](const auto& d) { return d->printerId == id; });
    // For a known device only the two states and the listed mark are refreshed; its names, port
    // and settings stay.
    if (known != devices.end()) {
      (*known)->offline = r.offline;
      (*known)->isDefault = r.isDefault;
      (*known)->listedBySpooler = true;
      continue;
    }
    auto device = deviceOf(r, id);
    // The flag is tested first, which spares the driver queries of the large-format test when it
    // is already set.
    if (device->driverProcess || isLargeFormatPrinter(r.printerName, r.driverName)) devices.push_back(std::move(device));
  }
  return 0;
}

// Returns 0 both when a printer was appended and when none is installed, so the caller has to look
// at the list.
int32_t CAllPrinterDiscovery::startSearchVirtualPrinter(int32_t, DeviceList& devices) {
  DiscoveredPrinter record;
  try {
    if (!enumVirtualPrinters(record)) return 0;  // not installed: no printer, not one without a name
    std::string id;
    if (!util::MessageDigest::GetMD5String(record.printerName, id)) return util::SYSTEM_ERROR;
    devices.push_back(deviceOf(record, id));
  } catch (const CKrelException&) {
    return util::START_DISCOVERY_ERROR;
  }
  return 0;
}

// Each prefix needs further characters after it: "USB001" has the required six and gives 1, while
// "USB1" gives 0. "WSD-" needs at least one more. The comparison is case-sensitive.
int32_t CAllPrinterDiscovery::getConnectType(const std::string& port) {
  if (port.size() >= 6 && port.compare(0, 3, "USB") == 0) return 1;
  if (port.size() >= 8 && port.compare(0, 7, "QVKQNP_") == 0) return 1;
  if (port.size() >= 5 && port.compare(0, 4, "WSD-") == 0) return 2;
  return 0;
}

// The model name alone is not enough: the driver must also report a personality that begins with
// "TWEX". The name is checked first, so the driver of another model is not queried.
bool CAllPrinterDiscovery::isLargeFormatPrinter(const std::string& printerName, const std::string& driverName) {
  if (!isLargeFormatModel(driverName)) return false;
  std::vector<std::string> personalities;
  getPersonality(printerName, personalities);
  return std::any_of(personalities.begin(), personalities.end(),
                     [](const std::string& p) { return p.rfind("TWEX", 0) == 0; });
}

// Looks for the model anywhere in the driver name, so "Orvane LFP-1100 PS" matches "Orvane
// LFP-1100".
bool CAllPrinterDiscovery::isLargeFormatModel(const std::string& driverName) {
  return std::any_of(std::begin(kLargeFormatModels), std::end(kLargeFormatModels),
                     [&driverName](const char* model) { return driverName.find(model) != std::string::npos; });
}

// Clears the list first, so after a failure it is empty and isLargeFormatPrinter answers false.
void CAllPrinterDiscovery::getPersonality(const std::string& printerName, std::vector<std::string>& personalities) {
  personalities.clear();
  const std::u16string name = util::ToWideString(printerName);
  // Without an output buffer the call returns the number of entries; zero or less means there is
  // nothing to read.
  const int count = api().DeviceCapabilitiesW(name.c_str(), nullptr, w32::DC_PERSONALITY, nullptr, nullptr);
  if (count <= 0) {
    KREL_LOG(kError, "getPersonality : personality not exist. (%s)", printerName.c_str());
    return;
  }
  std::vector<char16_t> entries(static_cast<size_t>(count) * w32::DC_PERSONALITY_CHARS, u'\0');
  if (api().DeviceCapabilitiesW(name.c_str(), nullptr, w32::DC_PERSONALITY, entries.data(), nullptr) < 0) {
    KREL_LOG(kError, "getPersonality : DeviceCapabilities(%s) failed.", printerName.c_str());
    return;
  }
  for (int i = 0; i < count; ++i) {
    const char16_t* entry = entries.data() + static_cast<size_t>(i) * w32::DC_PERSONALITY_CHARS;
    // Entries have a fixed width, and one that fills it has no terminator. Searching within the
    // width keeps the text from running into the next entry.
    const size_t length = std::find(entry, entry + w32::DC_PERSONALITY_CHARS, u'\0') - entry;
    personalities.push_back(StringUtil::ToUtf8String(std::u16string(entry, length)));
  }
}

}  // namespace orvane::sdk::rendering::search
