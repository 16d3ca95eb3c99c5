// Fuzzes usagebeacon.ini as the user, another program or a damaged disk may
// leave it: the library reads its debug settings, the collection address and
// a measurement id's client id from it. A client id it makes and writes must
// be the one read back, a write must never lose another key's value, and a
// file it cannot write back whole is left as it was.
// Seeds: usagebeacon/fuzz/corpus/SettingsFileFuzz (beaconcall's file, and by hand).
#include <cstdint>
#include <fstream>
#include <string>

#include "platform/fuzz/FuzzFiles.h"
#include "usagebeacon/base/IniFile.h"
#include "usagebeacon/config/ServiceConfig.h"

using namespace usagebeacon;

namespace {

std::string slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path root = fuzzfiles::runFolder("settings-file-fuzz") / "root";
  fuzzfiles::emptyFolder(root);
  const std::string file = (root / ServiceConfig::kSettingsFileName).string();
  fuzzfiles::writeFile(file, std::string(reinterpret_cast<const char*>(data), size));

  ServiceConfig config;
  config.setRootFolder(root.string());
  config.readDebugView();
  const std::string level = config.readLogLevel();
  config.collectionUrl();
  readIniInt(file, "DebugMode", "LogLevel", 0);

  const std::string before = slurp(file);
  const std::u16string first = config.getClientId(u"G-FUZZ");
  const bool written = slurp(file) != before;
  if (written && config.getClientId(u"G-FUZZ") != first) __builtin_trap();
  if (written && config.readLogLevel() != level) __builtin_trap();

  const std::string kept = slurp(file);
  if (writeIniText(file, "Fuzz", "Key", "0000000001.0000000002")) {
    if (readIniText(file, "Fuzz", "Key", "") != "0000000001.0000000002") __builtin_trap();
    if (config.readLogLevel() != level) __builtin_trap();
  } else if (slurp(file) != kept) {
    __builtin_trap();
  }
  return 0;
}
