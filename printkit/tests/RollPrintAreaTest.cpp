// The roll answers of a large-format capability and the print area a job
// sends, over status responses that list their rolls in either order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "PrinterTestSupport.h"
#include "printkit/jobs/PrintJob.h"
#include "printkit/printer/capability/PrinterCapability.h"

namespace printer = orvane::sdk::rendering::printer;
namespace jobs = orvane::sdk::rendering::jobs;
using Json = nlohmann::json;
using printer::CPrinterCapability;

namespace {

// A list of these fixes the order in which the status response names its papers. A width of 42000
// stands for a roll 420 mm wide.
struct Roll {
  const char* bin;  // the physical input bin the status names
  int32_t width;    // 1/100 mm
};

// A GetStatus response with one current paper per roll, in the order given.
std::string statusWith(const std::vector<Roll>& rolls) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
      "<cmd xmlns:oxel=\"http://schemas.orvane.example/printcmd/2008/common\">\n"
      "<oxel:contents>\n<oxel:operation>GetStatusResponse</oxel:operation>\n"
      "<oxel:param_set servicetype=\"print\">\n<oxel:response>OK</oxel:response>\n"
      "<oxel:status>idle</oxel:status>\n";
  // Each roll gives three elements tied together by the same physicalinputbin attribute. Paper
  // type and size are the same for every roll, so only the bin name and the width tell two rolls
  // apart.
  for (const Roll& r : rolls) {
    const std::string bin = std::string("physicalinputbin=\"") + r.bin + "\"";
    xml += "<oxel:currentpapertype " + bin + ">custom-media-type-orvane-9</oxel:currentpapertype>\n";
    xml += "<oxel:currentpapersize " + bin + ">iso_a2_420x594mm</oxel:currentpapersize>\n";
    xml += "<oxel:current_papersize_width " + bin + ">" + std::to_string(r.width) + "</oxel:current_papersize_width>\n";
  }
  return xml + "</oxel:param_set>\n</oxel:contents>\n</cmd>\n";
}

VESK_INPUTBIN_DEPENDENT_INFO bin(uint16_t code, uint16_t id, std::array<int32_t, 4> border,
                                 std::array<int32_t, 4> borderless) {
  // Value-initialised, so every field not set below is zero. Both margin arrays take exactly four
  // values in the order top, left, bottom, right.
  VESK_INPUTBIN_DEPENDENT_INFO b{};
  b.inputbin = code;
  b.inputbinid = id;
  std::copy(border.begin(), border.end(), b.margin_border);
  std::copy(borderless.begin(), borderless.end(), b.margin_borderless);
  return b;
}

// The automatic roll choice first, as the printer lists it, then the two
// rolls with margins (top, left, bottom, right) of their own.
void largeFormat(CPrinterCapability& cap) {
  // The tests below ask for a roll by its inputbinid (39 or 40), not by its inputbin code (5 or
  // 6). In the status, inputbin_p1 answers to id 39 and inputbin_p2 to id 40. The margins of the
  // two rolls differ, so a mixed-up roll shows in the margins as well as in the width.
  cap.m_PaperSizeTable = printer::LargeFormatPaperSizeTable();
  cap.m_RollInputbinInfoList = {bin(2, 38, {0, 0, 0, 0}, {0, 0, 0, 0}),
                                bin(5, 39, {300, 300, 300, 300}, {100, 150, 100, 150}),
                                bin(6, 40, {300, 500, 700, 500}, {0, 0, 0, 0})};
}

const std::vector<Roll> kInOrder = {{"inputbin_p1", 42000}, {"inputbin_p2", 61000}};
// The same rolls the other way round. Code that paired papers with bins by position rather than by
// bin name would give the wrong width for one of the two orders.
const std::vector<Roll> kReversed = {{"inputbin_p2", 61000}, {"inputbin_p1", 42000}};

}  // namespace

