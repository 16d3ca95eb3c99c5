/*
 * Exercises JsonNode as a changeable JSON value: parsing with a nesting limit, getters that
 * convert into an output argument or leave it untouched, and setters whose changes travel up to
 * the nodes a child was taken from. A typical test builds a root from a text, takes children with
 * getObject or getObjectArray, and changes them. It then compares the serialized text of root and
 * children, which also shows side effects such as a key that a getter added.
 */
#include "workshelf/base/JsonNode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using orvane::workshelf::JsonNode;

namespace {
std::string text(const JsonNode& n) { return n.toString(); }

// `depth` arrays around `inner`.
std::string nestedArrays(size_t depth, const std::string& inner = "0") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

// Wraps a 0 in `depth` objects under the key "a": depth 2 gives {"a":{"a":0}}.
std::string nestedObjects(size_t depth) {
  std::string t;
  for (size_t i = 0; i < depth; ++i) t += "{\"a\":";
  return t + "0" + std::string(depth, '}');
}
}  // namespace

TEST(JsonNode, TextsThatAreNotJsonGiveANullRoot) {
  for (const char* t : {"", "not json", "{\"a\":", "{'a':1}"}) {
    JsonNode n(t);
    EXPECT_EQ(text(n), "null") << t;
    EXPECT_FALSE(n.hasParent());
  }
  JsonNode kept("{\"a\":1}");
  // A refused text leaves a node that already has a value as it was. Only a node built from such a
  // text ends up null.
  kept.parse("{oops");
  EXPECT_EQ(text(kept), "{\"a\":1}");
}

TEST(JsonNode, TextsNestedBeyondTheLimitAreRefusedLikeTextsThatAreNotJson) {
  struct Case { const char* label; std::string text; bool parses; };
  // 512 levels are the most that parse. Objects count like arrays, and so do levels below a
  // member, but brackets inside a string add no depth.
  const Case cases[] = {
      {"512 arrays", nestedArrays(512), true},
      {"513 arrays", nestedArrays(513), false},
      {"10,000 arrays", nestedArrays(10000), false},
      {"100,000 arrays", nestedArrays(100000), false},
      {"600 objects", nestedObjects(600), false},
      {"a work whose pages nest", R"({"workId":"W","pages":)" + nestedArrays(20000) + "}", false},
      {"brackets inside a text", R"({"note":")" + std::string(100000, '[') + R"("})", true},
  };
  for (const Case& c : cases) {
    JsonNode n(R"({"a":1})");
    n.parse(c.text);
    // The node held {"a":1} before the parse, so a text that differs from it means that the new
    // text was accepted.
    EXPECT_EQ(text(n) != R"({"a":1})", c.parses) << c.label;
    // Copies and the text of whatever was kept stay within the stack.
    JsonNode copy = n;
    EXPECT_FALSE(text(copy).empty()) << c.label;
  }
  // A member that holds JSON as a text is read by the same rule.
  JsonNode holder(nlohmann::json{{"workData", nestedArrays(100000)}}.dump());
  // The output starts with a value of its own, so a refused member text shows as that value left
  // in place.
  JsonNode out(R"({"kept":true})");
  holder.getObject(out, "workData");
  EXPECT_EQ(text(out), R"({"kept":true})");
}

TEST(JsonNode, IntegerGettersConvertOrLeaveTheOutputAlone) {
  JsonNode n(R"({"t":"12abc","w":" 7","abc":"abc","f":2.9,"nf":-2.9,"big":4294967296,
                 "u":18446744073709551615,"b":true,"nul":null,"o":{},"huge":"99999999999"})");
  struct Case { const char* key; int expected; };
  // The output starts at -1, so -1 means it was left alone. Text gives its leading digits ("12abc"
  // gives 12), and fractions are dropped toward zero (-2.9 gives -2). 4294967296 is 2^32, too
  // large for an int, and is refused instead of wrapping to 0.
  for (const Case& c : {Case{"t", 12}, {"w", 7}, {"abc", -1}, {"f", 2}, {"nf", -2}, {"big", -1},
                        {"u", -1}, {"b", -1}, {"nul", -1}, {"o", -1}, {"huge", -1}, {"missing", -1}}) {
    int out = -1;
    n.getInt(out, c.key);
    EXPECT_EQ(out, c.expected) << c.key;
  }
  int64_t wide = -1;
  n.getInt64(wide, "big");
  EXPECT_EQ(wide, 4294967296LL);
  wide = -1;
  n.getInt64(wide, "u");
  EXPECT_EQ(wide, -1);
  n.getInt64(wide, "huge");
  EXPECT_EQ(wide, 99999999999LL);
}

