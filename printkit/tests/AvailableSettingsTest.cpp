/*
 * Checks the JSON list of available settings that is built from a printer's capability response.
 * Small hand-made responses show when each of the five arrays fills, and a stored printer
 * response, slightly edited, shows the ids inside the entries. The builder takes the paper size
 * table, the response text, the capability object and the model name separately, so a test can
 * vary one and hold the others. The last test goes through a device record, which must have its
 * capability object before it can answer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "PrinterChannelSupport.h"
#include "printkit/printer/capability/PrinterCapability.h"
#include "printkit/printer/device/PrinterDevice.h"
#include "printkit/printer/settings/AvailableSettings.h"

namespace printer = orvane::sdk::rendering::printer;
using Json = nlohmann::json;

namespace {

// A capability response holding only the lines given.
std::string response(const std::string& lines) {
  return R"(<?xml version="1.0" encoding="utf-8" ?>)"
         R"(<cmd xmlns:oxel="http://schemas.orvane.example/printcmd/2008/common" )"
         R"(xmlns:zun="http://schemas.orvane.example/printcmd/2008/vendor" )"
         R"(xmlns:zopn="http://schemas.orvane.example/printcmd/2008/print/"><oxel:contents>)"
         R"(<oxel:operation>GetCapabilityResponse</oxel:operation><oxel:param_set servicetype="print">)"
         R"(<oxel:response>OK</oxel:response>)" +
         lines + "</oxel:param_set></oxel:contents></cmd>";
}

// Builds the list from hand-made lines. The capability object is not parsed from them: only its
// duplex list is filled in, so a case can pair any list and table with any response. An answer
// that is not valid JSON throws in the parse and fails the test.
Json build(const std::string& lines, std::vector<int32_t> duplexList = {},
           const VESK_PAPERSIZE_TABLE* table = printer::StandardPaperSizeTable(), const std::string& model = "Orvane X") {
  printer::CPrinterCapability cap;
  cap.duplexList = std::move(duplexList);
  const std::string text = response(lines);
  return Json::parse(
      printer::BuildAvailableSettingsList(table, text.c_str(), static_cast<uint32_t>(text.size()), cap, model));
}

// The building blocks of the cases. A paper size line alone yields no entries; the border area,
// the duplex area and the bins each add something of their own.
const char* const kA4 = R"(<oxel:papersize>iso_a4_210x297mm</oxel:papersize>)";
const char* const kA4Border = R"(<oxel:printarea_border papersize="iso_a4_210x297mm">4960,7016</oxel:printarea_border>)";
const char* const kA4Duplex = R"(<oxel:printarea_duplex papersize="iso_a4_210x297mm">4960,6800</oxel:printarea_duplex>)";
const char* const kStationery = R"(<oxel:papertype>stationery</oxel:papertype>)";
// Declares a bin with its id and margins but ties it to no paper size; that takes an
// availableinputbin line as well.
const char* const kBins =
    R"(<oxel:inputbin>inputbin_p1</oxel:inputbin><oxel:inputbinid inputbin="inputbin_p1">CASSETTE</oxel:inputbinid>)"
    R"(<oxel:margin_border inputbin="inputbin_p1">42,42,42,42</oxel:margin_border>)";

}  // namespace

// Each of the five arrays is empty unless an id was put into one of its
// entries; then it holds all its entries, the empty ones too.
TEST(AvailableSettings, EachArrayIsEmptyUnlessAnIdWasPut) {
  const std::string a4Bins = std::string(kBins) +
      R"(<oxel:availableinputbin papersize="iso_a4_210x297mm">inputbin_p1</oxel:availableinputbin>)";
  // The expected numbers count entries, not ids. In the case of stationery with OFF,ON,
  // duplexprint has 2 entries: the one for stationery, which holds the ids, and the empty one for
  // A4 that comes along once the array is not empty.
  const struct {
    const char* name;
    std::string lines;
    std::vector<int32_t> duplexList;
    const VESK_PAPERSIZE_TABLE* table;
    size_t color, duplex, borderless, quality, inputbin;  // entries of each array
  } cases[] = {
      {"nothing at all", "", {1, 2}, printer::StandardPaperSizeTable(), 0, 0, 0, 0, 0},
      {"a paper size without areas or bins", kA4, {}, printer::StandardPaperSizeTable(), 0, 0, 0, 0, 0},
      {"no duplex area: the lone 1 puts nothing", std::string(kA4) + kA4Border, {1, 2},
       printer::StandardPaperSizeTable(), 0, 0, 1, 0, 0},
      {"a duplex area copies the duplex list", std::string(kA4) + kA4Border + kA4Duplex, {1, 2},
       printer::StandardPaperSizeTable(), 0, 1, 1, 0, 0},
      {"a media type's duplex ids bring the paper's empty entry along",
       std::string(kA4) + kStationery + R"(<oxel:duplexprint papertype="stationery">OFF,ON</oxel:duplexprint>)", {},
       printer::StandardPaperSizeTable(), 0, 2, 0, 0, 0},
      {"a media type with nothing listed", kStationery, {1}, printer::StandardPaperSizeTable(), 0, 0, 0, 0, 0},
      {"input bins of a paper size", std::string(kA4) + a4Bins, {}, printer::StandardPaperSizeTable(), 0, 0, 0, 0, 1},
      {"large format: bins, no paper entries", std::string(kA4) + kA4Border + kA4Duplex + a4Bins, {1, 2},
       printer::LargeFormatPaperSizeTable(), 0, 0, 1, 0, 1},
      {"no table read yet", std::string(kA4) + kA4Border, {1, 2}, nullptr, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const Json a = build(c.lines, c.duplexList, c.table);
    // The result is the text "true", not a boolean, and stays so when all five arrays are empty or
    // no table is given.
    EXPECT_EQ(a["result"], "true") << c.name;
    // Colour and quality stay at 0 in all these cases, as no line here lists a colour mode or a
    // quality. Qualities are checked on the consumer printer below.
    EXPECT_EQ(a["printcolormode"].size(), c.color) << c.name << "\n" << a.dump();
    EXPECT_EQ(a["duplexprint"].size(), c.duplex) << c.name << "\n" << a.dump();
    EXPECT_EQ(a["borderlessprint"].size(), c.borderless) << c.name << "\n" << a.dump();
    EXPECT_EQ(a["printquality"].size(), c.quality) << c.name << "\n" << a.dump();
    EXPECT_EQ(a["inputbinid"].size(), c.inputbin) << c.name << "\n" << a.dump();
  }
}

// The entry of `array` whose attribute is `attribute`; null when there is none.
Json entry(const Json& array, const Json& attribute) {
  // Compares the whole attribute object, so {"papersize":4} does not match an entry whose
  // attribute has further keys. If an entry is missing, looking up a key in the returned null
  // gives null again, so the caller's comparison fails without an exception.
  for (const Json& e : array)
    if (e["attribute"] == attribute) return e;
  return nullptr;
}

// Replaces the first occurrence only. A pattern that is not found is recorded as a failure and the
// text comes back unchanged; calling replace at npos would throw instead.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(AvailableSettings, EntriesOfTheConsumerPrinter) {
  // Stationery printed borderless too, in the three qualities 2, 3 and 4.
  std::string text = sdktest::loadModel("consumer").capability;
  text = replaced(text, R"(<oxel:borderlessprint papertype="stationery">OFF<)",
                  R"(<oxel:borderlessprint papertype="stationery">OFF,ON<)");
  // Adds a third quality, so that the limit checked below has something to remove on both sides of
  // the one it keeps.
  text = replaced(text, R"(printcolormode="color" borderlessprint="ON">best,normal<)",
                  R"(printcolormode="color" borderlessprint="ON">best,normal,fast_draft<)");
  printer::CPrinterCapability cap;
  // Parsed after the edits, so that the capability object and the text handed to the builder
  // describe the same printer.
  ASSERT_TRUE(cap.ParseCapability(text));
  // Text, table and capability stay the same from call to call, so a difference between two
  // answers can only come from the model name.
  const auto answer = [&](const std::string& model) {
    return Json::parse(printer::BuildAvailableSettingsList(cap.m_PaperSizeTable, text.c_str(),
                                                           static_cast<uint32_t>(text.size()), cap, model));
  };
  const Json a = answer("Orvane X");
  const Json duplexIds = cap.duplexList;
  const Json a4 = {{"papersize", 4}}, photo4x6 = {{"papersize", 9}};
  EXPECT_EQ(entry(a["duplexprint"], a4)["availableduplexprint"], duplexIds) << "A4 has a duplex area";
  // This size has no duplex area and so gets the lone 1 instead of the printer's duplex list. The
  // 1 shows up here because other entries have filled the array; on its own it would have left the
  // array empty.
  EXPECT_EQ(entry(a["duplexprint"], photo4x6)["availableduplexprint"], Json::parse("[1]")) << a.dump();
  EXPECT_EQ(entry(a["borderlessprint"], a4)["availableborderlessprint"], Json::parse("[1,2]"));
  // Size 16 offers only id 1, where A4 offers 1 and 2.
  EXPECT_EQ(entry(a["borderlessprint"], {{"papersize", 16}})["availableborderlessprint"], Json::parse("[1]"));
  EXPECT_EQ(entry(a["inputbinid"], a4)["availableinputbinid"].size(), 2u);
  EXPECT_EQ(entry(a["inputbinid"], photo4x6)["availableinputbinid"].size(), 1u);

  // Stationery printed borderless loses qualities 2 and 4 on a quality-limited model only.
  const Json limited = answer("Orvane PX-Q1 Series");
  // A quality entry is found by three keys together. These two attributes differ only in
  // borderlessprint: 2 is the borderless entry, 1 the bordered one.
  const Json borderlessStationery = {{"papertype", 1}, {"printcolormode", 1}, {"borderlessprint", 2}};
  const Json bordered = {{"papertype", 1}, {"printcolormode", 1}, {"borderlessprint", 1}};
  EXPECT_EQ(entry(a["printquality"], borderlessStationery)["availableprintquality"], Json::parse("[2,3,4]"))
      << a["printquality"].dump();
  // From [2,3,4] only 3 is left. The bordered entry and the number of entries stay as they were,
  // so the limit shortens a list but does not drop its entry.
  EXPECT_EQ(entry(limited["printquality"], borderlessStationery)["availableprintquality"], Json::parse("[3]"));
  EXPECT_EQ(entry(limited["printquality"], bordered), entry(a["printquality"], bordered));
  EXPECT_EQ(limited["printquality"].size(), a["printquality"].size());
  EXPECT_TRUE(printer::IsQualityLimitedModel("Orvane PX-Q1 Series"));
  EXPECT_FALSE(printer::IsQualityLimitedModel("orvane px-q1"));
}

TEST(AvailableSettings, ARecordWithoutItsCapabilityAnswersGettingValuesError) {
  // As after a restart: the kept responses are there, the capability is not.
  printer::CPrinterDevice d;
  d.modelName = "Orvane PX-101";
  d.capabilityResponse = sdktest::loadModel("consumer").capability;
  d.configurationResponse = "<cmd/>";
  // The kept texts alone count as a cache, so this being true does not mean that the list can be
  // built.
  ASSERT_TRUE(d.hasCapabilityCache());
  EXPECT_EQ(d.GetAvailableList(), R"({"code":2003,"message":"Getting values error","result":"false"})");
  // Parsing the kept response is enough to make the record answer; no printer is asked.
  d.capability = std::make_unique<printer::CPrinterCapability>();
  ASSERT_TRUE(d.capability->ParseCapability(d.capabilityResponse));
  // The record has its own pointer to the table, which is filled here from the capability once
  // that has been parsed.
  d.paperSizeTable = d.capability->m_PaperSizeTable;
  EXPECT_EQ(Json::parse(d.GetAvailableList())["result"], "true");
}
