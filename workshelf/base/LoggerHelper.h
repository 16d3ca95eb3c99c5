/*
 * Declares the single shared implementation of the CLoggerHelper interface, so that code holding
 * only a CLoggerHelper pointer, such as NativeLogger, reaches the disk through FileUtil.
 */
#pragma once
// The logger's file system, over FileUtil.
#include "workshelf/base/CLoggerHelper.h"

namespace orvane::workshelf::util {

class LoggerHelper : public CLoggerHelper {
 public:
  static LoggerHelper& getInstance();
  bool createDirectory(const std::string& path) override;
  std::string joinPath(const std::string& first, const std::string& second) override;
  bool listFiles(const std::string& folder, std::vector<std::string>& names) override;
  bool deleteFile(const std::string& path) override;
};

}  // namespace orvane::workshelf::util
