/*
 * Decides whether a path lies below a folder by resolving both and comparing them, and copies a
 * file only after that test and a test for links have passed. The three functions build on each
 * other, from containment up to the copy.
 */
#include "workshelf/works/store/StorePaths.h"

#include <filesystem>

#include "workshelf/base/FileUtil.h"

namespace orvane::workshelf::store {

namespace fs = std::filesystem;

bool isInsideFolder(const std::string& path, const std::string& folder) {
  if (path.empty() || folder.empty()) return false;
  std::error_code ec;
  const fs::path base = fs::weakly_canonical(fs::path(folder), ec);
  if (ec) return false;
  const fs::path full = fs::weakly_canonical(fs::path(path), ec);
  if (ec) return false;
  // The comparison goes by path component, not by text prefix: /a/bc against /a/b gives ../bc and
  // is refused. The folder itself gives "." and is refused too, and an empty result means the two
  // share no root.
  const fs::path rel = full.lexically_relative(base);
  return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

bool isRegularFileInside(const std::string& path, const std::string& folder) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a link to a regular file fails here. A missing
  // path fails as well, without an exception.
  return fs::is_regular_file(fs::symlink_status(path, ec)) && isInsideFolder(path, folder);
}

bool copyRegularFileInside(const std::string& source, const std::string& sourceFolder, const std::string& target) {
  return isRegularFileInside(source, sourceFolder) && FileUtil::copyTo(source, target);
}

}  // namespace orvane::workshelf::store
