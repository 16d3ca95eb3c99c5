/*
 * Reads, writes, lists, copies and deletes the SDK's files. Whole-file writes share one helper
 * that replaces the file atomically and throws CKrelException on failure, whereas copying,
 * deleting and creating folders report failure by their return value. GetFileList and DeleteFile
 * take a folder relative to the base folder; DeleteDirectory, CopyFile and CreateDirectory use
 * paths as given. Listing and deleting look at a link itself and not at its target.
 */
#include "printkit/base/FileUtil.h"

#include <ctime>
#include <filesystem>

#include "platform/crypto/Base64.h"
#include "platform/crypto/Digest.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/RegularFile.h"
#include "printkit/base/KrelException.h"
#include "printkit/base/PathUtil.h"
#include "printkit/base/SdkError.h"
#include "printkit/base/SdkLogger.h"
#include "printkit/base/StringUtil.h"

namespace orvane::sdk::rendering::util {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLogSource = "util/FileUtil.cpp";

bool isFolder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(path, ec));
}

// Entries of a folder given as a full path; a symbolic link counts as a file.
bool listFolder(const std::string& folder, const std::string& extension, bool foldersOnly,
                std::vector<std::string>& names) {
  if (!isFolder(folder)) return false;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return false;
  bool matched = extension.empty();  // "*" always finds "." and ".."
  for (const fs::directory_entry& entry : it) {
    const std::string name = entry.path().filename().string();
    if (!extension.empty()) {
      if (name.size() < extension.size() ||
          name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
        continue;
      // Set before the kind is tested: with ".json" and foldersOnly false, a lone folder "a.json"
      // gives true but no names.
      matched = true;
    }
    std::error_code sec;
    const bool folderEntry = fs::is_directory(entry.symlink_status(sec));
    if (folderEntry == foldersOnly) names.push_back(name);
  }
  return matched;
}

void writeWhole(const std::string& bytes, const std::string& path, const char* what) {
  if (!platform::fs::writeFileAtomic(path, bytes)) {
    const std::string message =
        std::string(what) + " error(Cannot open file. File name is " + path + ")";
    KREL_LOG(kError, "%s", message.c_str());
    throw CKrelException(OPEN_FILE_ERROR, message);
  }
}

// The lines of a text joined without their line ends.
std::string withoutLineEnds(const std::string& text) {
  std::string joined;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t last = end;
    // For "a\r\nb" the first pass finds end 2, steps back to 1 and appends "a"; the next starts at
    // 3 and appends "b". The last > start test keeps an empty line from reaching back before its
    // own start.
    if (last > start && text[last - 1] == '\r') --last;
    joined.append(text, start, last - start);
    start = end + 1;
  }
  return joined;
}

enum class Record { Read, Missing, NotAFile };

// A file the SDK keeps its own data in, read whole through the regular-file
// reader: a FIFO, device or folder in its place is no file, and the open never
// waits on it. A file past `limit` was not written by the SDK and is refused
// unread, so that no request slows down on it.
Record readRecord(const std::string& path, uint64_t limit, std::string& out) {
  std::error_code ec;
  // A link is judged by its target here, and a dangling one counts as Missing.
  const fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status)) return Record::Missing;
  if (!fs::is_regular_file(status)) return Record::NotAFile;
  std::string error;
  if (!platform::fs::readRegularFile(path, out, limit, &error)) throw CKrelException(OPEN_FILE_ERROR, error);
  return Record::Read;
}

}  // namespace

std::string FileUtil::ReadTextFile(const std::string& path) {
  std::string text;
  switch (readRecord(path, kRecordFileLimit, text)) {
    case Record::Missing:
      // A missing file is created empty as a side effect, so even this read throws when the file
      // cannot be written.
      WriteTextFile("", path);
      return {};
    case Record::NotAFile:
      return {};
    case Record::Read:
      break;
  }
  return withoutLineEnds(text);
}

void FileUtil::WriteTextFile(const std::string& text, const std::string& path) {
  writeWhole(text, path, "WriteTextFile");
}

void FileUtil::WriteTextList(const std::string& path, const std::vector<std::string>& texts) {
  std::string joined;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i != 0) joined += ',';
    joined += texts[i];
  }
  writeWhole(joined, path, "WriteTextFile");
}

// Unlike ReadTextFile it creates nothing, and a missing, linked, oversized or unreadable file
// gives an empty list, so callers cannot tell these cases apart.
std::vector<std::string> FileUtil::ReadTextList(const std::string& path) {
  std::error_code ec;
  std::string text;
  if (!fs::is_regular_file(fs::symlink_status(path, ec)) || !platform::fs::readRegularFile(path, text, kRecordFileLimit))
    return {};
  return StringUtil::Split(withoutLineEnds(text));
}

