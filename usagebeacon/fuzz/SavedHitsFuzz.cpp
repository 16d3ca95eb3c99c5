// Fuzzes the saved hits of a measurement folder as an earlier run, another
// program or a damaged disk may leave them: each part of the input (joined as
// FuzzFiles.h says) is one file, its first line the file's name and the rest
// its bytes. The first accepted hit of the id loads the folder, and a dispatch
// reads every loaded hit back and posts it; the posts fail before the network,
// so every hit is kept. The id never holds more than its bound.
// Seeds: usagebeacon/fuzz/corpus/SavedHitsFuzz (files that beaconcall saved).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fuzz/FuzzFiles.h"
#include "platform/http/Http.h"
#include "platform/net/Network.h"
#include "usagebeacon/config/ServiceConfig.h"
#include "usagebeacon/send/HitRequestService.h"

using namespace usagebeacon;

namespace {

constexpr size_t kMostFiles = 8;
constexpr const char16_t* kId = u"G-FUZZ";

// A name of one path segment, or none.
std::string nameOf(const std::string& line, size_t index) {
  if (line.empty() || line == "." || line == ".." || line.find('/') != std::string::npos ||
      line.find('\0') != std::string::npos)
    return "part" + std::to_string(index);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path root = fuzzfiles::runFolder("saved-hits-fuzz") / "root";
  fuzzfiles::emptyFolder(root);
  ServiceConfig config;
  config.setRootFolder(root.string());
  const std::string folder = config.getMeasurementFolder(kId);
  if (folder.empty()) return 0;
  const std::vector<std::string> parts = fuzzfiles::split(data, size, kMostFiles);
  for (size_t i = 0; i < parts.size(); ++i) {
    const size_t end = parts[i].find('\n');
    const std::string name = nameOf(parts[i].substr(0, end), i);
    fuzzfiles::writeFile(std::filesystem::path(folder) / name, end == std::string::npos ? "" : parts[i].substr(end + 1));
  }

  platform::net::ScopedNetworkState online(true);
  platform::http::ScopedSendFaults offline(1000, platform::http::Transport::CannotConnect);
  HitRequestService service(config, 1);
  service.optOut = false;
  service.licenseAgreement = true;
  service.dispatchInterval = 0;
  auto hit = std::make_unique<HitPayload>(kId);
  hit->measurementId = kId;
  hit->apiSecret = u"fuzz";
  hit->_jsonPayload = u"{}";
  service.sendPayload(std::move(hit));
  service.dispatch()->waitFor(0);
  if (service.getCount(kId) > HitRequestService::kMaxQueuedPerId) __builtin_trap();
  return 0;
}
