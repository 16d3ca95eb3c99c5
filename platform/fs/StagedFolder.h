#pragma once
// Folders replaced or removed whole. A new folder is filled beside its target
// and then put in the target's place in one step, so that a reader, or a
// process killed at any moment, finds the old folder or the new one and never
// a mix of both. The staging folder is named ":staged.<pid>-<12 hex digits>.tmp"
// in the target's parent folder: the ':' keeps it apart from every name that
// isSingleName accepts. Those left by a writer that was killed are removed the
// next time a folder is staged or removed beside them.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/fs/Temporaries.h"

namespace platform::fs {

class StagedFolder {
 public:
  // Creates the staging folder beside `target`, whose parent folder must exist.
  explicit StagedFolder(std::filesystem::path target);
  // Removes the staging folder with what it holds, unless it was committed.
  ~StagedFolder();
  StagedFolder(const StagedFolder&) = delete;
  StagedFolder& operator=(const StagedFolder&) = delete;

  // False, with error() saying why, when the staging folder could not be made.
  bool isOpen() const { return open_; }
  const std::filesystem::path& path() const { return staged_; }
  const std::string& error() const { return error_; }

  // Flushes what was staged and puts it in the target's place: exchanged with
  // whatever is there, which is then removed (a link is removed, never
  // followed), or renamed to a target that is missing. False, with error()
  // set and the target as it was, when that fails, also on a file system that
  // cannot exchange two names in one step.
  bool commit();

 private:
  bool fail(const std::string& what);

  std::filesystem::path target_;
  std::filesystem::path staged_;
  std::optional<temporaries::InFlight> writing_;
  bool open_ = false;
  bool committed_ = false;
  std::string error_;
};

// Removes the folder `target` whole: it is renamed to a staging name in one
// step first, so that a kill leaves it whole or gone. False when `target` is
// not a folder (a link to one is not) or cannot be renamed.
bool removeFolderWhole(const std::filesystem::path& target, std::string* error = nullptr);

}  // namespace platform::fs
