#pragma once
// An advisory lock on a folder, so that processes that write the folder's
// files one after another do not interleave. Taking it waits while another
// process holds it. Each lock is its own: a second lock on the same folder in
// the same process waits for the first as well.
#include <filesystem>

namespace platform::fs {

class FolderLock {
 public:
  // Waits for the lock; held() is false when the folder cannot be opened.
  explicit FolderLock(const std::filesystem::path& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace platform::fs
