#pragma once
// The log of the network client libraries: one per library, differing only
// in its file name. Lines "[YYYY/MM/DD hh:mm:ss.mmm]:ERROR:" (":INFO :",
// ":DEBUG:") and the message, appended to <folder><file name> (the folder
// given with its own separator) as UTF-8 with a byte-order mark and CR LF,
// one open, write and close per line; or to standard output without a
// folder. At level 2 and above, dump files "<YYYYMMDDhhmmss>-<name>" hold
// whole answers of a service.
//
// Level, folder and the started flag change while other threads log: they
// are read and written under one lock, which also keeps lines whole.
#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>

namespace platform::client {

class ClientLog {
 public:
  static constexpr int32_t kError = 0;
  static constexpr int32_t kInfo = 1;
  static constexpr int32_t kDebug = 2;
  // The message part is cut (and ends in " ...") past this many bytes.
  static constexpr size_t kMaxMessage = 1023;

  explicit ClientLog(std::string fileName) : fileName_(std::move(fileName)) {}
  ClientLog(const ClientLog&) = delete;
  ClientLog& operator=(const ClientLog&) = delete;

  void SetLevel(int32_t level);
  int32_t Level() const;
  // Empty: console output. Otherwise the file is <folder><file name>.
  void SetLogPath(const std::string& folder);
  std::string LogPath() const;

  void LogError(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void LogInfo(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void LogDebug(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // At level 2 and above, `text` unchanged in <folder><stamp>-<name>.
  void DumpDebugFile(const std::string& name, const std::string& text);
  // Empties the file once per process, when a folder is set.
  void InitLogFile();

 private:
  void write(int32_t threshold, const char* tag, const char* format, va_list args);
  void initLocked();

  const std::string fileName_;
  mutable std::mutex mutex_;
  int32_t level_ = kError;
  std::string folder_;
  std::string path_;
  bool started_ = false;
};

}  // namespace platform::client
