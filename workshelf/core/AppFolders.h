#pragma once
// The folders of the data manager, each built anew from its roots on every call.
#include <string>

namespace orvane::workshelf {

// <roaming application data>/Orvane/<applicationName>; "" when the user has no
// home folder, so that nothing is ever written under "/".
std::string getDataRootDirectory();

// <local application data>/Temp/pova, created when missing (answered even
// when that fails); "" without a home folder.
std::string getTempDirectory();
// <temp>/decodedImages/splitPNG, likewise.
std::string getSplitPngDirectory();

}  // namespace orvane::workshelf
