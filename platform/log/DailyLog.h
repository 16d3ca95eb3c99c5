#pragma once
// A library's one process-wide log over spdlog: a console sink and/or a daily
// file "<fileName>_YYYY-MM-DD.log", chosen by channel bits (1 console, 2 file).
// Every line is "<local time with offset>,<pid>,<level letter>,<source>,<line>,"<message>"".
// What differs between libraries (line end, escaping, pruning, the folder) is
// given by DailyLogStyle and LogFolder.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace spdlog {
class logger;
namespace level {
enum level_enum : int;
}
}  // namespace spdlog

namespace platform::log {

// The folder of the daily files, made and walked with the library's own file
// utilities, so that each library keeps its own folder and failure reports.
class LogFolder {
 public:
  virtual ~LogFolder() = default;
  // True when the folder exists afterwards.
  virtual bool create() = 0;
  // The folder joined with fileName (the sink adds the date and ".log"); empty when it cannot be named.
  virtual std::string join(const std::string& fileName) = 0;
  // The names in the folder; none when there is no folder.
  virtual std::vector<std::string> list() = 0;
  virtual void remove(const std::string& name) = 0;
};

struct DailyLogStyle {
  // What ends each line.
  std::string lineEnd = "\n";
  // "\", CR, LF and '"' in a message written escaped, so that no message can end
  // its line or its quotes early.
  bool escapeMessages = false;
  // Pruning counts only "<fileName>_YYYY-MM-DD.log"; otherwise every name that
  // holds "<fileName>_" and ".log" anywhere counts.
  bool exactDailyNames = false;
};

class DailyLog {
 public:
  static constexpr uint32_t kConsole = 1;
  static constexpr uint32_t kDailyFile = 2;
  // Messages below level 5 are cut to this many characters and end in " ...".
  static constexpr size_t kMaxMessage = 1024;
  static constexpr size_t kKeptDailyFiles = 7;

  explicit DailyLog(DailyLogStyle style) : style_(std::move(style)) {}
  DailyLog(const DailyLog&) = delete;
  DailyLog& operator=(const DailyLog&) = delete;

  // Channels 0 switch logging off and answer true. False (and a silent log whose
  // writes answer false) for an empty name, no known channel, a daily file
  // without a single file name, or a folder that cannot be made.
  bool setup(const std::string& name, int32_t level, uint32_t channels, const char* fileName,
             LogFolder& folder);
  // Deletes all but the seven newest daily files of fileName.
  void prune(const char* fileName, LogFolder& folder);
  bool vlog(const char* source, int32_t line, int32_t level, const char* format, va_list args);
  bool write(const char* source, int32_t line, int32_t level, const std::string& message);
  // Releases this log only: spdlog's registry is shared with the rest of the process.
  void shutdown();

  // 1 trace, 2 debug, 3 info, 4 warning, 5 error, anything else off.
  static spdlog::level::level_enum levelOf(int32_t level);
  static std::string escapeMessage(const std::string& message);
  // True for "<fileName>_YYYY-MM-DD.log".
  static bool isDailyFileOf(const std::string& name, const std::string& fileName);

 private:
  struct State {
    uint32_t channels = 0;
    std::shared_ptr<spdlog::logger> logger;
  };
  State snapshot() const;
  void publish(uint32_t channels, std::shared_ptr<spdlog::logger> logger);
  bool counts(const std::string& name, const std::string& fileName) const;

  const DailyLogStyle style_;
  // Channels and logger are published together, so a thread that logs while
  // setup runs sees either the old pair or the new one.
  mutable std::mutex mutex_;
  State state_;
};

}  // namespace platform::log
