/*
 * Opens a printer together with its driver's own device mode functions and obtains a device mode
 * block for it. updatePrinterData leads: it opens the spooler handle, then either asks the spooler
 * for the device mode or lets KQDMEXOpen bind a driver library and fetches the default mode
 * through it. KQDMEXOpen tries an extension library first and the driver's configuration file
 * second, and KQDMEXKQDeviceMode hides from callers which one was bound. PrinterData owns the
 * handle, binding and block; cleanPrinterData releases them before a refill, after a failure and
 * on destruction.
 */
#include "printkit/printer/driver/DriverAccessCommon.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

#include "printkit/base/SdkLogger.h"
#include "printkit/base/StringUtil.h"
#include "printkit/host/Win32APIWrapper.h"

namespace orvane::sdk::rendering::driver {

namespace {

constexpr const char* kLogSource = "driver/DriverAccessCommon.cpp";

namespace fs = std::filesystem;
using util::StringUtil;
using wrapper::CWin32APIWrapper;

CWin32APIWrapper& api() { return *CWin32APIWrapper::getInstance(); }

// Gives 1 when the version cannot be read or the platform is not NT, 2 for NT up to major version
// 4 and 3 above that. KQDMEXOpen binds no library for 1.
int32_t osKind() {
  w32::OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!api().GetVersionExW(&info) || info.dwPlatformId != w32::VER_PLATFORM_WIN32_NT) return 1;
  return info.dwMajorVersion > 4 ? 3 : 2;
}

// A record of a two-call spooler query; empty when a call fails or the
// answer is shorter than the record itself.
template <typename Info, typename Query>
std::vector<uint8_t> spoolerRecord(Query query) {
  // The first call is made only for the size, so its result is ignored. Starting from zero turns a
  // call that reports no size into an empty record.
  w32::DWORD needed = 0;
  query(nullptr, 0, &needed);
  if (needed < sizeof(Info)) return {};
  std::vector<uint8_t> buffer(needed, 0);
  if (!query(buffer.data(), needed, &needed)) return {};
  // The record's string pointers point into this buffer, so the caller must keep the vector for as
  // long as it uses the record. Moving a vector keeps its storage, and the pointers with it.
  return buffer;
}

// A UTF-16 path handed over by the driver: taken only when its NUL lies
// within the longest path the driver may answer and within `bytes`.
std::u16string driverPath(const void* data, size_t bytes) {
  // The division drops an odd last byte: 7 bytes give 3 units.
  const size_t units = std::min<size_t>(bytes, kMaxExtensionPathBytes) / sizeof(char16_t);
  std::u16string text(units, u'\0');
  std::memcpy(text.data(), data, units * sizeof(char16_t));
  const size_t nul = text.find(u'\0');
  if (nul == std::u16string::npos) return {};
  text.resize(nul);
  return text;
}

// The extension library's path by the escape's path query, else through the
// shared block that the driver writes on request.
std::u16string extensionPathOf(const std::u16string& printerNameW) {
  w32::HDC dc = api().CreateDCW(u"WINSPOOL", printerNameW.c_str(), nullptr, nullptr);
  if (dc == nullptr) return {};
  std::u16string path;
  const w32::DWORD escape = kDriverEscape;
  // Asks first whether the driver knows the escape; only a positive answer leads to the path
  // query.
  if (api().ExtEscape(dc, w32::QUERYESCSUPPORT, sizeof escape, reinterpret_cast<w32::LPCSTR>(&escape), 0,
                      nullptr) > 0) {
    // The first word equals the query's own length in bytes, 4 words of 4 bytes; the mapping
    // request below carries 24 for its 6 words. It has to change with the array.
    const uint32_t query[4] = {16, kEscapeTag, kEscapePathQuery, kEscapeWord3};
    const int size = api().ExtEscape(dc, kDriverEscape, sizeof query, reinterpret_cast<w32::LPCSTR>(query), 0,
                                     nullptr);
    // The size comes from the driver, so it is bounded before a buffer of that size is allocated.
    if (size >= 1 && size <= static_cast<int>(kMaxExtensionPathBytes)) {
      std::vector<char> answer(static_cast<size_t>(size), 0);
      if (api().ExtEscape(dc, kDriverEscape, sizeof query, reinterpret_cast<w32::LPCSTR>(query), size,
                          answer.data()) > 0)
        path = driverPath(answer.data(), answer.size());
    }
  }
  // Reached when the escape is unsupported, fails, or answers with a path that driverPath does not
  // accept.
  if (path.empty()) {
    const w32::DWORD pid = api().GetCurrentProcessId(), tid = api().GetCurrentThreadId();
    char name[48];
    std::snprintf(name, sizeof name, kSharedBlockNameFormat, pid, tid);
    const std::u16string wideName = util::ToWideString(name);
    // INVALID_HANDLE_VALUE asks for memory backed by the paging file instead of a file. For a name
    // already in use the call still returns a valid handle and tells the difference only through
    // the last error, which must be read before another call changes it.
    w32::HANDLE block = api().CreateFileMappingW(w32::INVALID_HANDLE_VALUE, nullptr, w32::PAGE_READWRITE, 0,
                                                 kSharedBlockBytes, wideName.c_str());
    // A block of that name made by someone else could hand over any path.
    if (block != nullptr && w32::GetLastError() == w32::ERROR_ALREADY_EXISTS) {
      KREL_LOG(kError, "DriverAccessCommon::KQDMEXOpen : shared block %s exists already, refused", name);
      api().CloseHandle(block);
      block = nullptr;
    }
    if (block != nullptr) {
      if (auto* view = static_cast<char16_t*>(api().MapViewOfFile(block, w32::FILE_MAP_ALL_ACCESS, 0, 0, 0))) {
        // If the driver writes nothing, driverPath finds this NUL at once and returns an empty
        // path.
        view[0] = u'\0';
        const uint32_t request[6] = {24, kEscapeTag, kEscapeMappingRequest, kEscapeWord3, pid, tid};
        // The result is not consulted; what the driver left in the block decides. The text is
        // copied out before the view is unmapped.
        api().ExtEscape(dc, kDriverEscape, sizeof request, reinterpret_cast<w32::LPCSTR>(request), 0, nullptr);
        path = driverPath(view, kSharedBlockBytes);
        api().UnmapViewOfFile(view);
      }
      api().CloseHandle(block);
    }
  }
  api().DeleteDC(dc);
  return path;
}

// A driver library is loaded only from the driver's own folder, as the
// spooler names it: its real path must lie inside that folder, and neither
// the file nor a folder on the way may be writable by everyone.
bool insideDriverFolder(const std::string& path, const std::string& driverFolder) {
  std::error_code ec;
  if (driverFolder.empty() || !fs::path(path).is_absolute()) return false;
  // canonical resolves links and dot-dot parts and fails for a missing file, so the comparison
  // below works on the real location.
  const fs::path real = fs::canonical(path, ec);
  if (ec || !fs::is_regular_file(real, ec)) return false;
  const fs::path folder = fs::canonical(driverFolder, ec);
  if (ec) return false;
  // Compares whole path parts, not characters. For folder C:\drv\x64, C:\drv\x64\a.dll matches up
  // to the folder's end with a.dll left over and passes; C:\drv\x642\a.dll differs at the last
  // folder part and is refused. A path equal to the folder leaves nothing over and is refused too.
  const auto [end, at] = std::mismatch(folder.begin(), folder.end(), real.begin(), real.end());
  if (end != folder.end() || at == real.end()) return false;
  // Walks from the file up to and including the driver folder; folders above it are not examined.
  // The prefix test guarantees that the walk meets the folder, which matters because the parent of
  // a root is the root itself. A status that cannot be read gives perms::unknown, which includes
  // the tested bit, so it is refused.
  for (fs::path p = real; !p.empty(); p = p.parent_path()) {
    if ((fs::status(p, ec).permissions() & fs::perms::others_write) != fs::perms::none) return false;
    if (p == folder) break;
  }
  return true;
}

w32::HMODULE loadDriverLibrary(const std::string& path, const std::string& driverFolder, const char* what) {
  // Checked before loading, because loading a library already runs its entry code.
  if (!insideDriverFolder(path, driverFolder)) {
    KREL_LOG(kError, "DriverAccessCommon::KQDMEXOpen : %s library %s lies outside the driver folder %s, refused", what,
             path.c_str(), driverFolder.c_str());
    return nullptr;
  }
  const std::u16string wide = util::ToWideString(path);
  // With this flag the library's dependencies are looked up from its own folder. It needs an
  // absolute path, which insideDriverFolder has already required.
  return api().LoadLibraryExW(wide.c_str(), nullptr, w32::LOAD_WITH_ALTERED_SEARCH_PATH);
}

// Null means that the module does not export the name, which callers use to choose between
// interfaces. The cast is not checked, so Fn must match the exported function's real signature.
template <typename Fn>
Fn entry(w32::HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(api().GetProcAddress(module, name));
}

std::unique_ptr<KQDMEXHandle> bindExtension(const std::string& path, const std::string& driverFolder,
                                            w32::HANDLE hPrinter, const std::string& printerName,
                                            const std::string& portName) {
  w32::HMODULE module = loadDriverLibrary(path, driverFolder, "extension");
  if (module == nullptr) return nullptr;
  auto binding = std::make_unique<KQDMEXHandle>();
  binding->module = module;
  binding->wrapOpenEntry = entry<EXTDDIWrapOpenFn>(module, "EXTDDIWrapOpen");
  binding->wrapCloseEntry = entry<EXTDDIWrapCloseFn>(module, "EXTDDIWrapClose");
  // Both entries are required: a wrapper opened without a close entry could not be released.
  if (binding->wrapOpenEntry != nullptr && binding->wrapCloseEntry != nullptr) {
    // The first kind that opens wins, and later calls do nothing. The device mode entry is stored
    // only together with a live wrapper handle.
    auto open = [&](int32_t kind, EXTDDIWrapDeviceModeFn fn) {
      if (binding->wrapperHandle != nullptr || fn == nullptr) return;
      binding->wrapperHandle = binding->wrapOpenEntry(hPrinter, printerName.c_str(), portName.c_str(), kind, 0, 0);
      if (binding->wrapperHandle != nullptr) {
        binding->interfaceKind = kind;
        binding->wrapDeviceModeEntry = fn;
      }
    };
    // One KQ entry serves two interface kinds, tried in this order. The ZP entry is looked up only
    // when the KQ entry is absent, not when opening with it fails.
    if (auto kq = entry<EXTDDIWrapDeviceModeFn>(module, "EXTDDIWrapKQDeviceMode")) {
      open(kInterfaceKq, kq);
      open(kInterfaceKq2, kq);
    } else {
      open(kInterfaceZp, entry<EXTDDIWrapDeviceModeFn>(module, "EXTDDIWrapZPDeviceMode"));
    }
  }
  // Missing entries and refused opens all end here, so the module is freed in one place.
  if (binding->wrapperHandle == nullptr) {
    api().FreeLibrary(module);
    return nullptr;
  }
  return binding;
}

std::unique_ptr<KQDMEXHandle> bindClassic(const std::u16string& configFile, const std::string& driverFolder) {
  // The length counts the closing NUL: 259 characters take 260 units, or 520 bytes.
  if (configFile.empty() || (configFile.size() + 1) * sizeof(char16_t) > kMaxExtensionPathBytes) return nullptr;
  w32::HMODULE module = loadDriverLibrary(StringUtil::ToUtf8String(configFile), driverFolder, "configuration");
  if (module == nullptr) return nullptr;
  auto binding = std::make_unique<KQDMEXHandle>();
  binding->module = module;
  // The order is the preference: the first exported name is bound and sets the interface kind.
  // There is no wrapper to open on this route.
  const std::pair<const char*, int32_t> entries[] = {
      {"KQDeviceMode", kInterfaceKq}, {"KQDeviceMode2", kInterfaceKq2}, {"QVYZPDeviceMode", kInterfaceZp}};
  for (const auto& [name, kind] : entries) {
    if (auto fn = entry<KQDeviceModeFn>(module, name)) {
      binding->deviceModeEntry = fn;
      binding->interfaceKind = kind;
      return binding;
    }
  }
  api().FreeLibrary(module);
  return nullptr;
}

}  // namespace

