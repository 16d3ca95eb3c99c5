// The capability answers of the printers that do not speak the command
// protocol: the virtual printer (its driver's paper sizes) and the
// driver-processed printers (the driver cache, read from the driver again
// only when the driver's data file has changed).
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "printkit/base/JsonObject.h"
#include "printkit/base/SdkError.h"
#include "printkit/base/SdkLogger.h"
#include "printkit/base/StringUtil.h"
#include "printkit/host/Win32APIWrapper.h"
#include "printkit/printer/device/PrinterDevice.h"

namespace orvane::sdk::rendering::printer {

namespace {

// Builds the JSON capability answer from what the Windows driver reports. Both acquire methods
// create the capability object when there is none, fill it and end in capabilityAnswer; on failure
// they return false and leave a failure answer in the out parameter. For driver-processed
// printers, driverCapability is the state that lasts between calls: it carries the data file's
// write time, which isDriverUpdated compares with the current one to decide whether the driver is
// read.
constexpr const char* kLogSource = "printer\\PrinterDevice";

namespace w32 = ::platform::win32;

wrapper::CWin32APIWrapper& api() { return *wrapper::CWin32APIWrapper::getInstance(); }

// An unsigned 32-bit half of a kept time; nullopt for anything else.
std::optional<w32::DWORD> half(const json::CJsonObject& o, const char* key) {
  // A half runs from 0 to 4294967295, so a low half such as 3000000000 is accepted although it
  // would not fit an int32_t.
  const auto v = o.integerAt(key, 0, std::numeric_limits<w32::DWORD>::max());
  return v ? std::optional<w32::DWORD>(static_cast<w32::DWORD>(*v)) : std::nullopt;
}

}  // namespace

std::string CPrinterDevice::capabilityAnswer(const std::string& lang) {
  auto answer = capability->toJsonObject();
  answer->setBoolString("result", true);
  answer->setString("lang", lang);
  answer->setString("printerModelName", modelName);
  return answer->toString();
}

bool CPrinterDevice::AcquireVirtualPrinterCapAndConf(const std::string& lang, std::string& answer) {
  if (!capability) {
    capability.reset(new (std::nothrow) CPrinterCapability());
    if (!capability) {
      KREL_LOG(kError, "AcquireVirtualPrinterCapAndConf : %s", "createVirtualPrinterCapability error");
      answer = CapabilityFailureAnswer(util::SYSTEM_ERROR, lang);
      return false;
    }
  }
  if (!printerAccess) {
    // A record loaded from the registry has not opened its driver yet.
    auto access = std::make_unique<driver::CPrinterAccess>();
    // Kept only once it has opened, so after a failed open the next call tries again.
    if (access->open(printerNameOfDriver, portName, true)) printerAccess = std::move(access);
  }
  // Without driver access an empty list is set, and the answer still reports success.
  capability->SetSizeList(printerAccess ? printerAccess->getSizeList(true) : std::vector<int32_t>{});
  answer = capabilityAnswer(lang);
  return true;
}

bool CPrinterDevice::AcquireDriverPrinterCapAndConf(const std::string& lang, std::string& answer) {
  const auto fail = [&](const char* detail, int32_t code) {
    KREL_LOG(kError, "AcquirePrinterCapAndConf : %s", detail);
    answer = CapabilityFailureAnswer(code, lang);
    return false;
  };
  if (!capability) {
    capability.reset(new (std::nothrow) CPrinterCapability());
    if (!capability) return fail("createPrinterCapability error", util::SYSTEM_ERROR);
  }
  w32::FILETIME updated{};
  // The time is taken before the driver is read and handed to createDriverCache. A data file
  // replaced during the read is then later than the time handed over, so the next call can still
  // see the change.
  if (!getDriverUpdateTime(updated)) return fail("getDriverUpdateTime error", util::SYSTEM_ERROR);
  KREL_LOG(kInfo, "PrinterName : %s, PortName : %s", printerNameOfDriver.c_str(), portName.c_str());
  // Returns null on success, otherwise the text to log. It does not open printerAccess itself, so
  // a printer without one fails here, while a current cache that parses needs no access.
  const auto readDriver = [&]() -> const char* {
    driver::PrinterInfo info;
    if (!printerAccess || !printerAccess->getPrinterInfo(info)) return "getPrinterInfo error";
    if (!createDriverCache(info, updated)) return "create PrinterInfo Json error";
    return nullptr;
  };
  const bool rebuild = isDriverUpdated(updated);
  if (rebuild) {
    if (const char* error = readDriver()) return fail(error, util::SYSTEM_ERROR);
  } else {
    KREL_LOG(kInfo, "Skip acquisition process from printer");
  }
  bool parsed = capability->acquire(driverCapability);
  if (!parsed && !rebuild) {
    // A kept cache that no longer parses would otherwise fail for ever:
    // read the driver once more.
    KREL_LOG(kError, "AcquirePrinterCapAndConf : %s", "kept driver capability failed, reading the driver again");
    if (const char* error = readDriver()) {
      capability.reset();
      return fail(error, util::SYSTEM_ERROR);
    }
    parsed = capability->acquire(driverCapability);
  }
  if (!parsed) {
    // Dropped so that methods such as GetRollWidthList, which take a non-null capability as
    // loaded, do not work from one that failed to parse.
    capability.reset();
    return fail("PrinterCapability acquire error", util::COMMUNICATION_ERROR);
  }
  parseDriverCDRData();
  answer = capabilityAnswer(lang);
  return true;
}

bool CPrinterDevice::getDriverUpdateTime(w32::FILETIME& out) {
  std::u16string name = util::ToWideString(printerNameOfDriver);
  w32::HANDLE printer = nullptr;
  api().OpenPrinterW(name.data(), &printer, nullptr);
  bool ok = false;
  w32::DWORD needed = 0;
  std::unique_ptr<uint8_t[]> info;
  // The size query is expected to fail and fill in needed; success without a buffer counts as an
  // error. The record's strings lie in the same buffer, so info has to live until pDataFile has
  // been used.
  if (api().GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed) || needed < sizeof(w32::DRIVER_INFO_2W) ||
      !(info = AllocZeroedArray(needed)) || !api().GetPrinterDriverW(printer, nullptr, 2, info.get(), needed, &needed)) {
    KREL_LOG(kError, "getDriverUpdateTime : WrapOpenPrinterW Error.");
  } else {
    // The time from the file's attributes: opening the file would fail while
    // the spooler holds it.
    const auto* d = reinterpret_cast<const w32::DRIVER_INFO_2W*>(info.get());
    w32::WIN32_FILE_ATTRIBUTE_DATA data{};
    if (d->pDataFile != nullptr && api().GetFileAttributesExW(d->pDataFile, w32::GetFileExInfoStandard, &data)) {
      out = data.ftLastWriteTime;
      ok = true;
    } else {
      KREL_LOG(kError, "getDriverUpdateTime : GetFileTime Error.");
    }
  }
  if (printer != nullptr) api().ClosePrinter(printer);
  return ok;
}

bool CPrinterDevice::getCachedDriverUpdateTime(w32::FILETIME& out) const {
  json::CJsonObject cache;
  if (!cache.parseQuietly(driverCapability)) return false;
  const auto t = cache.objectAt("driverUpdateTime");
  if (!t) return false;
  const auto high = half(*t, "highDateTime");
  const auto low = half(*t, "lowDateTime");
  if (!high || !low) return false;
  out = w32::FILETIME{*low, *high};
  return true;
}

bool CPrinterDevice::isDriverUpdated(const w32::FILETIME& current) {
  if (driverCapability.empty()) return true;
  w32::FILETIME cached{};
  // A cache without a readable time counts as time zero, older than a real file time, and is
  // rebuilt.
  if (!getCachedDriverUpdateTime(cached)) cached = w32::FILETIME{};
  // The high halves decide first: cached high 10, low 5 against current high 11, low 4 gives -1
  // and a rebuild. Equal times give 0 and keep the cache.
  return api().CompareFileTime(&cached, &current) < 0;
}

}  // namespace orvane::sdk::rendering::printer
