#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandFixtures.h"

using commandtest::fixture;
using commandtest::len;

namespace {

const VESK_PAPERSIZE_TABLE* sizes() { return VESK_BuiltinPaperSizeTable(); }

std::vector<int> capList(const std::string& xml, int32_t kind, int32_t* result = nullptr) {
  uint16_t* list = nullptr;
  int32_t n = 0;
  int32_t r = VESK_GetCapabilityList(sizes(), xml.c_str(), len(xml), kind, &list, &n);
  if (result) *result = r;
  std::vector<int> out;
  if (r != 0) return out;
  for (int32_t i = 0; i < n; ++i) out.push_back(list[i]);
  EXPECT_EQ(list[n], 0xFFFF);
  EXPECT_EQ(VESK_FreeList(list), -3);
  return out;
}

TEST(CommandResponse, ResultOperationAndDeviceId) {
  const std::string cap = fixture("cap_consumer.xml");
  const std::string ng = fixture("cap_refused.xml");
  EXPECT_EQ(VESK_CheckResponseResult(cap.c_str(), len(cap), 2), 0);
  EXPECT_EQ(VESK_CheckResponseResult(cap.c_str(), len(cap), 4), -5);
  EXPECT_EQ(VESK_CheckResponseResult(ng.c_str(), len(ng), 2), -6);
  EXPECT_EQ(VESK_CheckResponseResult(ng.c_str(), len(ng), 31), -2);
  std::string noAnswer = "<?xml version=\"1.0\" ?><cmd xmlns:oxel=\"" VESK_NS_COMMON_2008
                         "\"><oxel:contents><oxel:operation>GetCapabilityResponse</oxel:operation></oxel:contents></cmd>";
  EXPECT_EQ(VESK_CheckResponseResult(noAnswer.c_str(), len(noAnswer), 2), -6);
  uint16_t op = 0, service = 0;
  EXPECT_EQ(VESK_ParseResponseOperation(cap.c_str(), len(cap), &op, &service), 0);
  EXPECT_EQ(op, 2);
  EXPECT_EQ(service, 0);
  char cmd[VESK_COMMAND_LIMIT_SHORT];
  int32_t n = 0;
  VESK_REQUEST_PARAM req{1, 0, nullptr};
  ASSERT_EQ(VESK_MakeCommand_GetStatus(&req, cmd, nullptr, &n), 0);
  EXPECT_EQ(VESK_ParseResponseOperation(cmd, static_cast<uint32_t>(n), &op, &service), -2);
  EXPECT_EQ(op, 13);

  struct {
    const char* file;
    int32_t supported;
  } ids[] = {{"deviceid_supported.txt", 2}, {"deviceid_unsupported.txt", 1}, {"deviceid_no_cmd.txt", 1}};
  for (const auto& c : ids) {
    std::string id = fixture(c.file);
    EXPECT_EQ(VESK_IsCommandSetSupported(id.c_str(), static_cast<int32_t>(id.size())), c.supported) << c.file;
  }
  const char* id = "MFG:X;CMD:OXEL,ABC;MDL:Y;";
  int32_t field = 0;
  const char* p = VESK_GetDeviceIdCommandSet(id, 25, &field);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p, static_cast<size_t>(field)), "OXEL,ABC");
  EXPECT_EQ(VESK_GetDeviceIdCommandSet("MFG:X;CMD:OXEL", 14, &field), nullptr);
  VESK_VALUE_LIST_REQUEST r = VESK_PrintRequest(VESK_PRINT_PATH_FORMAT, "mismatch_mode", 0, VESK_TABLE(MISMATCH_MODE));
  EXPECT_EQ(VESK_CheckCapabilityValue(cap.c_str(), len(cap), 3, &r, 3), -2);
  EXPECT_EQ(VESK_CheckCapabilityValue(cap.c_str(), len(cap), 3, &r, 0), 2);
  EXPECT_EQ(VESK_CheckCapabilityValue(cap.c_str(), len(cap), 5, &r, 0), 1);
  r.elementName = "nothing_here";
  EXPECT_EQ(VESK_CheckCapabilityValue(cap.c_str(), len(cap), 1, &r, 0), 0xFFFF);
}

