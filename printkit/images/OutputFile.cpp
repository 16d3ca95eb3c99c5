/*
 * Passes the pieces of a file to an atomic writer and turns its failures into SDK codes. Each
 * write first draws on a space allowance shared by the process, if one is set. A refused write
 * discards the file and marks it, and from then on its writes and its commit fail as on a full
 * disk.
 */
#include "printkit/images/OutputFile.h"

#include <cerrno>
#include <mutex>

#include "printkit/base/SdkError.h"
#include "printkit/state/SdkState.h"

namespace orvane::sdk::rendering::images {

namespace {

// The space a test leaves the output files, a part of the SDK's state.
struct SpaceLeft {
  std::mutex mutex;
  std::optional<uint64_t> bytes;
};

SpaceLeft& spaceLeft() { return state::SdkState::process().part<SpaceLeft>(); }

// False when a space limit is set and `size` more bytes do not fit it.
bool takeSpace(size_t size) {
  SpaceLeft& left = spaceLeft();
  std::lock_guard lock(left.mutex);
  if (!left.bytes) return true;
  if (*left.bytes < size) {
    // Emptying the allowance makes later, smaller non-empty writes fail too, whichever output file
    // they belong to.
    left.bytes = 0;
    return false;
  }
  *left.bytes -= size;
  return true;
}

}  // namespace

OutputFile::SpaceLimit::SpaceLimit(uint64_t bytes) {
  SpaceLeft& left = spaceLeft();
  std::lock_guard lock(left.mutex);
  left.bytes = bytes;
}

OutputFile::SpaceLimit::~SpaceLimit() {
  SpaceLeft& left = spaceLeft();
  std::lock_guard lock(left.mutex);
  left.bytes.reset();
}

OutputFile::OutputFile(const std::string& path)
    : path_(path),
      targetHold_(CApplicationContext::getInstance().holdWorkFile(path)),
      file_(path) {
  // Assigned here and not in the initializer list because file_ is declared after both holds and
  // must exist before it can name its temporary path.
  temporaryHold_ = CApplicationContext::getInstance().holdWorkFile(file_.temporaryPath().string());
}

bool OutputFile::write(const void* data, size_t size) {
  if (outOfSpace_) return false;
  if (!takeSpace(size)) {
    outOfSpace_ = true;
    file_.discard();
    return false;
  }
  return file_.write(data, size);
}

int32_t OutputFile::writeError() const {
  if (outOfSpace_) return util::DISK_FULL_ERROR;
  if (!file_.failed()) return 0;
  return file_.error() == ENOSPC ? util::DISK_FULL_ERROR : util::SYSTEM_ERROR;
}

int32_t OutputFile::commit() {
  if (outOfSpace_) return util::DISK_FULL_ERROR;
  return file_.commit() ? 0 : writeError();
}

}  // namespace orvane::sdk::rendering::images
