// Fuzzes the embedded spooler's files as any process of the user may leave
// them: the printers' file, a stand-in driver's model and a job's status
// file, joined as FuzzFiles.h says. The spooler lists and finds printers,
// loads the model each driver names and answers the device calls' questions
// over it (papers, items, choices, records, resolution, the private part of a
// device mode, whole and cut short), and reads the job back and lists the jobs.
// Seeds: platform/fuzz/corpus/SpoolerFilesFuzz (scripts/fuzz-seeds).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/fuzz/FuzzFiles.h"
#include "platform/spooler/DriverModel.h"
#include "platform/spooler/PrinterDatabase.h"
#include "platform/spooler/SpoolJobs.h"

using namespace platform::spooler;

namespace {

std::filesystem::path spooler, jobs;

void askModel(const DriverModel& model) {
  model.listedPapers();
  model.offeredPapers(nullptr);
  model.paperByNumber(model.paperSize);
  model.escapePath();
  for (size_t privateBytes : {privatePartBytes(model), size_t{6}}) {
    std::vector<uint8_t> block = defaultDevMode(model, u"Fuzz", privateBytes);
    const auto* devMode = reinterpret_cast<const platform::win32::DEVMODEW*>(block.data());
    model.offeredPapers(devMode);
    model.resolutionIn(devMode);
    for (const auto& [number, item] : model.items) {
      model.currentValue(devMode, number);
      model.choicesIn(item, devMode);
      model.recordIn(item, devMode);
      model.paperByDriverValue(item.defaultValue);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::filesystem::path& root = fuzzfiles::runFolder("spooler-files-fuzz");
  spooler = root / "spooler";
  jobs = root / "jobs";
  ::setenv("HOME", root.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  fuzzfiles::writeFile(root / "data" / "Orvane" / "platform.json",
                       nlohmann::json{{"spoolerFolder", spooler.string()}, {"spoolJobFolder", jobs.string()}}.dump());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzfiles::emptyFolder(spooler);
  fuzzfiles::emptyFolder(jobs);
  const std::vector<std::string> parts = fuzzfiles::split(data, size, 3);
  const std::filesystem::path model = spooler / "drivers" / "FUZZ" / "model.json";
  const std::filesystem::path files[] = {spooler / "printers.json", model, jobs / "7.json"};
  for (size_t i = 0; i < parts.size(); ++i) fuzzfiles::writeFile(files[i], parts[i]);

  if (auto printers = loadPrinters()) {
    for (const PrinterRecord& printer : *printers) {
      if (printer.driver.modelFile.empty()) continue;
      if (auto named = loadDriverModel(printer.driver.modelFile)) askModel(*named);
    }
  }
  findPrinter("Orvane PX-110");
  defaultPrinter();
  if (parts.size() > 1) {
    if (auto parsed = parseDriverModel(parts[1], model.parent_path().string())) askModel(*parsed);
  }
  readSpoolJob(7);
  listSpoolJobs();
  return 0;
}
