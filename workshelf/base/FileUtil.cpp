/*
 * Wraps the standard file system library in calls that report failure by an empty string, false or
 * silence, using error codes for the file system queries and changes. Folder copying, listing and
 * deletion share entriesOf for a finished list of entries and isHidden for names beginning with a
 * dot. Links are examined with symlink_status in the copying and deleting code, so that neither
 * walks through a link inside the tree. File contents go through the platform's regular-file
 * reader and atomic writer, and the path functions at the end work on text alone.
 */
#include "workshelf/base/FileUtil.h"

#include <cctype>
#include <chrono>
#include <ctime>
#include <filesystem>

#include "platform/fs/AtomicFile.h"
#include "platform/fs/RegularFile.h"
#include "workshelf/base/NativeLogger.h"

namespace fs = std::filesystem;

namespace orvane::workshelf::FileUtil {
namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

size_t lastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

// The cast matters because tolower is undefined for a negative char, which any byte of a
// multi-byte UTF-8 character can be.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// "*" and "?" wildcards, ASCII case ignored, as folder searches match names.
bool matches(const char* pattern, const char* name) {
  for (; *pattern; ++pattern, ++name) {
    if (*pattern == '*') {
      while (pattern[1] == '*') ++pattern;
      // Tries the rest of the pattern at each remaining position, the end of the name included, so
      // "*" also stands for nothing: "*.json" matches "A.JSON" once rest reaches the dot.
      for (const char* rest = name;; ++rest) {
        if (matches(pattern + 1, rest)) return true;
        if (!*rest) return false;
      }
    }
    if (!*name) return false;
    if (*pattern != '?' && lower(*pattern) != lower(*name)) return false;
  }
  // With the pattern used up, the name must be used up too, so "a" does not match "ab".
  return *name == '\0';
}

bool isHidden(const std::string& name) { return !name.empty() && name[0] == '.'; }

// The listing is finished before the caller acts on it, so deleting or creating entries cannot
// disturb the iteration. An error ends it with the entries read so far, none for a folder that
// cannot be opened.
std::vector<fs::directory_entry> entriesOf(const fs::path& folder) {
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  return entries;
}

// Works from the leaves up, because remove takes a folder only when it is empty. A skipped hidden
// folder therefore also keeps the folders above it, while hidden files are deleted like others.
void deleteTree(const fs::path& folder) {
  std::error_code ec;
  for (const fs::directory_entry& entry : entriesOf(folder)) {
    const fs::file_status st = entry.symlink_status(ec);
    if (fs::is_directory(st)) {
      if (!isHidden(entry.path().filename().string())) deleteTree(entry.path());
    } else {
      // Files and symbolic links alike: a link is removed, its target is not touched.
      fs::remove(entry.path(), ec);
    }
  }
  fs::remove(folder, ec);
}

}  // namespace

bool exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::exists(path, ec);
}

std::string createDirectory(const std::string& path) {
  if (path.empty()) return "";
  std::error_code ec;
  if (fs::exists(path, ec)) return path;
  fs::create_directories(path, ec);
  // An error is overlooked when the path exists by now, for instance because another process
  // created it in the meantime.
  if (!ec || fs::exists(path, ec)) return path;
  return "";
}

// Joining "a\b/" and "/c" first gives "a\b//c", then "a/b/c". An empty first part still gets the
// separator, so "" and "x" give "/x".
std::string joinPath(const std::string& first, const std::string& second) {
  const bool firstEnds = !first.empty() && isSeparator(first.back());
  const bool secondBegins = !second.empty() && isSeparator(second.front());
  std::string joined;
  joined.reserve(first.size() + second.size() + 1);
  joined.append(first);
  if (!firstEnds && !secondBegins) joined.push_back('/');
  joined.append(second);
  for (char& c : joined)
    if (c == '\\') c = '/';
  for (size_t pos = joined.find("//"); pos != std::string::npos; pos = joined.find("//", pos + 1))
    joined.erase(pos, 1);
  return joined;
}

std::string toBackslashes(const std::string& path) {
  std::string out = path;
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

std::string readTextFile(const std::string& path) {
  NativeLogger::getInstance().log("FileUtil.cpp", 140, 1, "FileUtil::readTextFile : %s\n", path.c_str());
  std::string text;
  platform::fs::readRegularFile(path, text);
  return text;
}

bool writeTextFile(const std::string& path, const std::string& text) {
  return !path.empty() && platform::fs::writeFileAtomic(path, text);
}

bool getFileTime(const std::string& path, int64_t& out) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  const fs::file_time_type written = fs::last_write_time(path, ec);
  if (ec) return false;
  const auto sys = std::chrono::file_clock::to_sys(written);
  const std::time_t t = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(sys));
  std::tm local{};
  if (!localtime_r(&t, &local)) return false;
  // A year before 1900 counts as a readable time of 0.
  if (local.tm_year < 0) {
    out = 0;
    return true;
  }
  // Lets mktime work out whether daylight saving time applies, instead of relying on the flag from
  // localtime_r.
  local.tm_isdst = -1;
  const std::time_t back = std::mktime(&local);
  // An odd time is this file's failure alone, never an exception for the caller.
  if (back == static_cast<std::time_t>(-1)) return false;
  out = static_cast<int64_t>(back);
  return true;
}

