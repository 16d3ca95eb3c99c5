/*
 * Answers questions about the host from uname, sysconf, statvfs and /etc/os-release, and the
 * version texts from platform.json first. Failures come back as an empty text or nullopt, not as
 * exceptions of its own. The one state kept between calls is the replaceable default version,
 * which is reached under its mutex.
 */
#include "platform/system/SystemInfo.h"

#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <mutex>

#include <nlohmann/json.hpp>

#include "platform/folders/KnownFolders.h"
#include "platform/fs/RegularFile.h"
#include "platform/text/BoundedJson.h"

namespace platform::system {
namespace {

// Function-local statics are built on first use, so the mutex and the text are ready even for a
// caller running during static initialization.
std::mutex& defaultMutex() {
  static std::mutex m;
  return m;
}
std::string& defaultVersion() {
  static std::string v = "10.0";
  return v;
}

// A text member of the "system" object of <roaming>/Orvane/platform.json;
// nullopt when the file, the object or the member is missing.
std::optional<std::string> setting(const char* key) {
  auto roaming = folders::roamingAppData();
  if (!roaming) return std::nullopt;
  // The file is read and parsed on each call, with nothing cached here.
  std::string text;
  if (!fs::readRegularFile(*roaming + "/Orvane/platform.json", text)) return std::nullopt;
  nlohmann::json doc = text::parseJson(text);
  if (!doc.is_object() || !doc.contains("system") || !doc["system"].is_object()) return std::nullopt;
  const auto& system = doc["system"];
  auto it = system.find(key);
  if (it == system.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

std::string machine() {
  struct utsname name {};
  if (uname(&name) != 0) return "";
  return name.machine;
}

bool is64BitX86OrItanium() {
  std::string m = machine();
  return m == "x86_64" || m == "amd64" || m == "ia64";
}

std::string osVersionString() {
  // The file is consulted before the lock is taken, so the mutex is not held during file access.
  // The text is copied out while the lock is still held.
  if (auto value = setting("osVersion")) return *value;
  std::lock_guard lock(defaultMutex());
  return defaultVersion();
}

void setOSVersionString(const std::string& version) {
  std::lock_guard lock(defaultMutex());
  defaultVersion() = version;
}

std::string patchVersionString() {
  if (auto value = setting("patchVersion")) return *value;
  return "0.0";
}

std::string buildNumberString() {
  if (auto value = setting("osBuildNumber")) return *value;
  struct utsname name {};
  if (uname(&name) != 0) return "";
  std::string release = name.release;
  size_t digits = 0;
  while (digits < release.size() && release[digits] >= '0' && release[digits] <= '9') ++digits;
  return release.substr(0, digits);
}

std::string kernelRelease() {
  struct utsname name {};
  if (uname(&name) != 0) return "";
  return name.release;
}

std::string distributionName() {
  std::ifstream in("/etc/os-release");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
    std::string value = line.substr(12);
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return value;
  }
  return "";
}

std::optional<uint64_t> physicalMemoryBytes() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long size = sysconf(_SC_PAGE_SIZE);
  // sysconf reports failure as -1, which the unsigned casts below would turn into a huge size.
  if (pages <= 0 || size <= 0) return std::nullopt;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(size);
}

std::optional<uint64_t> freeDiskBytes(const std::string& path) {
  struct statvfs info {};
  if (statvfs(path.c_str(), &info) != 0) return std::nullopt;
  // f_bavail counts blocks of f_frsize bytes, not f_bsize. Widening it first makes the product 64
  // bits wide.
  return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

}  // namespace platform::system
