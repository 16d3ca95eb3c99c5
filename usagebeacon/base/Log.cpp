/*
 * Filters messages by level and appends them to one log file. writeLog checks the level before any
 * other work, then writeLine finds the path, builds the line and writes it under lineMutex. The
 * file is opened and closed for each line, and runningSize carries its size forward so the next
 * line knows whether to start afresh.
 */
#include "usagebeacon/base/Log.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>
#include <mutex>

#include "usagebeacon/base/Wide.h"

namespace usagebeacon {
namespace {

// 50 times 1024 times 1024 bytes.
constexpr uint64_t kDefaultLimit = 52428800;

struct LogState {
  std::atomic<uint8_t> level{0};
  // Nonzero once fixLevel has pinned the level; setLevel then does nothing.
  std::atomic<uint8_t> fixed{0};
  std::atomic<uint64_t> limit{kDefaultLimit};
  uint64_t runningSize = 0;
  std::recursive_mutex lineMutex;
  std::mutex pathMutex;
  std::string path;
  std::function<std::string()> defaultPath;
};
LogState& state() {
  // Built on first use, so code that logs during static initialization finds it ready.
  static LogState s;
  return s;
}

std::string currentPath() {
  std::function<std::string()> provider;
  {
    std::lock_guard lock(state().pathMutex);
    if (!state().path.empty()) return state().path;
    provider = state().defaultPath;
  }
  // The provider reads the configuration, whose lock stands outside this one.
  std::string made = provider ? provider() : std::string();
  std::lock_guard lock(state().pathMutex);
  // setPath or another thread may have filled the path while the provider ran, and that one is
  // kept. An empty answer is not remembered, so the provider is asked again for the next line.
  if (state().path.empty()) state().path = made;
  return state().path;
}

// Gives a head such as "[09:05:03.007][tid=1234]3: " in local time. A level outside 1 to 4 is
// shown as 0, and the result code is added only when it is not zero.
std::string prefix(uint8_t level, long result) {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  const int millis = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  char head[96];
  std::snprintf(head, sizeof head, "[%02d:%02d:%02d.%03d][tid=%ld]%c: ", local.tm_hour, local.tm_min, local.tm_sec,
                millis, static_cast<long>(::syscall(SYS_gettid)), level >= 1 && level <= 4 ? char('0' + level) : '0');
  std::string out = head;
  if (result != 0) {
    char code[32];
    // Printed as 32 bits in hex, so -1 appears as ffffffff.
    std::snprintf(code, sizeof code, "result(%x) ", static_cast<uint32_t>(result));
    out += code;
  }
  return out;
}

void writeLine(uint8_t level, std::string_view message, long result) {
  // Fetched before lineMutex is taken, so the provider runs while this function holds no log lock.
  const std::string path = currentPath();
  if (path.empty()) return;
  std::string line = prefix(level, result);
  line.append(message);
  line += "\r\n";
  LogState& s = state();
  std::lock_guard lock(s.lineMutex);
  // Checks the size left by the previous line, so the file may pass the limit by one line before
  // it is removed and begun again.
  if (s.runningSize > s.limit.load()) ::unlink(path.c_str());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    // The largest value marks the size as unknown, so at any ordinary limit the next line removes
    // the file and tries a new one.
    s.runningSize = std::numeric_limits<uint64_t>::max();
    return;
  }
  size_t done = 0;
  bool ok = true;
  // write may accept part of the line, so it goes on from where the last call stopped.
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // The end offset is the full file size, including lines left by earlier runs.
  const off_t end = ::lseek(fd, 0, SEEK_END);
  ::close(fd);
  s.runningSize = ok && end >= 0 ? static_cast<uint64_t>(end) : std::numeric_limits<uint64_t>::max();
}

}  // namespace

bool logEnabled(uint8_t level) { return level <= state().level.load(std::memory_order_relaxed); }

void writeLog(uint8_t level, std::u16string_view message, long result) {
  if (!logEnabled(level)) return;
  writeLine(level, narrow(message), result);
}

void writeLog(uint8_t level, std::string_view message, long result) {
  if (!logEnabled(level)) return;
  writeLine(level, message, result);
}

namespace logstate {
void setLevel(uint8_t level) {
  if (state().fixed.load() == 0) state().level = level;
}
void fixLevel(uint8_t level) {
  state().level = level;
  // Pinning works through a nonzero value, so fixing level 0 leaves setLevel free to change it.
  state().fixed = level;
}
void setSizeLimit(uint64_t bytes) {
  // Zero is ignored and keeps the limit in force.
  if (bytes != 0) state().limit = bytes;
}
void setPath(std::string path) {
  std::lock_guard lock(state().pathMutex);
  state().path = std::move(path);
}
std::string path() {
  std::lock_guard lock(state().pathMutex);
  return state().path;
}
uint8_t level() { return state().level.load(); }
void setDefaultPath(std::function<std::string()> provider) {
  std::lock_guard lock(state().pathMutex);
  state().defaultPath = std::move(provider);
}
// The default path provider is kept, so the next line written asks it for a path again.
void reset() {
  LogState& s = state();
  s.level = 0;
  s.fixed = 0;
  s.limit = kDefaultLimit;
  std::lock_guard line(s.lineMutex);
  s.runningSize = 0;
  std::lock_guard lock(s.pathMutex);
  s.path.clear();
}
}  // namespace logstate

}  // namespace usagebeacon
