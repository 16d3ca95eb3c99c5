// The JSON handles over answers a service may send: wrong kinds, absent
// keys, out-of-range indices and numbers beyond 32 or 64 bits.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <stdexcept>

#include "platform/client/ObjectHandles.h"
#include "platform/text/BoundedJson.h"

using namespace platform::client;

namespace {

// Gives each test its own converter and log. The log is declared first because members are built
// in that order and the converter's constructor takes it.
class Handles : public ::testing::Test {
 protected:
  Handles() : log("handles.log"), c(log, "test") { log.SetLevel(-1); }
  ClientLog log;
  ObjectConverter c;
};

// Reads one root holding every JSON kind through each accessor. A missing key, a bad index or a
// wrong kind gives a fixed answer instead of an error: null for texts and handles, an empty string
// for keys, 0 for numbers and false for booleans.
TEST_F(Handles, AnswersEachKindAndTheFixedAnswerForTheRest) {
  ObjectHandle root = c.CreateRoot(R"({"b":true,"f":2.9,"big":4294967297,"neg":-3,"huge":1e300,
    "s":"text","n":null,"o":{"x":1},"a":["one",2,false,{"y":"z"}]})");
  EXPECT_EQ(c.GetNumberOfKeysFromObject(root), 9);
  EXPECT_STREQ(c.GetKeyFromObject(root, 0), "a");  // sorted
  EXPECT_STREQ(c.GetKeyFromObject(root, 9), "");
  EXPECT_STREQ(c.GetKeyFromObject(root, -1), "");
  EXPECT_STREQ(c.GetStringFromObject(root, "s"), "text");
  EXPECT_EQ(c.GetStringFromObject(root, "f"), nullptr);
  EXPECT_EQ(c.GetStringFromObject(root, "absent"), nullptr);
  struct Number {
    const char* key;
    // The fraction of 2.9 is dropped. 4294967297 is 2^32 + 1, so its low 32 bits give 1, and 1e300
    // is clamped to the int64 maximum first, which leaves -1. Text, null and an absent key all
    // give 0, so a caller cannot tell them from a real zero.
    int32_t value;
  } numbers[] = {{"f", 2}, {"b", 1}, {"big", 1}, {"neg", -3}, {"huge", -1}, {"s", 0}, {"absent", 0}, {"n", 0}};
  for (const Number& n : numbers) EXPECT_EQ(c.GetNumberFromObject(root, n.key), n.value) << n.key;
  EXPECT_TRUE(c.GetBooleanFromObject(root, "b"));
  // Text that is not empty does not count as true; only a JSON boolean can.
  EXPECT_FALSE(c.GetBooleanFromObject(root, "s"));

  ArrayHandle a = c.GetArrayFromObject(root, "a");
  EXPECT_EQ(c.GetNumberOfArray(a), 4);
  EXPECT_STREQ(c.GetStringFromArray(a, 0), "one");
  EXPECT_EQ(c.GetStringFromArray(a, 1), nullptr);
  EXPECT_EQ(c.GetStringFromArray(a, 4), nullptr);
  EXPECT_EQ(c.GetStringFromArray(a, -1), nullptr);
  EXPECT_EQ(c.GetNumberFromArray(a, 1), 2);
  EXPECT_EQ(c.GetNumberFromArray(a, 99), 0);
  EXPECT_FALSE(c.GetBooleanFromArray(a, 2));
  EXPECT_FALSE(c.GetBooleanFromArray(a, 0));
  ObjectHandle e = c.GetObjectFromArray(a, 3);
  EXPECT_STREQ(c.GetStringFromObject(e, "y"), "z");
  // Asking twice for the same element gives the same handle, so callers may compare handles.
  EXPECT_EQ(c.GetObjectFromArray(a, 3), e);
  EXPECT_EQ(c.GetObjectFromArray(a, 7), nullptr);

  ObjectHandle o = c.GetObjectFromObject(root, "o");
  EXPECT_EQ(c.GetObjectFromObject(root, "o"), o);
  // An array handle and an object handle for the same key are separate, even though they stand
  // over the same value.
  EXPECT_NE(static_cast<void*>(c.GetArrayFromObject(root, "o")), static_cast<void*>(o));
  EXPECT_EQ(c.GetObjectFromObject(root, "absent"), nullptr);
  // An object handle may hold any kind; the accessors answer for that kind.
  ObjectHandle s = c.GetObjectFromObject(root, "s");
  // The count follows the JSON library's size: 1 for a single value such as text, 0 for null.
  EXPECT_EQ(c.GetNumberOfKeysFromObject(s), 1);
  EXPECT_EQ(c.GetNumberOfKeysFromObject(c.GetObjectFromObject(root, "n")), 0);
  EXPECT_EQ(c.GetNumberOfArray(c.GetArrayFromObject(root, "s")), 1);
  // An object has no elements by position, so an array handle over one finds nothing at index 0.
  EXPECT_EQ(c.GetObjectFromArray(c.GetArrayFromObject(root, "o"), 0), nullptr);
  // Only the root is released; the handles taken from it are not released one by one.
  c.ReleaseObject(root);
}

