#pragma once
// What the authorization library's fuzz targets share: a home of the run's
// own whose installation key is fixed, so that seeds sealed with that key
// (clcall SealValue under a home holding kFuzzKeyHex as its key file) are
// opened as the library opens a real installation's values.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "platform/fuzz/FuzzFiles.h"

namespace fuzzkey {

inline constexpr char kFuzzKeyHex[] = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f\n";

// The run's folder, with HOME and XDG_DATA_HOME inside it and the fixed key in place.
inline const std::filesystem::path& fixedKeyHome(const char* name) {
  const std::filesystem::path& root = fuzzfiles::runFolder(name);
  const std::filesystem::path orvane = root / "data" / "Orvane";
  ::setenv("HOME", root.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  fuzzfiles::writeFile(orvane / "keys" / "authorization.key", kFuzzKeyHex);
  ::chmod((orvane / "keys").c_str(), 0700);
  ::chmod((orvane / "keys" / "authorization.key").c_str(), 0600);
  return root;
}

}  // namespace fuzzkey
