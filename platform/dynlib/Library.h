#pragma once
// A shared library loaded by absolute path, never through the search path.
#include <string>

namespace platform::dynlib {

class Library {
 public:
  Library() = default;
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  Library(Library&& other) noexcept;
  Library& operator=(Library&& other) noexcept;

  enum class Lifetime { UntilClosed, Process };
  // Refuses a relative path. False with `error()` set on failure. A library
  // opened for the process stays mapped after close(), so its own threads and
  // static objects never outlive their code.
  bool open(const std::string& absolutePath, Lifetime lifetime = Lifetime::UntilClosed);
  void close();
  bool isOpen() const { return handle_ != nullptr; }
  // Null when the export is missing.
  void* symbol(const char* name) const;
  template <typename Fn>
  Fn function(const char* name) const {
    return reinterpret_cast<Fn>(symbol(name));
  }
  const std::string& error() const { return error_; }

 private:
  void* handle_ = nullptr;
  std::string error_;
};

// The folder that holds the shared object containing `address` (dladdr),
// or "" when it cannot be told.
std::string folderOfAddress(const void* address);

}  // namespace platform::dynlib