DevModeBlock DevModeBlock::allocate(size_t bytes) {
  DevModeBlock block;
  // Too few bytes and failed allocation both return an empty block, which callers test before use.
  if (bytes < sizeof(w32::DEVMODEW)) return block;
  auto* raw = new (std::nothrow) uint8_t[bytes]();
  if (raw == nullptr) return block;
  // The block is allocated as bytes because the driver's private data follows the DEVMODEW. The
  // deleter therefore has to cast back and use delete[] on the byte type.
  block.mode = std::shared_ptr<w32::DEVMODEW>(reinterpret_cast<w32::DEVMODEW*>(raw),
                                              [](w32::DEVMODEW* p) { delete[] reinterpret_cast<uint8_t*>(p); });
  block.capacity = bytes;
  return block;
}

// This is the size the mode claims for itself, public part plus private part, and not the
// allocated size. A dmSize of 220 with 1000 extra bytes gives 1220, which callers compare with
// capacity after a fill.
size_t DevModeBlock::bytes() const { return mode ? size_t{mode->dmSize} + mode->dmDriverExtra : 0; }

// Borrows hPrinter, which stays the caller's to close. Returns null when no library can be bound
// or its interface version is refused.
std::unique_ptr<KQDMEXHandle> KQDMEXOpen(w32::HANDLE hPrinter) {
  if (hPrinter == nullptr) return nullptr;
  const int32_t os = osKind();
  const std::vector<uint8_t> printerInfo = spoolerRecord<w32::PRINTER_INFO_2W>(
      [&](w32::LPBYTE b, w32::DWORD n, w32::LPDWORD need) { return api().GetPrinterW(hPrinter, 2, b, n, need); });
  if (printerInfo.empty()) return nullptr;
  const auto* info = reinterpret_cast<const w32::PRINTER_INFO_2W*>(printerInfo.data());
  const std::u16string printerNameW = info->pPrinterName ? info->pPrinterName : u"";
  const std::string printerName = StringUtil::ToAnsiString(printerNameW);
  std::string portName = StringUtil::ToAnsiString(info->pPortName ? info->pPortName : u"");
  // Keeps the first port of a list: "USB001,LPT1:" becomes "USB001". Without a comma, find gives
  // npos and the whole name stays.
  portName = portName.substr(0, portName.find(','));

  // The driver folder is the folder of the driver's own file in the spooler's record.
  const std::vector<uint8_t> driverInfo = spoolerRecord<w32::DRIVER_INFO_2W>(
      [&](w32::LPBYTE b, w32::DWORD n, w32::LPDWORD need) {
        return api().GetPrinterDriverW(hPrinter, nullptr, 2, b, n, need);
      });
  const auto* driver = driverInfo.empty() ? nullptr : reinterpret_cast<const w32::DRIVER_INFO_2W*>(driverInfo.data());
  // Stays empty when the driver record or an absolute driver path is missing; insideDriverFolder
  // then refuses every library and no binding is made.
  std::string driverFolder;
  if (driver != nullptr && driver->pDriverPath != nullptr) {
    const fs::path driverFile(StringUtil::ToUtf8String(driver->pDriverPath));
    if (driverFile.is_absolute()) driverFolder = driverFile.parent_path().string();
  }

  std::unique_ptr<KQDMEXHandle> binding;
  if (os != 1) {
    const std::u16string path = extensionPathOf(printerNameW);
    if (!path.empty())
      binding = bindExtension(StringUtil::ToUtf8String(path), driverFolder, hPrinter, printerName, portName);
    if (!binding && driver != nullptr && driver->pConfigFile != nullptr)
      binding = bindClassic(driver->pConfigFile, driverFolder);
  }
  if (!binding) return nullptr;
  // Has to be set before the version query, since KQDMEXKQDeviceMode consults it for a classic
  // binding.
  binding->osKind = os;

  int32_t version = 0;
  const int32_t result = KQDMEXKQDeviceMode(binding.get(), hPrinter, printerName.c_str(), portName.c_str(),
                                            KDM_FUNC_GET, KDM_ITEM_VERSION, nullptr, &version, sizeof version);
  // The upper 16 bits must be exactly 1: 0x00010005 is accepted, 0x00020000 refused. The unsigned
  // cast keeps the sign bit from spreading in the shift.
  if (result != 0 || (static_cast<uint32_t>(version) >> 16) != 1) {
    KREL_LOG(kError, "DriverAccessCommon::KQDMEXOpen : interface version 0x%08x of %s refused", static_cast<uint32_t>(version),
             printerName.c_str());
    KQDMEXClose(std::move(binding));
    return nullptr;
  }
  return binding;
}

