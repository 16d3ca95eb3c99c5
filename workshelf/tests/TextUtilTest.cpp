/*
 * Checks the text helpers on fixed input: base64 output, data URL prefixes, splitting, joining,
 * trimming, UTF-8 conversion and fresh ids. The helpers that take an output argument append to it,
 * which is why some tests start with text already in place.
 */
#include "workshelf/base/TextUtil.h"

#include <gtest/gtest.h>

#include <set>

using namespace orvane::workshelf;

TEST(TextUtil, Base64BreaksLinesAfterEverySixtyFourCharactersAndAtTheEnd) {
  // Three bytes make four characters, so 48 bytes fill one line of 64 exactly and the 49th starts
  // a second line with "eA==".
  const std::string bytes48(48, 'x'), bytes49(49, 'x');
  std::string out = "keep:";
  toBase64(out, bytes48.data(), bytes48.size());
  EXPECT_EQ(out.size(), 5u + 64 + 2);
  EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
  out.clear();
  toBase64(out, bytes49.data(), bytes49.size());
  ASSERT_EQ(out.size(), 64u + 2 + 4 + 2);
  EXPECT_EQ(out.substr(64, 2), "\r\n");
  EXPECT_EQ(out.substr(66), "eA==\r\n");
  out.clear();
  toBase64(out, "", 0);
  EXPECT_EQ(out, "");
}

TEST(TextUtil, DataUrlPrefixesAreExact) {
  EXPECT_EQ(getDataUrlPrefix("jpeg"), "data:image/jpeg;base64,");
  EXPECT_EQ(getDataUrlPrefix("jpg"), "data:image/jpeg;base64,");
  EXPECT_EQ(getDataUrlPrefix("png"), "data:image/png;base64,");
  EXPECT_EQ(getDataUrlPrefix("JPG"), "data:application/octet-stream;base64,");
  EXPECT_EQ(getDataUrlPrefix(".png"), "data:application/octet-stream;base64,");
}

TEST(TextUtil, SplitJoinAndTrim) {
  struct Case { std::string text; std::vector<std::string> pieces; };
  // An empty text gives no pieces at all, yet a separator at the end gives an empty last piece.
  for (const Case& c : {Case{"a,b,", {"a", "b", ""}}, {"", {}}, {"abc", {"abc"}}, {"a,,b", {"a", "", "b"}}}) {
    std::vector<std::string> out{"pre"};
    splitString(c.text, out, ",");
    std::vector<std::string> expected{"pre"};
    expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
    EXPECT_EQ(out, expected) << c.text;
  }
  std::string joined = "x=";
  joinStrings(joined, {"a", "b"}, ",");
  EXPECT_EQ(joined, "x=a,b");
  joinStrings(joined, {}, ",");
  EXPECT_EQ(joined, "x=a,b");
  EXPECT_EQ(trimString(" \t\r\n\v\fa b\n "), "a b");
  EXPECT_EQ(trimString(" \n "), "");
  // The byte 0xA0 can be the tail of a UTF-8 character, as in C3 A0, so trimming it would break
  // text.
  EXPECT_EQ(trimString("\xa0x\xa0"), "\xa0x\xa0");
}

TEST(TextUtil, WideConversionStopsAtZeroAndReplacesBadBytes) {
  // The explicit length 5 keeps the zero byte and what follows it in the input.
  EXPECT_EQ(utf8ToWide(std::string("ab\0cd", 5)), u"ab");
  EXPECT_EQ(utf8ToWide("a\xff"), u"a\uFFFD");
  EXPECT_EQ(wideToUtf8(u"\u65e5\u672c"), "\xe6\x97\xa5\xe6\x9c\xac");
  // A surrogate without its partner has no UTF-8 form and becomes U+FFFD.
  EXPECT_EQ(wideToUtf8(std::u16string(1, char16_t(0xD800))), "\xef\xbf\xbd");
}

TEST(TextUtil, GuidsAreUpperCaseAndFresh) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string g = createId();
    ASSERT_EQ(g.size(), 36u);
    EXPECT_EQ(g.find_first_not_of("0123456789ABCDEF-"), std::string::npos);
    EXPECT_EQ(g[8], '-');
    EXPECT_EQ(g[23], '-');
    seen.insert(g);
  }
  EXPECT_EQ(seen.size(), 100u);
}
