// The parameter texts of the data manager's commands. An input is a command
// name, a line break and the parameter text ("saveWork\n{...}"). A name from
// the list below runs that command, which reads its parameters and touches
// only the data root (a fresh folder of this run, emptied after every input);
// any other name feeds the text to the JSON node alone, which must then copy
// and write whatever it kept. Seeds: workshelf/fuzz/corpus/command_json_fuzzer/.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "workshelf/base/AppFolders.h"
#include "workshelf/base/InitSettings.h"
#include "workshelf/base/JsonNode.h"
#include "workshelf/commands/PovaDesktop.h"

namespace {

using orvane::workshelf::JsonNode;

// Commands that read files named by their parameters, start processes or
// threads, or wait are left out: a fuzzer would only find the machine.
constexpr std::string_view kCommands[] = {
    "newWork",           "createWork",          "loadWork",
    "saveWork",          "copyWork",            "getSaveWorkList",
    "deleteWork",        "finishConvertWork",   "getTemplateSelectionList",
    "setFavorite",       "getCalendarDetailInfo", "updateCalendarDetail",
    "updateUserCalendar", "updateDisclabelDetail", "setPreferences",
    "getPreferences",    "getMultPreferences",  "createImageId",
    "isLocalePaperLetter",
};

std::filesystem::path runRoot;
std::string dataRoot;

bool isFuzzedCommand(std::string_view name) {
  for (std::string_view command : kCommands)
    if (name == command) return true;
  return false;
}

// Copies, writes and reads the members of what the node kept.
void walk(JsonNode& node) {
  JsonNode copy = node;
  copy.toString();
  if (!copy.value().is_object()) return;
  std::vector<std::string> keys;
  copy.getKeys(keys);
  for (const std::string& key : keys) {
    JsonNode child;
    copy.getObject(child, key);
    child.toString();
    std::vector<JsonNode> items;
    copy.getObjectArray(items, key);
    std::vector<std::string> texts;
    copy.getStringList(texts, key);
  }
}

void removeRunRoot() {
  std::error_code ec;
  std::filesystem::remove_all(runRoot, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (std::filesystem::temp_directory_path() / "command-json-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  runRoot = pattern;
  std::atexit(removeRunRoot);
  ::setenv("HOME", pattern.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (runRoot / "roaming").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (runRoot / "cache").c_str(), 1);
  orvane::workshelf::InitSettings::getInstance().load(R"({"applicationName":"Fuzz"})");
  dataRoot = orvane::workshelf::getDataRootDirectory();
  if (dataRoot.empty()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\n');
  const std::string name = cut == std::string::npos ? "" : input.substr(0, cut);
  const std::string params = cut == std::string::npos ? input : input.substr(cut + 1);
  if (isFuzzedCommand(name)) {
    orvane::workshelf::PovaDesktop::getInstance().execute(name, params);
  } else {
    JsonNode node(params);
    walk(node);
  }
  // Each input starts from an empty data root, so works do not pile up.
  std::error_code ec;
  std::filesystem::remove_all(dataRoot, ec);
  return 0;
}
