// Fuzzes the printer registry's files as another process, an older version
// or a damaged disk may leave them in settings/printer: "printer_list.json",
// "printer_manager.json" and two printer records, joined as FuzzFiles.h says
// (a part that is not there leaves its file missing). The registry loads and
// answers them, registers one printer more and removes the first it found;
// a number it hands out must then be the one the list answers.
// Seeds: printkit/fuzz/corpus/RegistryFilesFuzz (scripts/fuzz-seeds).
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/fuzz/FuzzFiles.h"
#include "printkit/fuzz/SdkBase.h"
#include "printkit/printer/registry/PrinterManager.h"

using namespace orvane::sdk::rendering;

namespace {

constexpr const char* kFiles[] = {"printer_list.json", "printer_manager.json", "common_printer_1.json",
                                  "common_printer_2.json"};

// {"printerId": id}; an id that is not UTF-8 is sent with its bad bytes replaced.
std::string argumentOf(const std::string& id) {
  return R"({"printerId":)" + nlohmann::json(id).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "}";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path folder = fuzzfiles::sdkBase("registry-files-fuzz") / "settings" / "printer";
  fuzzfiles::emptyFolder(folder);
  const std::vector<std::string> parts = fuzzfiles::split(data, size, std::size(kFiles));
  for (size_t i = 0; i < parts.size(); ++i) fuzzfiles::writeFile(folder / kFiles[i], parts[i]);

  printer::CPrinterManager manager;
  manager.GetRegisteredPrinterList();
  manager.GetRegisteredPrinterNumber();
  manager.GetDefaultPrinter();
  std::vector<std::string> ids;
  for (const auto& device : manager.printers()) ids.push_back(device->printerId);
  for (const std::string& id : ids) {
    const std::string argument = argumentOf(id);
    manager.GetPrinterName(argument);
    manager.GetCurrentImgSettings(argument);
    manager.GetPrinterNumber(id);
  }
  const int32_t n = manager.SetPrinterIdToSettingFile("fuzz-added");
  if (n > 0 && manager.GetPrinterNumber("fuzz-added") != n) __builtin_trap();
  if (!ids.empty()) manager.RemovePrinter(argumentOf(ids.front()));
  manager.LoadAllPrinters();
  return 0;
}
