#include "workshelf/base/NativeLogger.h"

#include "platform/text/Format.h"
#include "platform/text/Names.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "workshelf/base/CLoggerHelper.h"

namespace orvane::workshelf {
namespace {

constexpr const char* kPattern = "%Y-%m-%dT%H:%M:%S%z,%P,%L,%v";
constexpr size_t kKeptDailyFiles = 7;

spdlog::level::level_enum thresholdOf(int level) {
  switch (level) {
    case 1: return spdlog::level::trace;
    case 2: return spdlog::level::debug;
    case 3: return spdlog::level::info;
    case 4: return spdlog::level::warn;
    case 5: return spdlog::level::err;
    default: return spdlog::level::off;
  }
}

}  // namespace

NativeLogger& NativeLogger::getInstance() {
  static NativeLogger instance;
  return instance;
}

NativeLogger::~NativeLogger() { shutdown(); }

void NativeLogger::setLogFolder(const std::string& dataRoot, CLoggerHelper* fileSystem) {
  fileSystem_ = fileSystem;
  logFolder_ = (dataRoot.empty() || !fileSystem) ? "" : fileSystem->joinPath(dataRoot, "logs");
}

bool NativeLogger::setup(const std::string& name, int level, int channels, const char* fileName) {
  channels_ = channels;
  if (channels == 0) return true;
  logger_.store(nullptr);
  if (name.empty()) return false;
  const bool consoleOnly = (channels & kConsole) && !(channels & kDailyFile);
  // The file name is one name inside logs/: "../x" would write the log elsewhere.
  const bool haveFileName = fileName && platform::text::isSingleName(fileName);
  if (!consoleOnly && (!(channels & kDailyFile) || !haveFileName)) return false;

  try {
    std::vector<spdlog::sink_ptr> sinks;
    if (channels & kConsole) sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
    if (channels & kDailyFile) {
      if (!fileSystem_ || logFolder_.empty() || !fileSystem_->createDirectory(logFolder_)) return false;
      const std::string base = fileSystem_->joinPath(logFolder_, fileName) + ".log";
      sinks.push_back(std::make_shared<spdlog::sinks::daily_file_sink_mt>(base, 0, 0));
    }
    auto logger = std::make_shared<spdlog::logger>(name, sinks.begin(), sinks.end());
    logger->set_pattern(kPattern);
    logger->set_level(thresholdOf(level));
    logger_.store(std::move(logger));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool NativeLogger::isDailyFileOf(const std::string& name, const std::string& fileName) {
  static constexpr std::string_view kDate = "0000-00-00";
  const std::string prefix = fileName + "_";
  if (name.size() != prefix.size() + kDate.size() + 4) return false;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  if (name.compare(name.size() - 4, 4, ".log") != 0) return false;
  for (size_t i = 0; i < kDate.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[prefix.size() + i]);
    if (kDate[i] == '-' ? c != '-' : !std::isdigit(c)) return false;
  }
  return true;
}

// Only the logger's own daily files count: a name that merely contains the file
// name (another program's "old_app_2020-01-01.log") is never deleted.
void NativeLogger::pruneOldLogs(const char* fileName) {
  if (channels_ == 0 || !fileName || !*fileName || !fileSystem_ || logFolder_.empty()) return;
  std::vector<std::string> names;
  fileSystem_->listFiles(logFolder_, names);
  std::sort(names.begin(), names.end(), std::greater<>());
  size_t counted = 0;
  for (const std::string& name : names) {
    if (!isDailyFileOf(name, fileName)) continue;
    if (++counted > kKeptDailyFiles) fileSystem_->deleteFile(fileSystem_->joinPath(logFolder_, name));
  }
}

bool NativeLogger::log(const char* source, int line, int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const bool written = vlog(source, line, level, format, args);
  va_end(args);
  return written;
}

bool NativeLogger::vlog(const char* source, int line, int level, const char* format, va_list args) {
  if (channels_ == 0) return true;
  if (!logger_.load()) return false;
  // Errors are kept whole; everything else is cut.
  const std::string message = platform::text::vformat(format, args, level == 5 ? 0 : kMaxMessage);
  return write(source, line, level, message);
}

std::string NativeLogger::escapeMessage(const std::string& message) {
  std::string out;
  out.reserve(message.size());
  for (char c : message) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  return out;
}

bool NativeLogger::write(const char* source, int line, int level, const std::string& message) {
  if (channels_ == 0) return true;
  std::shared_ptr<spdlog::logger> logger = logger_.load();
  if (!logger) return false;
  if (level < 1 || level > 5) return false;
  const std::string text = std::string(source ? source : "") + "," + std::to_string(line) + ",\"" +
                           escapeMessage(message) + "\"";
  logger->log(spdlog::source_loc{}, thresholdOf(level), spdlog::string_view_t(text.data(), text.size()));
  logger->flush();
  return true;
}

// Only this logger is released: the logging library's registry is shared with
// other libraries of the process.
void NativeLogger::shutdown() { logger_.store(nullptr); }

}  // namespace orvane::workshelf
