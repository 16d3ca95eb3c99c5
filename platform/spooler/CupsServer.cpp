#include "platform/spooler/CupsServer.h"

#include <cups/cups.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/dynlib/Library.h"
#include "platform/settings/LayerSettings.h"
#include "platform/spooler/CupsDevice.h"
#include "platform/text/Names.h"

namespace platform::spooler::cups {
namespace {

// libcups keeps per-thread state behind a key whose destructor is its own
// code: unloaded with a library of ours that a host dlcloses, it leaves
// threads that end later to call into nothing. Held for the process's life
// from the moment it is loaded; NOLOAD only finds the copy already mapped.
const bool libraryPinned = [] {
  void* self = dlopen("libcups.so.2", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  return self != nullptr;
}();

constexpr uint32_t kDefaultAnswerMs = 10000, kLongestAnswerMs = 600000;

// Ends a wait for an answer at the first time-out instead of retrying for ever.
int giveUp(http_t*, void*) { return 0; }

// A device is asked on the way to listing its queue: one that is down may
// hold the list no longer than this.
constexpr uint32_t kDeviceConnectMs = 3000;

Connection connectTo(const char* host, int port, http_encryption_t encryption, uint32_t ms) {
  http_t* http = httpConnect2(host, port, nullptr, AF_UNSPEC, encryption, 1, static_cast<int>(ms), nullptr);
  if (http != nullptr) httpSetTimeout(http, std::max(0.001, ms / 1000.0), giveUp, nullptr);
  return Connection(http);
}

std::string option(const cups_dest_t& dest, const char* name) {
  const char* value = cupsGetOption(name, dest.num_options, dest.options);
  return value != nullptr ? value : "";
}

// What the device says it is: its device id's manufacturer, else the first
// word of its make and model.
std::string manufacturerOf(const std::string& deviceId, const std::string& makeAndModel) {
  for (const char* key : {"MFG:", "MANUFACTURER:"}) {
    const size_t at = deviceId.find(key);
    if (at != std::string::npos) {
      const size_t from = at + std::strlen(key);
      return deviceId.substr(from, deviceId.find(';', from) - from);
    }
  }
  return makeAndModel.substr(0, makeAndModel.find(' '));
}

PrinterRecord recordOf(const cups_dest_t& dest) {
  PrinterRecord r;
  r.queue = dest.name;
  r.name = option(dest, "printer-info");
  if (r.name.empty()) r.name = r.queue;
  r.location = option(dest, "printer-location");
  r.deviceUri = option(dest, "device-uri");
  r.portName = r.deviceUri.substr(0, r.deviceUri.find('?'));
  r.isDefault = dest.is_default != 0;
  const std::string reasons = option(dest, "printer-state-reasons");
  if (reasons.find("offline-report") != std::string::npos) r.status |= 0x00000080;  // PRINTER_STATUS_OFFLINE
  const std::string makeAndModel = option(dest, "printer-make-and-model");
  r.rawQueue = isRawQueue(makeAndModel);
  DriverRecord& d = r.driver;
  d.name = makeAndModel;
  // A driverless queue names itself after the standard it speaks; the
  // device knows what it is.
  if (!r.rawQueue) {
    if (const auto device = deviceAttributes(r)) {
      if (!device->makeAndModel.empty()) d.name = device->makeAndModel;
      d.manufacturer = manufacturerOf(device->deviceId, d.name);
    }
  }
  if (d.manufacturer.empty()) d.manufacturer = manufacturerOf("", d.name);
  // The layer's driver serves a driverless queue; its file is the driver's
  // data file too, whose time tells the SDK when the driver changed.
  if (!r.rawQueue) d.driverPath = d.dataFile = driverLibraryPath();
  if (d.name.empty()) d.name = r.queue;
  r.driverName = d.name;
  return r;
}

}  // namespace

void HttpCloser::operator()(http_t* http) const { httpClose(http); }

uint32_t answerTimeoutMs() {
  return static_cast<uint32_t>(settings::layerSettingMs("cupsAnswerTimeoutMs", kDefaultAnswerMs, kLongestAnswerMs));
}

std::string queueUri(const std::string& queue) {
  char uri[1024];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                   queue.c_str());
  return uri;
}

// Whether the server answers at all: every IPP request first waits a fixed
// second for the server's go-ahead, so a server that takes connections and
// says nothing would hold each request that long beyond the bound.
bool answers(http_t* http) {
  httpClearFields(http);
  httpSetField(http, HTTP_FIELD_HOST, "localhost");
  if (httpOptions(http, "*") != 0) return false;
  http_status_t status;
  while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
  }
  httpFlush(http);
  return status != HTTP_STATUS_ERROR;
}

