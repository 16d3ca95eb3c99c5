#pragma once
// Which outside texts may become part of a path of the data manager.
#include <string>

namespace orvane::workshelf {

// A single folder or file name: not empty, not "." or "..", and without a
// backslash, "/", ":" or a zero byte. Ids of works, templates, categories
// and images must be one before they are joined into a path.
bool isSingleName(const std::string& id);

// A path inside a template or work folder, as a package or the script
// interface writes it ("images/a.png", "images\a.png"): relative, no root,
// no drive or stream (":"), no ".." component and no zero byte, so that
// joined to its base folder it stays below it.
bool isSafeRelativePath(const std::string& path);

}  // namespace orvane::workshelf