// The printable width is the roll width less the left and right margins, turned from 1/100 mm to
// 1/10 mm and then to dots, with fractions dropped. The height follows from the image's
// proportions and that already rounded width: 4889 * 2000 / 1000 = 9778, where the unrounded width
// 4889.76 would give 9779. The top and bottom margins are reported but not taken off the height.
TEST(RollPrintArea, RollFitAreasWhateverTheOrderOfTheRolls) {
  const struct {
    const char* name;
    // The value 1 for borderless selects the border margins and 2 the borderless ones.
    int32_t bin, borderless, dpi;
    uint32_t width, height;
    Json area;
  } cases[] = {
      // ((61000 - 500 - 500) / 10) * 600 / 254 = 14173; 14173 * 3000 / 4000 = 10629.
      {"roll 2, border, 600 dpi", 40, 1, 600, 4000, 3000,
       {{"width", 14173}, {"height", 10629}, {"marginTop", 300}, {"marginLeft", 500}, {"marginBottom", 700},
        {"marginRight", 500}}},
      // ((42000 - 600) / 10) * 300 / 254 = 4889; twice as tall as wide.
      {"roll 1, border, 300 dpi", 39, 1, 300, 1000, 2000,
       {{"width", 4889}, {"height", 9778}, {"marginTop", 300}, {"marginLeft", 300}, {"marginBottom", 300},
        {"marginRight", 300}}},
      // Borderless margins of the roll's own bin: ((42000 - 300) / 10) * 600 / 254 = 9850.
      {"roll 1, borderless", 39, 2, 600, 10, 10,
       {{"width", 9850}, {"height", 9850}, {"marginTop", 100}, {"marginLeft", 150}, {"marginBottom", 100},
        {"marginRight", 150}}},
      // An image far taller than wide: the height leaves 32 bits.
      {"tall image", 40, 1, 600, 1, 4000000000u,
       {{"width", 14173}, {"height", 56692000000000ull}, {"marginTop", 300}, {"marginLeft", 500},
        {"marginBottom", 700}, {"marginRight", 500}}},
  };
  for (const auto& order : {kInOrder, kReversed}) {
    for (const auto& c : cases) {
      CPrinterCapability cap;
      largeFormat(cap);
      const Json a = Json::parse(cap.GetPrintAreaForRollFit(statusWith(order), c.width, c.height, c.bin,
                                                            c.borderless, c.dpi));
      EXPECT_EQ(a["result"], "true") << c.name;
      // The whole area is compared as JSON, so a missing or extra field fails too. The width of
      // the first roll tells which order was running.
      EXPECT_EQ(a["printableArea"], c.area) << c.name << (order.front().width == 61000 ? " (reversed)" : "");
    }
  }
}

TEST(RollPrintArea, MarginsWiderThanTheRollLeaveNothingToPrint) {
  CPrinterCapability cap;
      largeFormat(cap);
  // 800 - 500 - 500 is -200, which must be answered as 0 and not as a negative or wrapped width.
  // The height is scaled from the width, so it is 0 as well.
  const Json a = Json::parse(cap.GetPrintAreaForRollFit(statusWith({{"inputbin_p2", 800}}), 4000, 3000, 40, 1, 600));
  EXPECT_EQ(a["printableArea"]["width"], 0);
  EXPECT_EQ(a["printableArea"]["height"], 0);
}

// The fixture supplies logged(), the log text that the failure cases search.
class RollFailures : public sdktest::PrinterTest {};