TEST(JsonNode, BoolAndStringGettersFollowTheirConversionRules) {
  JsonNode n(R"({"zero":"0","seven":"7","word":"true","one":1,"b":false,
                 "half":2.5,"int":123,"neg":-5,"s":"x"})");
  struct BoolCase { const char* key; int expected; };  // -1: unchanged
  for (const BoolCase& c : {BoolCase{"zero", 0}, {"seven", 1}, {"word", -1}, {"one", -1}, {"b", 0}}) {
    // Two outputs with opposite starting values tell a conversion from no change: a conversion
    // makes them equal, while an untouched pair stays true and false.
    bool out = true, probe = false;
    n.getBool(out, c.key);
    n.getBool(probe, c.key);
    if (c.expected < 0) {
      EXPECT_TRUE(out && !probe) << c.key;
    } else {
      EXPECT_EQ(out, c.expected == 1) << c.key;
      EXPECT_EQ(probe, c.expected == 1) << c.key;
    }
  }
  struct StringCase { const char* key; const char* expected; };
  // Fractions are written with six decimals and integers without any. A bool has no text form
  // here, so "b" leaves the output at "keep", just as a missing key does.
  for (const StringCase& c : {StringCase{"half", "2.500000"}, {"int", "123"}, {"neg", "-5"},
                              {"s", "x"}, {"b", "keep"}, {"missing", "keep"}}) {
    std::string out = "keep";
    n.getString(out, c.key);
    EXPECT_EQ(out, c.expected) << c.key;
  }
}

TEST(JsonNode, StringListTakesArraysUpToTheFirstNonTextOrOneText) {
  JsonNode n(R"({"one":"abc","empty":"","mixed":["a",1,"b"],"num":5})");
  struct Case { const char* key; std::vector<std::string> expected; };
  // "mixed" ends at the number 1, so the "b" after it is dropped. Outside an array the number 5
  // does convert, to the single text "5", and an empty text gives no entry.
  for (const Case& c : {Case{"one", {"abc"}}, {"empty", {}}, {"mixed", {"a"}}, {"num", {"5"}}}) {
    std::vector<std::string> out;
    n.getStringList(out, c.key);
    EXPECT_EQ(out, c.expected) << c.key;
  }
}

TEST(JsonNode, ReadingAMissingKeyAddsItWithNullButHasStaysFalse) {
  JsonNode n("{\"a\":1}");
  EXPECT_FALSE(n.has("b"));
  std::string out;
  n.getString(out, "b");
  EXPECT_EQ(text(n), "{\"a\":1,\"b\":null}");
  EXPECT_FALSE(n.has("b"));
  EXPECT_TRUE(n.has("a"));
  // Asking a null root for a key must not turn it into an object, as a nonconst operator[] of
  // nlohmann::json would.
  JsonNode null;
  EXPECT_FALSE(null.has("x"));
  EXPECT_EQ(text(null), "null");
}

TEST(JsonNode, AnArrayNodeRefusesGettersQuietlyAndSettersLoudly) {
  JsonNode arr("[1,2]");
  int out = 9;
  arr.getInt(out, "x");
  EXPECT_EQ(out, 9);
  EXPECT_FALSE(arr.isNumber("x"));
  EXPECT_EQ(text(arr), "[1,2]");
  EXPECT_THROW(arr.setInt("x", 1), nlohmann::json::type_error);
  std::vector<std::string> keys;
  // Only object iterators have a key in nlohmann::json, so asking an element of an array for its
  // key throws.
  EXPECT_THROW(arr.getKeys(keys), nlohmann::json::invalid_iterator);
  // An empty array has no element to ask, so the same call passes.
  JsonNode emptyArr("[]");
  EXPECT_NO_THROW(emptyArr.getKeys(keys));
  // nlohmann::json keeps object members ordered by key, so "a" comes first although the text names
  // "b" first.
  JsonNode obj(R"({"b":1,"a":2})");
  obj.getKeys(keys);
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b"}));
}

TEST(JsonNode, TypeTestsLookAtTheMember) {
  JsonNode n(R"({"b":true,"n":1.5,"s":"x"})");
  EXPECT_TRUE(n.isBool("b"));
  EXPECT_TRUE(n.isNumber("n"));
  EXPECT_TRUE(n.isString("s"));
  EXPECT_FALSE(n.isString("n"));
  EXPECT_FALSE(n.isBool("missing"));
}

