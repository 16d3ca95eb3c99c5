#pragma once
// Names joined to the SDK base folder. Joined paths keep the Windows limit of
// 260 bytes with the terminator; a longer one cannot be built (false).
#include <string>

namespace orvane::sdk::rendering::util {

class PathUtil {
 public:
  static constexpr size_t kMaxPath = 260;

  // Path-combine rules: a full second part replaces the base, "." and ".." are
  // resolved. For names the SDK itself chooses.
  static bool CombineWithBasePath(const std::string& name, std::string& out);
  static bool CombineWithBasePathAndExtension(const std::string& folder, const std::string& file,
                                              const std::string& extension, std::string& out);
  // For names that come from a caller: a full path or a ".." part would leave
  // the base folder, so such a name is refused (false, out untouched).
  static bool CombineOutsideNameWithBasePath(const std::string& name, std::string& out);
  // Joins two paths with the same rules as CombineWithBasePath.
  static bool Combine(const std::string& first, const std::string& second, std::string& out);
  // Adds ".ext" when the name has no extension yet.
  static std::string AddExtension(const std::string& path, const std::string& extension);
  // The name after the last "/" (or backslash), without its last extension; an empty
  // result leaves `out` untouched.
  static void GetFileBaseName(const std::string& path, std::string& out);
};

}  // namespace orvane::sdk::rendering::util
