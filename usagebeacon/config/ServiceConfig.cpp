/*
 * Finds the data folder, keeps each measurement id's client id in the settings file and gathers
 * facts about the machine on demand. The paths build on one another: the file and folder paths
 * start from getRootFolder(), and an empty string passes up the chain when there is no root. The
 * hash of a measurement id names both its folder and its section in the settings file. An empty
 * cached field means not yet queried. Methods that hold the lock call others that take it again,
 * so the mutex has to be recursive.
 */
#include "usagebeacon/config/ServiceConfig.h"

#include <cstdio>
#include <filesystem>

#include "platform/crypto/Digest.h"
#include "platform/display/Monitors.h"
#include "platform/folders/KnownFolders.h"
#include "platform/locale/TimeZone.h"
#include "platform/locale/UserLocale.h"
#include "platform/net/Network.h"
#include "platform/system/SystemInfo.h"
#include "usagebeacon/base/IniFile.h"
#include "usagebeacon/base/Log.h"
#include "usagebeacon/base/Wide.h"

namespace usagebeacon {
namespace {

// Several machine strings share one reported name, as i386 to i686 all give x86; one that is not
// listed is reported as "unknown".
struct Architecture {
  const char* machine;
  const char* name;
};
constexpr Architecture kArchitectures[] = {
    {"x86_64", "x64"}, {"amd64", "x64"}, {"aarch64", "ARM64"}, {"arm64", "ARM64"}, {"i386", "x86"},
    {"i486", "x86"},   {"i586", "x86"},  {"i686", "x86"},      {"armv7l", "ARM"},  {"ia64", "IA64"},
};

bool createFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // Asks for the end state, because create_directories returns false for a folder that already
  // exists.
  return std::filesystem::is_directory(folder, ec);
}

// A uniform value below 10^10 from the system's generator.
uint64_t randomTenDigits() {
  constexpr uint64_t kRange = 10000000000ULL;
  // The largest multiple of 10^10 that fits, 18446744070000000000. Values from there up are drawn
  // again, as the remainder would otherwise favour the low numbers.
  constexpr uint64_t kLimit = UINT64_MAX - UINT64_MAX % kRange;
  for (int attempt = 0; attempt < 64; ++attempt) {
    uint64_t value = 0;
    if (!platform::crypto::randomBytes(&value, sizeof value)) break;
    if (value < kLimit) return value % kRange;
  }
  return 0;
}

}  // namespace

ServiceConfig::ServiceConfig() {
  if (auto data = platform::folders::roamingAppData()) {
    root_ = *data + "/Orvane/" + kFolderName + "/";
  }
}

