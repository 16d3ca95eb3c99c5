/*
 * Fixes the error codes and texts that callers receive, the exact JSON of failure answers, and
 * what the exception type carries. The texts are compared literally, so a reworded message fails
 * here.
 */
#include <gtest/gtest.h>

#include "printkit/base/JsonObject.h"
#include "printkit/base/KrelException.h"
#include "printkit/base/SdkError.h"

using namespace orvane::sdk::rendering;

TEST(SdkError, TableHoldsEveryCodeWithItsExactText) {
  // Code 2022 is a gap inside the range and gets the fallback text, like codes far outside it.
  const std::pair<int32_t, const char*> table[] = {
      {1008, "Rendering cancelled."}, {2001, "Init error"}, {2002, "Argument error"},
      {2003, "Getting values error"}, {2004, "Communication error"}, {2005, "printer busy error"},
      {2006, "Setting values error"}, {2007, "Invalid value error"}, {2008, "Start print error"},
      {2009, "Stop print error"}, {2010, "Create preview image error"}, {2011, "Open file error"},
      {2012, "Memory error"}, {2013, "Stop discovery error"}, {2014, "Add printer error"},
      {2015, "Remove printer error"}, {2016, "Create job error"}, {2017, "Destroy job error"},
      {2018, "Unconnected Wi-Fi error"}, {2019, "Not support printer error"},
      {2020, "Start discovery error"}, {2021, "System error"}, {2023, "Disk full error"},
      {2099, "Terminate Error"},
      // outside the table
      {2022, "Unknown error"}, {0, "Unknown error"}, {-1, "Unknown error"}, {1, "Unknown error"},
  };
  for (const auto& [code, message] : table) {
    json::CJsonObject object;
    util::SetErrorInfo(code, object);
    EXPECT_EQ(object.getValue()["message"], message) << code;
    // The kind is checked on its own because the JSON library treats an integer and an equal
    // floating-point number as equal.
    EXPECT_TRUE(object.getValue()["code"].is_number_integer()) << code;
    // An unknown code is passed through unchanged; only its message falls back.
    EXPECT_EQ(object.getValue()["code"], code);
  }
}

TEST(SdkError, FailureBodiesAreCompactAndOrdered) {
  EXPECT_EQ(util::MakeErrorResult(2014), R"({"code":2014,"message":"Add printer error","result":"false"})");
  EXPECT_EQ(util::MakeArgumentErrorResult(json::CJsonObject()),
            R"({"code":2002,"message":"Argument error","result":"false"})");
}

TEST(SdkError, ExceptionKeepsCodeAndMessageButNotWhat) {
  try {
    throw util::CKrelException(2011, "disk said no");
  } catch (const std::exception& e) {
    // what() gives just the standard library's generic text, so a handler that catches
    // std::exception must cast to reach the code and message.
    EXPECT_STREQ(e.what(), std::exception().what());
    const auto& k = dynamic_cast<const util::CKrelException&>(e);
    EXPECT_EQ(k.getCode(), 2011);
    EXPECT_EQ(k.getMessage(), "disk said no");
  }
  // A null message becomes an empty string.
  EXPECT_EQ(util::CKrelException(1, static_cast<const char*>(nullptr)).getMessage(), "");
}
