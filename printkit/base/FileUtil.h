#pragma once
// Files and folders of the SDK under UTF-8 paths. Folders marked base-relative
// are joined to the base folder first; a full path there stays as it is.
// Every file is written whole through a temporary file and a rename, so a
// crash leaves the old or the new content, never half of one.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace orvane::sdk::rendering::json {
class CJsonObject;
}

namespace orvane::sdk::rendering::util {

class FileUtil {
 public:
  // The most the SDK's own record files (printer registry, layouts) hold; a
  // larger one in their place is refused unread.
  static constexpr uint64_t kRecordFileLimit = 8u << 20;
  // The most a cache file holds: the base64 text of the largest printer
  // answer the command channel keeps (16 MiB), with room to spare.
  static constexpr uint64_t kCacheFileLimit = 24u << 20;

  // Lines joined without line ends; a missing file is created empty and reads
  // "". A FIFO, device or folder in its place reads "" and is left as it is;
  // a file past kRecordFileLimit, or one that cannot be read, throws 2011.
  static std::string ReadTextFile(const std::string& path);
  // Throws CKrelException 2011 when the file cannot be written.
  static void WriteTextFile(const std::string& text, const std::string& path);
  static void WriteTextList(const std::string& path, const std::vector<std::string>& texts);
  // The texts of a list that WriteTextList wrote, line ends dropped as by
  // ReadTextFile. Never writes: a missing file, or anything but a regular file
  // (a link, a folder, a FIFO), holds no texts.
  static std::vector<std::string> ReadTextList(const std::string& path);
  // The decoded bytes up to the first zero byte; "" when the file is not base64.
  // Throws 2011 when there is no regular file of at most kCacheFileLimit.
  static std::string ReadBase64File(const std::string& path);
  static void WriteBase64File(const std::string& data, const std::string& path);
  static FILE* OpenFile(const std::string& path, const char* mode);
  static FILE* OpenFileUtf8(const std::string& path, const char* mode);

  static bool GetFileList(const std::string& folder, const std::string& extension,
                          bool foldersOnly, std::vector<std::string>& names);
  static bool GetDirectoryList(const std::string& folder, std::vector<std::string>& names);
  static bool DeleteFile(const std::string& folder, const std::string& name,
                         const std::string& extension);
  // Deletes folder/name with its content; a symbolic link is removed, never followed.
  static bool DeleteDirectory(const std::string& folder, const std::string& name);
  static bool CopyFile(const std::string& source, const std::string& target);
  // 1 already there, 0 created (with every missing level), -1 failure.
  static int32_t CreateDirectory(const std::string& path);
  static bool IsFileExist(const std::string& path);
  static std::string GetDateTimeString();

  static bool ReadJsonFile(const std::string& path, json::CJsonObject& object);
  static bool GetKeyValueFromReadJsonFile(const std::string& path, const std::string& key,
                                          std::string& value);
  static void WriteJsonFile(const std::string& path, const json::CJsonObject& object);
  static bool WriteKeyValueToJsonFile(const std::string& path, const std::string& key,
                                      const std::string& value);
  static bool RemoveKey(const std::string& path, const std::string& key);
};

}  // namespace orvane::sdk::rendering::util
