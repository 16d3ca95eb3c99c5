/*
 * Answers item operations on a driver's device mode out of a DriverModel. A request is sorted by
 * item number: the whole device mode, the interface version and the paper conversion come first,
 * then the model's own items, of which those holding a record take a separate path. Results go
 * into the caller's buffer as 32-bit integers, after a check that they fit. A current value lives
 * in the private part of the caller's device mode, so setting one changes that block and never the
 * model.
 */
#include "platform/spooler/DriverItems.h"

#include <algorithm>
#include <cstring>

#include "platform/text/Utf.h"

namespace platform::spooler {
namespace {

// A negative size means the caller gave none, so its word is taken that the buffer is large
// enough. A null buffer is refused even for zero bytes.
bool fits(void* buffer, int32_t size, size_t bytes) {
  return buffer != nullptr && (size < 0 || static_cast<size_t>(size) >= bytes);
}

// Copied bytewise because the caller's buffer need not be aligned for an int32_t.
void put(void* buffer, int32_t value) { std::memcpy(buffer, &value, sizeof value); }

// The size announced and the block written both rest on extensionPrivateBytes and must stay equal,
// since callers allocate by the first. With three items and no shorter length in the model, that
// is 220 + 8 + 3 * 8 = 252 bytes.
int32_t answerDevMode(const DriverModel& m, const char* printerName, int32_t function, void* buffer, int32_t size) {
  const size_t devModeBytes = sizeof(win32::DEVMODEW) + extensionPrivateBytes(m);
  if (function == item::kFuncDevModeSize) {
    if (!fits(buffer, size, 4)) return item::kRefused;
    put(buffer, static_cast<int32_t>(devModeBytes));
    return item::kOk;
  }
  if (function == item::kFuncDefault) {
    if (!fits(buffer, size, devModeBytes)) return item::kRefused;
    const auto block =
        defaultDevMode(m, text::utf8ToUtf16(printerName ? printerName : ""), extensionPrivateBytes(m));
    std::memcpy(buffer, block.data(), block.size());
    return item::kOk;
  }
  return item::kUnsupported;
}

int32_t answerRecord(const DriverModel& m, const DriverItem& it, int32_t function, const win32::DEVMODEW* devMode,
                     void* buffer, int32_t size) {
  const std::vector<int32_t>* record = m.recordIn(it, devMode);
  if (function == item::kFuncCount) {
    if (!fits(buffer, size, 4)) return item::kRefused;
    // The count is the model's recordCount, not the number of integers in the record; 0 says that
    // no record applies to this paper.
    put(buffer, record != nullptr ? it.recordCount : 0);
    return item::kOk;
  }
  if (function != item::kFuncGet || record == nullptr) return item::kUnsupported;
  if (!fits(buffer, size, record->size() * 4)) return item::kRefused;
  std::memcpy(buffer, record->data(), record->size() * 4);
  return item::kOk;
}

}  // namespace

size_t extensionPrivateBytes(const DriverModel& m) {
  const size_t full = privatePartBytes(m);
  // A negative length in the model means the full private part. A shorter one wins: of 32 bytes
  // cut to 16, the header and one pair remain.
  return m.extensionPrivateBytes >= 0 ? std::min<size_t>(full, m.extensionPrivateBytes) : full;
}

int32_t answerItem(const DriverModel& m, const char* printerName, int32_t function, int32_t number,
                   win32::DEVMODEW* devMode, void* buffer, int32_t size) {
  if (number == item::kDevMode) return answerDevMode(m, printerName, function, buffer, size);
  if (number == item::kVersion && function == item::kFuncGet) {
    if (!fits(buffer, size, 4)) return item::kRefused;
    put(buffer, static_cast<int32_t>(m.interfaceVersion));
    return item::kOk;
  }
  if (number == item::kPaperSize && function == item::kFuncConvert) {
    if (!fits(buffer, size, 4)) return item::kRefused;
    // Converts in place: the buffer brings the driver's paper value and leaves with the paper's
    // number.
    int32_t value;
    std::memcpy(&value, buffer, sizeof value);
    const DriverPaper* paper = m.paperByDriverValue(value);
    if (paper == nullptr) return item::kRefused;
    put(buffer, paper->number);
    return item::kOk;
  }
  const auto found = m.items.find(number);
  if (found == m.items.end()) {
    // An unknown item counts as 0 choices instead of being unsupported, so a caller can probe for
    // it.
    if (function == item::kFuncCount && fits(buffer, size, 4)) {
      put(buffer, 0);
      return item::kOk;
    }
    return item::kUnsupported;
  }
  const DriverItem& it = found->second;
  if (it.isRecord()) return answerRecord(m, it, function, devMode, buffer, size);
  int32_t* current = privateValue(devMode, number);
  // The lists follow the state the device mode is in.
  const std::vector<int32_t>& choices = m.choicesIn(it, devMode);
  switch (function) {
    case item::kFuncCount:
      if (!fits(buffer, size, 4)) return item::kRefused;
      // A count fixed by the model goes first, then 1 for an item that takes any value, then the
      // length of the list valid in this state.
      put(buffer, it.reportedCount >= 0 ? it.reportedCount : it.anyValue ? 1 : static_cast<int32_t>(choices.size()));
      return item::kOk;
    case item::kFuncGet:
      if (!fits(buffer, size, 4)) return item::kRefused;
      put(buffer, current != nullptr ? *current : it.defaultValue);
      return item::kOk;
    case item::kFuncSet: {
      // Without a pair for this item in the device mode there is nowhere to store the value, so
      // the call is refused.
      if (!fits(buffer, size, 4) || current == nullptr) return item::kRefused;
      int32_t value;
      std::memcpy(&value, buffer, sizeof value);
      if (!it.anyValue && std::find(choices.begin(), choices.end(), value) == choices.end()) return item::kRefused;
      *current = value;
      return item::kOk;
    }
    case item::kFuncList:
      if (!fits(buffer, size, choices.size() * 4)) return item::kRefused;
      if (!choices.empty()) std::memcpy(buffer, choices.data(), choices.size() * 4);
      return item::kOk;
    case item::kFuncDefault: {
      // The default of the print quality takes two integers, of which the second stays zero.
      const size_t bytes = number == item::kPrintQuality ? 8 : 4;
      if (!fits(buffer, size, bytes)) return item::kRefused;
      std::memset(buffer, 0, bytes);
      put(buffer, it.defaultValue);
      return item::kOk;
    }
    default:
      return item::kUnsupported;
  }
}

bool opensKind(const DriverModel* model, int32_t kind) {
  return model != nullptr && std::find(model->openKinds.begin(), model->openKinds.end(), kind) != model->openKinds.end();
}

}  // namespace platform::spooler
