#pragma once
// File names from a server's ids and addresses. On this system only "/" and
// NUL separate, so an id such as "../../x" would leave its folder: every such
// name becomes one safe name and is checked to stay inside its folder.
#include <string>

namespace orvane::workshelf::connect {

// Every byte outside [A-Za-z0-9._-] as %XX; "" for "", "." and "..".
std::string safeSingleName(const std::string& text);
// The last path segment of a URL, without its query or fragment, made safe;
// "" when nothing usable is left.
std::string safeUrlFileName(const std::string& url);
// folder/name when it stays inside folder, else "".
std::string pathInside(const std::string& folder, const std::string& name);
// True for http:// and https:// addresses that hold no NUL.
bool isWebAddress(const std::string& url);

}  // namespace orvane::workshelf::connect
