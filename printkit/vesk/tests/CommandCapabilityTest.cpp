/*
 * Checks the readers that turn a printer's response into lists, ranges and records, first on the
 * answers of two printers and then on altered copies of them. capList reads one list, checks its
 * end mark and frees it. The later helpers flatten a reader's result code and values into one text
 * such as "0:1,2,", so that one table can compare readers of different shape, and edited makes the
 * altered answers. Row lists end with 0xFFFF, and the dependent records need their version set
 * before they are read.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "CommandFixtures.h"

using commandtest::fixture;
using commandtest::len;

namespace {

const VESK_PAPERSIZE_TABLE* sizes() { return VESK_BuiltinPaperSizeTable(); }

// An empty vector can mean a failed read, so callers that care pass result. The rows are copied
// out before the list goes back to the library that allocated it.
std::vector<int> capList(const std::string& xml, int32_t kind, int32_t* result = nullptr) {
  uint16_t* list = nullptr;
  int32_t n = 0;
  int32_t r = VESK_GetCapabilityList(sizes(), xml.c_str(), len(xml), kind, &list, &n);
  if (result) *result = r;
  std::vector<int> out;
  if (r != 0) return out;
  for (int32_t i = 0; i < n; ++i) out.push_back(list[i]);
  EXPECT_EQ(list[n], 0xFFFF);
  // -3 is the answer expected for a list that was handed over to be freed; a null list gives -2.
  EXPECT_EQ(VESK_FreeList(list), -3);
  return out;
}

TEST(CommandResponse, ResultOperationAndDeviceId) {
  const std::string cap = fixture("cap_consumer.xml");
  const std::string ng = fixture("cap_refused.xml");
  EXPECT_EQ(VESK_CheckResponseResult(cap.c_str(), len(cap), 2), 0);
  // The same answer checked against another operation gives -5, while a refusal by the printer
  // gives -6 and an operation number that is not accepted gives -2.
  EXPECT_EQ(VESK_CheckResponseResult(cap.c_str(), len(cap), 4), -5);
  EXPECT_EQ(VESK_CheckResponseResult(ng.c_str(), len(ng), 2), -6);
  EXPECT_EQ(VESK_CheckResponseResult(ng.c_str(), len(ng), 31), -2);
  // The operation is the right one but there is no response element, and that counts as refused,
  // not as success.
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
  // A command is no response, so the result is -2, yet the operation found in it is still stored:
  // 13 for GetStatus.
  EXPECT_EQ(VESK_ParseResponseOperation(cmd, static_cast<uint32_t>(n), &op, &service), -2);
  EXPECT_EQ(op, 13);

  struct {
    const char* file;
    int32_t supported;
  } ids[] = {{"deviceid_supported.txt", 2}, {"deviceid_unsupported.txt", 1}, {"deviceid_no_cmd.txt", 1}};
  // 2 means supported and 1 not supported; a device id without a command field counts as not
  // supported and not as an error.
  for (const auto& c : ids) {
    std::string id = fixture(c.file);
    EXPECT_EQ(VESK_IsCommandSetSupported(id.c_str(), static_cast<int32_t>(id.size())), c.supported) << c.file;
  }
  const char* id = "MFG:X;CMD:OXEL,ABC;MDL:Y;";
  int32_t field = 0;
  const char* p = VESK_GetDeviceIdCommandSet(id, 25, &field);
  ASSERT_NE(p, nullptr);
  // The field is taken by its reported length, 8 for "OXEL,ABC", as other fields follow it in the
  // id.
  EXPECT_EQ(std::string(p, static_cast<size_t>(field)), "OXEL,ABC");
  // A command field that the text ends without a closing semicolon is not accepted.
  EXPECT_EQ(VESK_GetDeviceIdCommandSet("MFG:X;CMD:OXEL", 14, &field), nullptr);
  VESK_VALUE_LIST_REQUEST r = VESK_PrintRequest(VESK_PRINT_PATH_FORMAT, "mismatch_mode", 0, VESK_TABLE(MISMATCH_MODE));
  EXPECT_EQ(VESK_CheckCapabilityValue(cap.c_str(), len(cap), 3, &r, 3), -2);
  // With a last argument of 0 the answer is 2 for a row the printer lists, here 3, and 1 for one
  // it does not, here 5. An element missing from the capability gives 0xFFFF, so unknown stays
  // apart from not supported; a last argument of 3 is refused.
  EXPECT_EQ(VESK_CheckCapabilityValue(cap.c_str(), len(cap), 3, &r, 0), 2);
  EXPECT_EQ(VESK_CheckCapabilityValue(cap.c_str(), len(cap), 5, &r, 0), 1);
  r.elementName = "nothing_here";
  EXPECT_EQ(VESK_CheckCapabilityValue(cap.c_str(), len(cap), 1, &r, 0), 0xFFFF);
}

TEST(CommandCapability, ListsOfTheConsumerPrinter) {
  const std::string cap = fixture("cap_consumer.xml");
  // The numbers are table rows, and their order is part of the check. The bin ids {4, 1} line up
  // with the bins {5, 6}: bin 5 has id 4 and bin 6 has id 1, which the conversion calls in the
  // next test confirm.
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
  // ROLLFIT is a named kind that gives no rows for this printer, hence -7; the number 27 is not
  // accepted as a kind, hence -2.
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
  // This reader answers 1 or 0, unlike the checks above, where 2 is the yes. Papertype 12 being
  // recommended is also why the builder tests find a wide paper gap for it.
  EXPECT_EQ(VESK_IsPapergapWideRecommended(cap.c_str(), len(cap), 12), 1);
  EXPECT_EQ(VESK_IsPapergapWideRecommended(cap.c_str(), len(cap), 1), 0);
  EXPECT_EQ(VESK_FreeList(nullptr), -2);
}

TEST(CommandCapability, DependentRecordsOfTheConsumerPrinter) {
  const std::string cap = fixture("cap_consumer.xml");
  // An index of -1 with no record asks for the number of records, which comes back in the index.
  // Four records make 0 to 3 the valid indexes, so 4 is refused below.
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
  // A record whose version is not the expected one is refused with -8 even though the index is
  // valid.
  EXPECT_EQ(VESK_ParseCapabilityResponsePrint_PapersizeDependentInfo(sizes(), cap.c_str(), len(cap), &index, &ps), -8);
  ps.version = 4;
  ASSERT_EQ(VESK_ParseCapabilityResponsePrint_PapersizeDependentInfo(sizes(), cap.c_str(), len(cap), &index, &ps), 0);
  EXPECT_EQ(ps.papersize, 4);
  EXPECT_EQ(ps.printarea_borderless_height, 7096);
  EXPECT_EQ(ps.margin_borderless[3], -20);
  EXPECT_EQ(ps.margin_duplex[2], 150);
  EXPECT_EQ(ps.availableinputbin[1], 6);
  // Two bins are available, so the end mark stands in the third slot; slots after it carry no bin.
  EXPECT_EQ(ps.availableinputbin[2], 0xFFFF);

  VESK_PAPERTYPE_DEPENDENT_INFO pt;
  pt.version = 4;
  VESK_InitPapertypeDependentInfo(&pt);
  index = 0;  // stationery
  ASSERT_EQ(VESK_ParseCapabilityResponsePrint_PapertypeDependentInfo(cap.c_str(), len(cap), &index, &pt), 0);
  // 2 is available and 1 is not, so plain paper prints with borders only.
  EXPECT_EQ(pt.borderless_off, 2);
  EXPECT_EQ(pt.borderless_on, 1);
  // The printer lists OFF and ON. ON becomes the two rows 3 and 4, one for each staple side, so
  // two words give three rows.
  EXPECT_EQ(std::vector<int>(pt.duplexprint, pt.duplexprint + 4), (std::vector<int>{1, 3, 4, 0xFFFF}));
  // The second index is the borderless row, 1 for off and 2 for on. Indexes are row numbers
  // starting at 1, so they are used without subtracting one.
  EXPECT_EQ(std::vector<int>(pt.printquality[1][1], pt.printquality[1][1] + 4), (std::vector<int>{2, 3, 4, 0xFFFF}));
  EXPECT_EQ(std::vector<int>(pt.printquality[2][1], pt.printquality[2][1] + 3), (std::vector<int>{3, 4, 0xFFFF}));
  EXPECT_EQ(pt.printquality[1][2][0], 0xFFFF);  // ON not available on plain paper

  VESK_INPUTBIN_DEPENDENT_INFO* bins = nullptr;
  int32_t count = 0;
  // The reader allocates one record for each bin and the caller frees them all with a single call.
  ASSERT_EQ(VESK_ParseCapabilityResponsePrint_InputbinDependentInfo(cap.c_str(), len(cap), &bins, &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(bins[0].inputbinid, 4);
  EXPECT_EQ(bins[1].margin_border[0], 40);
  EXPECT_EQ(bins[1].margin_borderless[0], 0);  // a number the printer does not give
  VESK_FreeList(bins);
  EXPECT_EQ(VESK_InputbinToInputbinId(cap.c_str(), len(cap), 6), 1);
  EXPECT_EQ(VESK_InputbinIdToInputbin(cap.c_str(), len(cap), 4), 5);
  // An id that no bin of the printer carries gives 0xFFFF and not an error code.
  EXPECT_EQ(VESK_InputbinIdToInputbin(cap.c_str(), len(cap), 9), 0xFFFF);

  VESK_STARTJOB_CAPABILITY_INFO sj;
  ASSERT_EQ(VESK_ParseCapabilityResponsePrint_StartJobCapabilityInfo(cap.c_str(), len(cap), &sj), 0);
  EXPECT_EQ(std::vector<int>(sj.job_execution_mode, sj.job_execution_mode + 3), (std::vector<int>{1, 3, 0xFFFF}));
  EXPECT_EQ(sj.box_min, 1);
  EXPECT_EQ(sj.box_max, 20);
  // 2 says the printer takes the element and 1 that it does not, as in the other capability flags.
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

// A second printer whose answer differs in its prefixes and in the namespace of some values, so
// the readers cannot rely on the spelling seen in the consumer fixture.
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
  // Four bins and the end mark are compared, so a surplus bin would fail as well as a missing one.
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
  // The range may be a single box, with both ends at 5. A list the printer does not give starts
  // with the end mark right away.
  EXPECT_EQ(sj.box_min, 5);
  EXPECT_EQ(sj.box_max, 5);
  EXPECT_EQ(sj.job_execution_mode[0], 0xFFFF);
}

TEST(CommandCapability, HostileListsStayInsideTheirRecords) {
  // ON several times with two staple sides, and more input bins than slots.
  std::string cap = fixture("cap_consumer.xml");
  // Replaces the first match only. A text that is not in the fixture is reported, but the
  // assertion leaves just this lambda and the test goes on.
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
  // Three times ON and then OFF must still give each row once, in row order: 1, 3, 4. Were both
  // staple rows added for every ON, six entries would come before OFF.
  EXPECT_EQ(std::vector<int>(pt.duplexprint, pt.duplexprint + 6), (std::vector<int>{1, 3, 4, 0xFFFF, 0xFFFF, 0xFFFF}));
  replace("<oxel:availableinputbin papertype=\"stationery\">inputbin_p1,inputbin_p2</oxel:availableinputbin>",
          "<oxel:availableinputbin papertype=\"stationery\">auto,auto,auto,auto,auto,auto,auto,auto,auto,auto,auto"
          "</oxel:availableinputbin>");
  // Bins are not folded like the duplex rows: more entries than the record has slots refuse the
  // whole record, although they all name the same bin.
  EXPECT_EQ(VESK_ParseCapabilityResponsePrint_PapertypeDependentInfo(cap.c_str(), len(cap), &index, &pt), -2);
  std::string bad = fixture("cap_largeformat.xml");
  size_t at = bad.find(">ROLL_01<");
  // The searched text is 9 characters long and so is its replacement; the new name is one the bin
  // table does not know.
  bad.replace(at, 9, ">ROLL_99<");
  VESK_INPUTBIN_DEPENDENT_INFO* bins = nullptr;
  int32_t count = 0;
  EXPECT_EQ(VESK_ParseCapabilityResponsePrint_InputbinDependentInfo(bad.c_str(), len(bad), &bins, &count), -7);
  // One unknown bin fails the whole list, and the pointer stays null, so there is nothing to free.
  EXPECT_EQ(bins, nullptr);
  std::string ng = fixture("cap_refused.xml");
  int32_t r = 0;
  capList(ng, VESK_CAP_PAPERTYPE, &r);
  EXPECT_EQ(r, -6);
}

// What a reader answers, as one text: its result and the values it read.
std::string rows(int32_t r, std::initializer_list<int> values) {
  std::string out = std::to_string(r) + ":";
  for (int v : values) out += std::to_string(v) + ",";
  return out;
}

// The format is that of rows, for a list of varying length. A failed read shows as the code with
// no values, as in "-2:".
std::string listOf(const std::string& xml, int32_t kind) {
  int32_t r = 0;
  std::vector<int> l = capList(xml, kind, &r);
  std::string out = std::to_string(r) + ":";
  for (int v : l) out += std::to_string(v) + ",";
  return out;
}

// The record is deliberately read without calling its init function, so the values shown after a
// failure are those the reader set itself. Texts follow the order of the arguments below:
// "0:0,1,2,1,..." is result 0, index 0, papertype 1, borderless off available and borderless on
// not.
std::string typeRecord(const std::string& xml, int32_t index) {
  VESK_PAPERTYPE_DEPENDENT_INFO pt;
  pt.version = 4;
  int32_t r = VESK_ParseCapabilityResponsePrint_PapertypeDependentInfo(xml.c_str(), len(xml), &index, &pt);
  return rows(r, {index, pt.papertype, pt.borderless_off, pt.borderless_on, pt.printcolormode[0], pt.printcolormode[1],
                  pt.duplexprint[0], pt.duplexprint[1], pt.duplexprint[2], pt.printquality[1][1][0]});
}

std::string typeCount(const std::string& xml) {
  int32_t index = -1;
  int32_t r = VESK_ParseCapabilityResponsePrint_PapertypeDependentInfo(xml.c_str(), len(xml), &index, nullptr);
  return rows(r, {index});
}

// Also read without an init call. After a failure the three sizes show as 2147483647, even those
// whose numbers were readable.
std::string sizeRecord(const std::string& xml) {
  VESK_PAPERSIZE_DEPENDENT_INFO ps;
  ps.version = 4;
  int32_t index = 1;  // a4
  int32_t r = VESK_ParseCapabilityResponsePrint_PapersizeDependentInfo(sizes(), xml.c_str(), len(xml), &index, &ps);
  return rows(r, {ps.printarea_border_width, ps.printarea_border_height, ps.margin_border[0]});
}

std::string binIds(const std::string& xml) {
  VESK_INPUTBIN_DEPENDENT_INFO* bins = nullptr;
  int32_t count = 0;
  int32_t r = VESK_ParseCapabilityResponsePrint_InputbinDependentInfo(xml.c_str(), len(xml), &bins, &count);
  // The count is tested before a bin is touched, since a failed read leaves no array; -1 then
  // takes the place of the ids and the margin.
  std::string out = rows(r, {count, count ? bins[0].inputbinid : -1, count ? bins[count - 1].inputbinid : -1,
                             count ? bins[count - 1].margin_border[0] : -1});
  VESK_Free(bins);
  return out;
}

std::string spotRange(const std::string& xml) {
  // Both ends start at 5, so a reader that fails without writing them shows up; the expected
  // failure value is -1.
  int32_t lo = 5, hi = 5;
  int32_t r = VESK_GetSpotColorFilterRange(xml.c_str(), len(xml), &lo, &hi);
  return rows(r, {lo, hi});
}

std::string boxRange(const std::string& xml) {
  VESK_STARTJOB_CAPABILITY_INFO sj;
  int32_t r = VESK_ParseCapabilityResponsePrint_StartJobCapabilityInfo(xml.c_str(), len(xml), &sj);
  return rows(r, {sj.box_min, sj.box_max, sj.jobname});
}

std::string repeated(const std::string& piece, int times, const std::string& separator) {
  std::string out;
  // The separator goes between pieces and not before the first: "a" three times with a comma gives
  // "a,a,a".
  for (int i = 0; i < times; ++i) out += (i ? separator : "") + piece;
  return out;
}

// Every occurrence of from replaced by to.
std::string edited(std::string xml, const std::vector<std::pair<std::string, std::string>>& edits) {
  for (const auto& [from, to] : edits) {
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again without end. The searched text must not be empty, and one that is
    // absent leaves the answer unchanged without a report.
    for (size_t at = xml.find(from); at != std::string::npos; at = xml.find(from, at + to.size())) {
      xml.replace(at, from.size(), to);
    }
  }
  return xml;
}

// Answers of the consumer printer changed as a printer, or an attacker
// posing as one, may send them; each row with what its reader answers.
TEST(CommandCapability, HostileAndUnusualAnswersTable) {
  const std::string cap = fixture("cap_consumer.xml");
  const std::string onlyStationery = "<oxel:papertype>" + repeated("stationery", 4000, ",") + "</oxel:papertype>";
  // This text must match the fixture character for character, or the edits built on it would do
  // nothing and the rows would read the plain answer.
  const std::string typeList =
      "<oxel:papertype>stationery,photographic,custom-media-type-orvane-1,custom-media-type-orvane-33</oxel:papertype>";
  const std::string binList = "<oxel:inputbin>inputbin_p1,inputbin_p2</oxel:inputbin>";
  // 20,000 open tags followed by as many end tags, a single chain that would exhaust the stack of
  // a reader descending by one call per level.
  const std::string deep = repeated("<oxel:x>", 20000, "") + repeated("</oxel:x>", 20000, "");
  using Reader = std::function<std::string(const std::string&)>;
  // Binds the list kind, as type does the record index, so that every reader in the table takes
  // just the XML.
  auto kind = [](int32_t k) -> Reader { return [k](const std::string& xml) { return listOf(xml, k); }; };
  auto type = [](int32_t i) -> Reader { return [i](const std::string& xml) { return typeRecord(xml, i); }; };
  // Lists of settings fold a repeated paper type, while counts and records do not: 4,000 entries
  // count as 4000 and index 3999 still reads as stationery, and 500 pairs of bins give 1,000
  // records with id 4 first and id 1 last. 99999999999 is beyond 2147483647, so the size record is
  // refused with -3 and its good width is not kept. The same goes for 4e1, 16px and 2e1, which are
  // not plain whole numbers.
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> edits;
    Reader read;
    std::string answer;
  } cases[] = {
      // One paper type listed 4,000 times reads as listed once.
      {"repeated type: colour modes", {{typeList, onlyStationery}}, kind(VESK_CAP_PRINTCOLORMODE), "0:1,2,"},
      {"repeated type: duplex", {{typeList, onlyStationery}}, kind(VESK_CAP_DUPLEXPRINT), "0:1,3,4,"},
      {"repeated type: borderless", {{typeList, onlyStationery}}, kind(VESK_CAP_BORDERLESSPRINT), "0:1,"},
      {"repeated type: count", {{typeList, onlyStationery}}, typeCount, "0:4000,"},
      {"repeated type: last record", {{typeList, onlyStationery}}, type(3999), "0:3999,1,2,1,1,2,1,3,4,2,"},
      {"repeated bins", {{binList, "<oxel:inputbin>" + repeated("inputbin_p1,inputbin_p2", 500, ",") + "</oxel:inputbin>"}},
       binIds, "0:1000,4,1,40,"},
      // Numbers are whole and fit 32 bits, or the answer is refused.
      {"number beyond 32 bits", {{">4960,7016<", ">4960,99999999999<"}}, sizeRecord, "-3:2147483647,2147483647,2147483647,"},
      {"number with an exponent", {{">42,42,42,42</oxel:margin_border>", ">4e1,42,42,42</oxel:margin_border>"}},
       sizeRecord, "-3:2147483647,2147483647,2147483647,"},
      {"range with a unit", {{">1,16<", ">1,16px<"}}, spotRange, "-3:-1,-1,"},
      {"box with an exponent", {{">1,20<", ">1,2e1<"}}, boxRange, "-3:65535,65535,1,"},
      {"plain", {}, sizeRecord, "0:4960,7016,42,"},
      // What XML allows reads as its plain form.
      {"quoted and referenced service", {{"servicetype=\"print\"", "servicetype='&#x70;rint'"}}, kind(VESK_CAP_PAPERTYPE),
       "0:1,7,12,19,"},
      {"referenced words", {{">stationery,photographic,", ">stationery,&#x70;hotographic,"}}, kind(VESK_CAP_PAPERTYPE),
       "0:1,7,12,19,"},
      {"default namespace", {{"xmlns:oxel=", "xmlns="}, {"oxel:", ""}}, type(0), "0:0,1,2,1,1,2,1,3,4,2,"},
      {"empty attribute elsewhere", {{"<oxel:datetime/>", "<oxel:datetime note=''/>"}}, kind(VESK_CAP_PAPERTYPE),
       "0:1,7,12,19,"},
      // Elements nested 20000 deep beside the lists leave the lists read.
      {"deeply nested", {{"<oxel:datetime/>", deep}}, kind(VESK_CAP_PAPERTYPE), "0:1,7,12,19,"},
      {"deeply nested beside a record", {{"<oxel:datetime/>", deep}}, type(0), "0:0,1,2,1,1,2,1,3,4,2,"},
  };
  // Each row edits its own copy of the fixture, so the rows do not depend on their order.
  for (const auto& c : cases) EXPECT_EQ(c.read(edited(cap, c.edits)), c.answer) << c.name;
  std::string huge = cap;
  // Padding with spaces after the root element keeps the XML well formed, so one byte over the
  // size limit is the only reason left for -2.
  huge.resize(VESK_RESPONSE_SIZE_LIMIT + 1, ' ');
  EXPECT_EQ(listOf(huge, VESK_CAP_PAPERTYPE), "-2:");
}

// Every out-argument holds its "not set" value after a failure, however early.
TEST(CommandCapability, OutputsAreSetOnEveryFailure) {
  const std::string ng = fixture("cap_refused.xml");
  // A pointer that is neither null nor usable shows whether the reader clears it; it is compared
  // and never read through.
  uint16_t* list = reinterpret_cast<uint16_t*>(0x1);
  int32_t count = 7;
  EXPECT_EQ(VESK_GetCapabilityList(sizes(), nullptr, 0, VESK_CAP_PAPERTYPE, &list, &count), -2);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(spotRange(ng), "-6:-1,-1,");
  // 9 is no valid answer, so finding 1 afterwards proves that the reader wrote the field, with not
  // supported as its value after a failure.
  VESK_ENDJOB_INFO end{1, 9};
  EXPECT_EQ(VESK_ParseCapabilityResponsePrint_EndJobInfo(ng.c_str(), len(ng), &end), -6);
  EXPECT_EQ(end.continue_supported, 1);
  // An empty answer fails before any element is read, yet the record is filled: 65535 is the end
  // mark 0xFFFF in the lists, and both borderless flags are 1, not available. The index keeps the
  // value passed in.
  EXPECT_EQ(typeRecord("", 0), "-2:0,65535,1,1,65535,65535,65535,65535,65535,65535,");
  uint16_t cell[VESK_QUALITY_SLOTS] = {9, 9, 9, 9, 9, 9};
  EXPECT_EQ(VESK_GetAvailablePrintQuality(nullptr, 0, 1, nullptr, 1, cell), -2);
  // All slots must be reset and not just the first, so a caller looking at a later slot finds no
  // stale quality.
  EXPECT_EQ(std::vector<int>(cell, cell + VESK_QUALITY_SLOTS), std::vector<int>(VESK_QUALITY_SLOTS, 0xFFFF));
  uint16_t op = 1, service = 1;
  EXPECT_EQ(VESK_ParseResponseOperation(nullptr, 0, &op, &service), -2);
  EXPECT_EQ(op, 0xFFFF);
  EXPECT_EQ(service, 0xFFFF);
}

}  // namespace
