#pragma once
// A printer utility library bound at first use from the folder of
// libprintkit.so itself. A library or entry point that is missing yields null,
// so every forwarding call takes its failure answer.
#include <mutex>
#include <string>

#include "platform/dynlib/Library.h"

namespace orvane::sdk::rendering::wrapper {

class UtilityLibrary {
 public:
  explicit UtilityLibrary(std::string fileName) : fileName_(std::move(fileName)) {}
  template <typename Fn>
  Fn function(const char* name) {
    return reinterpret_cast<Fn>(symbol(name));
  }

 private:
  void* symbol(const char* name);
  std::string fileName_;
  std::once_flag once_;
  platform::dynlib::Library library_;
};

}  // namespace orvane::sdk::rendering::wrapper
