#pragma once
// A file the image routines write in pieces: it appears whole when committed
// or not at all, and while it is written the clean-up of the work folders
// leaves it (and its temporary file) alone.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/fs/AtomicOutputFile.h"
#include "printkit/base/ApplicationContext.h"

namespace orvane::sdk::rendering::images {

class OutputFile {
 public:
  explicit OutputFile(const std::string& path);

  const std::string& path() const { return path_; }
  bool open() { return file_.open(); }
  bool write(const void* data, size_t size);
  // 0, or the code of the failure: 2023 for a full disk, else 2021.
  int32_t commit();
  // The code of the first failed write (0 without one).
  int32_t writeError() const;

  // While one lives, every output file of the process together may write only
  // `bytes` more bytes; a write past them fails as on a full disk. For tests.
  class SpaceLimit {
   public:
    explicit SpaceLimit(uint64_t bytes);
    ~SpaceLimit();
    SpaceLimit(const SpaceLimit&) = delete;
    SpaceLimit& operator=(const SpaceLimit&) = delete;
  };

 private:
  std::string path_;
  CApplicationContext::WorkFileHold targetHold_;
  CApplicationContext::WorkFileHold temporaryHold_;
  platform::fs::AtomicOutputFile file_;
  bool outOfSpace_ = false;
};

}  // namespace orvane::sdk::rendering::images