int32_t KQDMEXClose(std::unique_ptr<KQDMEXHandle> binding) {
  if (!binding) return 0;
  // The wrapper is closed before the library is freed, because the close function lives in that
  // library.
  if (binding->wrapCloseEntry != nullptr && binding->wrapperHandle != nullptr)
    binding->wrapCloseEntry(binding->wrapperHandle);
  if (binding->module != nullptr) api().FreeLibrary(binding->module);
  return 1;
}

// Callers take 0 as success; 3 is returned here when there is no binding or no usable entry. An
// extension entry takes precedence over a classic one.
int32_t KQDMEXKQDeviceMode(const KQDMEXHandle* binding, w32::HANDLE hPrinter, const char* printerName,
                           const char* portName, int32_t function, int32_t item, w32::DEVMODEW* devMode,
                           void* buffer, int32_t size) {
  if (binding == nullptr) return 3;
  if (binding->wrapDeviceModeEntry != nullptr)
    return binding->wrapDeviceModeEntry(binding->wrapperHandle, hPrinter, printerName, portName, function, item,
                                        devMode, buffer, size);
  // The classic entry has no size parameter, so the buffer must already be large enough for the
  // item asked for.
  if (binding->osKind != 1 && binding->deviceModeEntry != nullptr)
    return binding->deviceModeEntry(hPrinter, printerName, portName, function, item, devMode, buffer);
  return 3;
}

