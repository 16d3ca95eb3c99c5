#pragma once
// A file written in pieces that appears whole or not at all: the bytes go to a
// temporary file beside the target, and only commit() renames it over the
// target. A writer dropped without commit removes its temporary file.
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace platform::fs {

class AtomicOutputFile {
 public:
  // Chooses the temporary name; nothing is created before open().
  explicit AtomicOutputFile(std::filesystem::path target);
  AtomicOutputFile(const AtomicOutputFile&) = delete;
  AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;
  ~AtomicOutputFile();

  const std::filesystem::path& target() const { return target_; }
  const std::filesystem::path& temporaryPath() const { return temporary_; }

  bool open();
  // False once any write has failed; the first failure sticks until the end.
  bool write(const void* data, size_t size);
  // Flushes, closes and renames; false (and the temporary removed) on failure.
  bool commit();
  // Drops what was written; the target stays as it was.
  void discard();

  bool isOpen() const { return file_ != nullptr; }
  bool failed() const { return error_ != 0; }
  // errno of the first failure (ENOSPC for a full disk), 0 without one.
  int error() const { return error_; }

 private:
  void fail(int error);

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::unique_ptr<char[]> buffer_;  // the stream's buffer, for as long as it is open
  std::FILE* file_ = nullptr;
  size_t unsynced_ = 0;  // bytes written since the disk was last asked to write them
  int error_ = 0;
};

}  // namespace platform::fs
