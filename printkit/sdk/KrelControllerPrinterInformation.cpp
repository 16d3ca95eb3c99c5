// The controller's requests about one printer's current settings, rolls,
// system, driver, status and addresses: each runs one operation of the
// printer manager under printerMutex and answers what it answered.
#include "printkit/base/JsonObject.h"
#include "printkit/sdk/KrelController.h"

namespace orvane::sdk::rendering {

namespace {

using printer::CPrinterManager;

// Points at the controller's static handle, which only names the lock; the mutex itself is a
// member of the controller. All the kinds below share it, so a request that changes a printer's
// settings and one that reads them do not overlap.
const ControllerLock* const kPrinterLock = &KrelController::printerMutex;

// The values are positional and follow the field order of RequestKind: log name, argument label,
// lock, needsReady, emptyKeys. A field added in the middle of that struct would shift every entry
// here. The false lets these requests run without waiting for the first clean-up, and the empty
// list adds no key to the failure body.
const KrelController::RequestKind kSetImg{"SetCurrentImgSettings", "Settings", kPrinterLock, false, {}};
// The nullptr only fills the emptyValues place so that the next value lands on failureAnswer. A
// failed read is therefore answered by SettingsFailureAnswer from the error code, not by the
// result/code/message body.
const KrelController::RequestKind kGetImg{"GetCurrentImgSettings", "PrinterId", kPrinterLock, false, {},
                                          nullptr, printer::SettingsFailureAnswer};
const KrelController::RequestKind kImgDefault{"SetCurrentImgSettings2Default", "PrinterId", kPrinterLock, false, {}};
const KrelController::RequestKind kSetDoc{"SetCurrentDocSettings", "Settings", kPrinterLock, false, {}};
const KrelController::RequestKind kGetDoc{"GetCurrentDocSettings", "PrinterId", kPrinterLock, false, {},
                                          nullptr, printer::SettingsFailureAnswer};
const KrelController::RequestKind kDocDefault{"SetCurrentDocSettings2Default", "PrinterId", kPrinterLock, false, {}};
const KrelController::RequestKind kRollFit{"GetPrintableAreaForRollFit", "PrinterId", kPrinterLock, false, {}};
const KrelController::RequestKind kRollWidths{"GetRollWidthList", "PrinterId", kPrinterLock, false, {}};
const KrelController::RequestKind kInternalInfo{"GetInternalInfo", "PrinterId", kPrinterLock, false, {}};
const KrelController::RequestKind kDriverVersion{"GetDriverVersion", "PrinterId", kPrinterLock, false, {}};
const KrelController::RequestKind kPrinterStatus{"GetPrinterStatus", "PrinterId", kPrinterLock, false, {}};
// Names one more key for the failure body, so a host finds ipAddress in a failure too. The list
// refers to an array that lives as long as this constant; a copy of the kind would not prolong it.
const KrelController::RequestKind kIpAddress{"GetIpAddress", "PrinterId", kPrinterLock, false, {"ipAddress"}};
const KrelController::RequestKind kMacAddress{"GetMacAddress", "PrinterId", kPrinterLock, false, {"macAddress"}};

}  // namespace

// The argument is passed twice: to the frame for its trace and, by reference, to the operation.
// The reference holds only while this call runs, so Request must finish the operation before it
// returns and must not store it.
std::string KrelController::SetCurrentImgSettings(std::string parameter) {
  return Request(kSetImg, parameter, [&] { return printers.SetCurrentImgSettings(parameter); });
}

std::string KrelController::GetCurrentImgSettings(std::string parameter) {
  return Request(kGetImg, parameter, [&] { return printers.GetCurrentImgSettings(parameter); });
}

std::string KrelController::SetCurrentImgSettings2Default(std::string parameter) {
  return Request(kImgDefault, parameter, [&] { return printers.SetCurrentImgSettings2Default(parameter); });
}

std::string KrelController::SetCurrentDocSettings(std::string parameter) {
  return Request(kSetDoc, parameter, [&] { return printers.SetCurrentDocSettings(parameter); });
}

std::string KrelController::GetCurrentDocSettings(std::string parameter) {
  return Request(kGetDoc, parameter, [&] { return printers.GetCurrentDocSettings(parameter); });
}

std::string KrelController::SetCurrentDocSettings2Default(std::string parameter) {
  return Request(kDocDefault, parameter, [&] { return printers.SetCurrentDocSettings2Default(parameter); });
}

std::string KrelController::GetPrintableAreaForRollFit(std::string parameter) {
  return Request(kRollFit, parameter, [&] { return printers.GetPrintableAreaForRollFit(parameter); });
}

std::string KrelController::GetRollWidthList(std::string parameter) {
  return Request(kRollWidths, parameter, [&] { return printers.GetRollWidthList(parameter); });
}

std::string KrelController::GetInternalInfo(std::string parameter) {
  return Request(kInternalInfo, parameter, [&] { return printers.GetInternalInfo(parameter); });
}

std::string KrelController::GetDriverVersion(std::string parameter) {
  return Request(kDriverVersion, parameter, [&] { return printers.GetDriverVersion(parameter); });
}

// Answered without asking the printer: its state is the status monitor's to tell.
std::string KrelController::GetPrinterStatus(std::string parameter) {
  // Sets result as the text "true", not as a JSON boolean. The frame's own checks still come
  // first, so a request before InitSdk gets the failure body instead.
  return Request(kPrinterStatus, parameter, [] {
    json::CJsonObject body;
    body.setCString("result", "true");
    return body.toString();
  });
}

std::string KrelController::GetIpAddress(std::string parameter) {
  return Request(kIpAddress, parameter, [&] { return printers.GetIpAddress(); });
}

std::string KrelController::GetMacAddress(std::string parameter) {
  return Request(kMacAddress, parameter, [&] { return printers.GetMacAddress(); });
}

}  // namespace orvane::sdk::rendering