PrinterData::~PrinterData() { DriverAccessCommon::cleanPrinterData(this); }

// Whatever data held is released first, and a failure after that leaves it empty, never half
// filled.
bool DriverAccessCommon::updatePrinterData(const std::string& printerName, const std::string& portName,
                                           PrinterData* data, const bool& useSpoolerDevMode) {
  if (printerName.empty() || portName.empty() || data == nullptr) return false;
  cleanPrinterData(data);
  auto fail = [data](const char* text) {
    KREL_LOG(kError, "%s", text);
    cleanPrinterData(data);
    return false;
  };
  std::u16string nameW = util::ToWideString(printerName);
  if (!api().OpenPrinterW(nameW.data(), &data->hPrinter, nullptr) || data->hPrinter == nullptr) {
    // Cleared so that the cleanup in fail does not close a handle from a failed open.
    data->hPrinter = nullptr;
    return fail("DriverAccessCommon::updatePrinterData : OpenPrinterW error");
  }
  if (!useSpoolerDevMode) {
    data->driverBinding = KQDMEXOpen(data->hPrinter);
    if (!data->driverBinding) return fail("DriverAccessCommon::updatePrinterData : KQDMEXOpen error");
  }
  // The names are stored before the device mode is fetched, because both routes below read them
  // from data.
  data->printerNameW = std::move(nameW);
  data->printerName = StringUtil::ToAnsiString(data->printerNameW);
  data->portNameW = util::ToWideString(portName);
  data->portName = StringUtil::ToAnsiString(data->portNameW);

  if (useSpoolerDevMode) {
    // With mode 0 the call returns the bytes needed for the device mode including the driver's
    // private part, or a negative value on failure. The test below compares signed values, so a
    // negative result is caught as too small.
    const w32::LONG size =
        api().DocumentPropertiesW(nullptr, data->hPrinter, data->printerNameW.data(), nullptr, nullptr, 0);
    // A size that cannot hold a device mode is no answer. On failure the data
    // is cleaned once here, its handle with it, so nothing closes it again.
    if (size < static_cast<w32::LONG>(sizeof(w32::DEVMODEW)))
      return fail("DriverAccessCommon::updatePrinterData : DocumentPropertiesW size error");
    DevModeBlock block = DevModeBlock::allocate(static_cast<size_t>(size));
    if (!block) return fail("DriverAccessCommon::updatePrinterData : devMode memory error");
    if (api().DocumentPropertiesW(nullptr, data->hPrinter, data->printerNameW.data(), block.get(), nullptr,
                                  w32::DM_OUT_BUFFER) != w32::IDOK || block.bytes() > block.capacity)
      return fail("DriverAccessCommon::updatePrinterData : DocumentPropertiesW error");
    data->devMode = std::move(block);
    return true;
  }
  data->devMode = getDefaultDevMode(data);
  if (!data->devMode) return fail("DriverAccessCommon::updatePrinterData : getDefaultDevMode error");
  return true;
}

