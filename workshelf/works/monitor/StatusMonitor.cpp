#include "workshelf/works/monitor/StatusMonitor.h"

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "platform/process/ProcessLauncher.h"
#include "platform/text/Utf.h"
#include "platform/win32/WinSpool.h"

namespace orvane::workshelf {
namespace {

using namespace platform::win32;

// Models whose monitors read the driver's data file: all up to the threshold
// and these later ones. Each listed id lies above the threshold.
constexpr std::array<const char16_t*, 9> kDataFileModels = {u"KA", u"KB", u"KC", u"LA", u"LB",
                                                            u"MA", u"MB", u"PA", u"PB"};
constexpr const char16_t* kDataFileThreshold = u"EZ";

std::string answer(bool ok, const std::string& message = "") {
  nlohmann::json j{{"result", ok}};
  if (!ok) j["errorMessage"] = message;
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::u16string upper(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  return s;
}

// Drive, folder (with its trailing separator), base name and extension, in
// buffers of 3, 256, 256 and 256 units with their terminating zero.
struct SplitPath {
  std::u16string drive, folder, base, extension;
};
std::optional<SplitPath> splitPath(const std::u16string& path) {
  SplitPath s;
  size_t rest = 0;
  if (path.size() >= 2 && path[1] == u':') {
    s.drive = path.substr(0, 2);
    rest = 2;
  }
  const size_t slash = path.find_last_of(u"/\\");
  const size_t nameAt = slash == std::u16string::npos || slash < rest ? rest : slash + 1;
  s.folder = path.substr(rest, nameAt - rest);
  const std::u16string name = path.substr(nameAt);
  const size_t dot = name.rfind(u'.');
  s.base = dot == std::u16string::npos ? name : name.substr(0, dot);
  s.extension = dot == std::u16string::npos ? u"" : name.substr(dot);
  if (s.drive.size() >= 3 || s.folder.size() >= 256 || s.base.size() >= 256 || s.extension.size() >= 256)
    return std::nullopt;
  return s;
}

std::u16string baseNameOf(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"/\\");
  std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind(u'.');
  return dot == std::u16string::npos ? name : name.substr(0, dot);
}

std::u16string extensionOf(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"/\\");
  const size_t dot = path.rfind(u'.');
  return dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash) ? u"" : path.substr(dot);
}

std::u16string textAt(LPCWSTR p) { return p ? std::u16string(p) : std::u16string(); }

// The two-call read of a record: size, zeroed buffer, read. Each of the
// three failures answers its own text.
template <typename Read>
bool readRecord(std::vector<BYTE>& buffer, Read read, const char* unexpected, const char* memory,
                const char* reading, std::string& error) {
  DWORD needed = 0;
  if (read(nullptr, 0, &needed)) {
    error = unexpected;
    return false;
  }
  try {
    buffer.assign(needed, 0);
  } catch (const std::bad_alloc&) {
    error = memory;
    return false;
  }
  if (needed == 0 || !read(buffer.data(), needed, &needed)) {
    error = reading;
    return false;
  }
  return true;
}

struct PrinterHandle {
  HANDLE handle = nullptr;
  ~PrinterHandle() {
    if (handle) ClosePrinter(handle);
  }
};

}  // namespace

int modelIdValue(const std::u16string& modelId) {
  const auto weight = [&](size_t i) {
    const char16_t c = i < modelId.size() ? modelId[i] : u'\0';
    return c >= u'A' && c <= u'Z' ? int(c - u'A') + 10 : 0;
  };
  return weight(0) * 36 + weight(1);
}

bool passesDataFile(const std::u16string& modelId) {
  for (const char16_t* listed : kDataFileModels)
    if (modelId.find(listed) != std::u16string::npos) return true;
  return modelIdValue(modelId) <= modelIdValue(kDataFileThreshold);
}

