#pragma once
// What the logger needs of the file system, so that it depends on nothing else
// of the data manager.
#include <string>
#include <vector>

namespace orvane::workshelf {

class CLoggerHelper {
 public:
  virtual ~CLoggerHelper() = default;
  // True when the folder exists afterwards.
  virtual bool createDirectory(const std::string& path) = 0;
  virtual std::string joinPath(const std::string& first, const std::string& second) = 0;
  virtual bool listFiles(const std::string& folder, std::vector<std::string>& names) = 0;
  virtual bool deleteFile(const std::string& path) = 0;
};

}  // namespace orvane::workshelf