Connection connectServer() {
  Connection http = connectTo(cupsServer(), ippPort(), cupsEncryption(), answerTimeoutMs());
  if (http && !answers(http.get())) http.reset();
  return http;
}

Connection connectDevice(const std::string& uri, std::string& resource) {
  char scheme[32], user[256], host[256], path[1024];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme, sizeof scheme, user, sizeof user, host,
                      sizeof host, &port, path, sizeof path) < HTTP_URI_STATUS_OK)
    return nullptr;
  const bool secure = std::strcmp(scheme, "ipps") == 0;
  if (!secure && std::strcmp(scheme, "ipp") != 0) return nullptr;
  resource = path;
  resource = resource.substr(0, resource.find('?'));
  return connectTo(host, port, secure ? HTTP_ENCRYPTION_ALWAYS : HTTP_ENCRYPTION_IF_REQUESTED,
                   std::min(answerTimeoutMs(), kDeviceConnectMs));
}

std::string driverLibraryPath() {
  const std::string folder = settings::layerSettingText("cupsDriverFolder").value_or(
      dynlib::folderOfAddress(reinterpret_cast<const void*>(&driverLibraryPath)) + "/orvcups");
  const std::string path = folder + "/libORVCUPS.so";
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) ? path : "";
}

bool isRawQueue(const std::string& makeAndModel) { return makeAndModel == "Local Raw Printer"; }

namespace {

// Calls `visit` on every queue of the server (instances aside) until it
// answers true; false when the server cannot be asked.
template <typename Visit>
bool eachQueue(http_t* http, Visit visit) {
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(http, &dests);
  if (count == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
    cupsFreeDests(count, dests);
    return false;
  }
  for (int i = 0; i < count; ++i)
    if (dests[i].instance == nullptr && visit(dests[i])) break;
  cupsFreeDests(count, dests);
  return true;
}

template <typename Visit>
bool eachQueue(Visit visit) {
  Connection http = connectServer();
  return http && eachQueue(http.get(), visit);
}

}  // namespace

std::optional<std::vector<PrinterRecord>> printers() {
  std::vector<PrinterRecord> records;
  if (!eachQueue([&](const cups_dest_t& dest) {
        records.push_back(recordOf(dest));
        return false;
      }))
    return std::nullopt;
  return records;
}

std::optional<PrinterRecord> findPrinter(const std::string& name) {
  // Matched on the queue's own names before its record is made: a record
  // asks a driverless queue's device, which may be slow or down.
  std::optional<PrinterRecord> found;
  if (!eachQueue([&](const cups_dest_t& dest) {
        std::string info = option(dest, "printer-info");
        if (info.empty()) info = dest.name;
        if (!text::equalsIgnoringAsciiCase(info, name) && !text::equalsIgnoringAsciiCase(dest.name, name)) return false;
        found = recordOf(dest);
        return true;
      }))
    return std::nullopt;
  return found;
}

std::optional<PrinterRecord> defaultPrinter() {
  Connection http = connectServer();
  if (!http) return std::nullopt;
  cups_dest_t* dest = cupsGetNamedDest(http.get(), nullptr, nullptr);
  if (dest == nullptr) return std::nullopt;
  const std::string queue = dest->name;
  cupsFreeDests(1, dest);
  // On the same connection, and only the default queue's device is asked.
  std::optional<PrinterRecord> found;
  if (!eachQueue(http.get(), [&](const cups_dest_t& d) {
        if (queue != d.name) return false;
        found = recordOf(d);
        return true;
      }))
    return std::nullopt;
  return found;
}

}  // namespace platform::spooler::cups
