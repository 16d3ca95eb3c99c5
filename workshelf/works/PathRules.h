#pragma once
// Which outside texts may become part of a path of the data manager.
#include <string>

#include "workshelf/core/AppFolders.h"

namespace orvane::workshelf {

// isSingleName (the folders' rule for ids) comes with the folders.

// A path inside a template or work folder, as a package or the script
// interface writes it ("images/a.png", "images\a.png"): relative, no root,
// no drive or stream (":"), no ".." component and no zero byte, so that
// joined to its base folder it stays below it.
bool isSafeRelativePath(const std::string& path);

}  // namespace orvane::workshelf
