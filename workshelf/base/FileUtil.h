#pragma once
// The data manager's file operations on UTF-8 paths. Paths are joined with "/";
// a backslash in a joined part is read as a separator. Every file written here
// is replaced whole (temporary file and rename), never truncated in place.
#include <cstdint>
#include <string>
#include <vector>

namespace orvane::workshelf::FileUtil {

bool exists(const std::string& path);
// The path when the folder exists afterwards (parents created), else "".
std::string createDirectory(const std::string& path);
std::string joinPath(const std::string& first, const std::string& second);
std::string toBackslashes(const std::string& path);
// The whole file, bytes as they are; "" when it cannot be read.
std::string readTextFile(const std::string& path);
bool writeTextFile(const std::string& path, const std::string& text);
// Last-write time through local time and mktime; false, out untouched, when
// the file or its time cannot be read.
bool getFileTime(const std::string& path, int64_t& out);
// Overwrites the target.
bool copyTo(const std::string& source, const std::string& target);
// Leaves out hidden entries (a name beginning with ".") and symbolic links.
bool copyDirectory(const std::string& source, const std::string& target);
// Appends the names of the entries matching the pattern ("*", "*.json"; ASCII
// case ignored): every file, and every folder not beginning with ".".
void listFiles(std::vector<std::string>& out, const std::string& folder, const std::string& pattern);
// Deletes the tree but any folder beginning with "." (and what holds it). A
// symbolic link is removed itself, never followed.
void deleteDirectory(const std::string& folder);
void deleteFile(const std::string& path);
// With the dot; "" when there is none.
std::string getExtension(const std::string& path);
std::string getBaseName(const std::string& path, bool keepExtension);
std::string getFileNameFromUrl(const std::string& url);
std::string escapeBackslashes(const std::string& text);
// Without the last component; "/" stays "/".
std::string getParentDirectory(const std::string& path);

}  // namespace orvane::workshelf::FileUtil

namespace orvane::workshelf {
// How far into a file getImageSize looks for the frame header: far behind
// the metadata of any real image.
inline constexpr uint64_t kImageHeaderBound = 16 * 1024 * 1024;
// Width and height in pixels of a PNG, JPEG, GIF or BMP file; 0 for each value
// that cannot be read, and for anything but a regular file.
void getImageSize(const std::string& path, int& width, int& height);
}  // namespace orvane::workshelf
