/*
 * Turns a stored printer record into a device and back, and opens the printer's driver. The JSON
 * object that was read is kept, so keys this code does not know survive when the record is written
 * again. Loading fills the members from that object; writing sets only the id and model name in
 * it.
 */
#include "printkit/printer/device/PrinterDevice.h"

#include <array>
#include <algorithm>

#include "printkit/base/JsonObject.h"
#include "printkit/base/KrelException.h"
#include "printkit/base/SdkLogger.h"

namespace orvane::sdk::rendering::printer {

namespace {

constexpr const char* kLogSource = "printer/PrinterDevice.cpp";

// A settings array counts only with exactly one 32-bit integer per setting:
// a number no setting holds (1e73 in a damaged file) leaves the array out.
void readSettings(json::CJsonObject& object, const char* key, CPrintSettings& settings) {
  const auto values = object.int32ArrayAt(key);
  if (!values || values->size() != CPrintSettings::kValueCount) return;
  std::array<int32_t, CPrintSettings::kValueCount> read{};
  std::copy(values->begin(), values->end(), read.begin());
  settings.fromArray(read);
}

}  // namespace

CPrinterDevice::CPrinterDevice() : m_JsonObject(std::make_shared<json::CJsonObject>()) {}

CPrinterDevice::CPrinterDevice(const std::string& text) : CPrinterDevice() {
  auto object = std::make_shared<json::CJsonObject>();
  object->parse(text);
  // A record is an object; other JSON (a number, a list) is no printer.
  if (!object->getValue().is_object()) throw util::CKrelException(1, "a printer record is not a JSON object");
  // The empty object from the delegated constructor is replaced only once the text has proved to
  // be an object.
  m_JsonObject = std::move(object);
  parseJson();
}

CPrinterDevice::~CPrinterDevice() = default;

// A key that is missing or of another type leaves its member as it was, so a new device keeps its
// defaults.
void CPrinterDevice::parseJson() {
  json::CJsonObject& o = *m_JsonObject;
  auto text = [&o](const char* key, std::string& out) {
    if (auto v = o.getString(key)) out = v->getJson().get<std::string>();
  };
  auto number = [&o](const char* key, int32_t& out) {
    if (auto v = o.getInt(key)) out = static_cast<int32_t>(v->getJson().get<int64_t>());
  };
  text("printerNameOfDriver", printerNameOfDriver);
  text("printerModelName", printerModelName);
  number("deviceCategory", deviceCategory);
  text("ipAddress", ipAddress);
  text("macAddress", macAddress);
  text("modelName", modelName);
  text("portName", portName);
  number("connectType", connectType);
  text("deviceID", deviceID);
  readSettings(o, "imgSetting", imgSetting);
  readSettings(o, "docSetting", docSetting);
}

// Returns the record's own object, not a copy, so a caller's changes to it reach the record.
std::shared_ptr<json::CJsonObject> CPrinterDevice::toJsonObject() {
  m_JsonObject->setString("printerId", printerId);
  m_JsonObject->setString("printerModelName", modelName);
  return m_JsonObject;
}

std::string CPrinterDevice::toJsonString() { return toJsonObject()->toString(); }

// Needs modelName to be set already, since that decides whether the printer is opened as the
// virtual one.
void CPrinterDevice::driverProcessModel() {
  printerAccess = std::make_unique<driver::CPrinterAccess>();
  const bool spoolerMode = isVirtualPrinter();
  if (printerAccess->open(printerNameOfDriver, portName, spoolerMode)) {
    // An opened printer without a driver binding still counts as not driver-processed.
    driverProcess = printerAccess->hasDriverBinding();
    KREL_LOG(kInfo, "driverProcessModel : [%s] Supported", printerNameOfDriver.c_str());
  } else {
    driverProcess = false;
  }
}

}  // namespace orvane::sdk::rendering::printer
