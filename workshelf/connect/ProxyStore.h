#pragma once
// The proxy user name and password in the preference file ("proxyUserName",
// "proxyPassword"), each sealed under the installation's own random key;
// nothing of them is built into the program, and neither goes to a log.
#include <string>
#include <utility>

namespace orvane::workshelf::connect {

// Both entries in one write of the preference file; empty texts clear them.
// False when the key or the file cannot be used, and then nothing changed.
bool storeProxyCredentials(const std::string& userName, const std::string& password);
// The pair; empty texts for entries that are empty, damaged or foreign.
std::pair<std::string, std::string> readProxyCredentials();
// The key file: <data root>/keys/installation.key.
std::string installationKeyPath();

}  // namespace orvane::workshelf::connect
