// Reading a printer's device id and answers over its command channel, through
// one of the two printer utility libraries, with the fixed retry schedule,
// all of it within one time limit.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/text/Utf.h"
#include "printkit/base/SdkConfig.h"
#include "printkit/base/SdkLogger.h"
#include "printkit/host/Jetutil2Wrapper.h"
#include "printkit/host/JetutilWrapper.h"
#include "printkit/printer/capability/ByteBuffer.h"
#include "printkit/printer/capability/PrinterCapability.h"
#include "printkit/printer/capability/WaitClock.h"
#include "printkit/vesk/Vesk.h"

namespace orvane::sdk::rendering::printer {

namespace {

namespace w32 = ::platform::win32;
using wrapper::Cjetutil2Wrapper;
using wrapper::CjetutilWrapper;
using wrapper::JetutilHandle;

constexpr const char* kLogSource = "printer\\PrinterCapability";

constexpr int32_t kKindJetutil2 = 0;
constexpr int32_t kKindJetutil = 1;
constexpr int32_t kKindWsd = 2;
constexpr int kOpenModeJetutil = 12;
constexpr int kOpenModeWsd = 16;

constexpr uint32_t kDeviceIdBytes = 2048;
// A device id read in pieces may not grow past this: an endless peer ends here.
constexpr size_t kDeviceIdLimit = 64 * 1024;
constexpr uint32_t kCommandBytes = 1024;
constexpr uint32_t kChunkBytes = 61440;
constexpr uint32_t kTimeoutMs = 2000;
constexpr uint32_t kOpenRetryWaitMs = 1000;
constexpr uint32_t kPassWaitMs = 100;
constexpr int kOpenAttempts = 1;
constexpr int kWriteAttempts = 10;
constexpr int kReadPasses = 50;
constexpr int kReadsPerPass = 51;
// A read's time-out is asked of the library in slices, so that a cancel or
// the time limit ends a read within a slice, not a whole time-out later.
constexpr uint32_t kReadSliceMs = 250;
constexpr int kSlicesPerRead = kTimeoutMs / kReadSliceMs;
// The longest one acquisition takes when the configuration names no
// "acquisitionTimeLimit" (ms): a printer that never answers would otherwise
// hold the printer lock for the whole schedule, hours on a real library.
constexpr uint64_t kDefaultTimeLimitMs = 30000;

constexpr const char* kCancelled = "Acquisition cancelled";
constexpr const char* kTimeLimitPassed = "Receive error (time limit passed)";

const char16_t* const kDeviceIdUrl = u"/orvane/wj/command1/port1";
const char16_t* const kCommandUrl = u"/orvane/wj/command2/port1";

const char* const kAnswerStarts[] = {"<?xml version=\"1.0\" encoding=\"utf-8\" ?><cmd",
                                     "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<cmd"};

// The bound of one acquisition on the wait clock. What the library calls
// take counts as much as the waits between them (on a test's virtual clock
// the stand-in printer passes its time-outs through the clock as well).
class Schedule {
 public:
  Schedule() : end_(waitClock().now() + timeLimit()) {}
  // Null while a library call may go ahead, else why not.
  const char* stopped() const {
    if (waitsCancelled()) return kCancelled;
    return waitClock().now() >= end_ ? kTimeLimitPassed : nullptr;
  }
  // A time-out of at most `ms` that ends by the time limit.
  uint32_t within(uint32_t ms) const {
    const uint64_t now = waitClock().now();
    const uint64_t left = end_ > now ? end_ - now : 0;
    return static_cast<uint32_t>(std::clamp<uint64_t>(left, 1, ms));
  }
  // Waits `ms` (cut at the time limit); null when the schedule goes on.
  const char* sleep(uint32_t ms) const {
    if (const char* stop = stopped()) return stop;
    if (!waitClock().sleep(within(ms))) return kCancelled;
    return stopped();
  }

