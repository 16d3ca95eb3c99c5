// Fuzzes the request texts a script hands the print SDK, through the C
// exports the add-on forwards them to: an input is an export's name, a line
// break and its text ("createImgJob\n{...}"); any other name sends the text
// to every export below in turn. The SDK runs in a base folder of this run
// with one printer registered as an earlier session left it (restored before
// every input, so no input sees another's changes) and an empty spooler.
// Requests that ask a printer, wait for a discovery or read and convert the
// photos they name are left out: a fuzzer would only find the machine.
// Seeds: printkit/fuzz/corpus/SdkRequestFuzz (scripts/fuzz-seeds).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/fuzz/FuzzFiles.h"

extern "C" {
bool initSdk(const char*);
void freeReturnValue(void*);
char* getRegisteredPrinterList();
char* cleanUpGarbage(const char*);
char* setLanguage(const char*);
char* addPrinter(const char*);
char* removePrinter(const char*);
char* setDefaultPrinter(const char*);
char* setPrinterName(const char*);
char* getPrinterName(const char*);
char* getAvailableSettingsList(const char*);
char* setCurrentImgSettings(const char*);
char* getCurrentImgSettings(const char*);
char* setCurrentImgSettings2Default(const char*);
char* setCurrentDocSettings(const char*);
char* getCurrentDocSettings(const char*);
char* setCurrentDocSettings2Default(const char*);
char* getInternalInfo(const char*);
char* getDriverVersion(const char*);
char* getPrinterStatus(const char*);
char* getIpAddress(const char*);
char* getMacAddress(const char*);
char* createImgJob(const char*);
char* createDocJob(const char*);
char* executePrint(const char*);
char* checkJobStatus(const char*);
char* cancelPrint(const char*);
char* destroyJob(const char*);
char* saveSVG(const char*);
char* getSavedSVGList(const char*);
char* loadSVG(const char*);
char* deleteSavedSVG(const char*);
}

namespace {

struct Export {
  std::string_view name;
  char* (*call)(const char*);
};

constexpr Export kExports[] = {
    {"cleanUpGarbage", cleanUpGarbage},
    {"setLanguage", setLanguage},
    {"addPrinter", addPrinter},
    {"removePrinter", removePrinter},
    {"setDefaultPrinter", setDefaultPrinter},
    {"setPrinterName", setPrinterName},
    {"getPrinterName", getPrinterName},
    {"getAvailableSettingsList", getAvailableSettingsList},
    {"setCurrentImgSettings", setCurrentImgSettings},
    {"getCurrentImgSettings", getCurrentImgSettings},
    {"setCurrentImgSettings2Default", setCurrentImgSettings2Default},
    {"setCurrentDocSettings", setCurrentDocSettings},
    {"getCurrentDocSettings", getCurrentDocSettings},
    {"setCurrentDocSettings2Default", setCurrentDocSettings2Default},
    {"getInternalInfo", getInternalInfo},
    {"getDriverVersion", getDriverVersion},
    {"getPrinterStatus", getPrinterStatus},
    {"getIpAddress", getIpAddress},
    {"getMacAddress", getMacAddress},
    {"createImgJob", createImgJob},
    {"createDocJob", createDocJob},
    {"executePrint", executePrint},
    {"checkJobStatus", checkJobStatus},
    {"cancelPrint", cancelPrint},
    {"destroyJob", destroyJob},
    {"saveSVG", saveSVG},
    {"getSavedSVGList", getSavedSVGList},
    {"loadSVG", loadSVG},
    {"deleteSavedSVG", deleteSavedSVG},
};

std::filesystem::path registry;
std::string listFile, recordFile;

void answer(char* text) {
  if (text == nullptr) return;
  // Every answer is one JSON text or one of the layout store's bare answers.
  const std::string_view said(text);
  if (said != "0" && said != "1" && said != "svg doesn't exist" && !nlohmann::json::accept(said)) __builtin_trap();
  freeReturnValue(text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::filesystem::path& root = fuzzfiles::runFolder("sdk-request-fuzz");
  ::setenv("HOME", root.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  const std::filesystem::path base = root / "sdk";
  registry = base / "settings" / "printer";
  // The printer as an earlier session registered it.
  const std::string id = "0b6e2f6a4d6f2d1c9e8a7b3c5d4e1f20";
  listFile = nlohmann::json{{id, "1"}}.dump();
  nlohmann::json unset = nlohmann::json::array();
  for (int i = 0; i < 25; ++i) unset.push_back(i == 11 ? 0 : -1);
  recordFile = nlohmann::json{{"OSVersion", ""}, {"connectType", 1}, {"deviceCategory", 1}, {"deviceID", ""},
                              {"docSetting", unset}, {"imgSetting", unset}, {"ipAddress", ""},
                              {"macAddress", ""}, {"modelName", "Orvane PX-110 Series"}, {"pdrID", ""},
                              {"portName", "USB010"}, {"printerModelName", "Orvane PX-110"},
                              {"printerNameOfDriver", "Orvane PX-110"}}
                   .dump();
  if (!initSdk(nlohmann::json{{"basePath", base.string()}}.dump().c_str())) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\n');
  const std::string name = cut == std::string::npos ? "" : input.substr(0, cut);
  const std::string text = cut == std::string::npos ? input : input.substr(cut + 1);

  fuzzfiles::emptyFolder(registry);
  fuzzfiles::writeFile(registry / "printer_list.json", listFile);
  fuzzfiles::writeFile(registry / "common_printer_1.json", recordFile);
  answer(getRegisteredPrinterList());
  bool named = false;
  for (const Export& e : kExports) {
    if (e.name != name) continue;
    answer(e.call(text.c_str()));
    named = true;
  }
  if (!named)
    for (const Export& e : kExports) answer(e.call(text.c_str()));
  return 0;
}
