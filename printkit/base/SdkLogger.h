#pragma once
// The SDK's one process-wide logger: console and/or a daily file in the "log"
// folder of the base folder, chosen by channel bits (1 console, 2 file).
#include <cstdint>
#include <string>

#include "platform/log/DailyLog.h"

namespace orvane::sdk::rendering::util {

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
  CSdkLogger();
  ~CSdkLogger();

  platform::log::DailyLog log_;
};

}  // namespace orvane::sdk::rendering::util

// Logs with this file's source name (each .cpp defines kLogSource).
#define KREL_LOG(level, ...)                                                          \
  ::orvane::sdk::rendering::util::CSdkLogger::getInstance().log(kLogSource, __LINE__, \
                                                                (level), __VA_ARGS__)
