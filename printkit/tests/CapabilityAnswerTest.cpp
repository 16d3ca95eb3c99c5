/*
 * Runs a printer device's capability request against a model printer on the fixture's channel and
 * checks the JSON it answers. A request first tries the response texts kept on the record, turns
 * to the printer when they are missing or do not parse, and answers a failure with empty lists
 * when no printer can be reached. The fixture's printer therefore has to be started before a
 * request that needs it, and stopping it shows that an answer came from the kept texts.
 */
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "PrinterChannelSupport.h"
#include "printkit/printer/capability/PrinterCapability.h"
#include "printkit/printer/device/PrinterDevice.h"
#include "printkit/printer/registry/PrinterManager.h"

namespace printer = orvane::sdk::rendering::printer;
using nlohmann::json;
using sdktest::PrinterChannelTest;

namespace {

// A protocol printer's record as the registry holds it before its first answer.
void prepare(printer::CPrinterDevice& d) {
  d.printerNameOfDriver = "Orvane PX-101";
  d.modelName = "Orvane PX-101";
  d.portName = "USB001";
  d.connectType = 1;
}

// A failure still carries each capability list, as an empty text, so a caller finds the same
// fields as in a success. The size check leaves the helper on a mismatch; together with the loop
// it shows that SupportInfo holds exactly the listed names.
void expectFailure(const std::string& text, int32_t code, const std::string& lang) {
  const json a = json::parse(text);
  EXPECT_EQ(a["result"], "false");
  EXPECT_EQ(a["code"], code);
  EXPECT_EQ(a["lang"], lang);
  ASSERT_EQ(a["SupportInfo"].size(), printer::kCapabilityListNames.size());
  for (const std::string& name : printer::kCapabilityListNames) {
    EXPECT_EQ(a[name], "") << name;
    EXPECT_EQ(a["SupportInfo"][name], "false") << name;
  }
}

}  // namespace

TEST_F(PrinterChannelTest, CapabilityAnswerOfAProtocolPrinter) {
  start("consumer");
  printer::CPrinterDevice d;
  prepare(d);
  d.docSetting.size = 16;  // a set the user chose stays as it is
  const json a = json::parse(d.AcquirePrinterCapAndConf("de"));
  EXPECT_EQ(a["result"], "true");
  EXPECT_EQ(a["lang"], "de");
  EXPECT_EQ(a["printerModelName"], "Orvane PX-101");
  EXPECT_EQ(a["sizeList"], json::parse("[1,4,9,16]"));
  EXPECT_TRUE(a.contains("printableArea"));
  EXPECT_EQ(d.imgSetting.size, 9) << "image defaults from the printer";
  EXPECT_EQ(d.docSetting.size, 16);
  // The media was not set and stays -1: the defaults fill a whole set or leave it alone, and do
  // not fill the gaps around a chosen size.
  EXPECT_EQ(d.docSetting.media, -1);
  EXPECT_EQ(d.paperSizeTable, printer::StandardPaperSizeTable());
  EXPECT_TRUE(d.hasCapabilityCache());

  // A later record with the kept responses answers without the printer.
  printer->stop();
  printer::CPrinterDevice again;
  prepare(again);
  again.deviceID = d.deviceID;
  again.capabilityResponse = d.capabilityResponse;
  again.configurationResponse = d.configurationResponse;
  const json b = json::parse(again.AcquirePrinterCapAndConf("de"));
  EXPECT_EQ(b["sizeList"], a["sizeList"]);
  EXPECT_NE(logged().find("Skip acquisition process from printer"), std::string::npos);
}

TEST_F(PrinterChannelTest, KeptResponsesThatNoLongerParseAreAcquiredAgain) {
  start("consumer");
  printer::CPrinterDevice d;
  prepare(d);
  d.deviceID = "MFG:Orvane;";
  // Not empty, so it counts as kept, yet it yields no usable capability. The request then has to
  // ask the printer and replace the text.
  d.capabilityResponse = "<cmd/>";
  d.configurationResponse = "<cmd/>";
  EXPECT_EQ(json::parse(d.AcquirePrinterCapAndConf("en"))["result"], "true");
  EXPECT_EQ(d.capabilityResponse, sdktest::loadModel("consumer").capability);
}

TEST_F(PrinterChannelTest, CapabilityFailureAnswers) {
  // No printer on the channel: the acquisition fails and no capability stays.
  printer::CPrinterDevice d;
  prepare(d);
  expectFailure(d.AcquirePrinterCapAndConf("fr"), 2004, "fr");
  EXPECT_EQ(d.capability, nullptr);
  EXPECT_FALSE(d.hasCapabilityCache());
  d.capabilityResponse = d.configurationResponse = "kept";
  EXPECT_TRUE(d.hasCapabilityCache()) << "both texts kept, whatever became of them";
  printer::CPrinterDevice editor;
  editor.modelName = printer::kVirtualPrinterModelName;
  EXPECT_TRUE(editor.hasCapabilityCache());

  // The manager's own refusals.
  printer::CPrinterManager m;
  // Text that is no JSON and an id given as a number are argument failures, 2002; a well-formed id
  // that matches no printer gives 2003.
  expectFailure(m.GetCapability("not json", "en", false), 2002, "en");
  expectFailure(m.GetCapability(R"({"printerId":7})", "en", false), 2002, "en");
  expectFailure(m.GetCapability(R"({"printerId":"nobody"})", "en", false), 2003, "en");
}
