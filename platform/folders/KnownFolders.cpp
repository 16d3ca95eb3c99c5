/*
 * Finds the user's folders from environment variables, the user-dirs.dirs file and the home
 * folder. The XDG lookups go through xdgOr, which falls back to a path under homeFolder;
 * userFolder adds the file as a middle step. Paths are only computed here: nothing is created or
 * checked for existence.
 */
#include "platform/folders/KnownFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <vector>

#include "platform/fs/RegularFile.h"

namespace platform::folders {
namespace {

std::optional<std::string> absoluteEnv(const char* name) {
  const char* v = std::getenv(name);
  if (v && v[0] == '/') return std::string(v);
  return std::nullopt;
}

std::optional<std::string> underHome(const char* relative) {
  auto home = homeFolder();
  if (!home) return std::nullopt;
  std::string p = *home;
  // homeFolder answers only texts that begin with "/", so back() has a character to read. A home
  // of "/home/u/" gets no second slash.
  if (p.back() != '/') p += '/';
  return p + relative;
}

std::optional<std::string> xdgOr(const char* var, const char* relative) {
  if (auto v = absoluteEnv(var)) return v;
  return underHome(relative);
}

// One value of user-dirs.dirs: XDG_<NAME>_DIR="$HOME/..." or an absolute path.
std::optional<std::string> fromUserDirsFile(const std::string& key) {
  auto config = configHome();
  if (!config) return std::nullopt;
  std::string text;
  fs::readRegularFile(*config + "/user-dirs.dirs", text);
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // The key must start the line, so commented-out lines do not match. The first match decides,
    // even when its value is then refused.
    if (line.rfind(key + "=\"", 0) != 0) continue;
    const size_t start = key.size() + 2;
    // In XDG_MUSIC_DIR="$HOME/Music" the key has 13 characters, so the value starts at 15 and the
    // closing quote is at 26. With the opening quote alone, end is 14, less than start, and the
    // line is refused.
    const size_t end = line.rfind('"');
    if (end == std::string::npos || end < start) return std::nullopt;
    std::string value = line.substr(start, end - start);
    if (value.rfind("$HOME", 0) == 0) {
      auto home = homeFolder();
      if (!home) return std::nullopt;
      // The 5 is the length of "$HOME": with the home /home/u, "$HOME/Music" becomes
      // /home/u/Music.
      value = *home + value.substr(5);
    }
    if (value.empty() || value[0] != '/') return std::nullopt;
    return value;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> homeFolder() {
  // "/" is no home: data written there would land in the file system's root.
  if (const char* h = std::getenv("HOME"); h && h[0] == '/' && std::string(h) != "/")
    return std::string(h);
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf answers -1 when it has no limit to give, hence the size of our own.
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/' && std::string(found->pw_dir) != "/")
    return std::string(found->pw_dir);
  return std::nullopt;
}

std::optional<std::string> roamingAppData() { return xdgOr("XDG_DATA_HOME", ".local/share"); }
std::optional<std::string> localAppData() { return xdgOr("XDG_CACHE_HOME", ".cache"); }
std::optional<std::string> configHome() { return xdgOr("XDG_CONFIG_HOME", ".config"); }

std::optional<std::string> localTemp() {
  auto local = localAppData();
  if (!local) return std::nullopt;
  return *local + "/Temp";
}

std::optional<std::string> userFolder(const std::string& xdgName, const std::string& fallbackName) {
  const std::string key = "XDG_" + xdgName + "_DIR";
  if (auto v = absoluteEnv(key.c_str())) return v;
  if (auto v = fromUserDirsFile(key)) return v;
  return underHome(fallbackName.c_str());
}

}  // namespace platform::folders
