/*
 * Checks text conversion, name filtering, bounded JSON parsing, Base64, MD5 and GUIDs, mostly
 * through tables that pair an input with its expected result. The tests share no state and touch
 * no files, so a new case is usually just another row. Where two functions apply the same rule,
 * both run on the same row and have to agree.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/crypto/Base64.h"
#include "platform/crypto/Digest.h"
#include "platform/text/BoundedJson.h"
#include "platform/text/Names.h"
#include "platform/text/Utf.h"

using namespace platform;

TEST(Utf, RoundTripsAndReplacesMalformedInput) {
  struct Case { std::string in; std::u16string wide; };
  // Each malformed sequence becomes one U+FFFD, not one per byte: the three bytes of the encoded
  // surrogate give a single mark. The literal with the stray byte is split because "b" would
  // otherwise be read as part of the hex escape.
  const Case cases[] = {
      {"abc", u"abc"},
      {"\xE6\x97\xA5\xE6\x9C\xAC", u"\u65E5\u672C"},
      {"\xF0\x9F\x93\xB7", u"\U0001F4F7"},       // surrogate pair
      {"a\xFF" "b", u"a\uFFFDb"},                // stray byte
      {"\xE6\x97", u"\uFFFD"},                   // truncated at the end
      {"\xC0\xAF", u"\uFFFD"},                   // overlong
      {"\xED\xA0\x80", u"\uFFFD"},               // encoded surrogate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::utf8ToUtf16(c.in), c.wide) << c.in;
  }
  EXPECT_EQ(text::utf16ToUtf8(u"\U0001F4F7x"), "\xF0\x9F\x93\xB7x");
  // A high surrogate without its partner turns into EF BF BD, the UTF-8 form of U+FFFD.
  EXPECT_EQ(text::utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(Names, PlainTextHoldsNoControlOverrideOrMalformedSequence) {
  struct Case { std::string text; bool plain; };
  // A U+FFFD present in the input is plain, so finding one after a conversion does not prove the
  // input malformed. The row with the NUL passes its length, since the string would otherwise end
  // at "a".
  const Case cases[] = {
      {"Album 2024", true},
      {"\xE6\x97\xA5\xE6\x9C\xAC", true},
      {"\xD8\xB5\xD9\x88\xD8\xB1", true},       // right-to-left letters
      {"\xEF\xBF\xBD", true},                   // U+FFFD written as such
      {"a\nb", false},
      {"a\rb", false},
      {std::string("a\0b", 3), false},
      {"a\x7f", false},
      {"a\xC2\x9B", false},                      // U+009B, a C1 control
      {"\xE2\x80\xAA", false},                  // U+202A, the first embedding
      {"\xE2\x80\xAE", false},                  // U+202E, the last override
      {"\xE2\x81\xA6", false},                  // U+2066, the first isolate
      {"\xE2\x81\xA9", false},                  // U+2069, the pop of an isolate
      {"\xE2\x80\xAF", true},                   // U+202F, a narrow space past them
      {"a\xFF", false},
      {"\xED\xA0\x80", false},                  // an encoded surrogate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::isPlainText(c.text), c.plain) << c.text;
    // No row holds a slash, so both functions must give the same answer; the check after the loop
    // covers the slash.
    EXPECT_EQ(text::isPlainSingleName(c.text), c.plain) << c.text;
  }
  EXPECT_FALSE(text::isPlainSingleName("a/b"));
}

TEST(BoundedJson, NestingIsCountedOutsideStringsOnly) {
  // Alternates arrays and objects, starting with an array: depth 3 gives [{"k":[0]}]. The closing
  // loop counts down, testing before it decrements, so the unsigned index is never used after
  // wrapping.
  const auto nested = [](size_t depth, const std::string& inner = "0") {
    std::string text;
    for (size_t i = 0; i < depth; ++i) text += i % 2 ? "{\"k\":" : "[";
    text += inner;
    for (size_t i = depth; i-- > 0;) text += i % 2 ? "}" : "]";
    return text;
  };
  struct Case { const char* label; std::string text; bool parses; };
  // The limit is 512 levels. The siblings peak at 1 + 400 = 401, although their sum would exceed
  // it. With the escaped backslash the string ends at once, so the depth is 2 + 512 = 514; a
  // scanner that took the closing quote for an escaped one would miss those brackets. Stray
  // closers must not push the count below zero, or 513 openers would pass.
  const Case cases[] = {
      {"at the limit", nested(text::kMaxJsonDepth), true},
      {"one beyond", nested(text::kMaxJsonDepth + 1), false},
      {"far beyond", nested(100000), false},
      {"siblings do not add up", "[" + nested(400) + "," + nested(400) + "]", true},
      {"brackets in a string", "[\"" + std::string(100000, '[') + "\"]", true},
      {"an escaped quote keeps the string open", "[\"\\\"" + std::string(1000, '{') + "\"]", true},
      {"an escaped backslash closes it", nested(2, "\"\\\\\"," + nested(text::kMaxJsonDepth)), false},
      {"stray closers do not buy depth", std::string(1000, ']') + nested(text::kMaxJsonDepth + 1), false},
  };
  for (const Case& c : cases) {
    // Asked separately because some refused rows are also invalid JSON, where a failed parse alone
    // would not show that the depth was counted.
    EXPECT_EQ(text::isJsonDepthWithin(c.text), c.parses) << c.label;
    EXPECT_EQ(!text::parseJson(c.text).is_discarded(), c.parses) << c.label;
  }
}

TEST(BoundedJson, RefusesTextsBeyondTheSizeBoundAndSaysWhy) {
  // The size bound is inclusive: 5 bytes pass with a maximum of 5. The 1200 brackets fit in 2000
  // bytes, so only their depth is at fault, and the last row passes both bounds and fails in the
  // parser.
  struct Case {
    std::string text;
    size_t maxBytes;
    const char* why;  // null: parses
  } cases[] = {
      {"[1,2]", 5, nullptr},
      {"[1,2] ", 5, "JSON text of 6 bytes, more than 5"},
      {std::string(600, '[') + std::string(600, ']'), 2000, "JSON text nested deeper than 512 levels"},
      {"{\"a\":}", 100, "parse error"},
  };
  for (const Case& c : cases) {
    std::string why;
    const nlohmann::json value = text::parseJson(c.text, c.maxBytes, &why);
    EXPECT_EQ(value.is_discarded(), c.why != nullptr) << c.text;
    if (c.why != nullptr) {
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
    // The reason is optional; leaving it out must not change the result.
    EXPECT_EQ(text::parseJson(c.text, c.maxBytes).is_discarded(), c.why != nullptr) << c.text;
  }
}

TEST(Base64, EncodesAndDecodesEveryPaddingLength) {
  // One, two and three bytes end in two, one and no padding signs.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, enc] : cases) {
    EXPECT_EQ(crypto::base64Encode(plain), enc);
    auto back = crypto::base64Decode(enc);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::string(back->begin(), back->end()), plain);
  }
  // Line breaks are skipped. Refused are a length that is not a multiple of four, padding before a
  // data character, and a character outside the alphabet.
  EXPECT_TRUE(crypto::base64Decode("Zm9v\r\nYmFy"));
  EXPECT_FALSE(crypto::base64Decode("Zm9"));
  EXPECT_FALSE(crypto::base64Decode("Zm=v"));
  EXPECT_FALSE(crypto::base64Decode("Zm9v!"));
}

TEST(Digest, Md5AndGuids) {
  EXPECT_EQ(crypto::md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(crypto::md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const auto g = crypto::newGuidString();
    ASSERT_EQ(g.size(), 36u);
    // In a random (version 4) GUID this digit is the version, and the one at index 19 carries the
    // variant, which allows only 8, 9, A or B.
    EXPECT_EQ(g[14], '4');
    EXPECT_NE(std::string("89AB").find(g[19]), std::string::npos);
    for (char c : g) EXPECT_TRUE(c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
    seen.insert(g);
  }
  // The set drops duplicates, so 64 entries mean that all 64 GUIDs differ.
  EXPECT_EQ(seen.size(), 64u);
}