// The source is read completely into memory before the target is written, so an unreadable source
// leaves an existing target as it was.
bool copyTo(const std::string& source, const std::string& target) {
  std::string bytes;
  return platform::fs::readRegularFile(source, bytes) && platform::fs::writeFileAtomic(target, bytes);
}

// Merges into an existing target, overwriting files of the same name. The first file that fails
// ends the copy, and what was copied until then stays.
bool copyDirectory(const std::string& source, const std::string& target) {
  if (!exists(target)) createDirectory(target);
  std::error_code ec;
  for (const fs::directory_entry& entry : entriesOf(source)) {
    const std::string name = entry.path().filename().string();
    if (isHidden(name)) continue;
    const fs::file_status st = entry.symlink_status(ec);
    // A link could lead out of the tree; it is not copied.
    if (fs::is_symlink(st)) continue;
    if (fs::is_directory(st)) {
      if (!copyDirectory(joinPath(source, name), joinPath(target, name))) return false;
    } else if (fs::is_regular_file(st)) {
      if (!copyTo(joinPath(source, name), joinPath(target, name))) return false;
    }
  }
  return true;
}

void listFiles(std::vector<std::string>& out, const std::string& folder, const std::string& pattern) {
  // matches() would demand a real dot for "*.*", while Windows folder searches take it to mean
  // every name, including one without an extension.
  const std::string effective = pattern == "*.*" ? "*" : pattern;
  for (const fs::directory_entry& entry : entriesOf(folder)) {
    const std::string name = entry.path().filename().string();
    if (isHidden(name)) continue;
    if (matches(effective.c_str(), name.c_str())) out.push_back(name);
  }
}

void deleteDirectory(const std::string& folder) {
  if (folder.empty()) return;
  std::error_code ec;
  // Asked of the path itself, not of what a link points to, so a link to a folder takes the first
  // branch. A regular file fits neither branch and stays.
  const fs::file_status st = fs::symlink_status(folder, ec);
  if (fs::is_symlink(st)) {
    fs::remove(folder, ec);
  } else if (fs::is_directory(st)) {
    deleteTree(folder);
  }
}

void deleteFile(const std::string& path) {
  std::error_code ec;
  // A link to a folder does not count as a folder here and is removed itself.
  if (path.empty() || fs::is_directory(fs::symlink_status(path, ec))) return;
  fs::remove(path, ec);
}

namespace {
// The extension as folder views find it: the last "." of the last component,
// unless a blank follows it.
size_t extensionStart(const std::string& path) {
  size_t dot = std::string::npos;
  const size_t sep = lastSeparator(path);
  // Starting behind the last separator keeps a dot in a folder name out: "v1.2/readme" has no
  // extension. A blank cancels the dots before it, so "a.b c" has none and "a.b c.txt" has ".txt".
  for (size_t i = sep == std::string::npos ? 0 : sep + 1; i < path.size(); ++i) {
    if (path[i] == '.') dot = i;
    else if (path[i] == ' ') dot = std::string::npos;
  }
  return dot;
}
}  // namespace

std::string getExtension(const std::string& path) {
  const size_t dot = extensionStart(path);
  return dot == std::string::npos ? "" : path.substr(dot);
}

std::string getBaseName(const std::string& path, bool keepExtension) {
  size_t start = 0;
  // Only a separator followed by another character starts a new name, so a trailing one stays
  // attached: "a/b/" gives "b/", not an empty name.
  for (size_t i = 0; i + 1 < path.size(); ++i)
    if (isSeparator(path[i]) && !isSeparator(path[i + 1])) start = i + 1;
  std::string name = path.substr(start);
  if (!keepExtension) {
    const size_t dot = extensionStart(name);
    if (dot != std::string::npos) name.erase(dot);
  }
  return name;
}

std::string getFileNameFromUrl(const std::string& url) {
  const size_t slash = url.rfind('/');
  return slash == std::string::npos ? url : url.substr(slash + 1);
}

std::string escapeBackslashes(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '\\') out += '\\';
  }
  return out;
}

std::string getParentDirectory(const std::string& path) {
  const size_t sep = lastSeparator(path);
  if (sep == std::string::npos) return "";
  // For "/a" the separator is the root itself and must be kept.
  if (sep == 0) return path.substr(0, 1);
  return path.substr(0, sep);
}

}  // namespace orvane::workshelf::FileUtil