// The answer is the same for every failure, code 2002 with an area of empty strings, so only the
// log line tells which check refused the request. A missing size table is logged with the same
// words as a status that cannot be parsed.
TEST_F(RollFailures, EachFailureAnswersTheEmptyAreaAndNamesItselfInTheLog) {
  const std::string both = statusWith(kInOrder);
  const struct {
    const char* name;
    std::string status;
    uint32_t width;
    int32_t bin;
    bool noTable;
    const char* log;
  } cases[] = {
      {"automatic roll", both, 4000, 38, false, "inputbinid error(It is not roll paper.)"},
      {"cut sheet", both, 4000, 37, false, "inputbinid error(It is not roll paper.)"},
      {"zero width", both, 0, 40, false, "width error"},
      {"roll not loaded", statusWith({{"inputbin_p1", 42000}}), 4000, 40, false, "m_RollInputbinidList error"},
      {"no status", "<cmd/>", 4000, 40, false, "VESK_ParseStatusResponsePrint error"},
      {"capability read through no table", both, 4000, 40, true, "VESK_ParseStatusResponsePrint error"},
  };
  for (const auto& c : cases) {
    CPrinterCapability cap;
      largeFormat(cap);
    // The status itself is good here, so the missing table alone causes the failure.
    if (c.noTable) cap.m_PaperSizeTable = nullptr;
    const Json a = Json::parse(cap.GetPrintAreaForRollFit(c.status, c.width, 3000, c.bin, 1, 600));
    EXPECT_EQ(a["result"], "false") << c.name;
    EXPECT_EQ(a["code"], 2002) << c.name;
    EXPECT_EQ(a["message"], "Argument error") << c.name;
    EXPECT_EQ(a["printableArea"], Json::parse(R"({"height":"","marginBottom":"","marginLeft":"","marginRight":"",
                                                  "marginTop":"","width":""})"))
        << c.name;
    EXPECT_NE(logged().find(std::string("GetPrintAreaForRollFit : ") + c.log), std::string::npos) << c.name;
  }
  CPrinterCapability cap;
      largeFormat(cap);
  // The width list fails with an empty printableArea object, unlike the roll-fit answer, which
  // keeps its six fields as empty strings. The text is compared exactly, including the key order.
  EXPECT_EQ(cap.GetRollWidthList("<cmd/>"),
            R"({"code":2002,"message":"Argument error","printableArea":{},"result":"false"})");
}

TEST(RollPrintArea, RollWidthsByInputBin) {
  // The keys are the inputbinid values as strings, and they come out as 39 then 40 for both orders
  // of the status.
  const std::string expected = R"({"printableArea":{"39":{"width":42000},"40":{"width":61000}},"result":"true"})";
  for (const auto& order : {kInOrder, kReversed}) {
    CPrinterCapability cap;
      largeFormat(cap);
    EXPECT_EQ(cap.GetRollWidthList(statusWith(order)), expected);
    // The capability lists three bins, but the automatic choice has no paper in the status, so two
    // remain.
    EXPECT_EQ(cap.m_RollInputbinidList.size(), 2u) << "the lists hold this status's rolls only";
  }
  // A paper in a bin the capability does not list is no roll.
  CPrinterCapability cap;
      largeFormat(cap);
  EXPECT_EQ(cap.GetRollWidthList(statusWith({{"inputbin_p4", 30000}, {"inputbin_p1", 42000}})),
            R"({"printableArea":{"39":{"width":42000}},"result":"true"})");
}

