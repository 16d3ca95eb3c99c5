#pragma once
// What the connector suites share: a command through the dispatcher and the
// bytes of a file. Included by one file of each suite executable.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "workshelf/commands/PovaDesktop.h"

// The client libraries are unloaded only at process exit, after which the
// sanitizer can no longer name what their threads held; those are left to
// the libraries' own suites.
// Not inline: the runtime looks the symbol up, so it must be emitted.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "detect_leaks=0";
}

namespace roadsuite {

inline std::string run(const std::string& command, const nlohmann::json& params = nlohmann::json::object()) {
  return orvane::workshelf::PovaDesktop::getInstance().execute(command, params.dump());
}

inline std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace roadsuite
