#include "platform/fs/AtomicFile.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/crypto/Digest.h"

namespace platform::fs {
namespace {

constexpr size_t kSaltBytes = 6;
constexpr std::string_view kSuffix = ".tmp";

bool fail(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + std::strerror(errno);
  return false;
}

// The temporaries this process is writing now, by name (the random part
// keeps names apart across folders). Another thread's sweep of the same
// folder must leave them alone, though their names carry our own pid.
class InFlight {
 public:
  explicit InFlight(std::string name) : name_(std::move(name)) {
    std::lock_guard lock(mutex());
    names().insert(name_);
  }
  ~InFlight() {
    std::lock_guard lock(mutex());
    names().erase(name_);
  }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;

  static bool contains(const std::string& name) {
    std::lock_guard lock(mutex());
    return names().count(name) != 0;
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::set<std::string>& names() {
    static std::set<std::string> s;
    return s;
  }
  std::string name_;
};

bool isLowerHex(std::string_view s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The writer's pid when the name is one of our temporaries, else 0.
pid_t writerOf(std::string_view name) {
  if (name.size() <= kSuffix.size() || !name.ends_with(kSuffix)) return 0;
  name.remove_suffix(kSuffix.size());
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return 0;
  const std::string_view tag = name.substr(dot + 1);
  const size_t dash = tag.find('-');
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

bool isAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// A kill during a save leaves its temporary behind; the next writer in the
// folder removes those whose writer is gone, or is this process and not
// writing them now.
void removeStaleTemporaries(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().native();
    const pid_t pid = writerOf(name);
    std::error_code ignored;
    if (pid == 0 || !std::filesystem::is_regular_file(it->symlink_status(ignored))) continue;
    const bool stale = pid == ::getpid() ? !InFlight::contains(name) : !isAlive(pid);
    if (stale) std::filesystem::remove(it->path(), ignored);
  }
}

// Makes the rename itself last through a power cut. Best effort: the new
// file is in place either way, and some file systems refuse to sync a folder.
void syncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool writeFileAtomic(const std::filesystem::path& target, std::string_view bytes,
                     std::string* error) {
  uint8_t salt[kSaltBytes];
  if (!crypto::randomBytes(salt, sizeof salt)) {
    if (error) *error = "random generator failed";
    return false;
  }
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  std::filesystem::path tmp = target;
  tmp += "." + std::to_string(::getpid()) + "-" + crypto::toHex(salt, sizeof salt) + std::string(kSuffix);
  const InFlight writing(tmp.filename().native());
  removeStaleTemporaries(folder);

  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return fail(error, "cannot create " + tmp.string());
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int saved = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      errno = saved;
      return fail(error, "cannot write " + tmp.string());
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  const bool synced = ::fsync(fd) == 0;
  const int syncError = errno;
  if (::close(fd) != 0 || !synced) {
    const int saved = synced ? errno : syncError;
    ::unlink(tmp.c_str());
    errno = saved;
    return fail(error, "cannot flush " + tmp.string());
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    const int saved = errno;
    ::unlink(tmp.c_str());
    errno = saved;
    return fail(error, "cannot replace " + target.string());
  }
  syncFolder(folder);
  return true;
}

}  // namespace platform::fs
