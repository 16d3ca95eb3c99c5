#include "printkit/images/OutputFile.h"

#include <cerrno>
#include <mutex>

#include "printkit/base/SdkError.h"

namespace orvane::sdk::rendering::images {

namespace {

std::mutex spaceMutex;
std::optional<uint64_t> spaceLeft;

// False when a space limit is set and `size` more bytes do not fit it.
bool takeSpace(size_t size) {
  std::lock_guard lock(spaceMutex);
  if (!spaceLeft) return true;
  if (*spaceLeft < size) {
    spaceLeft = 0;
    return false;
  }
  *spaceLeft -= size;
  return true;
}

}  // namespace

OutputFile::SpaceLimit::SpaceLimit(uint64_t bytes) {
  std::lock_guard lock(spaceMutex);
  spaceLeft = bytes;
}

OutputFile::SpaceLimit::~SpaceLimit() {
  std::lock_guard lock(spaceMutex);
  spaceLeft.reset();
}

OutputFile::OutputFile(const std::string& path)
    : path_(path),
      targetHold_(CApplicationContext::getInstance().holdWorkFile(path)),
      file_(path) {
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
