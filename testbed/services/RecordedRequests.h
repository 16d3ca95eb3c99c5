#pragma once
// The lines a stand-in service recorded with --record, read back by a test.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace testbed::services {

// The recorded requests of `path`, oldest first.
std::vector<nlohmann::json> recordedRequests(const std::string& recordFile, const std::string& path);
// The first value of the header `name` in a recorded line; "" when it was not sent.
std::string recordedHeader(const nlohmann::json& line, const std::string& name);

}  // namespace testbed::services
