#pragma once
// The user's known folders, by the XDG rules: each variable counts only when it
// holds an absolute path; otherwise the folder is derived from the home folder.
// When no home folder can be found the answer is nullopt: callers must refuse
// to work rather than build paths under "/".
#include <optional>
#include <string>

namespace platform::folders {

// $HOME, else the password database's home of the current user; absolute only.
std::optional<std::string> homeFolder();
// Roaming application data: $XDG_DATA_HOME, else ~/.local/share.
std::optional<std::string> roamingAppData();
// Local application data: $XDG_CACHE_HOME, else ~/.cache.
std::optional<std::string> localAppData();
// The temporary folder of local application data: <localAppData>/Temp.
std::optional<std::string> localTemp();
// Configuration: $XDG_CONFIG_HOME, else ~/.config.
std::optional<std::string> configHome();
// A user folder such as "DOCUMENTS", "PICTURES" or "DESKTOP": $XDG_<NAME>_DIR,
// else its line in <configHome>/user-dirs.dirs, else ~/<fallbackName>.
std::optional<std::string> userFolder(const std::string& xdgName, const std::string& fallbackName);
inline std::optional<std::string> documents() { return userFolder("DOCUMENTS", "Documents"); }
inline std::optional<std::string> pictures() { return userFolder("PICTURES", "Pictures"); }

}  // namespace platform::folders
