/*
 * Routes the process's log calls to one DailyLog and supplies that log's folder through a file
 * system given by the caller. setLogFolder stores the path and the file system, and setup and
 * pruneOldLogs each wrap the two in a short-lived HelperFolder. setLogFolder therefore has to run
 * before setup if a daily file is wanted.
 */
#include "workshelf/base/NativeLogger.h"

#include "workshelf/base/CLoggerHelper.h"

namespace orvane::workshelf {
namespace {

// The log folder, walked through the file system that setLogFolder was given.
class HelperFolder final : public platform::log::LogFolder {
 public:
  HelperFolder(CLoggerHelper* fileSystem, const std::string& path) : fileSystem_(fileSystem), path_(path) {}
  bool create() override { return usable() && fileSystem_->createDirectory(path_); }
  std::string join(const std::string& fileName) override {
    return usable() ? fileSystem_->joinPath(path_, fileName) : std::string();
  }
  std::vector<std::string> list() override {
    std::vector<std::string> names;
    if (usable()) fileSystem_->listFiles(path_, names);
    return names;
  }
  void remove(const std::string& name) override { fileSystem_->deleteFile(fileSystem_->joinPath(path_, name)); }

 private:
  // Without a file system or a path, create reports failure, join gives an empty text and list
  // finds nothing.
  bool usable() const { return fileSystem_ != nullptr && !path_.empty(); }
  CLoggerHelper* fileSystem_;
  // This is a reference, so the string must outlive the object; both users pass the logFolder_
  // member to a local HelperFolder.
  const std::string& path_;
};

// Lines end in LF; a message cannot forge a line, and only the logger's own
// daily files are pruned (another program's "old_app_2020-01-01.log" is kept).
platform::log::DailyLogStyle style() { return {.lineEnd = "\n", .escapeMessages = true, .exactDailyNames = true}; }

}  // namespace

NativeLogger& NativeLogger::getInstance() {
  static NativeLogger instance;
  return instance;
}

NativeLogger::NativeLogger() : log_(style()) {}

NativeLogger::~NativeLogger() { shutdown(); }

void NativeLogger::setLogFolder(const std::string& dataRoot, CLoggerHelper* fileSystem) {
  // Only the pointer is kept, so the file system must stay alive for later setup and pruneOldLogs
  // calls.
  fileSystem_ = fileSystem;
  logFolder_ = (dataRoot.empty() || !fileSystem) ? "" : fileSystem->joinPath(dataRoot, "logs");
}

bool NativeLogger::setup(const std::string& name, int level, int channels, const char* fileName) {
  HelperFolder folder(fileSystem_, logFolder_);
  return log_.setup(name, level, static_cast<uint32_t>(channels), fileName, folder);
}

void NativeLogger::pruneOldLogs(const char* fileName) {
  HelperFolder folder(fileSystem_, logFolder_);
  log_.prune(fileName, folder);
}

bool NativeLogger::log(const char* source, int line, int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The result is held in a variable because va_end has to run before the return.
  const bool written = vlog(source, line, level, format, args);
  va_end(args);
  return written;
}

bool NativeLogger::vlog(const char* source, int line, int level, const char* format, va_list args) {
  return log_.vlog(source, line, level, format, args);
}

bool NativeLogger::write(const char* source, int line, int level, const std::string& message) {
  return log_.write(source, line, level, message);
}

void NativeLogger::shutdown() { log_.shutdown(); }

}  // namespace orvane::workshelf
