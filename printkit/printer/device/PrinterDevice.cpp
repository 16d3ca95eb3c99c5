#include "printkit/printer/device/PrinterDevice.h"

#include <array>
#include <cmath>

#include "printkit/base/JsonObject.h"
#include "printkit/base/KrelException.h"
#include "printkit/base/SdkLogger.h"

namespace orvane::sdk::rendering::printer {

namespace {

constexpr const char* kLogSource = "printer/PrinterDevice.cpp";

// A settings array counts only with exactly one value per setting.
void readSettings(json::CJsonObject& object, const char* key, CPrintSettings& settings) {
  auto array = object.getIntArray(key);
  if (!array) return;
  const nlohmann::json values = array->getJson();
  if (values.size() != CPrintSettings::kValueCount) return;
  std::array<int32_t, CPrintSettings::kValueCount> read{};
  for (size_t i = 0; i < read.size(); ++i) {
    const nlohmann::json& value = values[i];
    // A floating number beyond 64 bits (1e73 in a damaged file) has no integer
    // to take: such an array does not count either.
    if (value.is_number_float() && !(std::fabs(value.get<double>()) < 0x1p63)) return;
    read[i] = static_cast<int32_t>(value.get<int64_t>());
  }
  settings.fromArray(read);
}

}  // namespace

CPrinterDevice::CPrinterDevice() : m_JsonObject(std::make_shared<json::CJsonObject>()) {}

CPrinterDevice::CPrinterDevice(const std::string& text) : CPrinterDevice() {
  auto object = std::make_shared<json::CJsonObject>();
  object->parse(text);
  // A record is an object; other JSON (a number, a list) is no printer.
  if (!object->getValue().is_object()) throw util::CKrelException(1, "a printer record is not a JSON object");
  m_JsonObject = std::move(object);
  parseJson();
}

CPrinterDevice::~CPrinterDevice() = default;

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

std::shared_ptr<json::CJsonObject> CPrinterDevice::toJsonObject() {
  m_JsonObject->setString("printerId", printerId);
  m_JsonObject->setString("printerModelName", modelName);
  return m_JsonObject;
}

std::string CPrinterDevice::toJsonString() { return toJsonObject()->toString(); }

void CPrinterDevice::driverProcessModel() {
  printerAccess = std::make_unique<driver::CPrinterAccess>();
  const bool spoolerMode = isVirtualPrinter();
  if (printerAccess->open(printerNameOfDriver, portName, spoolerMode)) {
    driverProcess = printerAccess->hasDriverBinding();
    KREL_LOG(kInfo, "driverProcessModel : [%s] Supported", printerNameOfDriver.c_str());
  } else {
    driverProcess = false;
  }
}

}  // namespace orvane::sdk::rendering::printer
