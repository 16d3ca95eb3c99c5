#include "StandInDriver.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/dynlib/Library.h"
#include "platform/text/Utf.h"
#include "printkit/printer/driver/DriverInterface.h"

namespace testbed::driver {

namespace sdk = orvane::sdk::rendering::driver;
using platform::spooler::DriverModel;

namespace {

constexpr int32_t kOk = 0;
constexpr int32_t kRefused = 1;
constexpr int32_t kUnsupported = 2;

// Private bytes of the device mode this library hands out: the whole part,
// or fewer when the model says the extension builds a shorter one.
size_t privateBytes(const DriverModel& m) {
  const size_t full = platform::spooler::privatePartBytes(m);
  return m.extensionPrivateBytes >= 0 ? std::min<size_t>(full, m.extensionPrivateBytes) : full;
}

bool fits(void* buffer, int32_t size, size_t bytes) {
  return buffer != nullptr && (size < 0 || static_cast<size_t>(size) >= bytes);
}

void put(void* buffer, int32_t value) { std::memcpy(buffer, &value, sizeof value); }

}  // namespace

const DriverModel* model() {
  static const std::optional<DriverModel> loaded = [] {
    const std::string folder = platform::dynlib::folderOfAddress(reinterpret_cast<const void*>(&model));
    return platform::spooler::loadDriverModel(folder + "/model.json");
  }();
  return loaded ? &*loaded : nullptr;
}

int32_t deviceMode(const char* printerName, int32_t function, int32_t item, platform::win32::DEVMODEW* devMode,
                   void* buffer, int32_t size) {
  const DriverModel* m = model();
  if (m == nullptr) return kUnsupported;
  const size_t devModeBytes = sizeof(platform::win32::DEVMODEW) + privateBytes(*m);
  if (item == sdk::KDM_ITEM_DEVMODE) {
    if (function == sdk::KDM_FUNC_DEVMODE_SIZE) {
      if (!fits(buffer, size, 4)) return kRefused;
      put(buffer, static_cast<int32_t>(devModeBytes));
      return kOk;
    }
    if (function == sdk::KDM_FUNC_DEFAULT) {
      if (!fits(buffer, size, devModeBytes)) return kRefused;
      const auto block = platform::spooler::defaultDevMode(
          *m, platform::text::utf8ToUtf16(printerName ? printerName : ""), privateBytes(*m));
      std::memcpy(buffer, block.data(), block.size());
      return kOk;
    }
    return kUnsupported;
  }
  if (item == sdk::KDM_ITEM_VERSION && function == sdk::KDM_FUNC_GET) {
    if (!fits(buffer, size, 4)) return kRefused;
    put(buffer, static_cast<int32_t>(m->interfaceVersion));
    return kOk;
  }
  if (item == sdk::KDM_ITEM_PAPERSIZE && function == sdk::KDM_FUNC_CONVERT) {
    if (!fits(buffer, size, 4)) return kRefused;
    int32_t value;
    std::memcpy(&value, buffer, sizeof value);
    const platform::spooler::DriverPaper* paper = m->paperByDriverValue(value);
    if (paper == nullptr) return kRefused;
    put(buffer, paper->number);
    return kOk;
  }
  const auto found = m->items.find(item);
  if (found == m->items.end()) {
    if (function == sdk::KDM_FUNC_COUNT && fits(buffer, size, 4)) {
      put(buffer, 0);
      return kOk;
    }
    return kUnsupported;
  }
  const platform::spooler::DriverItem& it = found->second;
  int32_t* current = platform::spooler::privateValue(devMode, item);
  // The lists follow the state the device mode is in.
  const std::vector<int32_t>& choices = m->choicesIn(it, devMode);
  if (it.isRecord()) {
    const std::vector<int32_t>* record = m->recordIn(it, devMode);
    if (function == sdk::KDM_FUNC_COUNT) {
      if (!fits(buffer, size, 4)) return kRefused;
      put(buffer, record != nullptr ? it.recordCount : 0);
      return kOk;
    }
    if (function != sdk::KDM_FUNC_GET || record == nullptr) return kUnsupported;
    if (!fits(buffer, size, record->size() * 4)) return kRefused;
    std::memcpy(buffer, record->data(), record->size() * 4);
    return kOk;
  }
  switch (function) {
    case sdk::KDM_FUNC_COUNT:
      if (!fits(buffer, size, 4)) return kRefused;
      put(buffer, it.reportedCount >= 0 ? it.reportedCount : it.anyValue ? 1 : static_cast<int32_t>(choices.size()));
      return kOk;
    case sdk::KDM_FUNC_GET:
      if (!fits(buffer, size, 4)) return kRefused;
      put(buffer, current != nullptr ? *current : it.defaultValue);
      return kOk;
    case sdk::KDM_FUNC_SET: {
      if (!fits(buffer, size, 4) || current == nullptr) return kRefused;
      int32_t value;
      std::memcpy(&value, buffer, sizeof value);
      if (!it.anyValue && std::find(choices.begin(), choices.end(), value) == choices.end()) return kRefused;
      *current = value;
      return kOk;
    }
    case sdk::KDM_FUNC_LIST:
      if (!fits(buffer, size, choices.size() * 4)) return kRefused;
      if (!choices.empty()) std::memcpy(buffer, choices.data(), choices.size() * 4);
      return kOk;
    case sdk::KDM_FUNC_DEFAULT: {
      const size_t bytes = item == sdk::KDM_ITEM_PRINTQUALITY ? 8 : 4;
      if (!fits(buffer, size, bytes)) return kRefused;
      std::memset(buffer, 0, bytes);
      put(buffer, it.defaultValue);
      return kOk;
    }
    default:
      return kUnsupported;
  }
}

}  // namespace testbed::driver
