#pragma once
// The temporaries of the whole-file and whole-folder writers: named
// "<name>.<pid>-<12 hex digits>.tmp" beside what they replace, known to this
// process while it writes them, and stale once their writer is gone.
#include <filesystem>
#include <string>
#include <string_view>

namespace platform::fs::temporaries {

// "<name>.<pid>-<12 random hex digits>.tmp"; empty when the random generator fails.
std::string newName(std::string_view name);

// True for such a name whose writer has ended, or is this process and is not
// writing it now. Other names are never stale.
bool isStale(std::string_view name);

// Marks a temporary as being written by this process while it lives, so that
// another thread's sweep of the same folder leaves it alone.
class InFlight {
 public:
  explicit InFlight(std::string name);
  ~InFlight();
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;

 private:
  std::string name_;
};

// Makes the renames in `folder` last through a power cut. Best effort: some
// file systems refuse to sync a folder.
void syncFolder(const std::filesystem::path& folder);

}  // namespace platform::fs::temporaries
