/*
 * Pins how CJsonObject reads, converts, writes and parses JSON, mostly through tables whose rows
 * pair an input with the expected answer. Getters return a pointer that is null when nothing fits,
 * and may convert texts; the readers ending in At return optionals and apply kinds and ranges of
 * their own. Objects reached through getters stay tied to their parents, so setters on them change
 * the root, while objectAt and elementsAt hand out copies. The last tests cover failed parses: the
 * nesting limit, the old value that must survive, and the masked excerpt that reaches the log.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "SdkTestSupport.h"
#include "printkit/base/FileUtil.h"
#include "printkit/base/JsonExcerpt.h"
#include "printkit/base/JsonObject.h"
#include "printkit/base/KrelException.h"
#include "printkit/base/SdkLogger.h"

using namespace orvane::sdk::rendering;
using json::CJsonObject;


namespace {

// A text that does not parse throws CKrelException from here, before the test reaches its own
// checks.
CJsonObject parsed(const std::string& text) {
  CJsonObject o;
  o.parse(text);
  return o;
}

using Getter = CJsonObject::Value (CJsonObject::*)(const std::string&);

// One row of the getter table; the member pointer lets getters with the same signature run through
// one loop.
struct GetterCase {
  const char* name;
  Getter getter;
  const char* member;    // JSON text of the member "v"
  const char* expected;  // JSON text of the answer, or null for empty
};

}  // namespace

TEST(JsonObject, GettersAcceptTheirKindsAndConvertTexts) {
  // Integer texts are read from their leading number within signed 32 bits and then take the
  // target type: "-1" wraps to 4294967295 for getUInt, while "4294967295" is refused. getLong
  // refuses the text "5000000000" yet takes the same number. Texts for getDouble pass through
  // single precision, so "0.1" answers 0.10000000149011612. An array of plain numbers is answered
  // unchanged, but once a text is among them the numbers must already be of the array's kind, so
  // [1.5,"2"] fails as an int array.
  const GetterCase cases[] = {
      {"bool", &CJsonObject::getBool, "true", "true"},
      {"bool text", &CJsonObject::getBool, R"("false")", "false"},
      {"bool upper", &CJsonObject::getBool, R"("TRUE")", nullptr},
      {"bool number", &CJsonObject::getBool, "1", nullptr},
      {"int", &CJsonObject::getInt, "-7", "-7"},
      {"int prefix", &CJsonObject::getInt, R"("42abc")", "42"},
      {"int spaces sign", &CJsonObject::getInt, R"("  -12")", "-12"},
      {"int no digits", &CJsonObject::getInt, R"("abc")", nullptr},
      {"int too big", &CJsonObject::getInt, R"("99999999999")", nullptr},
      {"int float", &CJsonObject::getInt, "1.5", nullptr},
      {"uint unsigned", &CJsonObject::getUInt, "5", "5"},
      {"uint text -1", &CJsonObject::getUInt, R"("-1")", "4294967295"},
      {"uint text max", &CJsonObject::getUInt, R"("4294967295")", nullptr},
      {"long text 32-bit", &CJsonObject::getLong, R"("5000000000")", nullptr},
      {"long number", &CJsonObject::getLong, "5000000000", "5000000000"},
      {"uint64 text -1", &CJsonObject::getUInt64, R"("-1")", "18446744073709551615"},
      {"uint64 negative", &CJsonObject::getUInt64, "-3", nullptr},
      {"double text", &CJsonObject::getDouble, R"("0.1")", "0.10000000149011612"},
      {"double number", &CJsonObject::getDouble, "0.1", "0.1"},
      {"double inf text", &CJsonObject::getDouble, R"("inf")", nullptr},
      {"string", &CJsonObject::getString, R"("x")", R"("x")"},
      {"string number", &CJsonObject::getString, "1", nullptr},
      {"object", &CJsonObject::getObject, R"({"a":1})", R"({"a":1})"},
      {"array as object", &CJsonObject::getObject, "[]", nullptr},
      {"int array texts", &CJsonObject::getIntArray, R"([1,"2",3])", "[1,2,3]"},
      {"int array floats", &CJsonObject::getIntArray, "[1.5,2]", "[1.5,2]"},
      {"int array float+text", &CJsonObject::getIntArray, R"([1.5,"2"])", nullptr},
      {"int array null", &CJsonObject::getIntArray, "[1,null]", nullptr},
      {"uint array texts", &CJsonObject::getUIntArray, R"(["1","-1",2])", "[1,4294967295,2]"},
      {"uint array numbers", &CJsonObject::getUIntArray, "[0.5,2]", "[0.5,2]"},
      {"uint array float+text", &CJsonObject::getUIntArray, R"([0.5,"2"])", nullptr},
      {"float array texts", &CJsonObject::getFloatArray, R"([1.5,"2.5"])", "[1.5,2.5]"},
      {"float array int+text", &CJsonObject::getFloatArray, R"([1,"2.5"])", nullptr},
      {"float array ints", &CJsonObject::getFloatArray, "[1,2]", "[1,2]"},
      {"string list one", &CJsonObject::getStringList, R"("a")", R"(["a"])"},
      {"string list many", &CJsonObject::getStringList, R"(["a","b"])", R"(["a","b"])"},
      {"string list number", &CJsonObject::getStringList, R"(["a",1])", nullptr},
      {"string list object", &CJsonObject::getStringList, R"({"a":"b"})", nullptr},
      {"null member", &CJsonObject::getInt, "null", nullptr},
  };
  for (const GetterCase& c : cases) {
    CJsonObject o = parsed(std::string(R"({"v":)") + c.member + "}");
    // The snapshot is compared after the call, since a getter that converts "42abc" to 42 must
    // leave the text in the document.
    const std::string before = o.toString();
    auto answer = (o.*c.getter)("v");
    if (c.expected == nullptr) {
      EXPECT_EQ(answer, nullptr) << c.name;
    } else {
      ASSERT_NE(answer, nullptr) << c.name;
      EXPECT_EQ(answer->getJson(), nlohmann::json::parse(c.expected)) << c.name;
    }
    EXPECT_EQ(o.toString(), before) << c.name << ": a conversion never changes the member";
  }
  CJsonObject empty;
  EXPECT_EQ(empty.getInt("missing"), nullptr);
  EXPECT_FALSE(empty.hasKey("missing"));
}

// The exact readers take a member only in its own kind: unlike the getters
// they convert no text, and a null, an absent member or a document that is
// no object answers nothing.
TEST(JsonObject, ExactReadersTakeOnlyTheirOwnKind) {
  struct Case {
    const char* document;
    std::optional<std::string> text;
    std::optional<bool> boolean;
  };
  // The row with the text "true" shows the split: textAt answers it and booleanAt does not,
  // although getBool converts such texts.
  const Case cases[] = {
      {R"({"v":"on"})", "on", std::nullopt},
      {R"({"v":""})", "", std::nullopt},
      {R"({"v":true})", std::nullopt, true},
      {R"({"v":false})", std::nullopt, false},
      {R"({"v":"true"})", "true", std::nullopt},
      {R"({"v":1})", std::nullopt, std::nullopt},
      {R"({"v":null})", std::nullopt, std::nullopt},
      {R"({"w":"on"})", std::nullopt, std::nullopt},
      {R"(["v"])", std::nullopt, std::nullopt},
      {R"("v")", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const CJsonObject o = parsed(c.document);
    EXPECT_EQ(o.textAt("v"), c.text) << c.document;
    EXPECT_EQ(o.booleanAt("v"), c.boolean) << c.document;
  }
}

// The integer readers at their edges: the exact one takes integer numbers
// in its range only; the 32-bit one takes what getInt takes, within 32 bits;
// the whole-number one takes what getLong takes when it has no fraction.
TEST(JsonObject, IntegerReadersKeepTheirRanges) {
  using N = std::optional<int64_t>;
  const N none;
  struct Case {
    const char* member;  // JSON text of "v", or null for no member
    // Four answers for the same member: integerAt without bounds, integerAt limited to 1 through
    // 4294967295, int32At, and wholeNumberAt.
    N exact, imageLength, int32, whole;
  };
  const int64_t u32 = 4294967295, i64 = std::numeric_limits<int64_t>::max();
  // 1.0 counts only for wholeNumberAt, as it has no fraction but is not an integer number.
  // 9223372036854775808 is one above the int64_t maximum, so no reader takes it. The text
  // "4294967296" fails even in the last column, because text conversion stops at 32 bits, although
  // the bare number passes there.
  const Case cases[] = {
      {"7", 7, 7, 7, 7},
      {"0", 0, none, 0, 0},
      {"-1", -1, none, -1, -1},
      {"2147483648", 2147483648, 2147483648, none, 2147483648},
      {"-2147483649", -2147483649, none, none, -2147483649},
      {"4294967295", u32, u32, none, u32},
      {"4294967296", 4294967296, none, none, 4294967296},
      {"9223372036854775807", i64, none, none, i64},
      {"9223372036854775808", none, none, none, none},
      {"1.0", none, none, none, 1},
      {"1.5", none, none, none, none},
      {"-1e300", none, none, none, none},
      {R"("12")", none, none, 12, 12},
      {R"(" -12 apples")", none, none, -12, -12},
      {R"("4294967296")", none, none, none, none},
      {"true", none, none, none, none},
      {"null", none, none, none, none},
      {nullptr, none, none, none, none},
  };
  for (const Case& c : cases) {
    // A null member builds {}, which tests absence and not a JSON null.
    CJsonObject o = parsed(c.member != nullptr ? std::string(R"({"v":)") + c.member + "}" : "{}");
    const std::string name = c.member != nullptr ? c.member : "no member";
    EXPECT_EQ(o.integerAt("v"), c.exact) << name;
    EXPECT_EQ(o.integerAt("v", 1, u32), c.imageLength) << name;
    EXPECT_EQ(o.int32At("v"), c.int32) << name;
    EXPECT_EQ(o.wholeNumberAt("v"), c.whole) << name;
  }
  EXPECT_EQ(parsed("[7]").integerAt("v"), none);
}

// An integer array counts whole or not at all.
TEST(JsonObject, Int32ArraysCountOnlyWhenEveryElementFits) {
  using Ints = std::optional<std::vector<int32_t>>;
  // 4294967297 is 2^32 + 1 and would become 1 if narrowed without a check; one such element voids
  // the whole array. Texts convert, but 1.0 is refused even though it is whole.
  const struct {
    const char* member;
    Ints expected;
  } cases[] = {
      {"[1,-2,2147483647,-2147483648]", std::vector<int32_t>{1, -2, 2147483647, -2147483648}},
      {"[]", std::vector<int32_t>{}},
      {R"(["3",4])", std::vector<int32_t>{3, 4}},
      {"[1,2147483648]", std::nullopt},
      {"[4294967297]", std::nullopt},
      {"[1.0]", std::nullopt},
      {"[1.4e73]", std::nullopt},
      {R"([1.5,"2"])", std::nullopt},
      {R"(["x"])", std::nullopt},
      {"[true]", std::nullopt},
      {"5", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& c : cases) {
    CJsonObject o = parsed(std::string(R"({"v":)") + c.member + "}");
    EXPECT_EQ(o.int32ArrayAt("v"), c.expected) << c.member;
  }
}

// Members read as copies: present or not, an object or the objects of an
// array, and a copy that writes nothing back into the document.
TEST(JsonObject, MemberCopiesStandApartFromTheirDocument) {
  // The member t is a text that happens to contain JSON; objectAt and elementsAt do not parse it.
  CJsonObject o = parsed(R"({"o":{"a":1},"l":[{"a":"x"},3],"n":null,"t":"{}"})");
  EXPECT_TRUE(o.holds("o"));
  EXPECT_TRUE(o.holds("t"));
  EXPECT_FALSE(o.holds("n"));
  EXPECT_FALSE(o.holds("z"));
  EXPECT_FALSE(parsed(R"(["o"])").holds("o"));

  auto inner = o.objectAt("o");
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->integerAt("a"), 1);
  inner->setInt("a", 2);
  // toString writes keys in sorted order, so the expected text differs from the input; a is still
  // 1 here although the copy now holds 2.
  EXPECT_EQ(o.toString(), R"({"l":[{"a":"x"},3],"n":null,"o":{"a":1},"t":"{}"})");
  for (const char* key : {"l", "n", "t", "z"}) EXPECT_FALSE(o.objectAt(key)) << key;

  const auto elements = o.elementsAt("l");
  ASSERT_TRUE(elements);
  ASSERT_EQ(elements->size(), 2u);
  EXPECT_EQ((*elements)[0].textAt("a"), "x");
  // The 3 keeps its place in the list, so indexes still match the array, but it answers no member.
  EXPECT_EQ((*elements)[1].textAt("a"), std::nullopt);
  for (const char* key : {"o", "n", "t", "z"}) EXPECT_FALSE(o.elementsAt(key)) << key;

  // parseQuietly reports failure by its result instead of throwing and keeps the old value, both
  // for a cut text and for 600 levels of nesting, which is over the limit of 512.
  CJsonObject cache = parsed(R"({"kept":1})");
  EXPECT_FALSE(cache.parseQuietly(R"({"cut":)"));
  EXPECT_FALSE(cache.parseQuietly(std::string(600, '[') + std::string(600, ']')));
  EXPECT_EQ(cache.toString(), R"({"kept":1})");
  // A valid document that is not an object still replaces the value, so a caller that needs an
  // object must ask isObject as well.
  EXPECT_TRUE(cache.parseQuietly("[1]"));
  EXPECT_FALSE(cache.isObject());
}

TEST(JsonObject, ChildSettersWriteThroughEveryAncestor) {
  CJsonObject root = parsed(R"({"job":{"opt":{"copies":1}},"pages":[{"n":"a"},{"n":"b"},{"n":"c"}]})");
  // toJsonObject on a fetched member keeps the link to its parent; opt lies two levels down, and
  // its setter must update both job and root.
  auto job = root.getObject("job")->toJsonObject();
  auto opt = job->getObject("opt")->toJsonObject();
  opt->setInt("copies", 2);
  EXPECT_EQ(root.getValue()["job"]["opt"]["copies"], 2);
  EXPECT_EQ(job->getValue()["opt"]["copies"], 2);

  auto pages = root.getObjectArray("pages")->toJsonObjectArray();
  ASSERT_EQ(pages.size(), 3u);
  // An element writes back to its own index, so pages[2] gains a name while its neighbour still
  // has one member.
  pages[2].setString("name", "third");
  EXPECT_EQ(root.getValue()["pages"][2]["name"], "third");
  EXPECT_EQ(root.getValue()["pages"][1].size(), 1u);

  // parse detaches: later setters no longer reach the former parent
  opt->parse(R"({"copies":9})");
  opt->setInt("copies", 5);
  EXPECT_EQ(root.getValue()["job"]["opt"]["copies"], 2);
}

TEST(JsonObject, SetObjectCopiesAndSortsKeys) {
  CJsonObject root;
  root.setObject("a", CJsonObject());
  // An array document given to setObject is stored as an empty object, so b comes out as {} and
  // not [].
  root.setObject("b", parsed("[]"));
  root.setObject("c", parsed(R"({"y":1,"x":2})"));
  root.setObjectArray("d", {parsed(R"({"k":1})"), CJsonObject()});
  EXPECT_EQ(root.toString(), R"({"a":{},"b":{},"c":{"x":2,"y":1},"d":[{"k":1},{}]})");
  EXPECT_EQ(parsed(R"({"b":1,"a":2})").toString(), R"({"a":2,"b":1})");
}

TEST(JsonObject, FailuresKeepTheValueAndAnswerFixedTexts) {
  CJsonObject o = parsed(R"({"a":1})");
  try {
    o.parse("{not json");
    FAIL() << "no exception";
  } catch (const util::CKrelException& e) {
    EXPECT_EQ(e.getCode(), 1);
  }
  EXPECT_EQ(o.toString(), R"({"a":1})");

  CJsonObject bad;
  // The bytes ff fe are not valid UTF-8, which nlohmann refuses to serialise; toString then
  // answers a fixed error text instead of throwing.
  bad.setString("s", std::string("\xff\xfe"));
  EXPECT_EQ(bad.toString(),
            R"({ "result" : "false", "printerName" : "", "code" : "2003", "message" : "Cannot Get String From JsonObject." })");

  CJsonObject number = parsed("[1]");
  // An array document has no named members, so the setter lets nlohmann's type_error through,
  // while the two conversions of a scalar below throw other types.
  EXPECT_THROW(number.setInt("x", 1), nlohmann::json::type_error);
  auto scalar = parsed(R"({"v":3})").getInt("v");
  EXPECT_THROW(scalar->toJsonObject(), util::CKrelException);
  EXPECT_THROW(scalar->toJsonObjectArray(), std::invalid_argument);
}

TEST(JsonObject, TextsNestedBeyondTheLimitFailAsTextsThatAreNotJson) {
  const auto arrays = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  std::string objects;
  // Nests 600 objects around a 0, to show that the limit counts objects as well as arrays.
  for (int i = 0; i < 600; ++i) objects += R"({"a":)";
  objects += "0" + std::string(600, '}');
  struct Case { const char* label; std::string text; bool parses; };
  // 512 levels parse and 513 fail. The 100,000 braces inside a text add no level, so a check that
  // merely counted brackets would wrongly refuse that row.
  const Case cases[] = {
      {"512 arrays", arrays(512), true},
      {"513 arrays", arrays(513), false},
      {"100,000 arrays", arrays(100000), false},
      {"600 objects", objects, false},
      {"a settings member that nests", R"({"version":1,"printer":)" + arrays(20000) + "}", false},
      {"brackets inside a text", R"({"lang":")" + std::string(100000, '{') + R"("})", true},
  };
  sdktest::TempBase base;
  for (const Case& c : cases) {
    CJsonObject o = parsed(R"({"a":1})");
    bool threw = false;
    try {
      o.parse(c.text);
    } catch (const util::CKrelException& e) {
      threw = true;
      EXPECT_EQ(e.getCode(), 1) << c.label;
    }
    EXPECT_EQ(threw, !c.parses) << c.label;
    // The old value remains exactly when the parse failed; the comparison works because no row's
    // text equals that value.
    EXPECT_EQ(o.toString() == R"({"a":1})", !c.parses) << c.label;
    // The same text as a member holding JSON, and as a file.
    CJsonObject holder;
    holder.setString("v", c.text);
    bool memberThrew = false;
    try {
      // setString accepts the text unparsed; toJsonObject on the fetched text is what parses it,
      // so the nesting limit shows up only here.
      holder.getString("v")->toJsonObject();
    } catch (const util::CKrelException&) {
      memberThrew = true;
    }
    EXPECT_EQ(memberThrew, !c.parses) << c.label;
    sdktest::writeFile(base / "deep.json", c.text);
    CJsonObject read;
    EXPECT_EQ(util::FileUtil::ReadJsonFile(base / "deep.json", read), c.parses) << c.label;
  }
}

TEST(JsonObject, ParseFailureLogsAShortMaskedExcerpt) {
  sdktest::TempBase base;
  auto& logger = util::CSdkLogger::getInstance();
  ASSERT_TRUE(logger.initialize("Logger", 1, 2, "JSONT"));
  const std::string secret = "s3cr3t-code";
  // The closing brace is missing, so the parse fails with the secret near the start and 100,000
  // bytes of filler that a full log entry would carry along.
  const std::string text = R"({"printerAccessCode":")" + secret + R"(","payload":")" +
                           std::string(100000, 'x') + "\"";  // unterminated object
  CJsonObject o;
  EXPECT_THROW(o.parse(text), util::CKrelException);
  // The logger is shut down before its files are searched, so nothing is still being written to
  // them.
  logger.shutdown();
  std::string log;
  for (const auto& entry : sdktest::fs::directory_iterator(base / "log")) log += sdktest::readFile(entry.path());
  EXPECT_NE(log.find("JSONString is"), std::string::npos);
  EXPECT_EQ(log.find(secret), std::string::npos);
  // The entry names the full size of the text while the whole log stays below 1000 bytes, so the
  // size tells a reader how much was left out.
  EXPECT_NE(log.find(std::to_string(text.size()) + " bytes"), std::string::npos);
  EXPECT_LT(log.size(), 1000u);
}

TEST(JsonObject, ExcerptMasksSecretValuesEvenWhenCut) {
  // A text value keeps its quotes around the mask, while a number is replaced by bare asterisks
  // and the space before it stays.
  EXPECT_EQ(json::maskedExcerpt(R"({"password":"abc","name":"n"})"), R"({"password":"***","name":"n"})");
  EXPECT_EQ(json::maskedExcerpt(R"({"pin": 1234, "a":1})"), R"({"pin": ***, "a":1})");
  // the value is cut off in the middle: still masked
  EXPECT_EQ(json::maskedExcerpt(R"({"networkKey":"abcdefgh)", 20), R"({"networkKey":"***"...)");
}
