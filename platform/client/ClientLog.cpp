/*
 * Writes stamped log lines and debug dumps to files, or to standard output while no folder is set.
 * The LogError, LogInfo and LogDebug methods pass their arguments to write(), which starts the log
 * file if needed, filters by level and appends one line. Level, paths and the started flag share
 * one mutex, held through the file work too, so lines from several threads do not mix.
 */
#include "platform/client/ClientLog.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/text/Format.h"

namespace platform::client {
namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";

struct Stamp {
  std::tm tm{};
  int ms = 0;
};

Stamp now() {
  const auto t = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
  Stamp s;
  localtime_r(&seconds, &s.tm);
  s.ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000);
  return s;
}

// Opens for appending; a file that is new (or was emptied by someone) starts with the mark.
std::FILE* openForAppend(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (f == nullptr) return nullptr;
  struct stat st {};
  // Size 0 covers both a file that fopen has just created and one emptied since the last line.
  if (::fstat(fileno(f), &st) == 0 && st.st_size == 0) std::fputs(kBom, f);
  return f;
}

}  // namespace

void ClientLog::SetLevel(int32_t level) {
  std::lock_guard<std::mutex> lock(mutex_);
  level_ = level;
}

int32_t ClientLog::Level() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return level_;
}

void ClientLog::SetLogPath(const std::string& folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  folder_ = folder;
  // Folder and name are joined as they are, so the folder must bring its own trailing separator.
  path_ = folder.empty() ? std::string() : folder + fileName_;
}

std::string ClientLog::LogPath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return path_;
}

void ClientLog::InitLogFile() {
  std::lock_guard<std::mutex> lock(mutex_);
  initLocked();
}

void ClientLog::initLocked() {
  // The caller must hold mutex_, which cannot be locked twice. Once started_ is set the file is
  // not emptied again, only appended to.
  if (started_ || path_.empty()) return;
  std::FILE* f = std::fopen(path_.c_str(), "wb");
  if (f == nullptr) return;
  std::fputs(kBom, f);
  // A failed open or close leaves started_ false, so the next write() tries again.
  if (std::fclose(f) == 0) started_ = true;
}

void ClientLog::write(int32_t threshold, const char* tag, const char* format, va_list args) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Comes before the level test, so even a message that is filtered out empties the old log.
  initLocked();
  if (level_ < threshold) return;
  const Stamp s = now();
  char header[64];
  std::snprintf(header, sizeof header, "[%04d/%02d/%02d %02d:%02d:%02d.%03d]:%s:", s.tm.tm_year + 1900, s.tm.tm_mon + 1,
                s.tm.tm_mday, s.tm.tm_hour, s.tm.tm_min, s.tm.tm_sec, s.ms, tag);
  const std::string message = text::vformat(format, args, kMaxMessage);
  if (path_.empty()) {
    std::fprintf(stdout, "%s%s\n", header, message.c_str());
    std::fflush(stdout);
    return;
  }
  // Opening and closing for each line hands it to the system at once, and lets a file deleted
  // meanwhile be created anew.
  std::FILE* f = openForAppend(path_);
  if (f == nullptr) return;
  std::fputs(header, f);
  std::fwrite(message.data(), 1, message.size(), f);
  std::fputs("\r\n", f);
  std::fclose(f);
}

// A variadic call cannot be forwarded as it is, so each method wraps its arguments in a va_list
// for write().
#define CLIENT_LOG_LINE(name, threshold, tag)      \
  void ClientLog::name(const char* format, ...) {  \
    va_list args;                                  \
    va_start(args, format);                        \
    write(threshold, tag, format, args);           \
    va_end(args);                                  \
  }
// The tags are padded to five characters so that messages line up.
CLIENT_LOG_LINE(LogError, kError, "ERROR")
CLIENT_LOG_LINE(LogInfo, kInfo, "INFO ")
CLIENT_LOG_LINE(LogDebug, kDebug, "DEBUG")
#undef CLIENT_LOG_LINE

void ClientLog::DumpDebugFile(const std::string& name, const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (level_ < kDebug) return;
  const Stamp s = now();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d-", s.tm.tm_year + 1900, s.tm.tm_mon + 1, s.tm.tm_mday,
                s.tm.tm_hour, s.tm.tm_min, s.tm.tm_sec);
  // The stamp goes down to the second, so two dumps of one name within the same second end up in
  // one file, one after the other.
  const std::string dumpName = stamp + name;
  if (folder_.empty()) {
    std::fprintf(stdout, "%s\n", dumpName.c_str());
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return;
  }
  std::FILE* f = openForAppend(folder_ + dumpName);
  if (f == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

}  // namespace platform::client
