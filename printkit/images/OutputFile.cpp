#include "printkit/images/OutputFile.h"

#include <cerrno>

#include "printkit/base/SdkError.h"

namespace orvane::sdk::rendering::images {

OutputFile::OutputFile(const std::string& path)
    : path_(path),
      targetHold_(CApplicationContext::getInstance().holdWorkFile(path)),
      file_(path) {
  temporaryHold_ = CApplicationContext::getInstance().holdWorkFile(file_.temporaryPath().string());
}

int32_t OutputFile::writeError() const {
  if (!file_.failed()) return 0;
  return file_.error() == ENOSPC ? util::DISK_FULL_ERROR : util::SYSTEM_ERROR;
}

int32_t OutputFile::commit() { return file_.commit() ? 0 : writeError(); }

}  // namespace orvane::sdk::rendering::images
