/*
 * Checks the path query calls against small XML answers built in the code. The table tests pass
 * each text and path through queryOne and compare three separate results: the entry's status, the
 * matched text and the scan's return code. Other tests call the library directly to cover several
 * matches per path, arguments refused at creation, the size limit and the decoding of references.
 * No fixture file is read here, so each expected value can be worked out from its row.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CommandFixtures.h"

using commandtest::len;
using commandtest::queryOne;

namespace {

// Leaves cmd open: a row that uses this without wrap must close it, unless the missing end is what
// it tests. The xmlns declaration does not count as an attribute to match, so the plain step "cmd"
// still finds this root.
const std::string kHead = "<?xml version=\"1.0\" ?><cmd xmlns:oxel=\"" VESK_NS_COMMON_2008 "\">";
// Ends in a slash so that a row only appends its last step. The servicetype term has to be here,
// since a step without terms does not match an element that has an attribute.
const std::string kPs = "cmd/oxel:contents/oxel:param_set servicetype=\"print\"/";

std::string wrap(const std::string& body) {
  return kHead + "<oxel:contents><oxel:param_set servicetype=\"print\">" + body +
         "</oxel:param_set></oxel:contents></cmd>";
}

// One query and its three expected results. Status and run are independent: "trailing text" finds
// its value with status 1 although the scan then ends with -6.
struct Case {
  const char* name;
  std::string xml;
  std::string path;
  int32_t status;
  // Taken straight from the XML, so an attribute path such as "oxel:a k" yields the value with its
  // quotes, and CDATA keeps its references undecoded.
  std::string value;
  int32_t run;
};

TEST(CommandQuery, SingleResultTable) {
  const std::string c = VESK_NS_COMMON_2008;
  // The first rows tell the empty results apart: -101 when nothing matches, -102 when the element
  // holds only whitespace, -103 when it is an empty tag. Plain text is trimmed, " x y " giving "x
  // y", but the spaces inside CDATA stay.
  std::vector<Case> cases = {
      {"found", wrap("<oxel:a> x y </oxel:a>"), kPs + "oxel:a", 1, "x y", 0},
      {"whitespace only", wrap("<oxel:a>  </oxel:a>"), kPs + "oxel:a", -102, "", 0},
      {"empty tag", wrap("<oxel:a/>"), kPs + "oxel:a", -103, "", 0},
      {"absent", wrap("<oxel:b>1</oxel:b>"), kPs + "oxel:a", -101, "", 0},
      {"first of three", wrap("<oxel:a>1</oxel:a><oxel:a>2</oxel:a><oxel:a>3</oxel:a>"), kPs + "oxel:a", 1, "1", 0},
      {"cdata kept raw", wrap("<oxel:a><![CDATA[ <b>&amp; ]]></oxel:a>"), kPs + "oxel:a", 1, " <b>&amp; ", 0},
      {"other prefix resolved",
       "<?xml version=\"1.0\" ?><cmd xmlns:c=\"" + c + "/\"><c:contents><c:param_set servicetype=\"print\"><c:a>v</c:a>"
       "</c:param_set></c:contents></cmd>",
       kPs + "oxel:a", 1, "v", 0},
      // A declared prefix binds by exact name, never by a prefix of it.
      {"prefix of a prefix",
       "<?xml version=\"1.0\" ?><cmd xmlns:cc=\"" + c + "\"><cc:contents><cc:param_set servicetype=\"print\"><c:a>v</c:a>"
       "</cc:param_set></cc:contents></cmd>",
       kPs + "oxel:a", -101, "", 0},
      {"no terms vs attribute", wrap("<oxel:a k=\"1\">v</oxel:a>"), kPs + "oxel:a", -101, "", 0},
      {"extra attribute", "", "", 0, "", 0},
      {"attribute value", wrap("<oxel:a k=\"x/y\">v</oxel:a>"), kPs + "oxel:a k", 1, "\"x/y\"", 0},
      {"term with slash", wrap("<oxel:a k=\"x/y\">v</oxel:a>"), kPs + "oxel:a k=\"x/y\"", 1, "v", 0},
      {"root not cmd", "<?xml version=\"1.0\" ?><doc><a>1</a></doc>", "doc/a", -101, "", -13},
      {"cut inside element", kHead + "<oxel:contents><oxel:x>1</oxel:x>", "cmd/oxel:contents/oxel:y", -101, "", 0},
      {"bom before prolog", "\xEF\xBB\xBF<?xml version=\"1.0\" ?><cmd></cmd>", "cmd", -101, "", -4},
      {"no prolog", "<cmd>text</cmd>", "cmd", -101, "", -3},
      {"too short", "<?xml", "cmd", -101, "", -5},
      {"unclosed tag", kHead + "<oxel:contents", "cmd", -101, "", -6},
      {"unclosed cdata", kHead + "<![CDATA[abc", "cmd", -101, "", -6},
      {"bad markup", kHead + "<1>", "cmd", -101, "", -7},
      {"empty attribute value", kHead + "<a k=\"\"/>", "cmd/a k=\"\"", -103, "", 0},
      {"unquoted attribute", kHead + "<a k=1/>", "cmd", -101, "", -8},
      {"mismatched end", kHead + "<a></b></cmd>", "cmd", -101, "", -10},
      {"root end not cmd", "<?xml version=\"1.0\" ?><cmdx></cmdx>", "cmdx", -102, "", -13},
      // Text outside the root belongs to no element.
      {"text before root", "<?xml version=\"1.0\" ?>junk<cmd><a/></cmd>", "cmd/a", -103, "", 0},
      {"trailing text", kHead + "<a>1</a>tail", "cmd/a", 1, "1", -6},
  };
  // Fills the placeholder row by position, so a row added or removed above it must change this
  // index. The path names k only and the element also has j, so the step does not match: an
  // element's attributes must be exactly those listed.
  cases[9] = {"extra attribute", wrap("<oxel:a k=\"1\" j=\"2\">v</oxel:a>"), kPs + "oxel:a k=\"1\"", -101, "", 0};
  for (const Case& t : cases) {
    // 99 is no expected run code. If creation fails, queryOne returns early and leaves both
    // variables as set here, and the "<create ...>" text then fails the value check.
    int32_t status = 0, run = 99;
    std::string value = queryOne(t.xml, t.path, &status, &run);
    EXPECT_EQ(status, t.status) << t.name;
    EXPECT_EQ(value, t.value) << t.name;
    EXPECT_EQ(run, t.run) << t.name;
  }
}

TEST(CommandQuery, MultiFormAndCommentSplit) {
  std::string xml = wrap("<oxel:a>1</oxel:a><oxel:a>22</oxel:a><oxel:a/><oxel:b>x<!-- c -->y</oxel:b>");
  // The items keep pointers into these strings, so both must outlive the query.
  std::string pa = kPs + "oxel:a", pb = kPs + "oxel:b";
  VESK_QUERY_ITEM items[2] = {{pa.c_str(), len(pa), nullptr, 0}, {pb.c_str(), len(pb), nullptr, 0}};
  VESK_QUERY_SET_MULTI* set = nullptr;
  ASSERT_EQ(VESK_QueryMulti(xml.c_str(), len(xml), items, 2, &set), 0);
  // The empty third element is counted as well, as a record of length 0, and the entry's status is
  // still 1.
  ASSERT_EQ(set->entries[0].matchCount, 3u);
  EXPECT_EQ(xml.substr(set->entries[0].matches[1].offset, set->entries[0].matches[1].length), "22");
  EXPECT_EQ(set->entries[0].matches[2].length, 0u);
  EXPECT_EQ(set->entries[0].status, 1);
  ASSERT_EQ(set->entries[1].matchCount, 2u);  // one record per text run
  EXPECT_EQ(xml.substr(set->entries[1].matches[1].offset, set->entries[1].matches[1].length), "y");
  // A multi set is scanned once.
  EXPECT_EQ(VESK_RunQuerySetMulti(set), -2);
  EXPECT_EQ(VESK_DestroyQuerySetMulti(set), 1);
  EXPECT_EQ(VESK_DestroyQuerySetMulti(nullptr), 0);
}

// Covers arguments that are refused before any scan, then a scan that fails inside the one-call
// form.
TEST(CommandQuery, CreationChecksAndQueryFailure) {
  std::string xml = wrap("<oxel:a>1</oxel:a>");
  VESK_QUERY_SET* set = nullptr;
  VESK_QUERY_ITEM noPath{nullptr, 0, nullptr, 0};
  EXPECT_EQ(VESK_CreateQuerySet(xml.c_str(), len(xml), &noPath, 1, &set), -4);
  int dummy = 0;
  // A reserved pointer with length 0 is refused: the two must be given together.
  VESK_QUERY_ITEM halfReserved{"cmd", 3, &dummy, 0};
  EXPECT_EQ(VESK_CreateQuerySet(xml.c_str(), len(xml), &halfReserved, 1, &set), -4);
  VESK_QUERY_ITEM ok{"cmd", 3, nullptr, 0};
  EXPECT_EQ(VESK_CreateQuerySet(xml.c_str(), len(xml), &ok, 0, &set), -2);
  VESK_QUERY_ITEM withReserved{"cmd", 3, &dummy, 16};
  // The reserved bytes are added to the text length, 100 + 16 = 116; the path's 3 bytes are not
  // part of the sum.
  EXPECT_EQ(VESK_QueryScratchSize(100, &withReserved, 1), 116u);
  std::string bad = "<?xml version=\"1.0\" ?><cmd><a></b></cmd>";
  // The one-call form reports the mismatched end tag as -2 and hands back no set, so there is
  // nothing to destroy. The table above gets the scan's own code, -10, by creating and running
  // separately.
  EXPECT_EQ(VESK_Query(bad.c_str(), len(bad), &ok, 1, &set), -2);
  EXPECT_EQ(set, nullptr);
}

// With u bound to the vendor namespace, the value "u:v" equals "ukq:v" and also the bare "v", but
// not "zun:v". The prefix written in the answer therefore need not be the one in the path.
TEST(CommandQuery, VendorAttributeValuesMatchAcrossPrefixes) {
  std::string xml = "<?xml version=\"1.0\" ?><cmd xmlns:u=\"" VESK_NS_VENDOR_2010 "\"><a k=\"u:v\">1</a></cmd>";
  EXPECT_EQ(queryOne(xml, "cmd/a k=\"ukq:v\""), "1");
  EXPECT_EQ(queryOne(xml, "cmd/a k=\"v\""), "1");
  int32_t status = 0;
  queryOne(xml, "cmd/a k=\"zun:v\"", &status);
  EXPECT_EQ(status, -101);
}

// Nests rather than repeats side by side: "x" with n = 2 gives <x><x></x></x>.
std::string repeatedTag(const std::string& name, int n) {
  std::string open, close;
  for (int i = 0; i < n; ++i) {
    open += "<" + name + ">";
    close += "</" + name + ">";
  }
  return open + close;
}

// Answers as XML allows them, and answers beyond what any printer sends.
TEST(CommandQuery, WellFormedAndHostileAnswers) {
  const std::string c = VESK_NS_COMMON_2008;
  const std::string deep = kHead + [] {
    std::string open, close;
    // Starts at 1 because cmd is the first level, so the text sits exactly VESK_QUERY_DEPTH_LIMIT
    // elements deep. The path below counts the same way.
    for (int i = 1; i < VESK_QUERY_DEPTH_LIMIT; ++i) {
      open += "<e>";
      close += "</e>";
    }
    return open + "v" + close;
  }() + "</cmd>";
  std::string deepPath = "cmd";
  for (int i = 1; i < VESK_QUERY_DEPTH_LIMIT; ++i) deepPath += "/e";
  // The row with the longer path strips kHead and the 6 characters of "</cmd>" from deep, then
  // puts one more e around the rest. Both answer and path are then one level over the limit, which
  // gives -101 while the scan itself still returns 0.
  std::vector<Case> cases = {
      {"empty value", wrap("<oxel:a k=\"\">v</oxel:a>"), kPs + "oxel:a k=\"\"", 1, "v", 0},
      {"single quotes", wrap("<oxel:a k='1'>v</oxel:a>"), kPs + "oxel:a k=\"1\"", 1, "v", 0},
      {"double quote inside single", wrap("<oxel:a k='x\"y'>v</oxel:a>"), kPs + "oxel:a k", 1, "'x\"y'", 0},
      {"> inside a value", wrap("<oxel:a k=\"x>y\">v</oxel:a>"), kPs + "oxel:a k=\"x>y\"", 1, "v", 0},
      {"reference in a value", wrap("<oxel:a k=\"&#x70;r&amp;t\">v</oxel:a>"), kPs + "oxel:a k=\"pr&t\"", 1, "v", 0},
      {"reference in the service",
       kHead + "<oxel:contents><oxel:param_set servicetype=\"&#112;rint\"><oxel:a>v</oxel:a></oxel:param_set>"
               "</oxel:contents></cmd>",
       kPs + "oxel:a", 1, "v", 0},
      {"default namespace",
       "<?xml version=\"1.0\" ?><cmd xmlns=\"" + c + "\"><contents><param_set servicetype=\"print\"><a>v</a>"
       "</param_set></contents></cmd>",
       kPs + "oxel:a", 1, "v", 0},
      {"default namespace undone below",
       "<?xml version=\"1.0\" ?><cmd xmlns=\"" + c + "\"><contents><param_set servicetype=\"print\"><a xmlns=\"\">v</a>"
       "</param_set></contents></cmd>",
       kPs + "oxel:a", -101, "", 0},
      {"default does not bind a prefix",
       "<?xml version=\"1.0\" ?><cmd xmlns=\"" + c + "\" xmlns:c=\"" + c + "\"><c:contents><c:param_set "
       "servicetype=\"print\"><c:a>v</c:a></c:param_set></c:contents></cmd>",
       kPs + "oxel:a", 1, "v", 0},
      {"comment holding >", wrap("<oxel:a><!-- 1 > 2 -->v</oxel:a>"), kPs + "oxel:a", 1, "v", 0},
      {"document type with a subset", "<?xml version=\"1.0\" ?><!DOCTYPE cmd [<!ENTITY e \"x>\">]><cmd><a>v</a></cmd>",
       "cmd/a", 1, "v", 0},
      {"space before >", kHead + "<a >v</a ></cmd >", "cmd/a", 1, "v", 0},
      {"deepest answer", deep, deepPath, 1, "v", 0},
      {"a path longer than any the library asks",
       kHead + "<e>" + deep.substr(kHead.size(), deep.size() - kHead.size() - 6) + "</e></cmd>",
       "cmd/e" + deepPath.substr(3), -101, "", 0},
      // Nesting costs the scan no call depth: an answer 20000 elements deep is read.
      {"20000 elements deep beside the value", kHead + repeatedTag("x", 20000) + "<e>v</e></cmd>", "cmd/e", 1, "v", 0},
      {"unclosed single quote", kHead + "<a k='1>v</a></cmd>", "cmd/a", -101, "", -7},
      {"value holding <", kHead + "<a k=\"<\">v</a></cmd>", "cmd/a", -101, "", -8},
  };
  for (const Case& t : cases) {
    int32_t status = 0, run = 99;
    std::string value = queryOne(t.xml, t.path, &status, &run);
    EXPECT_EQ(status, t.status) << t.name;
    EXPECT_EQ(value, t.value) << t.name;
    EXPECT_EQ(run, t.run) << t.name;
  }
  // Beyond the size limit nothing is scanned.
  std::string huge = wrap("<oxel:a>v</oxel:a>");
  // Pads with spaces to one byte over the limit, so only the size can cause the refusal.
  huge.resize(VESK_RESPONSE_SIZE_LIMIT + 1, ' ');
  VESK_QUERY_ITEM item{"cmd", 3, nullptr, 0};
  VESK_QUERY_SET* set = nullptr;
  EXPECT_EQ(VESK_Query(huge.c_str(), len(huge), &item, 1, &set), -2);
  EXPECT_EQ(set, nullptr);
}

TEST(CommandQuery, ReferencesResolve) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"&amp;&lt;&gt;&apos;&quot;", "&<>'\""},
      {"&#x41;&#66;&#x0043;", "ABC"},
      {"&#x20AC;", "\xE2\x82\xAC"},
      {"&#x1F600;", "\xF0\x9F\x98\x80"},
      // Not references XML allows: kept as written.
      {"&#0;&#xD800;&#x110000;&#;&#x;", "&#0;&#xD800;&#x110000;&#;&#x;"},
      {"a & b &unknown; &#x41", "a & b &unknown; &#x41"},
  };
  for (const auto& t : cases) {
    // The buffer takes the input's length, which is enough because a decoded reference is shorter
    // than its source: the 8 bytes of "&#x20AC;" become 3. The returned length then cuts off the
    // unused tail.
    std::string out(strlen(t.in), '\0');
    out.resize(VESK_DecodeText(t.in, static_cast<uint32_t>(strlen(t.in)), out.data()));
    EXPECT_EQ(out, t.out) << t.in;
  }
}

}  // namespace
