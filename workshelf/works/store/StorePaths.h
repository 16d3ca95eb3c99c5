#pragma once
// Containment of paths that come from files against the folder they must stay in.
#include <string>

namespace orvane::workshelf::store {

// True when `path`, with symbolic links resolved as far as it exists, lies
// below `folder` (resolved the same way).
bool isInsideFolder(const std::string& path, const std::string& folder);
// True when `path` is a regular file (not a link) inside `folder`.
bool isRegularFileInside(const std::string& path, const std::string& folder);
// Copies `source` onto `target` when it is a regular file (not a link) inside
// `sourceFolder`; false otherwise or when the copy fails.
bool copyRegularFileInside(const std::string& source, const std::string& sourceFolder, const std::string& target);

}  // namespace orvane::workshelf::store
