/*
 * Checks the command library's list reader, its number and text helpers, and its record
 * initialisers and tables. The list tests wrap a body in the envelope from print(), read it
 * through one or more requests and compare the results, which are row numbers of the given table
 * or, without a table, the parsed numbers themselves. Row 0 of the tables used here has no name,
 * so words start at row 1. Expected orders with ties come from swapOrdered, run on the same
 * entries the XML was built from. After a successful read the tests hand the request to
 * VESK_ReleaseValueListRequests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "CommandFixtures.h"

using commandtest::len;

namespace {

// The number beside a name is its sort key, and -1 means it has none. With these keys "a4 ,
// letter" reads as rows 2, 1, because letter's 1 comes before a4's 8.
const VESK_VALUE_NAME kSizes[] = {{nullptr, -1}, {"a4", 8}, {"letter", 1}};
const VESK_VALUE_NAME kPlain[] = {{nullptr, -1}, {"a4", -1}, {"letter", -1}};

// The three prefixes declared here stand for namespace indexes 0 (oxel), 1 (zun) and 2 (zopn) in
// the results. A body that uses another prefix would not be well-formed XML.
std::string print(const std::string& body) {
  return "<?xml version=\"1.0\" ?><cmd xmlns:oxel=\"" VESK_NS_COMMON_2008 "\" xmlns:zopn=\"" VESK_NS_PRINT_2008
         "\" xmlns:zun=\"" VESK_NS_VENDOR_2008 "\"><oxel:contents><oxel:param_set servicetype=\"print\">" +
         body + "</oxel:param_set></oxel:contents></cmd>";
}

TEST(CommandValueList, ReadValueListOrdersAndDrops) {
  struct {
    const VESK_VALUE_NAME* table;
    std::string body;
    std::vector<int32_t> values;
  } cases[] = {
      {kSizes, "<oxel:ps>a4 , letter</oxel:ps>", {2, 1}},          // by order value
      {kPlain, "<oxel:ps>a4 , letter</oxel:ps>", {1, 2}},          // list order kept
      {kPlain, "<oxel:ps>b5,letter</oxel:ps>", {2}},               // unknown dropped
      {kPlain, "<oxel:ps>letter</oxel:ps><zopn:ps>a4</zopn:ps>", {2, 1}},  // namespaces 0 then 2
      {nullptr, "<oxel:ps>12: 34,-5</oxel:ps>", {12, 34, -5}},
      {kPlain, "<oxel:ps/>", {}},
  };
  for (const auto& c : cases) {
    std::string xml = print(c.body);
    // The last argument counts table rows including the nameless row 0, so two words need 3. It is
    // passed unchanged in the case without a table, where the items are read as plain numbers.
    VESK_VALUE_LIST_REQUEST req = VESK_PrintRequest(VESK_PRINT_PATH_FORMAT, "ps", VESK_LIST_MODE_VALUES, c.table, 3);
    ASSERT_EQ(VESK_ReadValueList(xml.c_str(), len(xml), &req), 0) << c.body;
    ASSERT_EQ(req.resultCount, c.values.size()) << c.body;
    for (size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(req.results[i].value, c.values[i]) << c.body;
    VESK_ReleaseValueListRequests(1, &req);
  }
  std::string xml = print("<zopn:ps>a4</zopn:ps>");
  VESK_VALUE_LIST_REQUEST presence = VESK_PrintRequest(VESK_PRINT_PATH_FORMAT, "ps", VESK_LIST_MODE_PRESENCE, nullptr, 0);
  // In presence mode the result has one entry per namespace, not one per item. The element exists
  // only under zopn, so index 2 holds 2 for present and index 0 holds 1 for absent.
  ASSERT_EQ(VESK_ReadValueList(xml.c_str(), len(xml), &presence), 0);
  ASSERT_EQ(presence.resultCount, 3);
  EXPECT_EQ(presence.results[0].value, 1);
  EXPECT_EQ(presence.results[2].value, 2);
  VESK_ReleaseValueListRequests(1, &presence);
  VESK_VALUE_LIST_REQUEST tooMany = VESK_PrintRequest("%s%s%s", "ps", VESK_LIST_MODE_VALUES, kPlain, 3);
  EXPECT_EQ(VESK_ReadValueList(xml.c_str(), len(xml), &tooMany), -4);
}

// The printer's ordering: for each position from the first, every later
// entry with a smaller key is swapped into it.
template <typename Less>
std::vector<VESK_VALUE_LIST_ENTRY> swapOrdered(std::vector<VESK_VALUE_LIST_ENTRY> e, Less less) {
  // This is not a stable sort, and the difference is what the tests pin down. Keys a=3, c=3, b=1
  // become b, c, a, because b is exchanged with a and a lands behind c; a stable sort would give
  // b, a, c.
  for (size_t i = 0; i < e.size(); ++i) {
    for (size_t j = i + 1; j < e.size(); ++j) {
      if (less(e[j], e[i])) std::swap(e[i], e[j]);
    }
  }
  return e;
}

// Equal order values (and rows without one) end where the printer's
// exchange puts them, also in lists far longer than any printer sends.
TEST(CommandValueList, OrderOfEqualKeysIsTheExchangeOrder) {
  // Keys 3 and 1 each occur twice, so ties are frequent even in short lists, and d has no key at
  // all.
  const VESK_VALUE_NAME table[] = {{nullptr, -1}, {"a", 3}, {"b", 1}, {"c", 3}, {"d", -1}, {"e", 1}, {"f", 2}};
  const char* const prefixes[3] = {"oxel", "zun", "zopn"};
  // The fixed seed and the plain remainders below give the same lists on every platform, so a
  // reported round can be reproduced. Standard distributions could differ between library
  // implementations.
  std::mt19937 random(7);
  for (int round = 0; round < 60; ++round) {
    // The first 50 rounds have at most 11 items per namespace, the last 10 up to 1999.
    const int most = round < 50 ? 12 : 2000;
    std::string body;
    std::vector<VESK_VALUE_LIST_ENTRY> listed;
    for (uint16_t ns = 0; ns < 3; ++ns) {
      int n = static_cast<int>(random() % most);
      // An empty draw leaves the element out altogether, so lists with missing namespaces are
      // covered too.
      if (!n) continue;
      body += std::string("<") + prefixes[ns] + ":ps>";
      for (int i = 0; i < n; ++i) {
        int row = 1 + static_cast<int>(random() % 6);
        body += std::string(i ? "," : "") + table[row].name;
        listed.push_back(VESK_VALUE_LIST_ENTRY{row, ns, table[row].value});
      }
      body += std::string("</") + prefixes[ns] + ":ps>";
    }
    std::string xml = print(body);
    VESK_VALUE_LIST_REQUEST req = VESK_PrintRequest(VESK_PRINT_PATH_FORMAT, "ps", VESK_LIST_MODE_VALUES, table, 7);
    ASSERT_EQ(VESK_ReadValueList(xml.c_str(), len(xml), &req), 0);
    // A missing key takes part as plain -1 here, so such entries come before those with key 1. The
    // slot comparison further down does the opposite.
    auto expected = swapOrdered(listed, [](const auto& a, const auto& b) { return a.order < b.order; });
    ASSERT_EQ(req.resultCount, expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(req.results[i].value, expected[i].value) << "round " << round << " at " << i;
      ASSERT_EQ(req.results[i].nameSpace, expected[i].nameSpace) << "round " << round << " at " << i;
    }
    VESK_ReleaseValueListRequests(1, &req);
  }
  // Slots: entries with an order first, ascending, then the rest.
  std::vector<VESK_VALUE_NAME> wide = {{nullptr, -1}};
  const char* words[] = {"a", "b", "c", "d", "e", "f"};
  // Six words repeat over 300 rows, so a word matches many rows. The expected rows below are 1 to
  // 6, which means the first matching row must win. Only "e" has no key.
  for (int i = 0; i < 300; ++i) wide.push_back(VESK_VALUE_NAME{words[i % 6], static_cast<int16_t>(i % 6 == 4 ? -1 : i % 3)});
  std::string items;
  std::vector<VESK_VALUE_LIST_ENTRY> slots;
  for (int i = 0; i < 200; ++i) {
    int row = 1 + static_cast<int>(random() % 6);
    items += std::string(i ? "," : "") + words[row - 1];
    // The 200 listed items fill the first slots. The loop below pads up to 300, one slot per named
    // row, with the 0xFFFF and -1 of an unused slot before the ordering is applied.
    slots.push_back(VESK_VALUE_LIST_ENTRY{row, 0, wide[static_cast<size_t>(row)].value});
  }
  while (slots.size() < wide.size() - 1) slots.push_back(VESK_VALUE_LIST_ENTRY{0xFFFF, 0, -1});
  std::string xml = print("<oxel:x k=\"1\">" + items + "</oxel:x>");
  VESK_VALUE_LIST_REQUEST req = VESK_PrintRequest(VESK_PRINT_PATH_ATTR_FORMAT, "x k", 0, wide.data(),
                                                  static_cast<uint16_t>(wide.size()));
  ASSERT_EQ(VESK_ReadValueLists(xml.c_str(), len(xml), &req, 1, "1", 0), 0);
  // Without the test for a.order >= 0, an entry with -1 would count as smaller than key 0 and the
  // padding would move to the front. Two entries without a key are not exchanged with each other.
  auto expected = swapOrdered(slots, [](const auto& a, const auto& b) {
    return a.order >= 0 && (b.order < 0 || b.order > a.order);
  });
  ASSERT_EQ(req.resultCount, expected.size());
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(req.results[i].value, expected[i].value) << i;
  VESK_ReleaseValueListRequests(1, &req);
}

// Lists as a printer (or something posing as one) may send them.
TEST(CommandValueList, HostileListsTable) {
  // The character references spell "a4" and "letter" (0x34 is the digit 4, 108 the letter l), so
  // they match rows 1 and 2. Inside CDATA the same characters stay literal, match no row and are
  // dropped, which is still a success with an empty list.
  struct {
    const char* name;
    const VESK_VALUE_NAME* table;
    std::string body;
    int32_t result;
    std::vector<int32_t> values;
  } cases[] = {
      {"references resolved", kPlain, "<oxel:ps>a&#x34;, &#108;etter</oxel:ps>", 0, {1, 2}},
      {"cdata as written", kPlain, "<oxel:ps><![CDATA[a&#x34;]]></oxel:ps>", 0, {}},
      {"number with garbage", nullptr, "<oxel:ps>12,1e9</oxel:ps>", -3, {}},
      {"number beyond 32 bits", nullptr, "<oxel:ps>4294967296</oxel:ps>", -3, {}},
      {"numbers", nullptr, "<oxel:ps>-1, 2147483647</oxel:ps>", 0, {-1, 2147483647}},
      {"longer than a result count", kPlain, "<oxel:ps>" + [] {
         std::string s;
         // 0x10000 is 65536 items, one more than a 16-bit count can hold.
         for (int i = 0; i < 0x10000; ++i) s += "a4,";
         return s;
       }() + "</oxel:ps>", -3, {}},
  };
  for (const auto& c : cases) {
    std::string xml = print(c.body);
    VESK_VALUE_LIST_REQUEST req = VESK_PrintRequest(VESK_PRINT_PATH_FORMAT, "ps", VESK_LIST_MODE_VALUES, c.table, 3);
    ASSERT_EQ(VESK_ReadValueList(xml.c_str(), len(xml), &req), c.result) << c.name;
    // For the failing cases this also demands a count of 0, so no partial list is left behind.
    ASSERT_EQ(req.resultCount, c.values.size()) << c.name;
    for (size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(req.results[i].value, c.values[i]) << c.name;
    VESK_ReleaseValueListRequests(1, &req);
  }
}

TEST(CommandValueList, FixedSlotsAreBounded) {
  const VESK_VALUE_NAME four[] = {{nullptr, -1}, {"a", -1}, {"b", -1}, {"c", -1}};
  std::string xml = print("<oxel:x k=\"1\">a,b,c,a</oxel:x><oxel:y k=\"1\">c,zz</oxel:y>");
  VESK_VALUE_LIST_REQUEST reqs[2] = {
      VESK_PrintRequest(VESK_PRINT_PATH_ATTR_FORMAT, "x k", 0, four, 4),
      VESK_PrintRequest(VESK_PRINT_PATH_ATTR_FORMAT, "y k", 0, four, 4)};
  // Four rows give three slots, and "a,b,c,a" has four items. The one overflow fails the whole
  // call, and the y request is left without results although it could be read by itself.
  EXPECT_EQ(VESK_ReadValueLists(xml.c_str(), len(xml), reqs, 2, "1", 0), -2);
  EXPECT_EQ(reqs[0].results, nullptr);
  EXPECT_EQ(reqs[1].results, nullptr);
  // The same request is used again after the failed call, so a failure must leave it usable.
  ASSERT_EQ(VESK_ReadValueLists(xml.c_str(), len(xml), &reqs[1], 1, "1", 0), 0);
  ASSERT_EQ(reqs[1].resultCount, 3);
  EXPECT_EQ(reqs[1].results[0].value, 3);
  EXPECT_EQ(reqs[1].results[1].value, 0xFFFF);  // unknown word keeps its slot
  EXPECT_EQ(reqs[1].results[2].value, 0xFFFF);
  VESK_ReleaseValueListRequests(1, &reqs[1]);
  VESK_VALUE_LIST_REQUEST one = VESK_PrintRequest(VESK_PRINT_PATH_FORMAT, "x", 0, four, 1);
  EXPECT_EQ(VESK_ReadValueLists(xml.c_str(), len(xml), &one, 1, nullptr, 0), -1);
  EXPECT_EQ(VESK_ReadValueLists(xml.c_str(), len(xml), &one, 1, nullptr, 3), -2);
}

TEST(CommandValueList, ParseNumberRefusesWhatDoesNotFit) {
  // INT32_MIN is the answer for "not a number", which is why the text "-2147483648" is refused as
  // well and the smallest accepted value is -2147483647.
  struct {
    const char* text;
    int32_t value;
  } cases[] = {{" +42", 42},         {"-7x", INT32_MIN},   {"abc", INT32_MIN},         {"", INT32_MIN},
               // Only a whole value is a number.
               {"1e9", INT32_MIN}, {"12 ", 12}, {"\t12\n", 12}, {"1 2", INT32_MIN}, {"+", INT32_MIN}, {"0x10", INT32_MIN},
               {"2147483647", INT32_MAX}, {"-2147483647", -2147483647},
               // Large values are refused, never wrapped into the "not set" -1.
               {"99999999999", INT32_MIN}, {"4294967295", INT32_MIN}, {"2147483648", INT32_MIN},
               {"-2147483648", INT32_MIN}};
  for (const auto& c : cases) {
    EXPECT_EQ(VESK_ParseNumber(c.text, static_cast<int32_t>(strlen(c.text))), c.value) << c.text;
  }
}

TEST(CommandValueList, TextFunctions) {
  char buf[8];
  // The return value counts the terminator: "-15" needs 4 bytes, so a size of 3 is refused.
  EXPECT_EQ(VESK_IntToText(-15, buf, 4), 4);
  EXPECT_STREQ(buf, "-15");
  EXPECT_EQ(VESK_IntToText(-15, buf, 3), -158);
  EXPECT_EQ(VESK_IntToText(INT32_MIN, buf, 8), -128);
  // Ten digits and a terminator need 11 bytes, more than the 8 given.
  EXPECT_EQ(VESK_UIntToText(4000000000u, buf, 8), -158);
  EXPECT_EQ(VESK_UIntToText(0, buf, 2), 2);
  EXPECT_STREQ(buf, "0");
  int32_t n = 0;
  EXPECT_EQ(VESK_CountListItems("a,,b c", 6, &n), 0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(VESK_CountListItems("a", 0, &n), -3);
  // The item ends at the comma and loses its inner blanks too, so " a b " becomes "ab". The copy
  // belongs to the caller and goes back through VESK_Free.
  char* dup = VESK_DupFirstListItem(" a b ,c", 7);
  EXPECT_STREQ(dup, "ab");
  VESK_Free(dup);
  // "letter" fits 7 bytes with its terminator, but not 6.
  EXPECT_EQ(VESK_CopyFirstListItem("letter,a4", 9, buf, 7), 1);
  EXPECT_STREQ(buf, "letter");
  EXPECT_EQ(VESK_CopyFirstListItem("letter,a4", 9, buf, 6), 0);
  char fmt[32] = "<%s>%q%s";
  const char* args[2] = {"a", nullptr};
  // The format is expanded in its own buffer. A null argument prints nothing, the unknown %q stays
  // as it is, and the returned 5 leaves out the terminator.
  EXPECT_EQ(VESK_RenderFormat(fmt, sizeof(fmt), args, 2), 5);
  EXPECT_STREQ(fmt, "<a>%q");
  char fmt2[8] = "%s%s";
  EXPECT_EQ(VESK_RenderFormat(fmt2, sizeof(fmt2), args, 1), -2);
  char attr[32] = "<x";
  // No size is passed, so the buffer must already have room for eight more characters and the
  // terminator.
  EXPECT_EQ(VESK_AppendAttributeFormat(attr), 10);
  EXPECT_STREQ(attr, "<x %s=\"%s\"");
  const char range[] = "abcabd";
  EXPECT_EQ(VESK_MemFind(range, 6, "abd", 3), range + 3);
  EXPECT_EQ(VESK_MemFind(range, 2, "abd", 3), nullptr);
  char overlap[] = "abcdef";
  // The source comes first and the destination second, the reverse of memmove. Copying "abcd" two
  // places on gives "ababcd"; the memmove order would give "cdefef".
  VESK_MemMove(overlap, overlap + 2, 4);
  EXPECT_STREQ(overlap, "ababcd");
  EXPECT_EQ(VESK_StrLen(nullptr), -128);
}

TEST(CommandRecords, InitialisersAndTables) {
  VESK_PRINT_SETTINGS s;
  // The fill pattern shows which fields an initialiser leaves alone: one still reading 0x1111 was
  // not written for that version. It is not renewed between the calls.
  memset(&s, 0x11, sizeof(s));
  s.version = 0;
  ASSERT_EQ(VESK_InitPrintSettings(&s), 0);
  EXPECT_EQ(s.borderlessprint, 0xFFFF);
  EXPECT_EQ(s.printcolormode, 0x1111);
  s.version = 5;
  VESK_InitPrintSettings(&s);
  EXPECT_EQ(s.papersize_custom_height, -1);
  EXPECT_EQ(s.imagecorrection, 0x1111);
  s.version = 7;
  VESK_InitPrintSettings(&s);
  // Unset is INT32_MAX for the left and top position but -1 for the width.
  EXPECT_EQ(s.printarea_left, INT32_MAX);
  EXPECT_EQ(s.printarea_top, INT32_MAX);
  EXPECT_EQ(s.printarea_width, -1);
  EXPECT_EQ(s.spotcolor_filter, -1);
  s.version = 8;
  s.papersize = 3;
  // An unknown version is refused before any change, so papersize keeps its 3.
  EXPECT_EQ(VESK_InitPrintSettings(&s), -4);
  EXPECT_EQ(s.papersize, 3);
  // Types 18 and 25 lie just outside the values that have a guide and must give 0.
  const struct {
    uint16_t papertype;
    int32_t kind;
  } guides[] = {{18, 0}, {19, 1}, {21, 2}, {24, 3}, {25, 0}};
  for (const auto& g : guides) {
    s.papertype = g.papertype;
    EXPECT_EQ(VESK_GetDiscGuideType(&s), g.kind);
  }
  EXPECT_EQ(VESK_TABLE_PAPERTYPE[38].name, nullptr);
  EXPECT_STREQ(VESK_TABLE_PAPERTYPE[28].name, "custom-media-type-orvane-custom");
  EXPECT_STREQ(VESK_TABLE_CUSTOM_PAPERTYPE[123].name, "custom-media-type-orvane-00000000-0000-0000-0000-00000000B002");
  const VESK_PAPERSIZE_TABLE* sizes = VESK_BuiltinPaperSizeTable();
  EXPECT_EQ(sizes->rowCount, 86);
  EXPECT_STREQ(sizes->rows[34].name, "iso_a2_420x594mm");
  EXPECT_STREQ(sizes->rows[85].name, "custom_orvane_64x182mm");
  // A row inside the table may have no name, so code that walks rowCount rows has to expect null.
  EXPECT_EQ(sizes->rows[31].name, nullptr);
  VESK_STATUS_INFO st;
  VESK_InitStatusInfo(&st);
  EXPECT_EQ(st.items[0].id, INT32_MAX);
  EXPECT_EQ(st.ink_tca, 1);
}

}  // namespace
