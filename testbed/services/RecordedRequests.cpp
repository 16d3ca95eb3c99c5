/*
 * Reads a file of recorded JSON lines back for a test: first the lines of one path are picked out,
 * then headers are looked up in such a line.
 */
#include "testbed/services/RecordedRequests.h"

#include <fstream>

namespace testbed::services {

std::vector<nlohmann::json> recordedRequests(const std::string& recordFile, const std::string& path) {
  std::vector<nlohmann::json> lines;
  std::ifstream in(recordFile);
  for (std::string line; std::getline(in, line);) {
    // A malformed line comes back as discarded instead of throwing, and is skipped.
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_discarded() && j["path"] == path) lines.push_back(std::move(j));
  }
  return lines;
}

std::string recordedHeader(const nlohmann::json& line, const std::string& name) {
  for (const auto& h : line["headers"])
    if (h[0] == name) return h[1];
  return {};
}

}  // namespace testbed::services
