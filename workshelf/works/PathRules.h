#pragma once
// Which outside paths may be joined to a folder of the data manager (ids
// are checked by isSingleName of the folder functions).
#include <string>

namespace orvane::workshelf {

// A path inside a template or work folder, as a package or the script
// interface writes it ("images/a.png", "images\a.png"): relative, no root,
// no drive or stream (":"), no ".." component and no zero byte, so that
// joined to its base folder it stays below it.
bool isSafeRelativePath(const std::string& path);

}  // namespace orvane::workshelf