TEST(CommandCapability, ListsOfTheConsumerPrinter) {
  const std::string cap = fixture("cap_consumer.xml");
  struct {
    int32_t kind;
    std::vector<int> rows;
  } cases[] = {
      {VESK_CAP_PAPERTYPE, {1, 7, 12, 19}},  // by order: 1, 10, 18, 371
      {VESK_CAP_PAPERSIZE, {1, 4, 9, 16}},
      {VESK_CAP_DUPLEXPRINT, {1, 3, 4}},
      {VESK_CAP_BORDERLESSPRINT, {1, 2}},
      {VESK_CAP_PRINTCOLORMODE, {1, 2}},
      {VESK_CAP_PRINTQUALITY, {1, 2, 3, 4}},
      {VESK_CAP_INPUTBINID, {4, 1}},
      {VESK_CAP_PAPERGAP_CAPM, {1, 2}},
      {VESK_CAP_LOADINGMEDIATYPE_CAPM, {1, 3}},
      {VESK_CAP_INPUTBIN, {5, 6}},
      {VESK_CAP_MULTITRAY_OBJECT_POS, {2, 1, 3}},
      {VESK_CAP_PRINTQUALITY_LEVEL, {1, 2, 3, 4}},
      {VESK_CAP_CUSTOM_PAPERTYPE, {1}},
      {VESK_CAP_PRINTCOLORMODE_INTENT, {1, 3, 4, 5, 8}},
      {VESK_CAP_PRINTAREA_LEFT, {2}},
      {VESK_CAP_PRINTAREA_WIDTH, {1}},
      {VESK_CAP_IMAGECORRECTION, {1, 2}},
      {VESK_CAP_SHARPNESS, {1, 2, 3}},
      {VESK_CAP_PRINTSCALING, {1, 2}},
      {VESK_CAP_BORDERLESSEXTENSION, {1, 2, 3}},
  };
  for (const auto& c : cases) EXPECT_EQ(capList(cap, c.kind), c.rows) << "kind " << c.kind;
  int32_t r = 0;
  capList(cap, VESK_CAP_ROLLFIT, &r);
  EXPECT_EQ(r, -7);
  capList(cap, 27, &r);
  EXPECT_EQ(r, -2);
  int32_t lo = 0, hi = 0;
  EXPECT_EQ(VESK_GetSpotColorFilterRange(cap.c_str(), len(cap), &lo, &hi), 0);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 16);
  EXPECT_EQ(VESK_ParseCapabilityResponsePrint_NextPage(cap.c_str(), len(cap)), 2);
  EXPECT_EQ(VESK_ParseCapabilityResponsePrint_PrintPreparation(cap.c_str(), len(cap)), 2);
  EXPECT_EQ(VESK_ParseCapabilityResponsePrint_MediaDetection(cap.c_str(), len(cap), 2), 2);
  EXPECT_EQ(VESK_ParseCapabilityResponsePrint_DateTime(cap.c_str(), len(cap)), 2);
  EXPECT_EQ(VESK_ParseCapabilityResponsePrint_HostEnvironment(cap.c_str(), len(cap)), 1);
  EXPECT_EQ(VESK_IsPapergapWideRecommended(cap.c_str(), len(cap), 12), 1);
  EXPECT_EQ(VESK_IsPapergapWideRecommended(cap.c_str(), len(cap), 1), 0);
  EXPECT_EQ(VESK_FreeList(nullptr), -2);
}

