/*
 * Turns outside text into file names and paths that stay in one folder. safeUrlFileName takes a
 * URL's last segment and passes it to safeSingleName for escaping; pathInside joins a name to its
 * folder and refuses it if it resolves elsewhere. These three answer "" for a refusal, so callers
 * must check for it.
 */
#include "workshelf/connect/SafeNames.h"

#include <filesystem>

namespace orvane::workshelf::connect {

namespace fs = std::filesystem;

std::string safeSingleName(const std::string& text) {
  if (text.empty() || text == "." || text == "..") return "";
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
        c == '-') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // "/" is 0x2F, so "a/b" becomes "a%2Fb".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  // Past the usual name limit a name cannot be made at all.
  if (out.size() > 200) return "";
  return out;
}

std::string safeUrlFileName(const std::string& url) {
  // The query goes first, as it may hold a slash: "/a/b.png?u=x/y" gives "b.png".
  std::string path = url.substr(0, url.find_first_of("?#"));
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos) path = path.substr(slash + 1);
  return safeSingleName(path);
}

std::string pathInside(const std::string& folder, const std::string& name) {
  if (folder.empty() || name.empty() || name.find('/') != std::string::npos) return "";
  std::error_code ec;
  const fs::path base = fs::weakly_canonical(folder, ec);
  if (ec) return "";
  const fs::path full = fs::weakly_canonical(base / name, ec);
  // Links are resolved by now, so a link leading out of the folder has another parent.
  if (ec || full.parent_path() != base) return "";
  return (fs::path(folder) / name).string();
}

bool isWebAddress(const std::string& url) {
  // Handed on as a C string, an address holding NUL would be cut short into another.
  if (url.find('\0') != std::string::npos) return false;
  return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
}

}  // namespace orvane::workshelf::connect
