/*
 * Locates and loads test fixtures and runs single-path queries for the command tests. Fixture
 * bytes go from disk to the parsers unchanged, while queryOne creates a set, runs it, copies the
 * answer out and destroys the set.
 */
#pragma once
// Fixture access for the command library tests.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "printkit/vesk/Vesk.h"

namespace commandtest {

inline std::string fixturePath(const std::string& name) {
  const char* root = std::getenv("ORVANE_SOURCE_DIR");
  return std::string(root ? root : ".") + "/printkit/vesk/tests/fixtures/" + name;
}

// A file that cannot be opened yields an empty string, so a wrong ORVANE_SOURCE_DIR shows up as
// failing parse results.
inline std::string fixture(const std::string& name) {
  std::ifstream in(fixturePath(name), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline uint32_t len(const std::string& s) { return static_cast<uint32_t>(s.size()); }

// The text of the first match of one path, or a marker for its status.
inline std::string queryOne(const std::string& xml, const std::string& path, int32_t* status = nullptr,
                            int32_t* run = nullptr) {
  VESK_QUERY_ITEM item{path.c_str(), static_cast<uint32_t>(path.size()), nullptr, 0};
  VESK_QUERY_SET* set = nullptr;
  int32_t r = VESK_CreateQuerySet(xml.c_str(), len(xml), &item, 1, &set);
  if (r != 0) return "<create " + std::to_string(r) + ">";
  // A failed run does not stop the read, because matches found before the error still count.
  int32_t rr = VESK_RunQuerySet(set);
  if (run) *run = rr;
  const VESK_QUERY_ENTRY& e = set->entries[0];
  if (status) *status = e.status;
  // The entry holds offsets into xml and lives in the set, so the text is copied before the set is
  // destroyed.
  std::string value = xml.substr(e.valueOffset, e.valueLength);
  VESK_DestroyQuerySet(set);
  return value;
}

}  // namespace commandtest