TEST(JsonNode, ChangesReachEveryAncestor) {
  JsonNode root(R"({"data":{"pages":[{"title":"a"},{"title":"b"}]},"x":1})");
  JsonNode data;
  root.getObject(data, "data");
  std::vector<JsonNode> pages;
  data.getObjectArray(pages, "pages");
  ASSERT_EQ(pages.size(), 2u);
  // Both elements carry the key of their array, so the index is what tells the second page from
  // the first.
  EXPECT_EQ(pages[1].key(), "pages");
  EXPECT_EQ(pages[1].index(), 1);
  // A copy of the first page: the change to the second must not show in it.
  JsonNode sibling = pages[0];
  pages[1].setString("title", "new");
  EXPECT_EQ(text(pages[1]), R"({"title":"new"})");
  EXPECT_EQ(text(data), R"({"pages":[{"title":"a"},{"title":"new"}]})");
  EXPECT_EQ(text(root), R"({"data":{"pages":[{"title":"a"},{"title":"new"}]},"x":1})");
  EXPECT_EQ(text(sibling), R"({"title":"a"})");

  // A node made from a text, given a parent by getObject of an empty key,
  // writes into its parent's top level.
  JsonNode top(R"({"":{}})");
  JsonNode child;
  top.getObject(child, "");
  child.setInt("k", 3);
  EXPECT_EQ(text(top), R"({"":{},"k":3})");
}

TEST(JsonNode, KeysHoldingSlashOrTildeNameThatMemberInTheAncestors) {
  // In a JSON Pointer "/" separates steps, "~1" means "/" and "~0" means "~". Keys have to be
  // taken literally all the same: "m~1" must not become "m/", nor "c/d" a member d inside c.
  JsonNode root(R"({"a/b":{},"m~1":{}})");
  JsonNode slash, tilde;
  root.getObject(slash, "a/b");
  root.getObject(tilde, "m~1");
  slash.setString("c/d", "v");
  tilde.setInt("~0", 1);
  EXPECT_EQ(text(root), R"({"a/b":{"c/d":"v"},"m~1":{"~0":1}})");
}

TEST(JsonNode, AParentThatMovesOrDiesIsNeverWrittenThroughAStalePointer) {
  std::vector<JsonNode> parents;
  parents.emplace_back(R"({"o":{}})");
  JsonNode child;
  parents[0].getObject(child, "o");
  for (int i = 0; i < 100; ++i) parents.emplace_back("{}");  // the vector reallocates
  child.setInt("k", 1);
  EXPECT_EQ(text(parents[0]), R"({"o":{"k":1}})");

  // The parent is destroyed at the end of the inner block. The child keeps its value and from then
  // on behaves as a root, so the write changes only itself.
  JsonNode orphan;
  {
    JsonNode shortLived(R"({"o":{}})");
    shortLived.getObject(orphan, "o");
  }
  EXPECT_FALSE(orphan.hasParent());
  orphan.setInt("k", 2);
  EXPECT_EQ(text(orphan), R"({"k":2})");
}

TEST(JsonNode, SetObjectStoresThroughTextAndEmptyContainersAsObjects) {
  JsonNode n;
  // An empty array and a null are both stored as {}, also as elements of a list, while the filled
  // array [5] keeps its form.
  n.setObject("empty", JsonNode("[]"));
  n.setObject("nul", JsonNode());
  n.setObject("arr", JsonNode("[5]"));
  n.setObjectArray("list", {JsonNode("{\"a\":1}"), JsonNode("[]")});
  EXPECT_EQ(text(n), R"({"arr":[5],"empty":{},"list":[{"a":1},{}],"nul":{}})");

  JsonNode bad;
  // The bytes ff and fe never occur in UTF-8, so nlohmann::json throws when it writes this string.
  // The value goes through its text on the way in, so setObject throws too.
  bad.value()["s"] = std::string("\xff\xfe");
  EXPECT_THROW(n.setObject("bad", bad), nlohmann::json::exception);
}

TEST(JsonNode, SetObjectArrayOnAChildWritesTheWholeArrayIntoAncestors) {
  JsonNode root(R"({"t":{"images":[1]}})");
  JsonNode t;
  root.getObject(t, "t");
  // The old array [1] has to be replaced as a whole in root, neither extended nor merged with the
  // new list.
  t.setObjectArray("images", {JsonNode("{\"id\":\"a\"}")});
  EXPECT_EQ(text(root), R"({"t":{"images":[{"id":"a"}]}})");
}

TEST(JsonNode, UnwritableTextReplacesTheOutputWithOneFixedJsonText) {
  JsonNode bad;
  // c3 opens a two-byte UTF-8 sequence that is never completed, which makes the string unwritable.
  bad.value()["s"] = std::string("ok\xc3");
  std::string out = "previous";
  bad.toString(out);
  EXPECT_EQ(out, JsonNode::kUnwritableText);
  // With exceptions switched off, parse reports a failure as a discarded value, so this shows that
  // the fixed text is itself valid JSON.
  EXPECT_FALSE(nlohmann::json::parse(out, nullptr, false).is_discarded());
}
