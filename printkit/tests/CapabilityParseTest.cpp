/*
 * Feeds recorded and altered capability responses to the parser and checks the judgement, the code
 * lists and the support flags it derives from them. The judgement comes first: a response judged
 * NonSupport makes the parse fail, while Consumer and Large responses go on to fill the lists. The
 * last test compares the two paper-size tables behind the size codes with each other and with the
 * paper dimension table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PrinterChannelSupport.h"
#include "printkit/printer/capability/PrinterCapability.h"

namespace printer = orvane::sdk::rendering::printer;
using printer::CPrinterCapability;
using printer::Judgement;

namespace {

// Changes the first occurrence only. A text that is not found is reported as a test failure and
// the input comes back unchanged, so a model file that was edited cannot quietly turn a case into
// a test of the unaltered response.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Gives the expected lists a vector type; the parentheses of the call also keep the commas inside
// the braces from splitting the arguments of the EXPECT macros.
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
    // The return value is false exactly for NonSupport, so a caller may test either the result or
    // the judgement.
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
  // Ends the test on a null pointer, since the reference below dereferences it.
  ASSERT_NE(cap.m_CommandSupportInfo, nullptr);
  const printer::CommandSupportInfo& s = *cap.m_CommandSupportInfo;
  EXPECT_EQ(s.discGuide, 2);
  EXPECT_TRUE(s.dateTime);
  EXPECT_EQ(s.printPreparation, 2);
  EXPECT_EQ(s.nextPage, 2);
  EXPECT_EQ(s.mediaDetectionOn, 1);
  EXPECT_EQ(s.mediaDetectionOff, 2);
  // The outer parentheses are needed: without them the macro would take each comma in the braces
  // as the start of another argument.
  EXPECT_EQ(s.dataFormats, (std::array<bool, 8>{true, true, false, false, false, false, false, false}));
}

TEST(CapabilityParse, ListsOfALargeFormatPrinter) {
  CPrinterCapability cap;
  ASSERT_TRUE(cap.ParseCapability(sdktest::loadModel("large").capability));
  EXPECT_EQ(cap.sizeList, v({5, 34, 81}));
  EXPECT_TRUE(cap.m_UserDefinedSizeSupported);
  // The four input bins match the four roll records expected below, and the order is not sorted:
  // 37 comes last.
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

// The sheets only large-format printers take have their own names and codes,
// each naming the size the paper dimension table gives its id.
TEST(CapabilityParse, TheLargeSheetsHaveWordsOfTheirSize) {
  const VESK_PAPERSIZE_TABLE* large = printer::LargeFormatPaperSizeTable();
  const VESK_PAPERSIZE_TABLE* standard = printer::StandardPaperSizeTable();
  ASSERT_NE(large, standard);
  // Both tables are indexed by paper-size id, so equal row counts let one id be looked up in
  // either of them.
  ASSERT_EQ(large->rowCount, standard->rowCount);
  const struct {
    int first, last;
  } ranges[] = {{31, 33}, {35, 42}, {44, 46}, {48, 48}, {50, 77}};
  for (const auto& r : ranges)
    for (int id = r.first; id <= r.last; ++id) {
      SCOPED_TRACE("paper-size id " + std::to_string(id));
      // The standard table has the row but no word for it, so a name met in a response cannot lead
      // to this id there.
      EXPECT_EQ(standard->rows[id].name, nullptr);
      const char* name = large->rows[id].name;
      ASSERT_NE(name, nullptr);
      EXPECT_GE(large->rows[id].value, 0);
      // "<kind>_<width>x<height>mm" or "...in", against the table's 1/100 mm.
      const std::string text = name;
      // The last underscore starts the measurements, as the part before may hold others: in
      // na_arch-e_36x48in the size begins at 36.
      const size_t size = text.rfind('_') + 1, by = text.find('x', size);
      const bool inches = text.ends_with("in");
      const double unit = inches ? 2540.0 : 100.0;
      // stod stops at the first character that is no part of the number, so 48in reads as 48. An
      // inch is 2540 hundredths of a millimetre: 36 x 48 in gives 91440 x 121920. The tolerance of
      // 50 below is half a millimetre, for rounded names.
      const double w = std::stod(text.substr(size, by - size)) * unit, h = std::stod(text.substr(by + 1)) * unit;
      EXPECT_NEAR(w, printer::PaperDimensionTable[id].first, 50) << text;
      EXPECT_NEAR(h, printer::PaperDimensionTable[id].second, 50) << text;
      // A word found in two rows would leave the id of a listed sheet ambiguous.
      for (int other = 0; other < large->rowCount; ++other)
        if (other != id && large->rows[other].name != nullptr) {
          EXPECT_STRNE(large->rows[other].name, name);
        }
    }
  // The rows both tables know keep their words and codes.
  for (int id = 0; id < standard->rowCount; ++id)
    if (standard->rows[id].name != nullptr) {
      EXPECT_STREQ(large->rows[id].name, standard->rows[id].name) << id;
      EXPECT_EQ(large->rows[id].value, standard->rows[id].value) << id;
    }

  // A large-format printer that lists A0 and 36 x 48 in keeps them in its list.
  CPrinterCapability cap;
  ASSERT_TRUE(cap.ParseCapability(replaced(sdktest::loadModel("large").capability, "iso_a2_420x594mm,UserDefinitionSize",
                                           "iso_a2_420x594mm,iso_a0_841x1189mm,na_arch-e_36x48in,UserDefinitionSize")));
  // The two added sheets appear as 31 and 50 between 34 and 81, where the response names them; the
  // list is not sorted by code.
  EXPECT_EQ(cap.sizeList, v({5, 34, 31, 50, 81}));
}
