// A printer's information answers: the loaded rolls and the roll-fit print
// area from a fresh status, the internal information and the driver version.
#include <memory>
#include <string>

#include "platform/win32/WinSpool.h"
#include "platform/win32/WinSystem.h"
#include "printkit/base/JsonObject.h"
#include "printkit/base/SdkError.h"
#include "printkit/base/SdkLogger.h"
#include "printkit/base/StringUtil.h"
#include "printkit/host/Win32APIWrapper.h"
#include "printkit/printer/device/PrinterDevice.h"

namespace orvane::sdk::rendering::printer {

namespace {

constexpr const char* kLogSource = "printer\\PrinterDevice";
constexpr const char* kAcquireError = "PrinterCapability Acquire error";

namespace w32 = ::platform::win32;

wrapper::CWin32APIWrapper& api() { return *wrapper::CWin32APIWrapper::getInstance(); }

// The operating system's version as "W<major>.<minor>"; "W" when it cannot be read.
std::string systemVersionText() {
  w32::OSVERSIONINFOEXW extended{};
  extended.dwOSVersionInfoSize = sizeof extended;
  if (api().GetVersionExW(&extended))
    return "W" + std::to_string(extended.dwMajorVersion) + "." + std::to_string(extended.dwMinorVersion);
  w32::OSVERSIONINFOW plain{};
  plain.dwOSVersionInfoSize = sizeof plain;
  if (api().GetVersionExW(&plain))
    return "W" + std::to_string(plain.dwMajorVersion) + "." + std::to_string(plain.dwMinorVersion);
  return "W";
}

// The driver's 64-bit version number through level 6 of the spooler's driver record.
bool driverVersionOf(const std::string& printerName, w32::DWORDLONG& version) {
  std::u16string name = util::ToWideString(printerName);
  w32::HANDLE printer = nullptr;
  if (!api().OpenPrinterW(name.data(), &printer, nullptr) || printer == nullptr) return false;
  bool read = false;
  w32::DWORD needed = 0;
  // The size query must fail: a record that fits in no buffer is no record.
  if (!api().GetPrinterDriverW(printer, nullptr, 6, nullptr, 0, &needed) && needed >= sizeof(w32::DRIVER_INFO_6W)) {
    std::unique_ptr<uint8_t[]> buffer = AllocZeroedArray(needed);
    if (buffer && api().GetPrinterDriverW(printer, nullptr, 6, buffer.get(), needed, &needed)) {
      version = reinterpret_cast<const w32::DRIVER_INFO_6W*>(buffer.get())->dwlDriverVersion;
      read = true;
    }
  }
  if (!read) KREL_LOG(kError, "GetDriverVersion : WrapOpenPrinterW Error.");
  api().ClosePrinter(printer);
  return read;
}

}  // namespace

std::string CPrinterDevice::GetPrintAreaForRollFit(uint32_t width, uint32_t height, int32_t inputbinid,
                                                   int32_t borderless, int32_t dpi) {
  KREL_LOG(kInfo, "PrinterName : %s, PortName : %s", printerNameOfDriver.c_str(), portName.c_str());
  // The roll margins are the capability's: without one read there is nothing to answer from.
  if (!capability) {
    KREL_LOG(kError, "GetPrintAreaForRollFit : %s", "capability not loaded");
    return RollFitFailureAnswer(util::GETTING_VALUES_ERROR);
  }
  if (!capability->AcquireStatus(printerNameOfDriver, connectType, statusResponse)) {
    KREL_LOG(kError, "GetPrintAreaForRollFit : %s", kAcquireError);
    return RollFitFailureAnswer(util::COMMUNICATION_ERROR);
  }
  return capability->GetPrintAreaForRollFit(statusResponse, width, height, inputbinid, borderless, dpi);
}

std::string CPrinterDevice::GetRollWidthList() {
  KREL_LOG(kInfo, "PrinterName : %s, PortName : %s", printerNameOfDriver.c_str(), portName.c_str());
  if (!capability) {
    KREL_LOG(kError, "GetRollWidthList : %s", "capability not loaded");
    return RollWidthFailureAnswer(util::GETTING_VALUES_ERROR);
  }
  if (!capability->AcquireStatus(printerNameOfDriver, connectType, statusResponse)) {
    KREL_LOG(kError, "GetRollWidthList : %s", kAcquireError);
    return RollWidthFailureAnswer(util::COMMUNICATION_ERROR);
  }
  return capability->GetRollWidthList(statusResponse);
}

std::string CPrinterDevice::GetInternalInfo() {
  // Read once and kept: the registry stores it with the printer.
  if (OSVersion.empty()) OSVersion = systemVersionText();
  json::CJsonObject answer;
  answer.setCString("result", "true");
  answer.setString("internalInfo", OSVersion + ",Unknown");
  return answer.toString();
}

std::string CPrinterDevice::GetDriverVersion() {
  w32::DWORDLONG version = 0;
  json::CJsonObject answer;
  if (!driverVersionOf(printerNameOfDriver, version)) {
    KREL_LOG(kError, "GetDriverVersion : %s", "GetDriverVersion acquire error");
    answer.setCString("result", "false");
    util::SetErrorInfo(util::INVALID_VALUE_ERROR, answer);
    return answer.toString();
  }
  answer.setCString("result", "true");
  answer.setInt("minorVersion", static_cast<int32_t>((version >> 32) & 0xFFFF));
  answer.setInt("majorVersion", static_cast<int32_t>((version >> 48) & 0xFFFF));
  return answer.toString();
}

}  // namespace orvane::sdk::rendering::printer
