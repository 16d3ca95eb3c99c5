#pragma once
// Printer tests run over the spooler fixture of the test bed, with a base
// folder of their own, a configured Win32 wrapper installed through the
// setter, and the SDK log written where the test can read it.
#include <gtest/gtest.h>

#include <string>

#include "FakeWin32Wrapper.h"
#include "SdkTestSupport.h"
#include "printkit/base/SdkLogger.h"
#include "testbed/driver/SpoolerFixture.h"

namespace sdktest {

class PrinterTest : public ::testing::Test {
 protected:
  explicit PrinterTest(testbed::SpoolerFixture::Mode mode = testbed::SpoolerFixture::Mode::Shared)
      : spooler(mode) {}

  void SetUp() override {
    api = new FakeWin32Wrapper();
    orvane::sdk::rendering::wrapper::CWin32APIWrapper::setInstance(api);
    orvane::sdk::rendering::util::CSdkLogger::getInstance().initialize("Logger", 1, 2, "KRELSDK");
  }
  void TearDown() override {
    orvane::sdk::rendering::util::CSdkLogger::getInstance().shutdown();
    orvane::sdk::rendering::wrapper::CWin32APIWrapper::destroyInstance();
  }

  // Everything logged so far; the logger starts afresh after it.
  std::string logged() {
    auto& logger = orvane::sdk::rendering::util::CSdkLogger::getInstance();
    logger.shutdown();
    std::string all;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(base / "log", ec)) {
      all += readFile(entry.path());
      fs::remove(entry.path(), ec);
    }
    logger.initialize("Logger", 1, 2, "KRELSDK");
    return all;
  }

  // Adds "Orvane PX-910" on USB910: a printer of the test bed's full
  // photo-printer driver, which processes the print data itself.
  void addPhotoPrinter() {
    spooler.editPrinters([](nlohmann::json& doc) {
      doc["printers"].push_back({{"name", "Orvane PX-910"}, {"portName", "USB910"}, {"driverName", "Orvane PX-910 Series"}});
    });
  }

  TempBase base;
  testbed::SpoolerFixture spooler;
  FakeWin32Wrapper* api = nullptr;
};

}  // namespace sdktest
