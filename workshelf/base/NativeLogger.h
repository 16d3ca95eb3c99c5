#pragma once
// The data manager's one log: a console sink and/or a daily file
// "<fileName>_YYYY-MM-DD.log" in <data root>/logs, chosen by channel bits.
#include <cstdarg>
#include <string>

#include "platform/log/DailyLog.h"

namespace orvane::workshelf {

class CLoggerHelper;

class NativeLogger {
 public:
  static constexpr int kConsole = platform::log::DailyLog::kConsole;
  static constexpr int kDailyFile = platform::log::DailyLog::kDailyFile;
  // Messages below level 5 are cut to this many characters.
  static constexpr size_t kMaxMessage = platform::log::DailyLog::kMaxMessage;

  static NativeLogger& getInstance();

  // An empty data root (no home folder) leaves no log folder, so no file sink.
  void setLogFolder(const std::string& dataRoot, CLoggerHelper* fileSystem);
  // False (no logger) for a daily file whose name is not a single name.
  bool setup(const std::string& name, int level, int channels, const char* fileName);
  // Deletes all but the seven newest daily files "<fileName>_YYYY-MM-DD.log".
  void pruneOldLogs(const char* fileName);
  bool log(const char* source, int line, int level, const char* format, ...)
      __attribute__((format(printf, 5, 6)));
  bool vlog(const char* source, int line, int level, const char* format, va_list args);
  bool write(const char* source, int line, int level, const std::string& message);
  void shutdown();

  const std::string& logFolder() const { return logFolder_; }

 private:
  NativeLogger();
  ~NativeLogger();

  platform::log::DailyLog log_;
  std::string logFolder_;
  CLoggerHelper* fileSystem_ = nullptr;
};

}  // namespace orvane::workshelf

// Logs through the process-wide logger with this file's source name.
#define WS_LOG(source, level, ...) \
  ::orvane::workshelf::NativeLogger::getInstance().log(source, __LINE__, level, __VA_ARGS__)
