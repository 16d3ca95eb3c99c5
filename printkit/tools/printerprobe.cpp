// printerprobe probe NAME | driverinfo NAME | capability ID [BASE] | available ID [BASE]
// For a person at a shell: what the SDK learns of an installed printer.
// "probe" asks the printer itself over its command channel, with every wait
// of the retry schedule in virtual time; "driverinfo" asks its driver.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/cli/Help.h"
#include "platform/spooler/PrinterDatabase.h"
#include "printkit/base/SdkLogger.h"
#include "printkit/printer/driver/PrinterAccess.h"
#include "printkit/printer/printer/PrinterCapability.h"
#include "printkit/printer/printer/PrinterDevice.h"
#include "printkit/printer/printer/WaitClock.h"
#include "printkit/printer/search/AllPrinterDiscovery.h"
#include "printkit/sdk/KrelController.h"

namespace {

namespace printer = orvane::sdk::rendering::printer;

const char* kUsage =
    "usage: printerprobe probe NAME\n"
    "       printerprobe driverinfo NAME\n"
    "       printerprobe capability ID [BASE]\n"
    "       printerprobe available ID [BASE]\n"
    "  NAME is a printer of the spooler that the platform layer's settings name.\n"
    "  probe      reads the device id and the capability over the printer's\n"
    "             command channel and prints the device id, the judgement\n"
    "             (LARGE, CONSUMER or NON_SUPPORT), the capability JSON and the\n"
    "             virtual time the retry schedule spent.\n"
    "  driverinfo reads the printer's driver and prints the driver cache JSON\n"
    "             and the number of driver calls it took.\n"
    "  capability prints the SDK's getCapability answer for the registered\n"
    "             printer ID.\n"
    "  available  prints the SDK's getAvailableSettingsList answer for it,\n"
    "             after a getCapability request (whose answer is not printed).\n"
    "             BASE is the SDK's base folder (initSdk's \"basePath\"), by\n"
    "             default $ORVANE_SDK_BASE.\n"
    "  Failures are logged on standard output; the exit code is 1.\n"
    "  A simulated printer (simprinter) must serve the printer's port for probe;\n"
    "  the test bed's photo-printer drivers are \"Orvane PX-910 Series\" (full),\n"
    "  \"Orvane PX-920 Series\" (no borderless) and \"Orvane PX-930 Series\" (no\n"
    "  greyscale), for a printer that names one in the spooler's printers.json.\n";

int probe(const std::string& name) {
  const auto record = platform::spooler::findPrinter(name);
  if (!record) {
    std::fprintf(stderr, "printerprobe: no printer \"%s\" in the spooler\n", name.c_str());
    return 1;
  }
  printer::CVirtualClock clock;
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

// One request of the SDK for a registered printer, after starting the SDK over BASE.
template <typename Ask>
int sdkAnswer(int argc, char** argv, Ask ask) {
  const char* base = argc > 3 ? argv[3] : std::getenv("ORVANE_SDK_BASE");
  if (base == nullptr || *base == '\0') {
    std::fprintf(stderr, "printerprobe: name the SDK's base folder (BASE or ORVANE_SDK_BASE)\n");
    return 2;
  }
  auto& sdk = orvane::sdk::rendering::KrelController::getInstance();
  if (!sdk.InitSdk(nlohmann::json{{"basePath", base}}.dump())) {
    std::fprintf(stderr, "printerprobe: the SDK does not start over \"%s\"\n", base);
    return 1;
  }
  // The registered printers, as an interface lists them when it starts.
  sdk.GetRegisteredPrinterList();
  const std::string answer = ask(sdk, nlohmann::json{{"printerId", argv[2]}}.dump());
  std::printf("%s\n", answer.c_str());
  sdk.TermSDK();
  return answer.find("\"result\":\"true\"") != std::string::npos ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (platform::cli::askedForHelp(argc, argv)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 3 && !(argc == 4 && (std::strcmp(argv[1], "capability") == 0 || std::strcmp(argv[1], "available") == 0))) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // Errors only, on the console: the acquisition's failure texts.
  orvane::sdk::rendering::util::CSdkLogger::getInstance().initialize("Logger", 5, 1, "printerprobe");
  const std::string command = argv[1];
  if (command == "probe") return probe(argv[2]);
  if (command == "driverinfo") return driverInfo(argv[2]);
  using orvane::sdk::rendering::KrelController;
  if (command == "capability")
    return sdkAnswer(argc, argv, [](KrelController& c, const std::string& a) { return c.GetCapability(a); });
  if (command == "available")
    return sdkAnswer(argc, argv, [](KrelController& c, const std::string& a) {
      // The capability is loaded by its request, as the print dialog asks it first.
      c.GetCapability(a);
      return c.GetAvailableSettingsList(a);
    });
  std::fprintf(stderr, "printerprobe: unknown command \"%s\"\n%s", command.c_str(), kUsage);
  return 2;
}