TEST(CommandCapability, DependentRecordsOfTheConsumerPrinter) {
  const std::string cap = fixture("cap_consumer.xml");
  int32_t index = -1;
  ASSERT_EQ(VESK_ParseCapabilityResponsePrint_PapersizeDependentInfo(sizes(), cap.c_str(), len(cap), &index, nullptr), 0);
  EXPECT_EQ(index, 4);
  VESK_PAPERSIZE_DEPENDENT_INFO ps;
  ps.version = 4;
  VESK_InitPapersizeDependentInfo(&ps);
  index = 4;
  EXPECT_EQ(VESK_ParseCapabilityResponsePrint_PapersizeDependentInfo(sizes(), cap.c_str(), len(cap), &index, &ps), -2);
  index = 1;  // a4
  ps.version = 3;
  EXPECT_EQ(VESK_ParseCapabilityResponsePrint_PapersizeDependentInfo(sizes(), cap.c_str(), len(cap), &index, &ps), -8);
  ps.version = 4;
  ASSERT_EQ(VESK_ParseCapabilityResponsePrint_PapersizeDependentInfo(sizes(), cap.c_str(), len(cap), &index, &ps), 0);
  EXPECT_EQ(ps.papersize, 4);
  EXPECT_EQ(ps.printarea_borderless_height, 7096);
  EXPECT_EQ(ps.margin_borderless[3], -20);
  EXPECT_EQ(ps.margin_duplex[2], 150);
  EXPECT_EQ(ps.availableinputbin[1], 6);
  EXPECT_EQ(ps.availableinputbin[2], 0xFFFF);

  VESK_PAPERTYPE_DEPENDENT_INFO pt;
  pt.version = 4;
  VESK_InitPapertypeDependentInfo(&pt);
  index = 0;  // stationery
  ASSERT_EQ(VESK_ParseCapabilityResponsePrint_PapertypeDependentInfo(cap.c_str(), len(cap), &index, &pt), 0);
  EXPECT_EQ(pt.borderless_off, 2);
  EXPECT_EQ(pt.borderless_on, 1);
  EXPECT_EQ(std::vector<int>(pt.duplexprint, pt.duplexprint + 4), (std::vector<int>{1, 3, 4, 0xFFFF}));
  EXPECT_EQ(std::vector<int>(pt.printquality[1][1], pt.printquality[1][1] + 4), (std::vector<int>{2, 3, 4, 0xFFFF}));
  EXPECT_EQ(std::vector<int>(pt.printquality[2][1], pt.printquality[2][1] + 3), (std::vector<int>{3, 4, 0xFFFF}));
  EXPECT_EQ(pt.printquality[1][2][0], 0xFFFF);  // ON not available on plain paper

  VESK_INPUTBIN_DEPENDENT_INFO* bins = nullptr;
  int32_t count = 0;
  ASSERT_EQ(VESK_ParseCapabilityResponsePrint_InputbinDependentInfo(cap.c_str(), len(cap), &bins, &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(bins[0].inputbinid, 4);
  EXPECT_EQ(bins[1].margin_border[0], 40);
  EXPECT_EQ(bins[1].margin_borderless[0], 0);  // a number the printer does not give
  VESK_FreeList(bins);
  EXPECT_EQ(VESK_InputbinToInputbinId(cap.c_str(), len(cap), 6), 1);
  EXPECT_EQ(VESK_InputbinIdToInputbin(cap.c_str(), len(cap), 4), 5);
  EXPECT_EQ(VESK_InputbinIdToInputbin(cap.c_str(), len(cap), 9), 0xFFFF);

  VESK_STARTJOB_CAPABILITY_INFO sj;
  ASSERT_EQ(VESK_ParseCapabilityResponsePrint_StartJobCapabilityInfo(cap.c_str(), len(cap), &sj), 0);
  EXPECT_EQ(std::vector<int>(sj.job_execution_mode, sj.job_execution_mode + 3), (std::vector<int>{1, 3, 0xFFFF}));
  EXPECT_EQ(sj.box_min, 1);
  EXPECT_EQ(sj.box_max, 20);
  EXPECT_EQ(sj.jobname, 2);
  EXPECT_EQ(sj.jkey1, 1);
  VESK_SETJOB_CAPABILITY_INFO setJob;
  ASSERT_EQ(VESK_ParseCapabilityResponsePrint_SetJobCapabilityInfo(cap.c_str(), len(cap), &setJob), 0);
  EXPECT_EQ(setJob.jobcopies_max, 99);
  EXPECT_EQ(setJob.mismatch_mode[2], 3);
  VESK_ENDJOB_INFO end{1, 0};
  ASSERT_EQ(VESK_ParseCapabilityResponsePrint_EndJobInfo(cap.c_str(), len(cap), &end), 0);
  EXPECT_EQ(end.continue_supported, 2);
}

TEST(CommandCapability, LargeFormatPrinterWithOwnPrefixes) {
  const std::string cap = fixture("cap_largeformat.xml");
  EXPECT_EQ(capList(cap, VESK_CAP_PAPERSIZE), (std::vector<int>{5, 34, 81}));
  EXPECT_EQ(capList(cap, VESK_CAP_INPUTBINID), (std::vector<int>{38, 39, 40, 37}));
  EXPECT_EQ(capList(cap, VESK_CAP_CUSTOM_PAPERTYPE), (std::vector<int>{1, 21}));
  EXPECT_EQ(capList(cap, VESK_CAP_PRINTCOLORMODE_INTENT), (std::vector<int>{1, 3, 4, 5, 6}));
  EXPECT_EQ(capList(cap, VESK_CAP_PRINTAREA_HEIGHT), (std::vector<int>{2}));
  EXPECT_EQ(VESK_ParseCapabilityResponsePrint_HostEnvironment(cap.c_str(), len(cap)), 7);
  int32_t index = 1;  // a2, listed in the print namespace
  VESK_PAPERSIZE_DEPENDENT_INFO ps;
  ps.version = 4;
  VESK_InitPapersizeDependentInfo(&ps);
  ASSERT_EQ(VESK_ParseCapabilityResponsePrint_PapersizeDependentInfo(sizes(), cap.c_str(), len(cap), &index, &ps), 0);
  EXPECT_EQ(ps.nameSpace, 2);
  EXPECT_EQ(ps.printarea_border_width, 9920);
  EXPECT_EQ(std::vector<int>(ps.availableinputbin, ps.availableinputbin + 5), (std::vector<int>{2, 5, 6, 7, 0xFFFF}));
  VESK_INPUTBIN_DEPENDENT_INFO* bins = nullptr;
  int32_t count = 0;
  ASSERT_EQ(VESK_ParseCapabilityResponsePrint_InputbinDependentInfo(cap.c_str(), len(cap), &bins, &count), 0);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(bins[1].papersize_custom_height_recommended_max, 180000);
  EXPECT_EQ(bins[1].papersize_custom_width_min, 2540);
  EXPECT_EQ(bins[1].papersize_custom_height_max, 1800000);
  VESK_FreeList(bins);
  VESK_PAPERTYPE_DEPENDENT_INFO pt;
  pt.version = 4;
  VESK_InitPapertypeDependentInfo(&pt);
  index = 1;  // custom, whose qualities fall back to the base list
  ASSERT_EQ(VESK_ParseCapabilityResponsePrint_PapertypeDependentInfo(cap.c_str(), len(cap), &index, &pt), 0);
  EXPECT_EQ(pt.papertype, 28);
  EXPECT_EQ(pt.printquality[1][1][0], 3);
  EXPECT_EQ(pt.printquality[1][1][1], 0xFFFF);
  VESK_STARTJOB_CAPABILITY_INFO sj;
  ASSERT_EQ(VESK_ParseCapabilityResponsePrint_StartJobCapabilityInfo(cap.c_str(), len(cap), &sj), 0);
  EXPECT_EQ(sj.box_min, 5);
  EXPECT_EQ(sj.box_max, 5);
  EXPECT_EQ(sj.job_execution_mode[0], 0xFFFF);
}

TEST(CommandCapability, HostileListsStayInsideTheirRecords) {
  // ON several times with two staple sides, and more input bins than slots.
  std::string cap = fixture("cap_consumer.xml");
  auto replace = [&](const std::string& from, const std::string& to) {
    size_t at = cap.find(from);
    ASSERT_NE(at, std::string::npos);
    cap.replace(at, from.size(), to);
  };
  replace("<oxel:duplexprint papertype=\"stationery\">OFF,ON</oxel:duplexprint>",
          "<oxel:duplexprint papertype=\"stationery\">ON,ON,ON,OFF</oxel:duplexprint>");
  VESK_PAPERTYPE_DEPENDENT_INFO pt;
  pt.version = 4;
  VESK_InitPapertypeDependentInfo(&pt);
  int32_t index = 0;
  ASSERT_EQ(VESK_ParseCapabilityResponsePrint_PapertypeDependentInfo(cap.c_str(), len(cap), &index, &pt), 0);
  EXPECT_EQ(std::vector<int>(pt.duplexprint, pt.duplexprint + 6), (std::vector<int>{1, 3, 4, 0xFFFF, 0xFFFF, 0xFFFF}));
  replace("<oxel:availableinputbin papertype=\"stationery\">inputbin_p1,inputbin_p2</oxel:availableinputbin>",
          "<oxel:availableinputbin papertype=\"stationery\">auto,auto,auto,auto,auto,auto,auto,auto,auto,auto,auto"
          "</oxel:availableinputbin>");
  EXPECT_EQ(VESK_ParseCapabilityResponsePrint_PapertypeDependentInfo(cap.c_str(), len(cap), &index, &pt), -2);
  std::string bad = fixture("cap_largeformat.xml");
  size_t at = bad.find(">ROLL_01<");
  bad.replace(at, 9, ">ROLL_99<");
  VESK_INPUTBIN_DEPENDENT_INFO* bins = nullptr;
  int32_t count = 0;
  EXPECT_EQ(VESK_ParseCapabilityResponsePrint_InputbinDependentInfo(bad.c_str(), len(bad), &bins, &count), -7);
  EXPECT_EQ(bins, nullptr);
  std::string ng = fixture("cap_refused.xml");
  int32_t r = 0;
  capList(ng, VESK_CAP_PAPERTYPE, &r);
  EXPECT_EQ(r, -6);
}

}  // namespace
