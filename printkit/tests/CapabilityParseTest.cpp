#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PrinterChannelSupport.h"
#include "printkit/printer/printer/PrinterCapability.h"

namespace printer = orvane::sdk::rendering::printer;
using printer::CPrinterCapability;
using printer::Judgement;

namespace {

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::vector<int32_t> v(std::initializer_list<int32_t> l) { return l; }

}  // namespace

TEST(CapabilityParse, JudgementOverTheResponses) {
  const std::string consumer = sdktest::loadModel("consumer").capability;
  const std::string large = sdktest::loadModel("large").capability;
  const struct {
    const char* name;
    std::string response;
    Judgement judged;
  } cases[] = {
      {"consumer", consumer, Judgement::Consumer},
      {"large", large, Judgement::Large},
      {"without JPEG", sdktest::loadModel("nojpeg").capability, Judgement::NonSupport},
      {"JPEGPAGE only", sdktest::loadModel("jpegpage").capability, Judgement::Consumer},
      {"roll without JPEG", replaced(large, "RAW,JPEG,PDF", "RAW,PDF"), Judgement::NonSupport},
      {"media without paper sizes",
       replaced(consumer,
                "<oxel:papersize>iso_a4_210x297mm, na_index-4x6_4x6in, na_letter_8.5x11in, "
                "jpn_hagaki_100x148mm</oxel:papersize>",
                ""),
       Judgement::NonSupport},
      {"not a response", "<cmd/>", Judgement::NonSupport},
  };
  for (const auto& c : cases) {
    CPrinterCapability cap;
    EXPECT_EQ(cap.ParseCapability(c.response), c.judged != Judgement::NonSupport) << c.name;
    EXPECT_EQ(cap.judgement(), c.judged) << c.name;
    EXPECT_STREQ(printer::JudgementName(cap.judgement()), printer::JudgementName(c.judged)) << c.name;
  }
}

TEST(CapabilityParse, ListsOfAConsumerPrinter) {
  CPrinterCapability cap;
  ASSERT_TRUE(cap.ParseCapability(sdktest::loadModel("consumer").capability));
  EXPECT_EQ(cap.sizeList, v({1, 4, 9, 16})) << "by the large-format table's codes";
  EXPECT_EQ(cap.mediaList, v({1, 7, 12, 19}));
  EXPECT_EQ(cap.colorModeList, v({1, 2})) << "each mode once";
  EXPECT_EQ(cap.duplexList, v({1, 3, 4}));
  EXPECT_EQ(cap.borderlessList, v({1, 2}));
  EXPECT_EQ(cap.printQualityList, v({1, 2, 3, 4}));
  EXPECT_EQ(cap.inputbinidList, v({4, 1})) << "in the order of the response";
  EXPECT_EQ(cap.multiTrayObjPosList, v({2, 1, 3}));
  EXPECT_TRUE(cap.printPurposeList.empty()) << "large-format lists stay empty";
  EXPECT_TRUE(cap.m_RollInputbinInfoList.empty());
  ASSERT_NE(cap.m_CommandSupportInfo, nullptr);
  const printer::CommandSupportInfo& s = *cap.m_CommandSupportInfo;
  EXPECT_EQ(s.discGuide, 2);
  EXPECT_TRUE(s.dateTime);
  EXPECT_EQ(s.printPreparation, 2);
  EXPECT_EQ(s.nextPage, 2);
  EXPECT_EQ(s.mediaDetectionOn, 1);
  EXPECT_EQ(s.mediaDetectionOff, 2);
  EXPECT_EQ(s.dataFormats, (std::array<bool, 8>{true, true, false, false, false, false, false, false}));
}

TEST(CapabilityParse, ListsOfALargeFormatPrinter) {
  CPrinterCapability cap;
  ASSERT_TRUE(cap.ParseCapability(sdktest::loadModel("large").capability));
  EXPECT_EQ(cap.sizeList, v({5, 34, 81}));
  EXPECT_TRUE(cap.m_UserDefinedSizeSupported);
  EXPECT_EQ(cap.inputbinidList, v({38, 39, 40, 37}));
  EXPECT_EQ(cap.multiTrayObjPosList, v({1, 2, 3}));
  EXPECT_EQ(cap.rollfitList, v({1, 2}));
  EXPECT_EQ(cap.paperSaveList, v({1, 2, 3}));
  EXPECT_EQ(cap.renderingResolutionList, v({1, 2}));
  EXPECT_EQ(cap.m_RollInputbinInfoList.size(), 4u);
  const std::string json = cap.toJsonString();
  EXPECT_NE(json.find("\"printableArea2\""), std::string::npos);
  EXPECT_NE(json.find("\"papersizeCustomWidthList\""), std::string::npos);
}
