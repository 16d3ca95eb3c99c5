/*
 * Fills a new folder under a staging name beside its target, then swaps the two names in one
 * rename call. The constructor registers the name as in flight, sweeps leftovers and creates the
 * folder; the caller fills it, and commit syncs and swaps it. A folder dropped without commit is
 * deleted. removeFolderWhole uses the same names and sweep in the other direction, moving the
 * target aside before deleting it.
 */
#include "platform/fs/StagedFolder.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::fs {
namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kStem = ":staged";

bool isFolder(const stdfs::path& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a link to a folder is not a folder here, and neither
  // is a path that cannot be examined.
  return stdfs::is_directory(stdfs::symlink_status(path, ec));
}

// Staging folders whose writer is gone hold a half-filled new folder or the
// old one that a commit or a removal had moved aside.
void removeStaleStagingFolders(const stdfs::path& folder) {
  std::error_code ec;
  stdfs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().native();
    // The staleness test keeps the sweep off folders that a live process or another thread is
    // still filling.
    if (!name.starts_with(kStem) || !isFolder(it->path()) || !temporaries::isStale(name)) continue;
    std::error_code ignored;
    stdfs::remove_all(it->path(), ignored);
  }
}

void syncFile(const stdfs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Every file and folder below `folder`, and the folder itself.
void syncTree(const stdfs::path& folder) {
  std::error_code ec;
  for (stdfs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ignored;
    const stdfs::file_status status = it->symlink_status(ignored);
    if (stdfs::is_regular_file(status)) syncFile(it->path());
    else if (stdfs::is_directory(status)) temporaries::syncFolder(it->path());
  }
  temporaries::syncFolder(folder);
}

bool renameWith(const stdfs::path& from, const stdfs::path& to, unsigned int flags) {
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) == 0;
}

}  // namespace

StagedFolder::StagedFolder(stdfs::path target) : target_(std::move(target)) {
  const std::string name = temporaries::newName(kStem);
  if (name.empty()) {
    error_ = "random generator failed";
    return;
  }
  const stdfs::path parent = target_.has_parent_path() ? target_.parent_path() : stdfs::path(".");
  staged_ = parent / name;
  // Registered before the folder exists: otherwise another thread's sweep could see this process's
  // pid on an unregistered name, take it for stale and delete it.
  writing_.emplace(name);
  removeStaleStagingFolders(parent);
  if (::mkdir(staged_.c_str(), 0755) != 0) {
    fail("cannot create " + staged_.string());
    return;
  }
  open_ = true;
}

StagedFolder::~StagedFolder() {
  // writing_ is destroyed after this body, so the name stays in flight while the tree is being
  // deleted.
  if (!open_ || committed_) return;
  std::error_code ignored;
  stdfs::remove_all(staged_, ignored);
}

bool StagedFolder::fail(const std::string& what) {
  error_ = what + ": " + std::strerror(errno);
  return false;
}

bool StagedFolder::commit() {
  if (!open_ || committed_) {
    error_ = "nothing staged";
    return false;
  }
  // The contents reach the disk before the rename, or a power cut could leave the new name over
  // unfinished files.
  syncTree(staged_);
  std::error_code ec;
  // A dangling link counts as existing, so it is exchanged like any other entry.
  if (stdfs::exists(stdfs::symlink_status(target_, ec))) {
    if (!renameWith(staged_, target_, RENAME_EXCHANGE))
      return fail("cannot exchange " + staged_.string() + " with " + target_.string());
    // From here staged_ names the old content, and the destructor must not treat it as an
    // uncommitted folder.
    committed_ = true;
    // The old folder now lies at the staging name; a kill before it is gone
    // leaves it for the next sweep.
    stdfs::remove_all(staged_, ec);
  } else {
    // Plain rename is tried only where the flag or the call is unsupported; a target that appeared
    // meanwhile gives EEXIST and fails.
    const bool renamed = renameWith(staged_, target_, RENAME_NOREPLACE) ||
                         ((errno == EINVAL || errno == ENOSYS) && ::rename(staged_.c_str(), target_.c_str()) == 0);
    if (!renamed) return fail("cannot rename " + staged_.string() + " to " + target_.string());
    committed_ = true;
  }
  temporaries::syncFolder(staged_.parent_path());
  return true;
}

bool removeFolderWhole(const stdfs::path& target, std::string* error) {
  const auto fail = [error](const std::string& what) {
    if (error) *error = what + ": " + std::strerror(errno);
    return false;
  };
  if (!isFolder(target)) {
    // No call has failed here, so errno is set for the message that fail builds.
    errno = ENOTDIR;
    return fail("not a folder: " + target.string());
  }
  const std::string name = temporaries::newName(kStem);
  if (name.empty()) {
    if (error) *error = "random generator failed";
    return false;
  }
  const stdfs::path parent = target.has_parent_path() ? target.parent_path() : stdfs::path(".");
  const stdfs::path aside = parent / name;
  const temporaries::InFlight removing(name);
  removeStaleStagingFolders(parent);
  if (::rename(target.c_str(), aside.c_str()) != 0) return fail("cannot rename " + target.string());
  temporaries::syncFolder(parent);
  std::error_code ignored;
  // The target's name is already free, so a partial deletion still counts as success; the rest
  // waits for a later sweep.
  stdfs::remove_all(aside, ignored);
  return true;
}

}  // namespace platform::fs
