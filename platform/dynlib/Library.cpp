/*
 * Wraps one dlopen handle, which a Library owns until close, the destructor or a move takes it
 * away. open drops the former handle first, and symbol answers null while nothing is open.
 */
#include "platform/dynlib/Library.h"

#include <dlfcn.h>

#include <filesystem>
#include <utility>

namespace platform::dynlib {

Library::~Library() { close(); }

// The source is left with a null handle, so its destructor does not unload the library that moved
// here.
Library::Library(Library&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)) {}

Library& Library::operator=(Library&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, nullptr);
    error_ = std::move(other.error_);
  }
  return *this;
}

bool Library::open(const std::string& absolutePath, Lifetime lifetime) {
  close();
  if (absolutePath.empty() || absolutePath.front() != '/') {
    error_ = "not an absolute path: " + absolutePath;
    return false;
  }
  // Clears an older error, so that the text read after a failure belongs to this dlopen.
  dlerror();
  // RTLD_NOW makes unresolved symbols fail here instead of at a later call; RTLD_LOCAL keeps the
  // library's symbols from those loaded afterwards.
  handle_ = ::dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL | (lifetime == Lifetime::Process ? RTLD_NODELETE : 0));
  if (!handle_) {
    const char* e = dlerror();
    error_ = e ? e : "cannot load " + absolutePath;
    return false;
  }
  error_.clear();
  return true;
}

void Library::close() {
  if (handle_) {
    ::dlclose(handle_);
    handle_ = nullptr;
  }
}

void* Library::symbol(const char* name) const {
  if (!handle_) return nullptr;
  return ::dlsym(handle_, name);
}

std::string folderOfAddress(const void* address) {
  Dl_info info{};
  if (::dladdr(address, &info) == 0 || !info.dli_fname) return "";
  std::error_code ec;
  auto p = std::filesystem::weakly_canonical(info.dli_fname, ec);
  if (ec) p = info.dli_fname;
  return p.parent_path().string();
}

}  // namespace platform::dynlib