std::string startStatusMonitor(const std::string& printerName) {
  // The printer, by its name.
  std::u16string wideName = platform::text::utf8ToUtf16(printerName);
  PrinterHandle printer;
  if (!OpenPrinterW(wideName.data(), &printer.handle, nullptr)) {
    printer.handle = nullptr;
    return answer(false, "OpenPrinter Error");
  }
  std::string error;

  // The driver's files: the configuration module names the model.
  std::vector<BYTE> driver3;
  if (!readRecord(
          driver3,
          [&](LPBYTE b, DWORD n, LPDWORD need) { return GetPrinterDriverW(printer.handle, nullptr, 3, b, n, need); },
          "GetPrinterDriver Error1", "GetPrinterDriver Error2", "GetPrinterDriver Error3", error))
    return answer(false, error);
  const auto* info3 = reinterpret_cast<const DRIVER_INFO_3W*>(driver3.data());
  const std::u16string configFile = textAt(info3->pConfigFile);

  // The model id and the family from the configuration module's name, or
  // from the driver's cabinet file; a monitor found that way starts
  // maximized, the others hidden.
  std::u16string modelId;
  bool largeFormat = false;
  int show = 0;
  if (const size_t at = configFile.find(u"DOVAD"); at != std::u16string::npos) {
    modelId = configFile.substr(at + 5, 2);
  } else if (const size_t at2 = configFile.find(u"QVMXUI"); at2 != std::u16string::npos) {
    modelId = configFile.substr(at2 + 6, 2);
    largeFormat = true;
  } else {
    show = 3;
    for (LPCWSTR f = info3->pDependentFiles; f && *f; f += std::char_traits<char16_t>::length(f) + 1) {
      if (upper(extensionOf(f)) != u".CAB") continue;
      const std::u16string base = baseNameOf(f);
      if (base.size() >= 2) modelId = base.substr(base.size() - 2);
      break;
    }
  }

  // The monitor's program and module lie beside the configuration module.
  const std::optional<SplitPath> parts = splitPath(configFile);
  if (!parts) return answer(false, "splitpath Error");
  const std::u16string where = parts->drive + parts->folder;
  const std::u16string program = where + (largeFormat ? u"QVMXSE" : u"QVMSE") + modelId + u".exe";
  const std::u16string module = where + (largeFormat ? u"QVMXSM" : u"QVMSM") + modelId + u".dll";

  // The printer's names and port.
  std::vector<BYTE> printer2;
  if (!readRecord(
          printer2, [&](LPBYTE b, DWORD n, LPDWORD need) { return GetPrinterW(printer.handle, 2, b, n, need); },
          "GetPrinter Error1", "GetPrinter Error2", "GetPrinter Error3", error))
    return answer(false, error);
  const auto* info2 = reinterpret_cast<const PRINTER_INFO_2W*>(printer2.data());
  const std::u16string port = textAt(info2->pPortName);

  // A printer on a USB port has no monitor to start.
  if (port.size() > 5 && port.compare(0, 3, u"USB") == 0) return answer(true);

  // The printer's address: its server, else its port up to and with the first comma.
  std::u16string address = textAt(info2->pServerName);
  if (address.empty()) {
    address = port;
    if (const size_t comma = address.find(u','); comma != std::u16string::npos) address.resize(comma + 1);
  }
  if (address.empty()) return answer(false, "ServerName pPortName Error");

  // The argument, with the data file for the models that read it.
  std::u16string argument = address + u";" + textAt(info2->pPrinterName) + u";";
  if (passesDataFile(modelId)) {
    std::vector<BYTE> driver2;
    if (!readRecord(
            driver2,
            [&](LPBYTE b, DWORD n, LPDWORD need) { return GetPrinterDriverW(printer.handle, nullptr, 2, b, n, need); },
            "GetPrinterDriver Error4", "GetPrinterDriver Error5", "GetPrinterDriver Error6", error))
      return answer(false, error);
    argument += textAt(reinterpret_cast<const DRIVER_INFO_2W*>(driver2.data())->pDataFile) + u";";
  }
  argument += platform::text::utf8ToUtf16(std::to_string(show));

  // The program by its path, each part of its command line one
  // argument, so that blanks in a path or a printer name split nothing.
  std::u16string folder = parts->folder;
  if (folder.size() > 1 && (folder.back() == u'/' || folder.back() == u'\\')) folder.pop_back();
  platform::process::StartRequest request;
  request.program = platform::text::utf16ToUtf8(program);
  request.args = {request.program, platform::text::utf16ToUtf8(module + u",StatusMonitorEntryPoint"),
                  platform::text::utf16ToUtf8(argument)};
  request.workingFolder = platform::text::utf16ToUtf8(parts->drive + folder);
  request.showState = show == 0 ? platform::process::kShowHide : platform::process::kShowMaximized;
  std::string why;
  if (!platform::process::launcher().start(request, why)) return answer(false, "CreateProcess Error");
  return answer(true);
}

}  // namespace orvane::workshelf
