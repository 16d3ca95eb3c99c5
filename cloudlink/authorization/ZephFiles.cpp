/*
 * Keeps small property sets on disk and seals single values. ZephAbstractFile handles folders,
 * paths and errors and leaves the text format to its virtual Read and Write, which
 * ZephPropertyFile supplies as key=value lines. InitializeFile has to succeed first, since it sets
 * the folder that PathOf joins to each name. ZephCipher works on its own: it loads the key once
 * when constructed, then seals or opens strings with it.
 */
#include "cloudlink/authorization/ZephFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cloudlink/authorization/ZephTypes.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/RegularFile.h"

namespace libkelp {
namespace {
constexpr char kInit[] = "libkelp::ZephAbstractFile::InitializeFile";
constexpr char kRead[] = "libkelp::ZephAbstractFile::ExclustionRead";
constexpr char kWrite[] = "libkelp::ZephAbstractFile::ExclutionWrite";
constexpr char kDelete[] = "libkelp::ZephAbstractFile::DeleteFileW";

bool makeLevel(const std::string& path) {
  if (path.empty()) return true;
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  struct stat st {};
  // errno is tested before stat can change it. An existing directory counts as made; a plain file
  // of that name does not.
  return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

void ZephAbstractFile::InitializeFile(const std::string& folder, const std::string& fileName) {
  if (folder.empty() || fileName.empty()) {
    Log().LogError("[%s] fileName or dirName is empty.", kInit);
    return;
  }
  // Starting at 1 skips the leading slash: /a/b/c makes /a and /a/b here, and the full path after
  // the loop.
  for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
    if (!makeLevel(folder.substr(0, slash))) Raise(kInit, codes::kNoFolder, "mkdir fail.");
  }
  if (!makeLevel(folder)) Raise(kInit, codes::kNoFolder, "mkdir fail.");
  folder_ = folder;
  fileName_ = fileName;
}

PropertySet ZephAbstractFile::ExclustionRead(const std::string& fileName) {
  if (fileName.empty()) Raise(kRead, codes::kNoFileName, "fileName is empty.");
  platform::fs::RegularFile file;
  if (!file.open(PathOf(fileName))) {
    // Saved at once, because logging may change errno before strerror reads it.
    const int saved = errno;
    Log().LogError("[%s] file open fail.", kRead);
    throw ZephException(codes::kOpenFile, std::strerror(saved));
  }
  // At most 1 MiB is read; the rest of a longer file is ignored.
  std::string text(static_cast<size_t>(std::min<uint64_t>(file.size(), 1 << 20)), '\0');
  const long long n = file.readAt(0, text.data(), text.size());
  // A short read trims the text. A negative count leaves it empty instead of being cast to a huge
  // size.
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return Read(text);
}

void ZephAbstractFile::ExclutionWrite(const std::string& fileName, const PropertySet* set) {
  if (set == nullptr) Raise(kWrite, codes::kInput, "writeData is null.");
  if (fileName.empty()) Raise(kWrite, codes::kNoFileName, "fileName is empty.");
  std::string error;
  if (!platform::fs::writeFileAtomic(PathOf(fileName), Write(*set), &error, 0600)) {
    Log().LogError("[%s] write file failed.", kWrite);
    throw ZephException(codes::kWriteFile, "write file failed.");
  }
}

void ZephAbstractFile::DeleteFileW(const std::string& fileName) {
  // Without a folder PathOf would name a file in the root directory.
  if (folder_.empty()) Raise(kDelete, codes::kNoFolder, "fileDir is empty.");
  if (fileName.empty()) Raise(kDelete, codes::kNoFileName, "fileName is empty.");
  if (std::remove(PathOf(fileName).c_str()) != 0 && errno != ENOENT) Raise(kDelete, codes::kRemoveFile, "remove fail.");
}

PropertySet ZephPropertyFile::Read(const std::string& text) {
  // A repeated key keeps its last value, and a last line without a line break still counts.
  PropertySet set;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    std::erase(line, '\r');
    if (line.empty()) continue;
    const size_t eq = line.find('=');
    // Only the first "=" separates: a value may hold more.
    if (eq == std::string::npos) set[line] = line;
    else set[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return set;
}

std::string ZephPropertyFile::Write(const PropertySet& set) {
  std::string text;
  // Lines come out in key order. Nothing is escaped, so a key with "=" or a value with a line
  // break would not read back as written.
  for (const auto& [key, value] : set) text += key + "=" + value + "\r\n";
  return text;
}

ZephCipher::ZephCipher() {
  std::string error;
  const auto key = platform::crypto::installationKey(InstallationKeyPath(), &error);
  if (!key) {
    // The path and the reason only: the key itself is never written anywhere but its file.
    Log().LogError("[libkelp::ZephCipher::ZephCipher] %s", error.c_str());
    throw ZephException(codes::kCipher, "CryptAcquireContext error.");
  }
  key_ = *key;
}

std::string ZephCipher::Encrypt(const std::string& text) const {
  auto sealed = platform::crypto::sealText(key_, text);
  if (!sealed) throw ZephException(codes::kCipher, "CryptEncrypt error.");
  return *sealed;
}

std::string ZephCipher::Decrypt(const std::string& sealed) const {
  auto plain = platform::crypto::openSealedText(key_, sealed);
  // Without a NUL, find gives npos and substr below keeps the whole text.
  if (!plain) throw ZephException(codes::kCipher, "CryptDecrypt error.");
  // The text ends at its first NUL, as it always has.
  return plain->substr(0, plain->find('\0'));
}

}  // namespace libkelp
