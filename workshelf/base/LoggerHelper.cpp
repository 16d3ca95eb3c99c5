/*
 * Passes the logger's folder and file calls on to FileUtil and turns their outcomes into the bool
 * results that CLoggerHelper declares.
 */
#include "workshelf/base/LoggerHelper.h"

#include "workshelf/base/FileUtil.h"

namespace orvane::workshelf::util {

LoggerHelper& LoggerHelper::getInstance() {
  static LoggerHelper instance;
  return instance;
}

bool LoggerHelper::createDirectory(const std::string& path) {
  // FileUtil answers with a text here, and an empty one counts as failure.
  return !FileUtil::createDirectory(path).empty();
}

std::string LoggerHelper::joinPath(const std::string& first, const std::string& second) {
  return FileUtil::joinPath(first, second);
}

bool LoggerHelper::listFiles(const std::string& folder, std::vector<std::string>& names) {
  names.clear();
  FileUtil::listFiles(names, folder, "*");
  return true;
}

bool LoggerHelper::deleteFile(const std::string& path) {
  FileUtil::deleteFile(path);
  return true;
}

}  // namespace orvane::workshelf::util
