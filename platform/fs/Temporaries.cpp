/*
 * Makes and judges the names of temporaries. newName puts this process's pid and a random salt
 * into a name, and isStale parses them back to decide whether the writer is gone. For other
 * processes it asks the kernel; for this one it consults a mutex-guarded set that InFlight objects
 * fill and empty.
 */
#include "platform/fs/Temporaries.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>
#include <set>

#include "platform/crypto/Digest.h"

namespace platform::fs::temporaries {
namespace {

constexpr size_t kSaltBytes = 6;
constexpr std::string_view kSuffix = ".tmp";

// The temporaries this process is writing now, by name (the random part
// keeps names apart across folders).
std::mutex& inFlightMutex() {
  static std::mutex m;
  return m;
}
std::set<std::string>& inFlightNames() {
  static std::set<std::string> s;
  return s;
}

bool isInFlight(const std::string& name) {
  std::lock_guard lock(inFlightMutex());
  return inFlightNames().count(name) != 0;
}

bool isLowerHex(std::string_view s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The writer's pid when the name is one of our temporaries, else 0.
pid_t writerOf(std::string_view name) {
  if (name.size() <= kSuffix.size() || !name.ends_with(kSuffix)) return 0;
  name.remove_suffix(kSuffix.size());
  // The last dot counts, so the name itself may hold dots: "a.b.12-0123456789ab.tmp" gives the tag
  // "12-0123456789ab" and pid 12.
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return 0;
  const std::string_view tag = name.substr(dot + 1);
  const size_t dash = tag.find('-');
  // Ten digits are enough for INT_MAX and cannot overflow the long long below.
  if (dash == std::string_view::npos || dash == 0 || dash > 10) return 0;
  const std::string_view pid = tag.substr(0, dash), salt = tag.substr(dash + 1);
  if (salt.size() != 2 * kSaltBytes || !isLowerHex(salt) || pid[0] == '0') return 0;
  long long value = 0;
  for (char c : pid) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  // Never 0 or negative: kill() would take those for a process group.
  return value > 0 && value <= INT_MAX ? static_cast<pid_t>(value) : 0;
}

// Signal 0 only probes; EPERM means that the process exists but belongs to someone else.
bool isAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

std::string newName(std::string_view name) {
  uint8_t salt[kSaltBytes];
  if (!crypto::randomBytes(salt, sizeof salt)) return {};
  return std::string(name) + "." + std::to_string(::getpid()) + "-" + crypto::toHex(salt, sizeof salt) +
         std::string(kSuffix);
}

bool isStale(std::string_view name) {
  const pid_t pid = writerOf(name);
  if (pid == 0) return false;
  // A name with our own pid may come from an earlier process that had the same number, so the set
  // decides.
  return pid == ::getpid() ? !isInFlight(std::string(name)) : !isAlive(pid);
}

InFlight::InFlight(std::string name) : name_(std::move(name)) {
  std::lock_guard lock(inFlightMutex());
  inFlightNames().insert(name_);
}

InFlight::~InFlight() {
  std::lock_guard lock(inFlightMutex());
  inFlightNames().erase(name_);
}

void syncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace platform::fs::temporaries