std::string FileUtil::ReadBase64File(const std::string& path) {
  std::string encoded;
  if (readRecord(path, kCacheFileLimit, encoded) != Record::Read)
    throw CKrelException(OPEN_FILE_ERROR, "ReadBase64File error(Cannot open file. File name is " + path + ")");
  const auto decoded = platform::crypto::base64Decode(encoded);
  // Content that does not decode gives an empty string, whereas a file that cannot be read throws.
  if (!decoded) return {};
  std::string text(decoded->begin(), decoded->end());
  // The text ends at the first zero byte: decoded bytes "ab", zero, "cd" come back as "ab".
  const size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return text;
}

void FileUtil::WriteBase64File(const std::string& data, const std::string& path) {
  writeWhole(platform::crypto::base64Encode(data), path, "WriteBase64File");
}

FILE* FileUtil::OpenFile(const std::string& path, const char* mode) {
  return mode == nullptr ? nullptr : std::fopen(path.c_str(), mode);
}

FILE* FileUtil::OpenFileUtf8(const std::string& path, const char* mode) { return OpenFile(path, mode); }

bool FileUtil::GetFileList(const std::string& folder, const std::string& extension,
                           bool foldersOnly, std::vector<std::string>& names) {
  std::string full;
  if (!PathUtil::CombineWithBasePath(folder, full)) return false;
  return listFolder(full, extension, foldersOnly, names);
}

bool FileUtil::GetDirectoryList(const std::string& folder, std::vector<std::string>& names) {
  return GetFileList(folder, "", true, names);
}

bool FileUtil::DeleteFile(const std::string& folder, const std::string& name,
                          const std::string& extension) {
  std::string dir;
  std::string path;
  if (!PathUtil::CombineWithBasePath(folder, dir) || !PathUtil::Combine(dir, name, path))
    return false;
  path = PathUtil::AddExtension(path, extension);
  std::error_code ec;
  // symlink_status sees the link itself, so a dangling link is still found and deleted. Folders
  // are refused below because fs::remove would take an empty one.
  const fs::file_status status = fs::symlink_status(path, ec);
  if (!fs::exists(status) && !fs::is_symlink(status)) return false;
  if (fs::is_directory(status)) return false;
  return fs::remove(path, ec);
}

bool FileUtil::DeleteDirectory(const std::string& folder, const std::string& name) {
  std::string target;
  if (!PathUtil::Combine(folder, name, target)) return false;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(target, ec);
  // A link to a folder is removed itself; what it points at stays.
  if (fs::is_symlink(status)) return fs::remove(target, ec);
  std::vector<std::string> files;
  listFolder(target, "", false, files);
  // fs::remove takes only empty folders, so files go first and sub-folders follow by recursion.
  // Links are listed as files and removed without being entered. A file that cannot be deleted is
  // not reported by itself, but it leaves the folder non-empty, so the last remove fails and the
  // result is false.
  for (const std::string& file : files) fs::remove(fs::path(target) / file, ec);
  std::vector<std::string> folders;
  listFolder(target, "", true, folders);
  for (const std::string& sub : folders) DeleteDirectory(target, sub);
  // A folder that was not there gives false as well.
  return isFolder(target) && fs::remove(target, ec);
}

bool FileUtil::CopyFile(const std::string& source, const std::string& target) {
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) return false;
  // Copied beside the target first, so an existing target is replaced whole.
  const std::string temporary =
      target + ".tmp-" + platform::crypto::newGuidString();
  // The random suffix keeps two copies to one target apart, and staying in the target's folder
  // lets rename replace the target in one step.
  if (!fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, ec)) {
    fs::remove(temporary, ec);
    return false;
  }
  fs::rename(temporary, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return false;
  }
  return true;
}

// Gives 1 when the folder exists already, 0 when it was made and -1 on failure, so callers must
// test for -1 and not for zero.
int32_t FileUtil::CreateDirectory(const std::string& path) {
  if (isFolder(path)) return 1;
  std::string normal = path;
  for (char& c : normal) {
    if (c == '\\') c = '/';
  }
  // Each pass creates one more level. For "/a/b" the slash at 0 gives an empty prefix, which is
  // skipped, then come "/a" and "/a/b"; position is then 5, past the size of 4, and the loop ends.
  size_t position = 0;
  while (position <= normal.size()) {
    size_t slash = normal.find('/', position);
    if (slash == std::string::npos) slash = normal.size();
    const std::string prefix = normal.substr(0, slash);
    // The root of an absolute path is there already.
    std::error_code ec;
    // The second isFolder accepts a folder that another thread or process made between the first
    // test and create_directory.
    if (!prefix.empty() && !isFolder(prefix) && !fs::create_directory(prefix, ec) && !isFolder(prefix))
      return -1;
    position = slash + 1;
  }
  return 0;
}

bool FileUtil::IsFileExist(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::exists(path, ec);
}

std::string FileUtil::GetDateTimeString() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  // tm_year counts from 1900 and tm_mon from 0, hence the additions. Zero-padded fields, largest
  // unit first, make the texts sort by local time.
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

}  // namespace orvane::sdk::rendering::util
