// printerprobe probe NAME | driverinfo NAME | VERB ID ... --base DIR
// For a person at a shell: what the SDK learns of an installed printer.
// "probe" asks the printer itself over its command channel, with every wait
// of the retry schedule in virtual time; "driverinfo" asks its driver; the
// verbs on a printer id print the SDK's answers about that printer.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/cli/Help.h"
#include "platform/spooler/PrinterDatabase.h"
#include "printkit/base/JsonObject.h"
#include "printkit/base/SdkLogger.h"
#include "printkit/printer/capability/PrinterCapability.h"
#include "printkit/printer/capability/WaitClock.h"
#include "printkit/printer/device/PrinterDevice.h"
#include "printkit/printer/driver/PrinterAccess.h"
#include "printkit/printer/search/AllPrinterDiscovery.h"
#include "printkit/sdk/KrelController.h"

namespace {

namespace printer = orvane::sdk::rendering::printer;
namespace json = orvane::sdk::rendering::json;

// The schedule's waits pass at once, but what the printer's calls take on
// the real clock still counts toward the acquisition's time limit, so that
// a printer that never answers ends the probe in time.
class ProbeClock : public printer::CVirtualClock {
 public:
  uint64_t now() const override {
    const auto real = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_);
    return CVirtualClock::now() + static_cast<uint64_t>(real.count());
  }

