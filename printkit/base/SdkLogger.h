#pragma once
// The SDK's one process-wide logger: console and/or a daily file in the "log"
// folder of the base folder, chosen by channel bits (1 console, 2 file).
#include <cstdint>
#include <string>

#include "platform/log/DailyLog.h"

namespace orvane::sdk::rendering::state {
class SdkState;
}

namespace orvane::sdk::rendering::util {

// The level of a log line, lowest first. The number is what the
// configuration's "logLevel" names as the threshold, and the letter of the
// line follows from it (T, D, I, W, E).
enum class LogLevel : int32_t {
  kTrace = 1,    // a request's entry and answer, each call on the printer or driver
  kDebug = 2,    // the sizes worked out for a shrink or a split
  kInfo = 3,     // what was found, read or chosen
  kWarning = 4,  // a limit passed or a fallback taken
  kError = 5,    // a failure; the only level whose messages are never cut
};

class CSdkLogger {
 public:
  static CSdkLogger& getInstance();

  bool initialize(const std::string& name, int32_t level, uint32_t channels, const char* fileName);
  void deleteOldLogFiles(const char* fileName);
  bool log(const char* file, int32_t line, int32_t level, const char* format, ...)
      __attribute__((format(printf, 5, 6)));
  bool write(const char* file, int32_t line, int32_t level, const std::string& message);
  void shutdown();
  static spdlog::level::level_enum toSpdlogLevel(int32_t level);

  // Longest message kept below level 5; longer ones end in " ...".
  static constexpr size_t kMaxMessage = platform::log::DailyLog::kMaxMessage;

 private:
  friend class state::SdkState;
  CSdkLogger();
  ~CSdkLogger();

  platform::log::DailyLog log_;
};

}  // namespace orvane::sdk::rendering::util

// Logs with this file's source name (each .cpp defines kLogSource). `level`
// is the name of a LogLevel, as in KREL_LOG(kError, "..."): nothing else compiles.
#define KREL_LOG(level, ...)                                                                   \
  ::orvane::sdk::rendering::util::CSdkLogger::getInstance().log(                               \
      kLogSource, __LINE__, static_cast<int32_t>(::orvane::sdk::rendering::util::LogLevel::level), \
      __VA_ARGS__)