 private:
  // Read without the getters' log lines: it is read at every acquisition
  // and is usually absent.
  static uint64_t timeLimit() {
    const auto& config = CSdkConfig::getInstance().getValue();
    const auto it = config.find("acquisitionTimeLimit");
    if (it == config.end() || !it->is_number_unsigned() || it->get<uint64_t>() == 0) return kDefaultTimeLimitMs;
    return it->get<uint64_t>();
  }
  uint64_t end_;
};

struct CommandChannel {
  bool result = false;
  int32_t& connectType;
  Schedule schedule{};
  JetutilHandle jetutilHandle = 0;
  JetutilHandle jetutil2Handle = 0;
  int jetutil2Result = 0;
};

// Closes what is open. A channel that fails to close does not undo what was
// read over it: the failure is logged and the answer stands.
bool CloseChannel(CommandChannel& c) {
  if (c.jetutilHandle != 0) {
    if (CjetutilWrapper::getInstance()->jetutilClose(c.jetutilHandle) == 0)
      KREL_LOG(kWarning, "CPrinterCapability::Acquire : %s", "jetutilClose error");
    c.jetutilHandle = 0;
  }
  if (c.jetutil2Handle != 0) {
    c.jetutil2Result = Cjetutil2Wrapper::getInstance()->jetutil2Close(c.jetutil2Handle);
    if (c.jetutil2Result != 0) KREL_LOG(kWarning, "CPrinterCapability::Acquire : %s", "jetutil2Close error");
    c.jetutil2Handle = 0;
  }
  return c.result;
}

bool AcquireError(CommandChannel& c, const char* message) {
  KREL_LOG(kError, "CPrinterCapability::Acquire : %s", message);
  c.result = false;
  return CloseChannel(c);
}

bool contains(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }

// One jetutil2 handle set up for a port path; null text when it worked, else the failure.
const char* openJetutil2(CommandChannel& c, const std::u16string& name, const char16_t* url, bool masterPort) {
  Cjetutil2Wrapper* j2 = Cjetutil2Wrapper::getInstance();
  c.jetutil2Handle = j2->jetutil2Open();
  if (c.jetutil2Handle == 0) return "jetutil2Open error";
  if (j2->jetutil2SetIF(c.jetutil2Handle, 1) != 0) return "jetutil2SetIF error";
  if (j2->jetutil2SetPrinterName(c.jetutil2Handle, name.c_str()) != 0) return "jetutil2SetPrinterName error";
  if (j2->jetutil2SetUrl(c.jetutil2Handle, url) != 0) return "jetutil2SetUrl error";
  if (masterPort && j2->jetutil2SetMasterPortOption(c.jetutil2Handle, 1) != 0)
    return "jetutil2SetMasterPortOption error";
  return nullptr;
}

// Opens jetutil for kinds 1 and 2; kind 1 waits once before it gives up.
bool openJetutil(CommandChannel& c, const std::u16string& name, int mode, bool retry) {
  for (int attempt = 1;; ++attempt) {
    if (c.schedule.stopped()) return false;
    c.jetutilHandle = CjetutilWrapper::getInstance()->jetutilOpenW(name.c_str(), mode);
    if (c.jetutilHandle != 0 || !retry) return c.jetutilHandle != 0;
    c.schedule.sleep(kOpenRetryWaitMs);
    KREL_LOG(kInfo, "jetutilOpen RETRY : %d", attempt);
    if (attempt >= kOpenAttempts) return false;
  }
}

// Sends one command and collects the answer of `expected`; null when it
// arrived, else the failure text.
const char* exchange(CommandChannel& c, const char* command, uint32_t commandLength, uint16_t expected,
                     std::string& response) {
  // The library is chosen by the channel that is open, so a status read
  // over a jetutil channel never writes through an empty jetutil2 handle.
  const bool overJetutil = c.jetutilHandle != 0;
  CByteBuffer buffer;
  std::vector<uint8_t> chunk(kChunkBytes);
  for (int write = 0; write < kWriteAttempts; ++write) {
    if (const char* stop = c.schedule.stopped()) return stop;
    if (overJetutil) {
      w32::DWORD written = 0;
      if (CjetutilWrapper::getInstance()->jetutilWrite(c.jetutilHandle, reinterpret_cast<const w32::BYTE*>(command),
                                                       commandLength, &written, c.schedule.within(kTimeoutMs)) == 0)
        return "GetCapability Command jetutilWrite error";
    } else {
      c.jetutil2Result = Cjetutil2Wrapper::getInstance()->jetutil2Write(
          c.jetutil2Handle, reinterpret_cast<const w32::BYTE*>(command), commandLength, 0);
      if (c.jetutil2Result != 0) return "GetCapability Command jetutil2Write error";
    }
    if (const char* stop = c.schedule.sleep(kPassWaitMs)) return stop;
    for (int pass = 0; pass < kReadPasses; ++pass) {
      buffer.reset();
      if (const char* stop = c.schedule.sleep(kPassWaitMs)) return stop;
      if (overJetutil) {
        for (int read = 0; read < kReadsPerPass; ++read) {
          w32::DWORD got = 0;
          bool failed = false;
          for (int slice = 0; slice < kSlicesPerRead && got == 0 && !failed; ++slice) {
            if (const char* stop = c.schedule.stopped()) return stop;
            failed = CjetutilWrapper::getInstance()->jetutilRead(c.jetutilHandle, chunk.data(), kChunkBytes, &got,
                                                                 c.schedule.within(kReadSliceMs)) == 0;
          }
          if (failed) break;
          if (got == 0) continue;
          got = std::min(got, kChunkBytes);
          // A new declaration in the stream starts the answer again.
          const std::string piece(reinterpret_cast<const char*>(chunk.data()), got);
          if (buffer.size() > 0 && (piece.find(kAnswerStarts[0]) != std::string::npos ||
                                    piece.find(kAnswerStarts[1]) != std::string::npos))
            buffer.reset();
          if (!buffer.append(piece.data(), got)) return "Receive error";
          if (contains(buffer.text(), "</cmd>")) break;
        }
      } else {
        int more = 0;
        do {
          // The whole chunk is offered every time: a short read must not
          // shrink every later one.
          w32::DWORD got = kChunkBytes;
          more = 0;
          if (const char* stop = c.schedule.stopped()) return stop;
          c.jetutil2Result = Cjetutil2Wrapper::getInstance()->jetutil2Read(c.jetutil2Handle, chunk.data(), &got, &more);
          if (c.jetutil2Result != 0 || got == 0) break;
          if (!buffer.append(chunk.data(), std::min(got, kChunkBytes))) return "Receive error";
        } while (more == 1);
      }
      uint16_t operation = 0, service = 0;
      if (buffer.size() > 0 && VESK_ParseResponseOperation(buffer.text(), buffer.size(), &operation, &service) == 0 &&
          operation == expected) {
        response.assign(buffer.text(), buffer.size());
        return nullptr;
      }
    }
  }
  return "Receive error";
}

bool SendCommand(CommandChannel& c, uint16_t code, std::string& response) {
  char command[kCommandBytes] = {};
  int32_t length = 0;
  VESK_REQUEST_PARAM param{1, 0, nullptr};
  int32_t r = 0;
  if (code == VESK_ROW_GETCAPABILITY_RESPONSE) {
    r = VESK_MakeCommand_GetCapability(&param, command, nullptr, &length);
    if (r < 0) return AcquireError(c, "VESK_MakeCommand_GetCapability error");
  } else if (code == VESK_ROW_GETCONFIGURATION_RESPONSE) {
    r = VESK_MakeCommand_GetConfiguration(&param, command, nullptr, &length);
    if (r < 0) return AcquireError(c, "VESK_MakeCommand_GetConfiguration error");
  } else if (code == VESK_ROW_GETSTATUS_RESPONSE) {
    r = VESK_MakeCommand_GetStatus(&param, command, nullptr, &length);
    if (r < 0) return AcquireError(c, "VESK_MakeCommand_GetStatus error");
  } else {
    return AcquireError(c, "xmlAcquire in_AcquireOperationID error");
  }
  if (const char* failure = exchange(c, command, static_cast<uint32_t>(length), code, response))
    return AcquireError(c, failure);
  return true;
}

}  // namespace

bool IsWrmpPrinter(const std::string& deviceId) {
  if (deviceId.size() >= kDeviceIdBytes) return false;
  size_t start = 0;
  while (start <= deviceId.size()) {
    size_t end = deviceId.find(';', start);
    if (end == std::string::npos) end = deviceId.size();
    const std::string field = deviceId.substr(start, end - start);
    start = end + 1;
    if (field.size() < 4 || field.compare(0, 4, "SOJ:") != 0) continue;
    size_t v = 4;
    while (v <= field.size()) {
      size_t comma = field.find(',', v);
      if (comma == std::string::npos) comma = field.size();
      if (field.compare(v, comma - v, "WRMP") == 0) return true;
      v = comma + 1;
    }
    return false;
  }
  return false;
}

bool CPrinterCapability::Acquire(const std::string& printerName, int32_t& connectType, std::string& deviceID,
                                 std::string& capabilityResponse, std::string& configurationResponse) {
  const std::u16string name = ::platform::text::utf8ToUtf16(printerName);
  CommandChannel c{false, connectType};
  const bool stored = !deviceID.empty() && !capabilityResponse.empty() && !configurationResponse.empty();
  if (stored) {
    KREL_LOG(kInfo, "Skip acquisition process from printer");
  } else {
    KREL_LOG(kInfo, "Acquire DeviceId, Capability, and Configuration from the printer");
    deviceID.clear();
    bool viaJetutil2 = false, commandChannelOnly = false, exchangeNow = false;
    if (connectType == kKindJetutil) {
      if (!openJetutil(c, name, kOpenModeJetutil, true)) return AcquireError(c, "jetutilOpen error");
    } else if (connectType == kKindWsd) {
      if (!openJetutil(c, name, kOpenModeWsd, false)) {
        connectType = kKindJetutil2;
        viaJetutil2 = true;
      }
    } else if (connectType == kKindJetutil2) {
      viaJetutil2 = true;
    } else {
      exchangeNow = true;
    }
    if (!viaJetutil2 && !exchangeNow) {
      // One byte more than offered, so a device id that fills the buffer still ends.
      std::vector<char> buffer(kDeviceIdBytes + 1, '\0');
      w32::DWORD length = 0;
      if (CjetutilWrapper::getInstance()->jetutilDeviceID(c.jetutilHandle, buffer.data(), kDeviceIdBytes, &length) == 0)
        return AcquireError(c, "jetutilDeviceID error");
      const size_t textLength = ::strnlen(buffer.data(), kDeviceIdBytes);
      if (length < textLength) return AcquireError(c, "Error:DeviceID length overflow");
      deviceID.assign(buffer.data(), textLength);
      int32_t field = 0;
      const char* set = VESK_GetDeviceIdCommandSet(deviceID.c_str(), static_cast<int32_t>(deviceID.size()), &field);
      if (set == nullptr || VESK_FindCommandSet(set, field + 1) < 0) return AcquireError(c, "VESK Not Suport");
      if (connectType == kKindWsd) {
        if (IsWrmpPrinter(deviceID)) {
          connectType = kKindJetutil2;
          CjetutilWrapper::getInstance()->jetutilClose(c.jetutilHandle);
          c.jetutilHandle = 0;
          viaJetutil2 = true;
          commandChannelOnly = true;
        } else {
          connectType = kKindJetutil;
        }
      }
    }
    if (viaJetutil2) {
      if (!commandChannelOnly && deviceID.empty()) {
        if (const char* failure = openJetutil2(c, name, kDeviceIdUrl, true)) return AcquireError(c, failure);
        std::vector<uint8_t> buffer(kDeviceIdBytes);
        int more = 0;
        do {
          w32::DWORD got = kDeviceIdBytes;  // the whole buffer, every read
          more = 0;
          if (const char* stop = c.schedule.stopped()) return AcquireError(c, stop);
          if (Cjetutil2Wrapper::getInstance()->jetutil2Read(c.jetutil2Handle, buffer.data(), &got, &more) != 0 ||
              got == 0)
            break;
          deviceID.append(reinterpret_cast<const char*>(buffer.data()), std::min(got, kDeviceIdBytes));
          if (deviceID.size() > kDeviceIdLimit) return AcquireError(c, "Error:DeviceID length overflow");
        } while (more == 1);
        if (VESK_IsCommandSetSupported(deviceID.c_str(), static_cast<int32_t>(deviceID.size())) != 2)
          return AcquireError(c, "VESK Not Suport");
        c.jetutil2Result = Cjetutil2Wrapper::getInstance()->jetutil2Close(c.jetutil2Handle);
        c.jetutil2Handle = 0;
      }
      if (const char* failure = openJetutil2(c, name, kCommandUrl, false)) return AcquireError(c, failure);
    }
    if (!SendCommand(c, VESK_ROW_GETCAPABILITY_RESPONSE, capabilityResponse)) return false;
    if (!SendCommand(c, VESK_ROW_GETCONFIGURATION_RESPONSE, configurationResponse)) return false;
  }
  if (!ParseCapability(capabilityResponse)) return AcquireError(c, "Not support printer error");
  c.result = true;
  return CloseChannel(c);
}

bool CPrinterCapability::AcquireStatus(const std::string& printerName, int32_t& connectType,
                                       std::string& statusResponse) {
  const std::u16string name = ::platform::text::utf8ToUtf16(printerName);
  CommandChannel c{false, connectType};
  if (connectType == kKindJetutil) {
    if (!openJetutil(c, name, kOpenModeJetutil, true)) return AcquireError(c, "jetutilOpen error");
  } else if (connectType == kKindWsd) {
    if (!openJetutil(c, name, kOpenModeWsd, false)) return AcquireError(c, "jetutilOpen error");
  } else if (connectType == kKindJetutil2) {
    if (const char* failure = openJetutil2(c, name, kCommandUrl, false)) return AcquireError(c, failure);
  }
  if (!SendCommand(c, VESK_ROW_GETSTATUS_RESPONSE, statusResponse)) return false;
  c.result = true;
  return CloseChannel(c);
}

}  // namespace orvane::sdk::rendering::printer
