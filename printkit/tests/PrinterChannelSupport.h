#pragma once
// Printer channel tests: a simulated printer from the test bed's models on
// the socket of a spooler printer's port, with virtual time for every wait.
#include <memory>
#include <string>

#include "PrinterTestSupport.h"
#include "platform/spooler/PrinterPort.h"
#include "printkit/printer/capability/WaitClock.h"
#include "testbed/printer/SimulatedPrinter.h"

namespace sdktest {

inline std::string modelFolder(const std::string& model) {
  const char* build = std::getenv("ORVANE_BUILD_DIR");
  return std::string(build ? build : "build/dev") + "/testbed/printers/" + model;
}

inline testbed::printer::PrinterModel loadModel(const std::string& model) {
  std::string error;
  auto m = testbed::printer::PrinterModel::load(modelFolder(model), error);
  EXPECT_TRUE(m.has_value()) << error;
  return m ? *m : testbed::printer::PrinterModel{};
}

class PrinterChannelTest : public PrinterTest {
 protected:
  explicit PrinterChannelTest(testbed::SpoolerFixture::Mode mode = testbed::SpoolerFixture::Mode::Shared)
      : PrinterTest(mode) {}
  void SetUp() override {
    PrinterTest::SetUp();
    orvane::sdk::rendering::printer::resumeWaits();
  }
  void TearDown() override {
    if (printer) printer->stop();
    orvane::sdk::rendering::printer::resumeWaits();
    PrinterTest::TearDown();
  }

  // Starts the model's printer on the port of the spooler printer `name`.
  testbed::printer::SimulatedPrinter& start(const std::string& model, testbed::printer::FaultModes faults = {},
                                            const std::string& name = kPrinter) {
    if (printer) printer->stop();
    printer = std::make_unique<testbed::printer::SimulatedPrinter>(loadModel(model), faults);
    // The printer's time-outs pass on the test's clock, as a real library's take real time.
    if (!realTimePrinter) printer->setWaiter([this](uint32_t ms) { clock.sleep(ms); });
    std::string error;
    EXPECT_TRUE(printer->start(platform::spooler::printerSocketPath(name), error)) << error;
    return *printer;
  }

  static constexpr const char* kPrinter = "Orvane PX-101";
  orvane::sdk::rendering::printer::CVirtualClock clock;
  orvane::sdk::rendering::printer::ScopedWaitClock useClock{clock};
  std::unique_ptr<testbed::printer::SimulatedPrinter> printer;
  // Printers started from now on wait their time-outs on the real clock.
  bool realTimePrinter = false;
};

}  // namespace sdktest