TEST_F(Handles, NullHandlesAndBrokenAnswers) {
  EXPECT_EQ(c.GetNumberOfKeysFromObject(nullptr), 0);
  EXPECT_STREQ(c.GetKeyFromObject(nullptr, 0), "");
  EXPECT_EQ(c.GetStringFromObject(nullptr, "k"), nullptr);
  EXPECT_EQ(c.GetObjectFromObject(nullptr, "k"), nullptr);
  EXPECT_EQ(c.GetStringFromArray(nullptr, 0), nullptr);
  // A handle is a pointer to a node pointer, so it can be empty in two ways: null itself, or
  // pointing at a null node. Both must give the fixed answers.
  ObjectNode* empty = nullptr;
  EXPECT_EQ(c.GetNumberFromObject(&empty, "k"), 0);
  c.ReleaseObject(nullptr);
  // Empty text, input cut short, a missing value, a byte that is not UTF-8 and text after the end
  // all throw. No handle comes into being, so there is nothing to release.
  for (const char* text : {"", "{", "[1,", "{\"a\":}", "\xff", "{\"a\":1}trailing"})
    EXPECT_THROW(c.CreateRoot(text), std::runtime_error) << text;
  // A root that is not an object answers as its kind, and never crashes a member read.
  ObjectHandle list = c.CreateRoot("[1,2,3]");
  EXPECT_EQ(c.GetNumberOfKeysFromObject(list), 3);
  // The key "0" is not taken as an index: a member read on a list finds nothing, although the list
  // has an element 0.
  EXPECT_EQ(c.GetStringFromObject(list, "0"), nullptr);
  EXPECT_EQ(c.GetObjectFromObject(list, "0"), nullptr);
  c.ReleaseObject(list);
}

TEST_F(Handles, AnAnswerBeyondTheReadersBoundIsNoRoot) {
  // Gives depth opening brackets and as many closing ones, so a depth of 2 is [[]].
  const auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // The bound itself is still allowed, and one level more is refused below. The outermost array
  // holds a single element, hence the count of 1.
  ObjectHandle admitted = c.CreateRoot(nested(platform::text::kMaxJsonDepth));
  EXPECT_EQ(c.GetNumberOfKeysFromObject(admitted), 1);
  c.ReleaseObject(admitted);
  const struct {
    std::string text;
    const char* why;
  } cases[] = {
      {nested(platform::text::kMaxJsonDepth + 1), "nested deeper than 512 levels"},
      {nested(100000), "nested deeper than 512 levels"},
      {"[\"" + std::string(platform::text::kMaxAnswerJsonBytes, 'x') + "\"]", "more than 16777216"},
  };
  for (const auto& hostile : cases) {
    // Caught by hand because the message matters too: it must name the limit that was broken. An
    // exception of another type is not caught here and fails the test.
    try {
      c.CreateRoot(hostile.text);
      ADD_FAILURE() << hostile.why;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(hostile.why), std::string::npos) << e.what();
    }
  }
}

// Text answers share one place in the converter and keys have another. A returned pointer is good
// only until the next answer of its kind, so callers must copy what they want to keep.
TEST_F(Handles, TextAnswersStayUntilTheNextOfTheirKind) {
  ObjectHandle root = c.CreateRoot(R"({"a":"first","b":"second","c":3})");
  const char* first = c.GetStringFromObject(root, "a");
  const char* key = c.GetKeyFromObject(root, 2);
  c.GetStringFromObject(root, "b");
  // The first pointer now reads the second answer, while the key fetched before that call is
  // unchanged.
  EXPECT_STREQ(first, "second");
  EXPECT_STREQ(key, "c");
  EXPECT_EQ(c.GetStringFromObject(root, "c"), nullptr);
  c.ReleaseObject(root);
}

// A C string cannot carry NUL: such a text or key is refused, not cut short.
TEST_F(Handles, TextsAndKeysHoldingNulAreRefused) {
  ObjectHandle root = c.CreateRoot(R"({"id":"nul\u0000byte","list":["nul\u0000byte","plain"],"k\u0000ey":1})");
  EXPECT_EQ(c.GetStringFromObject(root, "id"), nullptr);
  ArrayHandle list = c.GetArrayFromObject(root, "list");
  EXPECT_EQ(c.GetStringFromArray(list, 0), nullptr);
  EXPECT_STREQ(c.GetStringFromArray(list, 1), "plain");
  EXPECT_STREQ(c.GetKeyFromObject(root, 0), "id");
  // The refused key still takes up its index between "id" and "list", so an empty string within
  // the count does not mean the end of the keys.
  EXPECT_STREQ(c.GetKeyFromObject(root, 1), "");  // the key holding NUL
  EXPECT_STREQ(c.GetKeyFromObject(root, 2), "list");
  c.ReleaseObject(root);
}

// Values are cut to the int64 range first and then reduced to their low 32 bits, not clamped to
// int32: 2^32 gives 0 and not 2147483647. Fractions are dropped towards zero, so -2.9 gives -2.
TEST(ObjectConverterNumbers, ClampsBeforeTakingTheLow32Bits) {
  struct Case {
    nlohmann::json value;
    int32_t expected;
  } cases[] = {
      {2.9, 2},
      {-2.9, -2},
      {1e300, -1},  // clamped to the int64 maximum, whose low 32 bits are all ones
      {-1e300, 0},  // the int64 minimum has low 32 bits of zero
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {std::numeric_limits<uint64_t>::max(), -1},
      {int64_t{1} << 32, 0},
      {true, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ObjectConverter::toInt32(c.value), c.expected) << c.value.dump();
  // The conversion itself throws on text, whereas GetNumberFromObject answers 0 for it, so code
  // calling toInt32 directly has to be ready for the exception.
  EXPECT_THROW(ObjectConverter::toInt32(nlohmann::json("3")), std::runtime_error);
}

}  // namespace
