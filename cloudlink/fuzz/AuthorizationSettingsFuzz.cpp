// Fuzzes the deployment's authorization settings file (authorization.json) as
// an installer or any process of the user may leave it: sealed values, plain
// values to be sealed in place, and anything else. The file is read as the
// user's own 0600 file twice (the first read may seal it; the second must give
// the same values), then as a file open to others (refused when it holds plain
// values, and never rewritten).
// Seeds: cloudlink/fuzz/corpus/AuthorizationSettingsFuzz, by hand; the sealed
// values with clcall SealValue under a home holding FuzzKey.h's key.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "cloudlink/authorization/ZephTypes.h"
#include "cloudlink/fuzz/FuzzKey.h"
#include "platform/fs/RegularFile.h"
#include "platform/fuzz/FuzzFiles.h"

namespace {

std::string settingsPath;

std::string readBack() {
  std::string text;
  platform::fs::readRegularFile(settingsPath, text);
  return text;
}

bool same(const libkelp::DeploymentValues& a, const libkelp::DeploymentValues& b) {
  return a.serverAddress == b.serverAddress && a.realm == b.realm && a.digestUser == b.digestUser &&
         a.digestPassword == b.digestPassword && a.refusal == b.refusal;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzkey::fixedKeyHome("authorization-settings-fuzz");
  settingsPath = libkelp::DeploymentSettingsPath();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  fuzzfiles::writeFile(settingsPath, input);
  ::chmod(settingsPath.c_str(), 0600);
  const libkelp::DeploymentValues first = libkelp::ReadDeploymentValues();
  const libkelp::DeploymentValues again = libkelp::ReadDeploymentValues();
  // Sealing in place changes the file, never what it says.
  if (first.refusal.empty() && !same(first, again)) std::abort();

  fuzzfiles::writeFile(settingsPath, input);
  ::chmod(settingsPath.c_str(), 0644);
  const libkelp::DeploymentValues shared = libkelp::ReadDeploymentValues();
  if (shared.refusal.empty() && !same(shared, first)) std::abort();
  // A file open to others is read, never rewritten.
  if (readBack() != input) std::abort();
  return 0;
}
