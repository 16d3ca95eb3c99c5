/*
 * Checks how status answers, default settings and settings conflicts are read, using fixture files
 * and altered copies of them. Each parser fills a caller's struct and returns a code, and the
 * tests look at both, since a failed parse still leaves defined values behind. The conflict table
 * changes one base set of settings per row and expects a single code. The two tables of unusual
 * input fill the struct with junk bytes first, so a field the parser forgets to set shows up in
 * the compared string.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "CommandFixtures.h"

using commandtest::fixture;
using commandtest::len;

namespace {

const VESK_PAPERSIZE_TABLE* sizes() { return VESK_BuiltinPaperSizeTable(); }

// Reads a full answer. A slot or field that gets no value keeps its default: 0xFFFF for the second
// paper type, -1 for the second item's suffix code.
TEST(CommandStatus, PaperOutWithDetailsInksAndBattery) {
  const std::string xml = fixture("status_paperout.xml");
  VESK_STATUS_INFO st;
  ASSERT_EQ(VESK_ParseStatusResponsePrint(sizes(), xml.c_str(), len(xml), &st), 0);
  EXPECT_EQ(st.status, 3);
  EXPECT_EQ(st.status_detail, 4);
  EXPECT_STREQ(st.jobID, "J0000042");
  EXPECT_EQ(st.jobprogress, 2);
  EXPECT_STREQ(st.current_support_code, "000B");
  EXPECT_EQ(st.currentpapertype[0], 12);
  EXPECT_EQ(st.currentpapersize[0], 9);
  EXPECT_EQ(st.inputbin[0], 5);
  EXPECT_EQ(st.currentpapertype[1], 0xFFFF);
  ASSERT_EQ(st.itemCount, 2);
  EXPECT_EQ(st.items[0].id, 1);
  EXPECT_EQ(st.items[0].summary, 1);
  EXPECT_EQ(st.items[0].severity, 4);
  EXPECT_STREQ(st.items[0].error_code, "E-0102-ABCD");
  EXPECT_EQ(st.items[0].suffix_code, 7);
  EXPECT_EQ(st.items[1].summary, 5);
  EXPECT_EQ(st.items[1].suffix_code, -1);
  ASSERT_EQ(st.inkCount, 4);
  EXPECT_STREQ(st.inks[1].color, "Cyan");
  EXPECT_EQ(st.inks[1].icon, 1);
  EXPECT_EQ(st.inks[3].level, 0);
  EXPECT_EQ(st.ink_tca, 2);
  EXPECT_EQ(st.battery_icon[0], 1);
  EXPECT_EQ(st.battery_icon[1], 5);
  EXPECT_EQ(st.battery_level, 35);
}

// Covers roll paper, where the width is filled in as well, and an answer that yields no inks.
// ink_tca is still 1 with inkCount at 0, so a caller must not infer one from the other. The
// failing calls come last because they reuse st.
TEST(CommandStatus, JamRollPaperAndUnequalInkLists) {
  const std::string xml = fixture("status_jam_roll.xml");
  VESK_STATUS_INFO st;
  ASSERT_EQ(VESK_ParseStatusResponsePrint(sizes(), xml.c_str(), len(xml), &st), 0);
  EXPECT_EQ(st.status_detail, 7);  // 410A is a paper mismatch
  EXPECT_EQ(st.currentpapertype[0], 2);
  EXPECT_EQ(st.rollpaper[0], 1);
  EXPECT_EQ(st.inputbin[0], 6);
  EXPECT_EQ(st.current_papersize_width[0], 10800);
  EXPECT_EQ(st.currentpapersize[1], 5);
  EXPECT_EQ(st.inputbin[1], 0xFFFF);
  EXPECT_EQ(st.inkCount, 0);
  EXPECT_EQ(st.ink_tca, 1);
  EXPECT_EQ(st.battery_level, -1);
  EXPECT_EQ(VESK_IsMismatchSupportCode("4103"), 1);
  EXPECT_EQ(VESK_IsMismatchSupportCode("4104"), 0);
  const std::string cap = fixture("cap_consumer.xml");
  // A well-formed answer of another kind is refused with -5, rather than read as a status with
  // nothing in it.
  EXPECT_EQ(VESK_ParseStatusResponsePrint(sizes(), cap.c_str(), len(cap), &st), -5);
  std::string longJob = xml;
  // Inserted ahead of the status element. This job ID has 9 characters and gives -2, while the 8
  // of "J0000042" in the other fixture are accepted.
  longJob.replace(longJob.find("<oxel:status>"), 0, "<oxel:jobstatus><oxel:jobID>123456789</oxel:jobID></oxel:jobstatus>");
  EXPECT_EQ(VESK_ParseStatusResponsePrint(sizes(), longJob.c_str(), len(longJob), &st), -2);
}

// Reads the defaults from the configuration answer, with the capability answer passed beside it.
// Fields left without a value show their own markers: INT32_MAX for printarea_top, since a
// negative edge such as -20 is valid, and 0xFFFF for rollfit.
TEST(CommandSettings, DefaultSettingsFromConfiguration) {
  const std::string cap = fixture("cap_consumer.xml");
  const std::string conf = fixture("config_consumer.xml");
  VESK_PRINT_SETTINGS s{};
  // The caller states the struct version before the call; the same inputs with version 6 give -8
  // at the end of this test.
  s.version = 7;
  ASSERT_EQ(VESK_ParseCapabilityResponsePrint_DefaultSettings(sizes(), conf.c_str(), len(conf), cap.c_str(), len(cap), &s), 0);
  EXPECT_EQ(s.papersize, 4);
  EXPECT_EQ(s.papertype, 1);
  EXPECT_EQ(s.borderlessprint, 1);
  EXPECT_EQ(s.duplexprint, 4);
  EXPECT_EQ(s.printquality, 3);
  EXPECT_EQ(s.inputbin, 4);
  EXPECT_EQ(s.multitray_object_pos, 3);
  EXPECT_EQ(s.printarea_left, -20);
  EXPECT_EQ(s.printarea_width, 4960);
  EXPECT_EQ(s.printarea_top, INT32_MAX);
  EXPECT_EQ(s.imagecorrection, 2);
  EXPECT_EQ(s.spotcolor_filter, 3);
  EXPECT_EQ(s.rollfit, 0xFFFF);
  // Each row spoils one input. Without the capability text even the good configuration fails with
  // -2, and a capability answer in the configuration's place gives -5.
  const struct {
    const char* file;
    bool withCap;
    int32_t result;
  } failures[] = {{"config_no_papertype.xml", true, -7},
                  {"config_two_colormodes.xml", true, -2},
                  {"config_consumer.xml", false, -2},
                  {"cap_consumer.xml", true, -5}};
  for (const auto& f : failures) {
    std::string text = fixture(f.file);
    EXPECT_EQ(VESK_ParseCapabilityResponsePrint_DefaultSettings(sizes(), text.c_str(), len(text),
                                                                f.withCap ? cap.c_str() : nullptr, f.withCap ? len(cap) : 0, &s),
              f.result)
        << f.file;
  }
  s.version = 6;
  EXPECT_EQ(VESK_ParseCapabilityResponsePrint_DefaultSettings(sizes(), conf.c_str(), len(conf), cap.c_str(), len(cap), &s), -8);
}

// Applies one change per row to settings that pass, then checks the code. -18 answers values that
// do not go together, such as bin 4 with size 9, though bin 4 passes with the base size 4. -2
// answers among others a value that is not listed, such as bin 7 or paper type 2. Both qualities
// at once give -4, and a spot filter without a range gives -7.
TEST(CommandSettings, ConflictCheckWorkedCases) {
  const std::string cap = fixture("cap_consumer.xml");
  const std::string large = fixture("cap_largeformat.xml");
  // Returns a new struct each time, so that no row inherits another row's change.
  auto base = []() {
    VESK_PRINT_SETTINGS s{};
    s.version = 7;
    VESK_InitPrintSettings(&s);
    s.papersize = 4;   // a4
    s.papertype = 12;  // photographic
    return s;
  };
  // Neighbouring rows mark the limits: spot filter 16 passes and 17 does not, and quality 4 in
  // colour mode 1 passes with borderlessprint 1 but not with 2. The rows with two faults fix the
  // order of the checks. For example, both qualities plus the unlisted type 2 must give -4 and not
  // -2, so moving a check in the library changes these results even if each check stays the same.
  const struct {
    const char* name;
    std::function<void(VESK_PRINT_SETTINGS&)> change;
    int32_t result;
    const std::string* capability;
  } cases[] = {
      {"plain", [](auto&) {}, 0, &cap},
      {"borderless honoured", [](auto& s) { s.borderlessprint = 2; }, 0, &cap},
      {"borderless only bordered", [](auto& s) { s.borderlessprint = 2; s.papersize = 16; }, -18, &cap},
      {"both qualities", [](auto& s) { s.printquality = 2; s.printquality_level = 2; }, -4, &cap},
      {"custom type on photo paper", [](auto& s) { s.custom_papertype = 1; }, -2, &cap},
      {"duplex off always", [](auto& s) { s.duplexprint = 1; }, 0, &cap},
      {"duplex not of type", [](auto& s) { s.duplexprint = 3; }, -18, &cap},
      {"duplex with area", [](auto& s) { s.papertype = 1; s.papersize = 1; s.duplexprint = 3; }, 0, &cap},
      {"duplex without area", [](auto& s) { s.papertype = 1; s.papersize = 9; s.duplexprint = 4; }, -18, &cap},
      {"mode not of type", [](auto& s) { s.printcolormode = 2; }, -18, &cap},
      {"quality of cell", [](auto& s) { s.printcolormode = 1; s.borderlessprint = 1; s.printquality = 4; }, 0, &cap},
      {"quality not of cell", [](auto& s) { s.printcolormode = 1; s.borderlessprint = 2; s.printquality = 4; }, -18, &cap},
      {"bin of both", [](auto& s) { s.inputbin = 4; }, 0, &cap},
      {"bin not of size", [](auto& s) { s.inputbin = 4; s.papersize = 9; }, -18, &cap},
      {"unknown bin", [](auto& s) { s.inputbin = 7; }, -2, &cap},
      {"intent of mode", [](auto& s) { s.printcolormode = 1; s.printcolormode_intent = 8; s.spotcolor_filter = 16; }, 0, &cap},
      {"intent not of mode", [](auto& s) { s.printcolormode = 1; s.printcolormode_intent = 5; }, -18, &cap},
      {"intent without mode", [](auto& s) { s.printcolormode_intent = 1; }, -2, &cap},
      {"spot filter out of range", [](auto& s) { s.printcolormode = 1; s.printcolormode_intent = 8; s.spotcolor_filter = 17; }, -2, &cap},
      {"print area unknown", [](auto& s) { s.printarea_width = 100; }, -2, &cap},
      {"print area known", [](auto& s) { s.printarea_left = 0; }, 0, &cap},
      {"rollfit not listed", [](auto& s) { s.rollfit = 1; }, -2, &cap},
      {"type not listed", [](auto& s) { s.papertype = 2; }, -2, &cap},
      {"multitray both positions", [](auto& s) { s.multitray_type = 2; s.multitray_object_pos = 3; }, 0, &cap},
      {"large custom type", [](auto& s) { s.papersize = 34; s.papertype = 28; s.custom_papertype = 21; }, 0, &large},
      {"large spot filter without range", [](auto& s) { s.papersize = 34; s.papertype = 15; s.spotcolor_filter = 1; }, -7, &large},
      // Two faults: the check that runs first answers.
      {"both qualities before an unlisted type", [](auto& s) { s.printquality = 2; s.printquality_level = 2; s.papertype = 2; }, -4, &cap},
      {"unknown bin before borderless", [](auto& s) { s.inputbin = 7; s.borderlessprint = 2; s.papersize = 16; }, -2, &cap},
      {"borderless before an unlisted rollfit", [](auto& s) { s.borderlessprint = 2; s.papersize = 16; s.rollfit = 1; }, -18, &cap},
      {"colour mode before an intent without mode", [](auto& s) { s.printcolormode = 2; s.printcolormode_intent = 1; }, -18, &cap},
      {"duplex before an unknown print area", [](auto& s) { s.duplexprint = 3; s.printarea_width = 100; }, -18, &cap},
      {"quality before an unlisted rollfit", [](auto& s) { s.printcolormode = 1; s.borderlessprint = 2; s.printquality = 4; s.rollfit = 1; }, -18, &cap},
      {"bin before a custom type on photo paper", [](auto& s) { s.inputbin = 4; s.papersize = 9; s.custom_papertype = 1; }, -18, &cap},
      {"custom type before an intent not of the mode", [](auto& s) { s.custom_papertype = 1; s.printcolormode = 1; s.printcolormode_intent = 5; }, -2, &cap},
      {"intent before a spot filter out of range", [](auto& s) { s.printcolormode = 1; s.printcolormode_intent = 5; s.spotcolor_filter = 17; }, -18, &cap},
      {"purpose beyond its rows before a spot filter without range", [](auto& s) { s.papersize = 34; s.papertype = 15; s.print_purpose = 6; s.spotcolor_filter = 1; }, -2, &large},
  };
  for (const auto& c : cases) {
    VESK_PRINT_SETTINGS s = base();
    c.change(s);
    EXPECT_EQ(VESK_CheckConflict(sizes(), c.capability->c_str(), len(*c.capability), &s), c.result) << c.name;
  }
  VESK_PRINT_SETTINGS s = base();
  // The check needs a capability answer: settings that pass with one give -2 without it.
  EXPECT_EQ(VESK_CheckConflict(sizes(), nullptr, 0, &s), -2);
}

// Flattens the result into one string so that a table row can state all of it: return code,
// status, job ID, item count with the first item, ink count with the first ink, width of the first
// slot, battery level. In "0|3|J0000042|2:1,1,7,E-0102-ABCD|4:80,Black|-1|35" the 2 counts the
// items and 1,1,7 are the first one's id, summary and suffix code.
std::string statusOf(const std::string& xml) {
  VESK_STATUS_INFO st;
  // Junk in place of zeros, so a field left unset cannot pass for a default.
  memset(&st, 0x5A, sizeof(st));
  int32_t r = VESK_ParseStatusResponsePrint(sizes(), xml.c_str(), len(xml), &st);
  std::string out = std::to_string(r) + "|" + std::to_string(st.status) + "|" + std::string(st.jobID) + "|" +
                    std::to_string(st.itemCount) + ":" + std::to_string(st.items[0].id) + "," +
                    std::to_string(st.items[0].summary) + "," + std::to_string(st.items[0].suffix_code) + "," +
                    st.items[0].error_code + "|" + std::to_string(st.inkCount) + ":" +
                    std::to_string(st.inks[0].level) + "," + st.inks[0].color + "|" +
                    std::to_string(st.current_papersize_width[0]) + "|" + std::to_string(st.battery_level);
  return out;
}

// Changes the first occurrence only. A missing text returns a marker instead of the unchanged
// fixture, which would otherwise let a row pass without testing its change.
std::string replaced(std::string xml, const std::string& from, const std::string& to) {
  size_t at = xml.find(from);
  if (at == std::string::npos) return "<" + from + " not in the fixture>";
  return xml.replace(at, from.size(), to);
}

// A status answer changed as a printer, or an attacker posing as one, may
// send it; each row with the record it reads.
TEST(CommandStatus, HostileAndUnusualAnswersTable) {
  const std::string xml = fixture("status_paperout.xml");
  // The record after the return code when nothing was read: 65535 for status and summary,
  // 2147483647 for the item id, -1 for suffix, ink level, width and battery, and empty strings.
  // The rows put their own return code in front.
  const std::string empty = "|65535||0:2147483647,65535,-1,|0:-1,|-1|-1";
  const std::string width = "<oxel:currentpapersize physicalinputbin=\"inputbin_p1\">";
  // Adds a width element for the first input bin just before the size element, which is put back
  // because the replacement consumes it.
  auto withWidth = [&](const std::string& w) {
    return replaced(xml, width, "<oxel:current_papersize_width physicalinputbin=\"inputbin_p1\">" + w +
                                    "</oxel:current_papersize_width>" + width);
  };
  std::string deep, manyItems;
  for (int i = 0; i < 20000; ++i) deep += "<a>";
  for (int i = 0; i < 20000; ++i) deep += "</a>";
  // Adds 9997 items to the fixture's two. The expected count is 20 with return code 0, so a long
  // list is cut at 20 entries and is not an error.
  for (int i = 3; i < 10000; ++i) manyItems += "<oxel:item id=\"" + std::to_string(i) + "\"><oxel:summary>InkLow</oxel:summary></oxel:item>";
  // The -3 rows show how far the parser got before a bad number stopped it. A bad width leaves
  // status and job ID but no items, a bad ink level keeps the items, and a bad battery level keeps
  // items and inks. With the bad ink level the first color is already stored while inkCount is
  // still 0, so only the count tells which inks are valid. 4294967296 is 2 to the power 32, one
  // more than 32 bits can hold.
  const struct {
    const char* name;
    std::string text;
    std::string record;
  } cases[] = {
      {"plain", xml, "0|3|J0000042|2:1,1,7,E-0102-ABCD|4:80,Black|-1|35"},
      {"empty text", "", "-2" + empty},
      {"20000 elements deep beside the status", replaced(xml, "<oxel:status>", deep + "<oxel:status>"),
       "0|3|J0000042|2:1,1,7,E-0102-ABCD|4:80,Black|-1|35"},
      {"too large", xml + std::string(VESK_RESPONSE_SIZE_LIMIT, ' '), "-5" + empty},
      {"references", replaced(replaced(xml, ">J0000042<", ">J&#x30;000042<"), ">Black<", ">Bl&#x61;ck<"),
       "0|3|J0000042|2:1,1,7,E-0102-ABCD|4:80,Black|-1|35"},
      {"single-quoted id", replaced(xml, "id=\"1\"", "id='1'"), "0|3|J0000042|2:1,1,7,E-0102-ABCD|4:80,Black|-1|35"},
      {"width", withWidth("10800"), "0|3|J0000042|2:1,1,7,E-0102-ABCD|4:80,Black|10800|35"},
      {"width with an exponent", withWidth("1e9"), "-3|3|J0000042|0:2147483647,65535,-1,|0:-1,|-1|-1"},
      {"width beyond 32 bits", withWidth("4294967296"), "-3|3|J0000042|0:2147483647,65535,-1,|0:-1,|-1|-1"},
      {"ink level with a unit", replaced(xml, ">80<", ">80%<"), "-3|3|J0000042|2:1,1,7,E-0102-ABCD|0:-1,Black|-1|-1"},
      {"battery level with a fraction", replaced(xml, ">35<", ">35.5<"), "-3|3|J0000042|2:1,1,7,E-0102-ABCD|4:80,Black|-1|-1"},
      // A failure inside one item ends that item only.
      {"item id not a number", replaced(xml, "id=\"1\"", "id=\"x1\""), "0|3|J0000042|2:2147483647,65535,-1,|4:80,Black|-1|35"},
      {"suffix not a number", replaced(xml, ">7<", ">7a<"), "0|3|J0000042|2:1,1,-1,E-0102-ABCD|4:80,Black|-1|35"},
      {"ten thousand items", replaced(xml, "</oxel:status_detail_list>", manyItems + "</oxel:status_detail_list>"),
       "0|3|J0000042|20:1,1,7,E-0102-ABCD|4:80,Black|-1|35"},
  };
  for (const auto& c : cases) EXPECT_EQ(statusOf(c.text), c.record) << c.name;
  VESK_STATUS_INFO st;
  // The summary call must also reset its fields when it gets no text, which the checks after its
  // -2 confirm.
  memset(&st, 0x5A, sizeof(st));
  EXPECT_EQ(VESK_ParseStatusSummary(nullptr, 0, &st), -2);
  EXPECT_EQ(st.status, 0xFFFF);
  EXPECT_STREQ(st.jobID, "");
  EXPECT_STREQ(st.current_support_code, "");
}

TEST(CommandSettings, HostileConfigurationsTable) {
  const std::string cap = fixture("cap_consumer.xml");
  const std::string conf = fixture("config_consumer.xml");
  // Returns the code and five fields as "result:size,type,left,width,spot filter". Taking a
  // pointer lets the same helper pass a null text.
  auto settingsOf = [&](const std::string* text) {
    VESK_PRINT_SETTINGS s;
    memset(&s, 0x5A, sizeof(s));
    // Has to follow the memset, which would otherwise overwrite the version the parser checks.
    s.version = 7;
    int32_t r = VESK_ParseCapabilityResponsePrint_DefaultSettings(sizes(), text ? text->c_str() : nullptr,
                                                                  text ? len(*text) : 0, cap.c_str(), len(cap), &s);
    return std::to_string(r) + ":" + std::to_string(s.papersize) + "," + std::to_string(s.papertype) + "," +
           std::to_string(s.printarea_left) + "," + std::to_string(s.printarea_width) + "," +
           std::to_string(s.spotcolor_filter);
  };
  // A bad number stops the parse with -3 and keeps what was read before it. "-20x" loses the whole
  // print area and the spot filter, leaving size 4 and type 1, whereas "3.0" comes later and loses
  // only the spot filter.
  const struct {
    const char* name;
    const char* from;
    const char* to;
    std::string settings;
  } cases[] = {
      {"plain", "", "", "0:4,1,-20,4960,3"},
      {"referenced word", ">stationery<", ">st&#x61;tionery<", "0:4,1,-20,4960,3"},
      {"number with garbage", ">-20<", ">-20x<", "-3:4,1,2147483647,-1,-1"},
      {"number with a fraction", ">3<", ">3.0<", "-3:4,1,-20,4960,-1"},
  };
  for (const auto& c : cases) {
    std::string text = conf;
    // An empty from leaves the configuration as it is. A text that is not found makes
    // std::string::replace throw, so a stale row cannot pass unnoticed.
    if (*c.from) text.replace(text.find(c.from), strlen(c.from), c.to);
    EXPECT_EQ(settingsOf(&text), c.settings) << c.name;
  }
  // With no configuration text the fields still go from junk to their defaults, so a caller can
  // read the struct after a failure.
  EXPECT_EQ(settingsOf(nullptr), "-2:65535,65535,2147483647,-1,-1");
}

}  // namespace