 private:
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

const char* kUsage =
    "usage: printerprobe probe NAME\n"
    "       printerprobe driverinfo NAME\n"
    "  NAME is a printer of the spooler that the platform layer's settings name.\n"
    "  probe      reads the device id and the capability over the printer's\n"
    "             command channel and prints the device id, the judgement\n"
    "             (LARGE, CONSUMER or NON_SUPPORT), the capability JSON and the\n"
    "             virtual time the retry schedule spent.\n"
    "  driverinfo reads the printer's driver and prints the driver cache JSON\n"
    "             and the number of driver calls it took.\n"
    "  Failures are logged on standard output; the exit code is 1.\n"
    "  A simulated printer (simprinter) must serve the printer's port for probe;\n"
    "  the test bed's photo-printer drivers are \"Orvane PX-910 Series\" (full),\n"
    "  \"Orvane PX-920 Series\" (no borderless) and \"Orvane PX-930 Series\" (no\n"
    "  greyscale), for a printer that names one in the spooler's printers.json.\n"
    "\n"
    "usage: printerprobe VERB ID [ARGS] --base DIR\n"
    "  ID is the printer id that discovery answers; DIR is the SDK's base folder\n"
    "  (its printer registry, settings and log). Each verb starts the SDK there,\n"
    "  lists the registered printers, runs a discovery and the printer's\n"
    "  capability request (from the kept\n"
    "  responses of a registered printer, or from the printer), then prints the\n"
    "  one answer of its request; the exit code is 1 when that answer is a failure.\n"
    "  capability ID        getCapability\n"
    "  available ID         getAvailableSettingsList\n"
    "  set-img ID JSON      setCurrentImgSettings with the settings JSON\n"
    "  get-img ID           getCurrentImgSettings\n"
    "  rollfit ID W H       getPrintableAreaForRollFit of a W x H image\n"
    "  rollwidths ID        getRollWidthList\n"
    "  driver-version ID    getDriverVersion\n"
    "  internal-info ID     getInternalInfo\n";

int probe(const std::string& name) {
  const auto record = platform::spooler::findPrinter(name);
  if (!record) {
    std::fprintf(stderr, "printerprobe: no printer \"%s\" in the spooler\n", name.c_str());
    return 1;
  }
  ProbeClock clock;
  printer::ScopedWaitClock useClock(clock);
  int32_t kind = orvane::sdk::rendering::search::CAllPrinterDiscovery::getConnectType(record->portName);
  std::string deviceId, capability, configuration;
  printer::CPrinterCapability cap;
  const bool ok = cap.Acquire(record->name, kind, deviceId, capability, configuration);
  std::printf("deviceID: %s\n", deviceId.c_str());
  std::printf("connectType: %d\n", kind);
  std::printf("judgement: %s\n", ok || !capability.empty() ? printer::JudgementName(cap.judgement()) : "none");
  if (ok) std::printf("capability: %s\n", cap.toJsonString().c_str());
  std::printf("virtualTime: %llu ms\n", static_cast<unsigned long long>(clock.elapsed()));
  return ok ? 0 : 1;
}

int driverInfo(const std::string& name) {
  const auto record = platform::spooler::findPrinter(name);
  if (!record) {
    std::fprintf(stderr, "printerprobe: no printer \"%s\" in the spooler\n", name.c_str());
    return 1;
  }
  printer::CPrinterDevice device;
  device.modelName = record->driverName;
  device.printerAccess = std::make_unique<orvane::sdk::rendering::driver::CPrinterAccess>();
  if (!device.printerAccess->open(record->name, record->portName, false) || !device.printerAccess->hasDriverBinding()) {
    std::fprintf(stderr, "printerprobe: the driver of \"%s\" does not bind\n", name.c_str());
    return 1;
  }
  orvane::sdk::rendering::driver::PrinterInfo info;
  const bool ok = device.printerAccess->getPrinterInfo(info) && device.createDriverCache(info, {});
  if (ok) std::printf("driverCache: %s\n", device.getDriverCapability().c_str());
  std::printf("driverCalls: %llu\n", static_cast<unsigned long long>(device.printerAccess->driverCalls()));
  return ok ? 0 : 1;
}

using orvane::sdk::rendering::KrelController;

// The printer's argument with the verb's members.
std::string argumentOf(const std::string& id, json::CJsonObject members = {}) {
  members.setString("printerId", id);
  return members.toString();
}

// Starts the SDK in `base`, brings the printer's capability in and prints the
// answer of the request (without one, the capability's own answer); 0 when
// that answer is no failure.
int answer(const std::string& base, const std::string& id, const std::function<std::string(KrelController&)>& request) {
  ProbeClock clock;
  printer::ScopedWaitClock useClock(clock);
  KrelController& sdk = KrelController::getInstance();
  json::CJsonObject init;
  init.setString("basePath", base);
  if (!sdk.InitSdk(init.toString())) {
    std::fprintf(stderr, "printerprobe: the SDK does not start in \"%s\"\n", base.c_str());
    return 1;
  }
  // As an interface starts: the registered printers, then a search.
  sdk.GetRegisteredPrinterList();
  sdk.StartDiscovery(R"({"time":0})");
  const std::string capability = sdk.GetCapability(argumentOf(id));
  const std::string text = request ? request(sdk) : capability;
  std::printf("%s\n", text.c_str());
  sdk.TermSDK();
  json::CJsonObject parsed;
  return parsed.parseQuietly(text) && parsed.textAt("result") == "true" ? 0 : 1;
}

// The verbs on a printer id: the request each runs (none: the capability
// request that every verb starts with) and how many texts follow the id.
struct Verb {
  const char* name;
  int texts;
  std::function<std::string(KrelController&, const std::string& id, char** texts)> run;
};

const Verb kVerbs[] = {
    {"capability", 0, nullptr},
    {"available", 0,
     [](KrelController& c, const std::string& id, char**) { return c.GetAvailableSettingsList(argumentOf(id)); }},
    {"set-img", 1,
     [](KrelController& c, const std::string& id, char** t) {
       // Settings that are no JSON object go as they are: the SDK refuses them.
       json::CJsonObject settings;
       const bool object = settings.parseQuietly(t[0]) && settings.isObject();
       return c.SetCurrentImgSettings(object ? argumentOf(id, settings) : std::string(t[0]));
     }},
    {"get-img", 0,
     [](KrelController& c, const std::string& id, char**) { return c.GetCurrentImgSettings(argumentOf(id)); }},
    {"rollfit", 2,
     [](KrelController& c, const std::string& id, char** t) {
       json::CJsonObject size;
       size.setString("width", t[0]);
       size.setString("height", t[1]);
       return c.GetPrintableAreaForRollFit(argumentOf(id, size));
     }},
    {"rollwidths", 0,
     [](KrelController& c, const std::string& id, char**) { return c.GetRollWidthList(argumentOf(id)); }},
    {"driver-version", 0,
     [](KrelController& c, const std::string& id, char**) { return c.GetDriverVersion(argumentOf(id)); }},
    {"internal-info", 0,
     [](KrelController& c, const std::string& id, char**) { return c.GetInternalInfo(argumentOf(id)); }},
};

// A verb on a printer id; -1 when the command is none of them.
int runVerb(int argc, char** argv) {
  const Verb* verb = nullptr;
  for (const Verb& v : kVerbs)
    if (std::strcmp(argv[1], v.name) == 0) verb = &v;
  if (verb == nullptr) return -1;
  std::vector<char*> rest;
  std::string base;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--base") == 0 && i + 1 < argc)
      base = argv[++i];
    else
      rest.push_back(argv[i]);
  }
  if (base.empty() || rest.size() != static_cast<size_t>(verb->texts) + 1) {
    std::fprintf(stderr, "printerprobe: %s needs ID%s and --base DIR\n%s", verb->name,
                 verb->texts == 0 ? "" : verb->texts == 1 ? " JSON" : " W H", kUsage);
    return 2;
  }
  if (!verb->run) return answer(base, rest[0], nullptr);
  return answer(base, rest[0], [&](KrelController& c) { return verb->run(c, rest[0], rest.data() + 1); });
}

}  // namespace

int main(int argc, char** argv) {
  if (platform::cli::askedForHelp(argc, argv)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc >= 2) {
    const int verb = runVerb(argc, argv);
    if (verb >= 0) return verb;
  }
  if (argc != 3) return platform::cli::usageError("printerprobe", "a command and a NAME are needed", kUsage);
  // Errors only, on the console: the acquisition's failure texts.
  orvane::sdk::rendering::util::CSdkLogger::getInstance().initialize("Logger", 5, 1, "printerprobe");
  const std::string command = argv[1];
  if (command == "probe") return probe(argv[2]);
  if (command == "driverinfo") return driverInfo(argv[2]);
  std::fprintf(stderr, "printerprobe: unknown command \"%s\"\n%s", command.c_str(), kUsage);
  return 2;
}
