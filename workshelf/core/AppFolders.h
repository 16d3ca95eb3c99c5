#pragma once
// The folders of the data manager, each built anew from its roots on every call.
#include <string>

namespace orvane::workshelf {

// <roaming application data>/Orvane/<applicationName>; "" when the user has no
// home folder, so that nothing is ever written under "/".
std::string getDataRootDirectory();

}  // namespace orvane::workshelf
