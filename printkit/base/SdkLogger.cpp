/*
 * Puts the SDK's process-wide logger on top of DailyLog, which does the writing. This code
 * supplies the line style and a folder adapter that maps creating, joining, listing and deleting
 * onto the SDK's path and file utilities. A fresh adapter serves each setup or prune call.
 */
#include "printkit/base/SdkLogger.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "printkit/base/FileUtil.h"
#include "printkit/base/PathUtil.h"
#include "printkit/state/SdkState.h"

namespace orvane::sdk::rendering::util {

namespace {

// The "log" folder of the base folder, through the SDK's file utilities.
class BaseLogFolder final : public platform::log::LogFolder {
 public:
  bool create() override {
    std::string folder;
    // Failures go to stdout, because the log is still being set up. The folder prints as empty
    // when its path could not be built.
    if (!PathUtil::CombineWithBasePath("log", folder) || FileUtil::CreateDirectory(folder) == -1) {
      std::printf("CreateDirectory(%s) error", folder.c_str());
      std::fflush(stdout);
      return false;
    }
    return true;
  }
  std::string join(const std::string& fileName) override {
    std::string base;
    // An empty text tells the caller that the path would be too long.
    return PathUtil::CombineWithBasePathAndExtension("log", fileName, "", base) ? base : std::string();
  }
  std::vector<std::string> list() override {
    std::vector<std::string> names;
    // Fills folder_, which remove needs, so list must run first on the same adapter.
    if (PathUtil::CombineWithBasePath("log", folder_)) FileUtil::GetFileList(folder_, "", false, names);
    return names;
  }
  void remove(const std::string& name) override {
    if (!FileUtil::DeleteFile(folder_, name, "")) std::printf("DeleteFile(%s) error\n", name.c_str());
  }

 private:
  std::string folder_;
};

// Lines end in CR LF, messages are written as given, and every name holding
// "<fileName>_" and ".log" counts against the seven kept.
platform::log::DailyLogStyle style() { return {.lineEnd = "\r\n", .escapeMessages = false, .exactDailyNames = false}; }

}  // namespace

CSdkLogger& CSdkLogger::getInstance() { return state::SdkState::process().part<CSdkLogger>(); }

CSdkLogger::CSdkLogger() : log_(style()) {}

// Runs even after an explicit shutdown, so log_.shutdown has to bear a second call.
CSdkLogger::~CSdkLogger() { shutdown(); }

spdlog::level::level_enum CSdkLogger::toSpdlogLevel(int32_t level) {
  return platform::log::DailyLog::levelOf(level);
}

bool CSdkLogger::initialize(const std::string& name, int32_t level, uint32_t channels,
                            const char* fileName) {
  BaseLogFolder folder;
  return log_.setup(name, level, channels, fileName, folder);
}

void CSdkLogger::deleteOldLogFiles(const char* fileName) {
  BaseLogFolder folder;
  log_.prune(fileName, folder);
}

bool CSdkLogger::log(const char* file, int32_t line, int32_t level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The result is kept so that va_end runs before the return.
  const bool written = log_.vlog(file, line, level, format, args);
  va_end(args);
  return written;
}

bool CSdkLogger::write(const char* file, int32_t line, int32_t level, const std::string& message) {
  return log_.write(file, line, level, message);
}

void CSdkLogger::shutdown() { log_.shutdown(); }

}  // namespace orvane::sdk::rendering::util