// Each member is reset once released, so a second call, such as the destructor's after a failure,
// finds nothing left to close.
void DriverAccessCommon::cleanPrinterData(PrinterData* data) {
  if (data == nullptr) return;
  data->printerName.clear();
  data->portName.clear();
  data->printerNameW.clear();
  data->portNameW.clear();
  if (data->hPrinter != nullptr) {
    if (!api().ClosePrinter(data->hPrinter)) KREL_LOG(kError, "DriverAccessCommon::cleanPrinterData : ClosePrinter error");
    data->hPrinter = nullptr;
  }
  if (data->driverBinding && KQDMEXClose(std::move(data->driverBinding)) == 0)
    KREL_LOG(kError, "DriverAccessCommon::cleanPrinterData : KQDMEXClose error");
  data->driverBinding.reset();
  data->devMode = DevModeBlock();
}

// Asks for the size, allocates, fills and then makes sure the default is single-sided. An empty
// block means that one of these steps failed.
DevModeBlock DriverAccessCommon::getDefaultDevMode(PrinterData* data) {
  if (data == nullptr || !data->driverBinding) return {};
  const KQDMEXHandle* binding = data->driverBinding.get();
  int32_t size = 0;
  if (KQDMEXKQDeviceMode(binding, data->hPrinter, data->printerName.c_str(), data->portName.c_str(),
                         KDM_FUNC_DEVMODE_SIZE, KDM_ITEM_DEVMODE, nullptr, &size, sizeof size) != 0 ||
      size < static_cast<int32_t>(sizeof(w32::DEVMODEW))) {
    KREL_LOG(kError, "DriverAccessCommon::getDefaultDevMode : KQDMEXKQDeviceMode size error");
    return {};
  }
  DevModeBlock block = DevModeBlock::allocate(static_cast<size_t>(size));
  if (!block) {
    KREL_LOG(kError, "DriverAccessCommon::getDefaultDevMode : devMode memory error");
    return {};
  }
  if (KQDMEXKQDeviceMode(binding, data->hPrinter, data->printerName.c_str(), data->portName.c_str(),
                         KDM_FUNC_DEFAULT, KDM_ITEM_DEVMODE, nullptr, block.get(), size) != 0 ||
      block.bytes() > block.capacity) {
    KREL_LOG(kError, "DriverAccessCommon::getDefaultDevMode : KQDMEXKQDeviceMode error");
    return {};
  }
  if (block.get()->dmDuplex == w32::DMDUP_SIMPLEX) return block;
  // A double-sided default is changed to simplex and passed through validateDevMode, so that the
  // driver can bring the rest of the mode in line with the changed field.
  block.get()->dmDuplex = w32::DMDUP_SIMPLEX;
  if (!validateDevMode(*data, block)) return {};
  return block;
}

bool DriverAccessCommon::validateDevMode(const PrinterData& data, DevModeBlock& block) {
  if (!block || data.hPrinter == nullptr) return false;
  std::u16string name = data.printerNameW;
  const w32::LONG whole = api().DocumentPropertiesW(nullptr, data.hPrinter, name.data(), nullptr, nullptr, 0);
  // The spooler can ask for more than the driver's entry reported. With a capacity of 1000 and a
  // need of 1200, a zeroed block of 1200 is allocated, the 1000 bytes are copied and the last 200
  // stay zero.
  if (whole > 0 && static_cast<size_t>(whole) > block.capacity) {
    DevModeBlock larger = DevModeBlock::allocate(static_cast<size_t>(whole));
    if (!larger) return false;
    std::memcpy(larger.get(), block.get(), block.capacity);
    block = std::move(larger);
  }
  // The same block is input and output, so the merged mode overwrites the one passed in. Failure
  // is a negative result.
  return api().DocumentPropertiesW(nullptr, data.hPrinter, name.data(), block.get(), block.get(),
                                   w32::DM_IN_BUFFER | w32::DM_OUT_BUFFER) >= 0;
}

}  // namespace orvane::sdk::rendering::driver
