#include "printkit/base/SdkLogger.h"

#include "platform/text/Format.h"
#include "platform/text/Names.h"

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "printkit/base/FileUtil.h"
#include "printkit/base/PathUtil.h"

namespace orvane::sdk::rendering::util {

namespace {
constexpr const char* kPattern = "%Y-%m-%dT%H:%M:%S%z,%P,%L,%v";
constexpr size_t kKeptLogFiles = 7;
}  // namespace

CSdkLogger& CSdkLogger::getInstance() {
  static CSdkLogger instance;
  return instance;
}

CSdkLogger::~CSdkLogger() { shutdown(); }

CSdkLogger::State CSdkLogger::snapshot() const {
  std::lock_guard lock(mutex_);
  return state_;
}

spdlog::level::level_enum CSdkLogger::toSpdlogLevel(int32_t level) {
  switch (level) {
    case 1: return spdlog::level::trace;
    case 2: return spdlog::level::debug;
    case 3: return spdlog::level::info;
    case 4: return spdlog::level::warn;
    case 5: return spdlog::level::err;
    default: return spdlog::level::off;
  }
}

bool CSdkLogger::initialize(const std::string& name, int32_t level, uint32_t channels,
                            const char* fileName) {
  auto publish = [this, channels](std::shared_ptr<spdlog::logger> logger) {
    std::lock_guard lock(mutex_);
    state_.channels = channels;
    state_.logger = std::move(logger);
  };
  if (channels == 0) {
    publish(nullptr);
    return true;
  }
  const bool console = (channels & 1) != 0;
  const bool file = (channels & 2) != 0;
  // The file name is one name inside "log": "../x" would write the log elsewhere.
  if (name.empty() || (!console && !file) ||
      (file && (fileName == nullptr || !platform::text::isSingleName(fileName)))) {
    publish(nullptr);
    return false;
  }
  try {
    std::vector<spdlog::sink_ptr> sinks;
    if (console) sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
    if (file) {
      std::string folder;
      if (!PathUtil::CombineWithBasePath("log", folder) || FileUtil::CreateDirectory(folder) == -1) {
        std::printf("CreateDirectory(%s) error", folder.c_str());
        std::fflush(stdout);
        publish(nullptr);
        return false;
      }
      std::string base;
      if (!PathUtil::CombineWithBasePathAndExtension("log", fileName, "", base)) {
        publish(nullptr);
        return false;
      }
      // The sink names the file <base>_YYYY-MM-DD.log and starts a new one at midnight.
      sinks.push_back(std::make_shared<spdlog::sinks::daily_file_sink_mt>(base + ".log", 0, 0));
    }
    auto logger = std::make_shared<spdlog::logger>(name, sinks.begin(), sinks.end());
    logger->set_formatter(std::make_unique<spdlog::pattern_formatter>(
        kPattern, spdlog::pattern_time_type::local, std::string("\r\n")));
    logger->set_level(toSpdlogLevel(level));
    publish(std::move(logger));
    return true;
  } catch (const std::exception&) {
    publish(nullptr);
    return false;
  }
}

void CSdkLogger::deleteOldLogFiles(const char* fileName) {
  if (snapshot().channels == 0 || fileName == nullptr) return;
  std::string folder;
  if (!PathUtil::CombineWithBasePath("log", folder)) return;
  std::vector<std::string> names;
  FileUtil::GetFileList(folder, "", false, names);
  std::sort(names.begin(), names.end(), std::greater<>());
  const std::string marker = std::string(fileName) + "_";
  size_t counted = 0;
  for (const std::string& name : names) {
    if (name.find(marker) == std::string::npos || name.find(".log") == std::string::npos) continue;
    if (++counted <= kKeptLogFiles) continue;
    if (!FileUtil::DeleteFile(folder, name, "")) std::printf("DeleteFile(%s) error\n", name.c_str());
  }
}

bool CSdkLogger::log(const char* file, int32_t line, int32_t level, const char* format, ...) {
  const State state = snapshot();
  if (state.channels == 0) return true;
  if (!state.logger) return false;
  va_list args;
  va_start(args, format);
  // Errors are kept whole; everything else is cut.
  const std::string message = platform::text::vformat(format, args, level == 5 ? 0 : kMaxMessage);
  va_end(args);
  return write(file, line, level, message);
}

bool CSdkLogger::write(const char* file, int32_t line, int32_t level, const std::string& message) {
  const State state = snapshot();
  if (state.channels == 0) return true;
  if (!state.logger) return false;
  if (level < 1 || level > 5) return false;
  std::string text = file != nullptr ? file : "";
  text += ',';
  text += std::to_string(line);
  text += ",\"";
  text += message;
  text += '"';
  try {
    state.logger->log(toSpdlogLevel(level), text);
    state.logger->flush();
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

void CSdkLogger::shutdown() {
  // Only our own logger is released: the logging library's registry is shared
  // with the other libraries of the host process.
  std::lock_guard lock(mutex_);
  if (state_.channels != 0) state_.logger.reset();
}

}  // namespace orvane::sdk::rendering::util