void ServiceConfig::setRootFolder(const std::string& folder) {
  std::lock_guard lock(mutex_);
  // "/data" becomes "/data/", while an empty folder stays empty and means no root, rather than
  // turning into "/".
  root_ = folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

std::string ServiceConfig::getRootFolder() {
  std::lock_guard lock(mutex_);
  // The flag is set only on success, so a failed creation is tried again on the next call; the
  // path is returned either way.
  if (!rootCreated_ && !root_.empty()) rootCreated_ = createFolder(root_);
  return root_;
}

std::string ServiceConfig::settingsFile() {
  const std::string root = getRootFolder();
  // A bare file name would resolve against the current directory, so without a root the result is
  // empty.
  return root.empty() ? "" : root + kSettingsFileName;
}

std::string ServiceConfig::defaultLogPath() {
  const std::string root = getRootFolder();
  return root.empty() ? "" : root + kLogFileName;
}

std::string ServiceConfig::getMeasurementIdHash(const std::u16string& id) {
  std::lock_guard lock(mutex_);
  // Only the last id is cached. An empty hash_ is computed again, so a failed digest is not kept.
  if (id != hashId_ || hash_.empty()) {
    hashId_ = id;
    hash_ = platform::crypto::md5Hex(narrow(id));
  }
  return hash_;
}

std::string ServiceConfig::getMeasurementFolder(const std::u16string& id) {
  const std::string hash = getMeasurementIdHash(id);
  std::string root = getRootFolder();
  // Without a hash or a root there is no folder of ours: the caller keeps the
  // hit in memory rather than writing beside the current directory.
  if (hash.size() != 32 || root.empty()) return "";
  const std::string folder = root + hash + "/";
  return createFolder(folder) ? folder : "";
}

std::u16string ServiceConfig::getClientId(const std::u16string& id) {
  // Held from the read to the write, so two threads asking for a new id's client id do not each
  // make one.
  std::lock_guard lock(mutex_);
  const std::string hash = getMeasurementIdHash(id);
  const std::string file = settingsFile();
  if (hash.size() != 32 || file.empty()) return u"";
  const std::string stored = readIniText(file, hash, "ClientId", "0");
  // "0" is the default for a missing key, so a stored "0" or an empty value also leads to a new
  // client id.
  if (stored != "0" && !stored.empty()) return wide(stored);
  const std::u16string made = makeClientId();
  writeIniText(file, hash, "ClientId", narrow(made));
  return made;
}

std::u16string ServiceConfig::makeClientId() {
  char text[32];
  // Zero padding keeps the width fixed: 42 becomes 0000000042. The 21 characters and the final
  // null fit the buffer.
  std::snprintf(text, sizeof text, "%010llu.%010llu", static_cast<unsigned long long>(randomTenDigits()),
                static_cast<unsigned long long>(randomTenDigits()));
  return wide(text);
}

// The debug settings and the collection address are not cached in this class; each call asks the
// settings file again.
bool ServiceConfig::readDebugView() {
  std::lock_guard lock(mutex_);
  return readIniInt(settingsFile(), "DebugMode", "DebugView", 0) != 0;
}

std::string ServiceConfig::readLogLevel() {
  std::lock_guard lock(mutex_);
  return readIniText(settingsFile(), "DebugMode", "LogLevel", "0");
}

std::string ServiceConfig::collectionUrl() {
  std::lock_guard lock(mutex_);
  return readIniText(settingsFile(), "Service", "CollectionUrl", kDefaultCollectionUrl);
}

std::u16string ServiceConfig::getLanguage() {
  std::lock_guard lock(mutex_);
  if (language_.empty()) language_ = wide(platform::locale::windowsLocaleName(platform::locale::userLocaleInfo()));
  return language_;
}

std::u16string ServiceConfig::getDisplayResolution() {
  std::lock_guard lock(mutex_);
  if (resolution_.empty()) {
    auto monitors = platform::display::enumerateMonitors();
    if (monitors && !monitors->empty() && monitors->front().infoOk) {
      // The size comes from the edges of the first monitor: left 1920 and right 3840 give a width
      // of 1920. The "0x0" fallback is not empty, so a failed probe is cached too.
      const auto& m = monitors->front();
      resolution_ = wideNumber(m.right - m.left) + u"x" + wideNumber(m.bottom - m.top);
    } else {
      resolution_ = u"0x0";
    }
  }
  return resolution_;
}

std::u16string ServiceConfig::getTimeZone() {
  std::lock_guard lock(mutex_);
  if (timeZone_.empty()) {
    const std::string name = platform::locale::timeZoneName();
    timeZone_ = name.empty() ? u"unknown" : wide(name);
  }
  return timeZone_;
}

// Called with the lock held. One run fills all four fields, whichever getter came first. The user
// agent keeps the raw machine string, so aarch64 stays there while the architecture becomes ARM64.
void ServiceConfig::queryOperatingSystem() {
  const std::string machine = platform::system::machine();
  std::string name = "unknown";
  for (const auto& a : kArchitectures) {
    if (machine == a.machine) name = a.name;
  }
  architecture_ = wide(name);
  osVersion_ = wide(platform::system::kernelRelease());
  osName_ = wide(platform::system::distributionName());
  // A name that is not empty also keeps getOsName() from querying again on each call.
  if (osName_.empty()) osName_ = u"Linux";
  userAgent_ = machine.empty() ? "Mozilla/5.0 (X11; Linux)" : "Mozilla/5.0 (X11; Linux " + machine + ")";
  writeLog(kInfo, "UserAgent: " + userAgent_);
}

std::string ServiceConfig::getUserAgent() {
  std::lock_guard lock(mutex_);
  if (userAgent_.empty()) queryOperatingSystem();
  return userAgent_;
}
std::u16string ServiceConfig::getOsVersion() {
  std::lock_guard lock(mutex_);
  if (osVersion_.empty()) queryOperatingSystem();
  return osVersion_;
}
std::u16string ServiceConfig::getOsName() {
  std::lock_guard lock(mutex_);
  if (osName_.empty()) queryOperatingSystem();
  return osName_;
}
std::u16string ServiceConfig::getArchitecture() {
  std::lock_guard lock(mutex_);
  if (architecture_.empty()) queryOperatingSystem();
  return architecture_;
}

// Takes no lock, as it touches no member; the state is asked for and logged on each call.
bool ServiceConfig::isNetworkAlive() {
  const bool alive = platform::net::isNetworkAlive();
  writeLog(kInfo, alive ? "NETWORK_ALIVE_LAN" : "Network is not alive.");
  return alive;
}

void ServiceConfig::readVersionBlock(std::u16string& name, std::u16string& version) {
  // Clears whatever the caller passed in, so older text cannot pass for a version.
  name.clear();
  version.clear();
}

}  // namespace usagebeacon
