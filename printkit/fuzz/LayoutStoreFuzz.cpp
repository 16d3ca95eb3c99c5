// Fuzzes a saved layout as it lies in the store: its content, metadata, image
// id list and thumbnail files (joined as FuzzFiles.h says; a part that is not
// there leaves its file missing). The store lists it, loads it, saves what it
// loaded again over it (the thumbnail copied from its own folder) and
// deletes it.
// Seeds: printkit/fuzz/corpus/LayoutStoreFuzz (scripts/fuzz-seeds).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fuzz/FuzzFiles.h"
#include "printkit/fuzz/SdkBase.h"
#include "printkit/layouts/SvgManager.h"

using namespace orvane::sdk::rendering;

namespace {

constexpr const char* kFiles[] = {"content.svg", "metadata.json", "image_id_list.txt", "thumbnail.jpg"};

const std::filesystem::path& store() {
  static const std::filesystem::path folder = fuzzfiles::sdkBase("layout-store-fuzz") / svg::SvgManager::kFolderName;
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzfiles::emptyFolder(store());
  const std::vector<std::string> parts = fuzzfiles::split(data, size, std::size(kFiles));
  for (size_t i = 0; i < parts.size(); ++i) fuzzfiles::writeFile(store() / "fuzzed" / kFiles[i], parts[i]);

  svg::SvgManager manager;
  manager.GetSavedSVGList(R"({"offset":0,"count":5})");
  const std::string loaded = manager.LoadSvg(R"({"name":"fuzzed"})");
  if (loaded != svg::SvgManager::kNoSuchSvg) {
    manager.SaveSvg(loaded);
    manager.LoadSvg(R"({"name":"fuzzed"})");
  }
  manager.DeleteSavedSvg(R"({"name":"fuzzed"})");
  return 0;
}
