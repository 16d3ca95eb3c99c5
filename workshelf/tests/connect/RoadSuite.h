#pragma once
// What the connector suites share: a command through the dispatcher and the
// bytes of a file.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "workshelf/commands/PovaDesktop.h"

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
