/*
 * Checks the command builders by their exact text, their escaping, their argument ranges and their
 * size limits. The helper build runs one builder on a prefilled buffer and answers the result code
 * with the text, or with the reported length when the builder fails. startJob and settings supply
 * accepted arguments that the cases then change, and setConfig adds the paper size table and the
 * optional capability text. Whole commands are compared with golden files, smaller properties by
 * searching the text or by querying it as a response would be.
 */
#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "CommandFixtures.h"

using commandtest::fixture;
using commandtest::len;

namespace {

// Builds into a limit-sized buffer; answers the result code and the text.
template <typename F>
std::pair<int32_t, std::string> build(F make, int32_t limit = VESK_COMMAND_LIMIT_LONG) {
  // The X fill makes bytes the builder leaves untouched visible. Builders are handed no buffer
  // size, so limit has to be the one that belongs to the command.
  std::string buf(static_cast<size_t>(limit), 'X');
  int32_t n = -1;
  int32_t r = make(buf.data(), &n);
  // After a failure the second value is the reported length as decimal digits, not command text;
  // MeasureIsReportedOverTheLimit turns it back into a number.
  if (r != 0) return {r, std::to_string(n)};
  // From the end of the text up to the limit the buffer must hold NUL bytes; one X left over fails
  // here.
  EXPECT_EQ(buf.find_first_not_of('\0', static_cast<size_t>(n)), std::string::npos);
  return {r, buf.substr(0, static_cast<size_t>(n))};
}

// With ORVANE_UPDATE_GOLDEN set the file is written before it is compared, so such a run records
// the present output and proves nothing about it. The stream is a temporary that closes at the end
// of its statement, before the file is read back.
void expectGolden(const std::string& name, const std::string& text) {
  std::string path = commandtest::fixturePath("golden/" + name + ".txt");
  if (std::getenv("ORVANE_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << text;
  EXPECT_EQ(text, fixture("golden/" + name + ".txt")) << name;
}

// Smallest set of arguments StartJob accepts. The job id has 8 characters, and the range table
// shows that 9 are refused, as is a missing bidi. The texts are literals, so the returned copy
// stays valid.
VESK_STARTJOB_PARAM startJob() {
  VESK_STARTJOB_PARAM p;
  p.version = 2;
  VESK_InitStartJobParam(&p);
  p.jobID = "J0000042";
  p.bidi = "ON";
  p.servicetype = 0;
  return p;
}

// Rows that the SetConfiguration cases build on. Papertype 12 is one for which the consumer
// printer recommends a wide paper gap, and borderlessprint 2 is what lets borderlessextension be
// written, so changing either alters the outcome of other cases.
VESK_PRINT_SETTINGS settings() {
  VESK_PRINT_SETTINGS s{};
  s.version = 7;
  VESK_InitPrintSettings(&s);
  s.papersize = 4;  // iso_a4
  s.papertype = 12;  // photographic
  s.borderlessprint = 2;
  return s;
}

// An empty cap becomes a null pointer with length 0, which is how the cases ask for a build
// without a capability. The 0 after the version goes with print settings; DeviceConfiguration
// passes 1 and a device block instead.
int32_t setConfig(const VESK_PRINT_SETTINGS& s, const std::string& cap, char* out, int32_t* n) {
  VESK_SETCONFIG_PARAM p{1, 0, "J0000042", &s, nullptr};
  return VESK_MakeCommand_SetConfiguration(&p, VESK_BuiltinPaperSizeTable(), cap.empty() ? nullptr : cap.c_str(),
                                           len(cap), out, nullptr, n);
}

// One golden file for each command, in the order a job sends them, followed by the two plain
// requests. No state passes from one command to the next apart from the argument blocks built
// here.
TEST(CommandBuilder, GoldenPrintJobSequence) {
  const std::string cap = fixture("cap_consumer.xml");
  VESK_STARTJOB_PARAM sj = startJob();
  sj.host_environment = 1;
  sj.jobname = "Holiday";
  sj.job_execution_mode = 1;
  sj.box = 3;
  sj.host_application_id = 42;
  // Only the text is compared. A builder that fails leaves a number there, which does not match a
  // golden command.
  expectGolden("StartJob", build([&](char* o, int32_t* n) { return VESK_MakeCommand_StartJob(&sj, o, nullptr, n); }).second);

  VESK_SETJOB_PARAM job{1, "J0000042", "2024-05-01T10:00:00", 2, 1, 2, VESK_ROW_NONE};
  expectGolden("SetJobConfiguration", build([&](char* o, int32_t* n) {
                 return VESK_MakeCommand_SetJobConfiguration(&job, cap.c_str(), len(cap), o, nullptr, n);
               }).second);

  VESK_PRINT_SETTINGS s = settings();
  s.printcolormode = 1;
  s.duplexprint = 4;
  s.printquality = 2;
  // A bin id is translated to the printer's own bin name through the capability text, so this
  // setting needs cap; without it the build answers -2.
  s.inputbin = 4;  // CASSETTE, the printer's inputbin_p1
  s.papergap_capm = 1;
  s.multitray_type = 2;
  s.multitray_object_pos = 3;
  // A negative left offset is allowed, unlike a negative width or height, which the range table
  // expects to be refused.
  s.printarea_left = -20;
  s.printarea_width = 5040;
  s.printscaling = 2;
  s.borderlessextension = 2;
  s.imagecorrection = 2;
  expectGolden("SetConfiguration", build([&](char* o, int32_t* n) { return setConfig(s, cap, o, n); }).second);

  VESK_PAGECONFIG_PARAM page{1, "J0000042", 2, 2};
  expectGolden("SetPageConfiguration", build([&](char* o, int32_t* n) {
                 return VESK_MakeCommand_SetPageConfiguration(&page, o, nullptr, n);
               }).second);
  // Type 1 with a size of -1 has its size worked out from width and height, at three bytes a
  // pixel: 100 * 50 * 3 = 15000, the figure in the raw size row further down.
  VESK_SENDDATA_PARAM raw{1, "J0000042", 1, -1, 100, 50};
  // SendData, GetCapability and GetStatus are built under the short limit, so their buffer and the
  // check of its NUL tail use that size.
  expectGolden("SendData", build([&](char* o, int32_t* n) { return VESK_MakeCommand_SendData(&raw, o, nullptr, n); },
                                 VESK_COMMAND_LIMIT_SHORT).second);
  VESK_ENDJOB_PARAM end{1, 0, "J0000042", 1};
  expectGolden("EndJob", build([&](char* o, int32_t* n) { return VESK_MakeCommand_EndJob(&end, o, nullptr, n); }).second);
  VESK_REQUEST_PARAM req{1, 0, "J0000042"};
  expectGolden("GetCapability", build([&](char* o, int32_t* n) {
                 return VESK_MakeCommand_GetCapability(&req, o, nullptr, n);
               }, VESK_COMMAND_LIMIT_SHORT).second);
  expectGolden("GetStatus", build([&](char* o, int32_t* n) { return VESK_MakeCommand_GetStatus(&req, o, nullptr, n); },
                                  VESK_COMMAND_LIMIT_SHORT).second);
}

// Texts go into a command in two ways: the job name inside a CDATA section, the others as element
// text with entities. The values below try to break out of both.
TEST(CommandBuilder, UserTextsNeverBecomeMarkup) {
  VESK_STARTJOB_PARAM sj = startJob();
  // The name closes its CDATA section and adds a jobcopies element. Copied as it stands, it would
  // give the command an element the caller never set.
  sj.jobname = "a]]><oxel:jobcopies>9</oxel:jobcopies><![CDATA[";
  sj.username = "<&>";
  sj.bidi = "</oxel:bidi><x>";
  sj.jkey1 = "k&\"'";
  sj.jobID = "<&>";
  auto [r, text] = build([&](char* o, int32_t* n) { return VESK_MakeCommand_StartJob(&sj, o, nullptr, n); });
  ASSERT_EQ(r, 0);
  // The command still parses, and each text reads back as one value.
  std::string ps = "cmd/oxel:contents/oxel:param_set servicetype=\"print\"/";
  int32_t status = 0;
  // The query must find no such element; -101 is its status for a path without a match.
  commandtest::queryOne(text, ps + "oxel:jobcopies", &status);
  EXPECT_EQ(status, -101);
  // The end mark inside the name is split over two sections: the first ends after "]]" and the
  // next begins with ">". A parser joins them again and reads the name as it was given.
  EXPECT_NE(text.find("<oxel:jobname><![CDATA[a]]]]><![CDATA[><oxel:jobcopies>9</oxel:jobcopies><![CDATA[]]></oxel:jobname>"),
            std::string::npos);
  // The query returns the bytes as they stand in the command, so the expected values keep their
  // entities.
  EXPECT_EQ(commandtest::queryOne(text, ps + "oxel:bidi"), "&lt;/oxel:bidi&gt;&lt;x&gt;");
  EXPECT_EQ(commandtest::queryOne(text, ps + "zun:jkey1"), "k&amp;&quot;&apos;");
  EXPECT_EQ(commandtest::queryOne(text, ps + "oxel:jobID"), "&lt;&amp;&gt;");
  VESK_SETJOB_PARAM job{1, "J1", "<now>", VESK_ROW_NONE, VESK_ROW_NONE, VESK_ROW_NONE, VESK_ROW_NONE};
  auto [r2, text2] = build([&](char* o, int32_t* n) {
    return VESK_MakeCommand_SetJobConfiguration(&job, nullptr, 0, o, nullptr, n);
  });
  ASSERT_EQ(r2, 0);
  EXPECT_NE(text2.find("<oxel:datetime>&lt;now&gt;</oxel:datetime>"), std::string::npos);
  // A field set to VESK_ROW_NONE writes no element at all, not an empty one.
  EXPECT_EQ(text2.find("mismatch_mode"), std::string::npos);
}

// Without a recovery option libxml2 answers null for any text that is not well formed. The two
// silencing flags keep expected failures out of the log, and NONET keeps the parser off the
// network. Freeing a null document is allowed.
bool wellFormed(const std::string& xml) {
  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  xmlFreeDoc(doc);
  return doc != nullptr;
}

TEST(CommandBuilder, TextsTravelAsWellFormedXml) {
  // U+FFFD in UTF-8, the replacement for bytes that cannot travel as XML text.
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    std::string in;
    std::string out;
    // Left empty, it means that both forms are equal; the row beside markup is the one that fills
    // it in.
    std::string escaped = {};  // the element form where it differs from the CDATA one
  };
  // Control characters and line breaks vanish, while each broken sequence turns into one
  // replacement: E2 82 before z gives one and z is kept, the overlong pair C0 AF gives one, but FF
  // FE gives two. Some literals are split, as in "\x01" "b", because b is a hex digit and would
  // otherwise be read as part of the escape.
  const Case cases[] = {
      {"tab, DEL and printable ASCII kept", "a\tb ~\x7F", "a\tb ~\x7F"},
      {"valid UTF-8 kept byte for byte", "\xC3\x9C \xE5\x86\x99 \xF0\x9F\x98\x80 \xEF\xBF\xBD \xF4\x8F\xBF\xBD",
       "\xC3\x9C \xE5\x86\x99 \xF0\x9F\x98\x80 \xEF\xBF\xBD \xF4\x8F\xBF\xBD"},
      {"controls and line breaks dropped", "a\x01" "b\nc\r\nd\x1F", "abcd"},
      {"lone continuation byte", "a\x80" "b", "a" + fffd + "b"},
      {"truncated sequence, then ASCII", "\xE2\x82z\xE2\x82", fffd + "z" + fffd},
      {"overlong form", "\xC0\xAF", fffd},
      {"encoded surrogate", "\xED\xA0\x80", fffd},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", fffd},
      {"bytes that never lead", "\xFF\xFE", fffd + fffd},
      {"non-characters", "\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xB7\x90\xF0\x9F\xBF\xBF", fffd + fffd + fffd + fffd},
      {"beside markup", "<\x02]]>\xFF", "<]]]]><![CDATA[>" + fffd, "&lt;]]&gt;" + fffd},
  };
  for (const Case& c : cases) {
    VESK_STARTJOB_PARAM sj = startJob();
    // The same text takes both ways, jobname through CDATA and jkey1 through entities. The
    // arguments hold bare pointers, which stay valid because the table outlives the loop.
    sj.jobname = c.in.c_str();
    sj.jkey1 = c.in.c_str();
    auto [r, text] = build([&](char* o, int32_t* n) { return VESK_MakeCommand_StartJob(&sj, o, nullptr, n); });
    ASSERT_EQ(r, 0) << c.name;
    EXPECT_TRUE(wellFormed(text)) << c.name << ": " << text;
    // Holds for the whole command, so the builder may not put line breaks between its own elements
    // either.
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << c.name;
    EXPECT_NE(text.find("<oxel:jobname><![CDATA[" + c.out + "]]></oxel:jobname>"), std::string::npos) << c.name;
    const std::string& escaped = c.escaped.empty() ? c.out : c.escaped;
    EXPECT_NE(text.find("<zun:jkey1>" + escaped + "</zun:jkey1>"), std::string::npos) << c.name;
  }
  // Every other text goes the same way: the job id, bidi and the date.
  VESK_SETJOB_PARAM job{1, "J\x01\xFF", "2024\n05", VESK_ROW_NONE, VESK_ROW_NONE, VESK_ROW_NONE, VESK_ROW_NONE};
  auto [r, text] = build([&](char* o, int32_t* n) {
    return VESK_MakeCommand_SetJobConfiguration(&job, nullptr, 0, o, nullptr, n);
  });
  ASSERT_EQ(r, 0);
  EXPECT_TRUE(wellFormed(text)) << text;
  EXPECT_NE(text.find("<oxel:jobID>J" + fffd + "</oxel:jobID><oxel:datetime>202405</oxel:datetime>"),
            std::string::npos)
      << text;
}

// Each row holds a function that builds one command when the loop runs it. In these rows -2 stands
// for a missing or out-of-range argument, -7 for a table row or combination that cannot be
// written, -8 for a wrong version or two quality settings at once, and -100 for a command over its
// limit.
TEST(CommandBuilder, RangesHeadsAndLimits) {
  struct Case {
    const char* name;
    std::function<std::pair<int32_t, std::string>()> run;
    int32_t result;
    const char* contains;
    const char* absent;
  };
  const std::string cap = fixture("cap_consumer.xml");
  // Turns a change to the arguments into a row's function. The arguments are made afresh on each
  // run, so no row sees the change of another.
  auto sjWith = [](auto change) {
    return [change]() {
      VESK_STARTJOB_PARAM p = startJob();
      change(p);
      return build([&](char* o, int32_t* n) { return VESK_MakeCommand_StartJob(&p, o, nullptr, n); });
    };
  };
  // As sjWith, for SetConfiguration. Passing false hands setConfig an empty text and so builds
  // without a capability; cap itself is captured by reference and must outlive the table.
  auto scWith = [&cap](auto change, bool withCap = true) {
    return [change, withCap, &cap]() {
      VESK_PRINT_SETTINGS s = settings();
      change(s);
      return build([&](char* o, int32_t* n) { return setConfig(s, withCap ? cap : std::string(), o, n); });
    };
  };
  auto ejWith = [](int32_t impressions) {
    return [impressions]() {
      VESK_ENDJOB_PARAM p{1, 0, "J1", impressions};
      return build([&](char* o, int32_t* n) { return VESK_MakeCommand_EndJob(&p, o, nullptr, n); });
    };
  };
  // The short limit is the one SendData is built under.
  auto sdWith = [](VESK_SENDDATA_PARAM p) {
    return [p]() {
      return build([&](char* o, int32_t* n) { return VESK_MakeCommand_SendData(&p, o, nullptr, n); },
                   VESK_COMMAND_LIMIT_SHORT);
    };
  };
  // The rows capture these names by reference and use them when the loop runs, so they must live
  // as long as the table. 255 characters are accepted as a job name, while 2000 are refused as a
  // user name.
  std::string longName(255, 'n');
  std::string hugeName(2000, 'n');
  // Raw data of 70000 by 70000 needs 14,700,000,000 bytes, beyond 32 bits, and is refused rather
  // than wrapped. Type 2 cannot have its size worked out, so -1 is refused there. A jkey1 of 2000
  // characters passes by itself and fails only with the whole command, hence -100 and not -2. Some
  // settings write nothing and still succeed: printscaling 1, and borderlessextension when
  // borderlessprint is 1. The zun namespace is declared when a setting such as imagecorrection
  // needs it.
  Case cases[] = {
      {"host env writes empty names", sjWith([](auto& p) { p.host_environment = 1; }), 0,
       "<oxel:jobname/><oxel:username/><oxel:computername/>", nullptr},
      {"no host env", sjWith([](auto& p) {}), 0, "xmlns:oxel", "jobname"},
      {"jobID of 9", sjWith([](auto& p) { p.jobID = "123456789"; }), -2, nullptr, nullptr},
      {"no bidi", sjWith([](auto& p) { p.bidi = nullptr; }), -2, nullptr, nullptr},
      {"app id range", sjWith([](auto& p) { p.host_application_id = 10000; }), -2, nullptr, nullptr},
      {"too long", sjWith([&](auto& p) { p.jobname = longName.c_str(); p.username = hugeName.c_str(); }), -2, nullptr, nullptr},
      {"over limit", sjWith([&](auto& p) { p.jobname = longName.c_str(); p.job_description = "d"; p.jkey1 = hugeName.c_str(); }),
       -100, nullptr, nullptr},
      {"raw size", sdWith({1, "J1", 1, -1, 100, 50}), 0,
       "<oxel:datasize>15000</oxel:datasize><oxel:datawidth>100</oxel:datawidth><oxel:datalength>50</oxel:datalength>", nullptr},
      {"jpeg without size", sdWith({1, "J1", 2, -1, -1, -1}), -2, nullptr, nullptr},
      {"raw overflow", sdWith({1, "J1", 1, -1, 70000, 70000}), -2, nullptr, nullptr},
      {"negative impressions", ejWith(-2), -2, nullptr, nullptr},
      {"largest impressions", ejWith(INT32_MAX), 0, "<oxel:impression_num>2147483647</oxel:impression_num>", nullptr},
      {"negative print width", scWith([](auto& s) { s.printarea_width = -40; }), -2, nullptr, nullptr},
      {"negative print height", scWith([](auto& s) { s.printarea_height = INT32_MIN; }), -2, nullptr, nullptr},
      {"negative custom width", scWith([](auto& s) { s.papersize_custom_width = -2; }), -2, nullptr, nullptr},
      {"negative custom height", scWith([](auto& s) { s.papersize_custom_height = -3; }), -2, nullptr, nullptr},
      {"negative spot filter", scWith([](auto& s) { s.printcolormode_intent = 8; s.spotcolor_filter = -5; }), -2, nullptr,
       nullptr},
      {"spot filter", scWith([](auto& s) { s.printcolormode_intent = 8; s.spotcolor_filter = 5; }), 0,
       "<oxel:spotcolor_filter>5</oxel:spotcolor_filter>", nullptr},
      {"duplex short side", scWith([](auto& s) { s.duplexprint = 4; }), 0,
       "<oxel:duplexprint>ON</oxel:duplexprint><oxel:stapleside>shortside</oxel:stapleside>", nullptr},
      {"fit to print area", scWith([](auto& s) { s.printscaling = 1; }), 0, nullptr, "printscaling"},
      {"fit to paper", scWith([](auto& s) { s.printscaling = 2; }), 0, "<oxel:printscaling>fittopaper</oxel:printscaling>", nullptr},
      {"extension needs borderless", scWith([](auto& s) { s.borderlessprint = 1; s.borderlessextension = 2; }), 0, nullptr,
       "borderlessextension"},
      {"common head", scWith([](auto& s) {}), 0, "<oxel:papergap>wide</oxel:papergap>", "xmlns:zun"},
      {"vendor head", scWith([](auto& s) { s.imagecorrection = 2; }), 0, "xmlns:zun", nullptr},
      {"no capability, no gap", scWith([](auto& s) {}, false), 0, nullptr, "papergap"},
      {"version 6", scWith([](auto& s) { s.version = 6; }), -8, nullptr, nullptr},
      {"both qualities", scWith([](auto& s) { s.printquality = 1; s.printquality_level = 2; }), -8, nullptr, nullptr},
      {"nameless papertype", scWith([](auto& s) { s.papertype = 38; }), -7, nullptr, nullptr},
      {"spot filter without spotposter", scWith([](auto& s) { s.spotcolor_filter = 3; }), -7, nullptr, nullptr},
      {"object pos without type", scWith([](auto& s) { s.multitray_object_pos = 1; }), -2, nullptr, nullptr},
      {"unknown bin", scWith([](auto& s) { s.inputbin = 7; }), -7, nullptr, nullptr},
      {"bin without capability", scWith([](auto& s) { s.inputbin = 4; }, false), -2, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    auto [r, text] = c.run();
    EXPECT_EQ(r, c.result) << c.name << " " << text;
    // A null contains or absent leaves that check out, as rows expecting a failure do, since their
    // text is just a length.
    if (c.contains) {
      EXPECT_NE(text.find(c.contains), std::string::npos) << c.name << " " << text;
    }
    if (c.absent) {
      EXPECT_EQ(text.find(c.absent), std::string::npos) << c.name << " " << text;
    }
  }
}

TEST(CommandBuilder, MeasureIsReportedOverTheLimit) {
  // The pad has 2043 characters and "ab" adds 2, so the text comes to 2045. The measure of 2048 is
  // 3 above that, which makes it a size to reserve and not the exact length of the text.
  std::string pad(2048 - 1 - 2 - 2, 'p');
  VESK_COMMAND_ITEM items[2] = {};
  items[0].format = "%s";
  items[0].args[0] = pad.c_str();
  items[0].argCount = 1;
  items[1].format = "ab";
  EXPECT_EQ(VESK_MeasureCommandItems(items, 2), 2048);
  char out[16];
  // A buffer of 16 bytes cannot take the items, which is an error and not a shortened text.
  EXPECT_EQ(VESK_RenderCommandItems(out, sizeof(out), items, 2), -4);
  VESK_STARTJOB_PARAM p = startJob();
  std::string desc(64, 'd');
  // The key alone has 2048 characters, so with the elements around it the command must measure
  // more than that.
  std::string key(2048, 'k');
  p.jkey1 = key.c_str();
  auto [r, n] = build([&](char* o, int32_t* len) { return VESK_MakeCommand_StartJob(&p, o, nullptr, len); });
  EXPECT_EQ(r, -100);
  // The length is reported even though the build failed, so a caller can learn how large the
  // command would have been.
  EXPECT_GT(std::stoi(n), 2048);
}

TEST(CommandBuilder, DeviceConfiguration) {
  VESK_DEVICE_SETTINGS d{2, 3, VESK_ROW_NONE, VESK_ROW_NONE, 1};
  VESK_SETCONFIG_PARAM p{1, 1, "J1", nullptr, &d};
  auto [r, text] = build([&](char* o, int32_t* n) {
    // Device settings need neither the paper size table nor a capability text, so both are null.
    return VESK_MakeCommand_SetConfiguration(&p, nullptr, nullptr, 0, o, nullptr, n);
  });
  ASSERT_EQ(r, 0);
  EXPECT_NE(text.find("<zun:selfPLIagreement>agree</zun:selfPLIagreement><zun:auto_printer_rom_update>not_set"),
            std::string::npos);
  // p points to d, so the change reaches the second build, where the value 1 is refused.
  d.webservice_agreement = 1;
  EXPECT_EQ(build([&](char* o, int32_t* n) {
              return VESK_MakeCommand_SetConfiguration(&p, nullptr, nullptr, 0, o, nullptr, n);
            }).first,
            -2);
}

}  // namespace
