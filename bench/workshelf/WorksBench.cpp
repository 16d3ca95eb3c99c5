// The presets come from the build's installation folder (../lib beside the
// benchmark program); the data root is a fresh temporary folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "workshelf/base/InitSettings.h"
#include "workshelf/commands/PovaDesktop.h"
#include "workshelf/works/store/Workshelf.h"

namespace {

using orvane::workshelf::PovaDesktop;
namespace fs = std::filesystem;

// Both the parameters and the reply are JSON text. The code below takes a reply of exactly "{}" as
// success for contestsInitalize and saveWork.
std::string run(const std::string& command, const std::string& params) {
  return PovaDesktop::getInstance().execute(command, params);
}

// Once per process: a fresh data root with the presets installed.
void setUpStore() {
  // A static local is initialised once, so later benchmarks reuse the same store. A false result
  // is kept too, and then every benchmark throws.
  static const bool ready = [] {
    // This must be a writable array, since mkdtemp replaces the six X characters in place.
    char root[] = "/tmp/workshelf-bench-XXXXXX";
    if (!mkdtemp(root)) return false;
    // Set before load and the first command, so that what reads these variables there sees the
    // temporary root and not the user's own folders.
    setenv("HOME", root, 1);
    setenv("XDG_DATA_HOME", (std::string(root) + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (std::string(root) + "/cache").c_str(), 1);
    // Two parent steps from the program: /build/bin/bench leads to /build/lib.
    const fs::path lib = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "lib";
    orvane::workshelf::InitSettings::getInstance().load(
        nlohmann::json{{"applicationName", "Bench"}, {"appBasePath", lib.string()}}.dump());
    orvane::workshelf::Workshelf::beforeLoadPreset();
    return run("contestsInitalize", "{}") == "{}";
  }();
  if (!ready) throw std::runtime_error("the presets could not be installed");
}

const std::string kCreateCalendar =
    R"({"workId":"BENCH","params":{"themeId":"cal_twelve_months","paperSize":"A4","paperOrientation":"portrait"}})";

void BM_ContestsInitalizeAllPresets(benchmark::State& state) {
  setUpStore();
  // setUpStore has already installed the presets outside the timed loop, so this measures
  // repeating the command on a filled store.
  for (auto _ : state) benchmark::DoNotOptimize(run("contestsInitalize", "{}"));
}
BENCHMARK(BM_ContestsInitalizeAllPresets)->Unit(benchmark::kMillisecond);

void BM_CreateWorkTwelveMonthCalendar(benchmark::State& state) {
  setUpStore();
  for (auto _ : state) {
    const std::string work = run("createWork", kCreateCalendar);
    if (work.find("\"pages\"") == std::string::npos) state.SkipWithError("createWork failed");
    benchmark::DoNotOptimize(work);
  }
}
BENCHMARK(BM_CreateWorkTwelveMonthCalendar)->Unit(benchmark::kMillisecond);

void BM_SaveWorkTwelveMonthCalendar(benchmark::State& state) {
  setUpStore();
  // The work is created and serialised once, before the loop, so only saving is timed, and every
  // iteration saves the same work.
  const nlohmann::json params = {{"workData", nlohmann::json::parse(run("createWork", kCreateCalendar))},
                                 {"thumbnailImage", ""}};
  const std::string text = params.dump();
  // Counts the whole request text, including the wrapper and the thumbnail field.
  state.counters["workBytes"] = static_cast<double>(text.size());
  for (auto _ : state) {
    if (run("saveWork", text) != "{}") state.SkipWithError("saveWork failed");
  }
}
BENCHMARK(BM_SaveWorkTwelveMonthCalendar)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