// The area is the paper less the margins, in 1/100 mm. With rotate 3 the bottom margin becomes the
// left one: A4 on roll 2 then starts at 700, 500 and measures 29700 - 1000 by 21000 - 1000. A
// table size swaps its sides when turned, while the user-defined size 81 keeps its width and
// height and only the margins turn.
TEST(RollPrintArea, JobPrintAreasInTheirSettings) {
  CPrinterCapability cap;
  largeFormat(cap);
  const struct {
    const char* name;
    uint16_t size, bin, borderless, rotate;
    int32_t customWidth, customHeight;
    bool ok;
    std::array<int32_t, 4> area;  // left, top, width, height
  } cases[] = {
      // A4 (21000 x 29700) on roll 2: margins top 300, left 500, bottom 700, right 500.
      {"upright", 4, 40, 1, 0xFFFF, 0, 0, true, {500, 300, 21000 - 1000, 29700 - 1000}},
      {"turned", 4, 40, 1, 3, 0, 0, true, {700, 500, 29700 - 1000, 21000 - 1000}},
      {"borderless", 4, 39, 2, 0xFFFF, 0, 0, true, {150, 100, 21000 - 300, 29700 - 200}},
      // The user-defined size is taken as given, also turned.
      {"user-defined, turned", 81, 40, 1, 3, 50000, 90000, true, {700, 500, 50000 - 1000, 90000 - 1000}},
      {"margins wider than the paper", 81, 40, 1, 0xFFFF, 600, 900, true, {500, 300, 0, 0}},
      {"no such bin", 4, 37, 1, 0xFFFF, 0, 0, false, {}},
      {"paper without dimensions", 0, 40, 1, 0xFFFF, 0, 0, false, {}},
      {"paper beyond the table", 86, 40, 1, 0xFFFF, 0, 0, false, {}},
      {"user-defined size not given", 81, 40, 1, 0xFFFF, -1, -1, false, {}},
  };
  for (const auto& c : cases) {
    VESK_PRINT_SETTINGS s{};
    s.papersize = c.size;
    s.inputbin = c.bin;
    s.borderlessprint = c.borderless;
    s.rotate = c.rotate;
    s.papersize_custom_width = c.customWidth;
    s.papersize_custom_height = c.customHeight;
    // An assertion, so a wrong return value ends the test before an area that may not have been
    // set is compared.
    ASSERT_EQ(cap.SetPrintareaSetting(s), c.ok) << c.name;
    if (!c.ok) continue;
    // Margins wider than the paper still succeed: 600 - 1000 and 900 - 1000 both become 0, while
    // left and top keep their margin values of 500 and 300.
    EXPECT_EQ((std::array<int32_t, 4>{s.printarea_left, s.printarea_top, s.printarea_width, s.printarea_height}),
              c.area)
        << c.name;
  }
}

namespace {

// A job cannot be built without print paths. The test below starts no print, so both answer an
// empty run.
struct NoPaths : jobs::IJobPrintPaths {
  jobs::JobRun StartPrint(jobs::CPrintJob&, const std::string&) override { return {}; }
  jobs::JobRun startDriverPrint(jobs::CPrintJob&, const std::string&) override { return {}; }
};

}  // namespace

TEST(RollPrintArea, AJobSendsItsLargeFormatSettingsAndItsArea) {
  CPrinterCapability cap;
      largeFormat(cap);
  NoPaths paths;
  jobs::CPrintJob job(1, paths);
  job.settings.rollfit = 1;
  job.settings.rotate = 3;
  job.settings.renderingResolution = 2;
  // A purpose of -1 in the job's settings arrives in the record as 0xFFFF.
  job.settings.printPurpose = -1;
  job.settings.papersizeCustomWidth = 50000;
  job.settings.papersizeCustomHeight = 90000;
  VESK_PRINT_SETTINGS s{};
  s.papersize = 81;
  s.inputbin = 40;
  // Set to a real level so that the check for 0xFFFF below proves the call overwrites it.
  s.printquality_level = 3;
  EXPECT_FALSE(job.setRollPrintArea(s)) << "no capability to take margins from";
  // The job gets its own copy of the capability, so later changes to cap would not reach it.
  job.capability = std::make_shared<const CPrinterCapability>(cap);
  ASSERT_TRUE(job.setRollPrintArea(s));
  EXPECT_EQ(s.printquality_level, 0xFFFF);
  EXPECT_EQ(s.rollfit, 1);
  EXPECT_EQ(s.rotate, 3);
  EXPECT_EQ(s.rendering_resolution, 2);
  EXPECT_EQ(s.print_purpose, 0xFFFF);
  EXPECT_EQ(s.papersize_custom_width, 50000);
  // The job's custom size and rotation have to be in the record before the area is worked out:
  // 50000 - 300 - 700 = 49000 and 90000 - 500 - 500 = 89000, starting at the bottom margin 700.
  EXPECT_EQ((std::array<int32_t, 4>{s.printarea_left, s.printarea_top, s.printarea_width, s.printarea_height}),
            (std::array<int32_t, 4>{700, 500, 49000, 89000}));
  // Another size keeps the record's custom size as it was.
  s.papersize = 4;
  // The value 7 differs from the job's own 50000, so a copy made for a size other than 81 would
  // show.
  s.papersize_custom_width = 7;
  ASSERT_TRUE(job.setRollPrintArea(s));
  EXPECT_EQ(s.papersize_custom_width, 7);
}
