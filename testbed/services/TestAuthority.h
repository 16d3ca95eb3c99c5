#pragma once
// A certificate authority made at test start, and a server certificate it
// signed for localhost and 127.0.0.1: PEM files in a folder of the test's.
#include <filesystem>
#include <optional>
#include <string>

namespace testbed::services {

struct TestAuthority {
  std::string caFile;
  std::string certFile;
  std::string keyFile;
  // Files named after `name` in `folder`; nullopt when OpenSSL fails.
  static std::optional<TestAuthority> make(const std::filesystem::path& folder, const std::string& name);
};

}  // namespace testbed::services
