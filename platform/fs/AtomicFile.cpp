/*
 * Replaces a file in one step: the bytes go to a new temporary beside the target, are flushed, and
 * the temporary is then renamed over it. Until the rename the target keeps its old content, and a
 * failure after the temporary is made removes it again. Each save also clears stale temporaries
 * from the folder.
 */
#include "platform/fs/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fs/Temporaries.h"

namespace platform::fs {
namespace {

bool fail(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + std::strerror(errno);
  return false;
}

// A kill during a save leaves its temporary behind; the next writer in the
// folder removes those whose writer is gone, or is this process and not
// writing them now.
void removeStaleTemporaries(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().native();
    std::error_code ignored;
    // symlink_status does not follow links, so a symbolic link is left alone whatever it points
    // to.
    if (!std::filesystem::is_regular_file(it->symlink_status(ignored)) || !temporaries::isStale(name)) continue;
    std::filesystem::remove(it->path(), ignored);
  }
}

}  // namespace

bool writeFileAtomic(const std::filesystem::path& target, std::string_view bytes,
                     std::string* error, unsigned mode) {
  const std::string name = temporaries::newName(target.filename().native());
  if (name.empty()) {
    if (error) *error = "random generator failed";
    return false;
  }
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  // The temporary shares the target's folder because rename cannot cross file systems.
  const std::filesystem::path tmp = std::filesystem::path(target).replace_filename(name);
  // Made before the clean-up and kept until the function returns, so the name is marked as being
  // written all that time.
  const temporaries::InFlight writing(name);
  removeStaleTemporaries(folder);

  // O_EXCL refuses a name that already exists instead of writing into that file.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return fail(error, "cannot create " + tmp.string());
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      // close and unlink may change errno, which fail() reads for its message.
      const int saved = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      errno = saved;
      return fail(error, "cannot write " + tmp.string());
    }
    // write may take only part: of 100 bytes with 60 taken, the next round writes the other 40.
    p += n;
    left -= static_cast<size_t>(n);
  }
  const bool synced = ::fsync(fd) == 0;
  const int syncError = errno;
  if (::close(fd) != 0 || !synced) {
    // close runs even when fsync failed, and the fsync error is the one reported then.
    const int saved = synced ? errno : syncError;
    ::unlink(tmp.c_str());
    errno = saved;
    return fail(error, "cannot flush " + tmp.string());
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    const int saved = errno;
    ::unlink(tmp.c_str());
    errno = saved;
    return fail(error, "cannot replace " + target.string());
  }
  temporaries::syncFolder(folder);
  return true;
}

}  // namespace platform::fs
