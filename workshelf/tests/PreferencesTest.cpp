/*
 * Checks stored preferences through the exported commands and the direct functions, and compares
 * the answers with the content of preference.json. FreshData comes first in each test, because it
 * sets the environment and the application name that decide where that file lies. Reading the file
 * itself shows what a write really stored, which the answer alone does not.
 */
#include "workshelf/base/Preferences.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "TempDir.h"
#include "workshelf/base/ErrorText.h"
#include "workshelf/base/InitSettings.h"
#include "workshelf/commands/Exports.h"

using namespace orvane::workshelf;
namespace fs = std::filesystem;

namespace {

// Gives a test its own data root. The constructor only works out the path of the file, so a test
// starts without one, and the destructor empties the process-wide settings so that the application
// name does not carry over.
struct FreshData {
  TempDir dir;
  fs::path file;
  FreshData() {
    setenv("HOME", dir.str().c_str(), 1);
    setenv("XDG_DATA_HOME", dir.str("roaming").c_str(), 1);
    InitSettings::getInstance().load(R"({"applicationName":"App"})");
    file = dir.path() / "roaming/Orvane/App/Preferences/preference.json";
  }
  ~FreshData() { InitSettings::getInstance().load("{}"); }
};

// Takes over the returned C text: it is copied first and then released through freeReturnValue.
std::string run(const char* name, const std::string& params) {
  char* text = execute(name, params.c_str());
  std::string answer = text ? text : "<null>";
  freeReturnValue(text);
  return answer;
}

}  // namespace

TEST(Preferences, CommandsOnAFreshDataRoot) {
  FreshData data;
  // With neither file nor key the answer is an empty text, not an error.
  EXPECT_EQ(run("getPreferences", R"({"key":"stopCollect"})"), "");
  EXPECT_EQ(run("setPreferences", R"({"key":"stopCollect","value":"false"})"), "{}");
  EXPECT_EQ(slurp(data.file), R"({"stopCollect":"false"})");
  EXPECT_EQ(run("getPreferences", R"({"key":"stopCollect"})"), "false");
  // b is stored before a, yet the file lists a first, since its members are ordered by key.
  EXPECT_EQ(run("setPreferences", R"({"key":"b","value":"2"})"), "{}");
  EXPECT_EQ(run("setPreferences", R"({"key":"a","value":"say \"hi\""})"), "{}");
  EXPECT_EQ(slurp(data.file), R"({"a":"say \"hi\"","b":"2","stopCollect":"false"})");
  // b is asked for twice but appears once, as a member of an object, and the unknown zz gets an
  // empty text.
  EXPECT_EQ(run("getMultPreferences", R"({"keys":["stopCollect","b","a","zz","b"]})"),
            R"({"a":"say \"hi\"","b":"2","stopCollect":"false","zz":""})");
  // An empty list and a missing one both give null, not {}.
  EXPECT_EQ(run("getMultPreferences", R"({"keys":[]})"), "null");
  EXPECT_EQ(run("getMultPreferences", "{}"), "null");
}

TEST(Preferences, StatesOfThePreferenceFile) {
  FreshData data;
  struct Case { const char* file; const char* get; const char* setAnswer; const char* after; bool keptAsBad; };
  const std::string unexpected = kUnexpectedExceptionText;
  // A number reads as text and a bool as empty, and a write replaces k but keeps other members.
  // Content that does not parse, the empty file included, is set aside as .bad and a new object is
  // started. Valid JSON that is not an object makes the write fail and stays as it is.
  for (const Case& c : {Case{R"({"k":5})", "5", "{}", R"({"k":"v"})", false},
                        {R"({"k":true})", "", "{}", R"({"k":"v"})", false},
                        {R"({"k":"old","other":"x"})", "old", "{}", R"({"k":"v","other":"x"})", false},
                        {"not json {", "", "{}", R"({"k":"v"})", true},
                        {"", "", "{}", R"({"k":"v"})", true},
                        {"[1,2]", "", kUnexpectedExceptionText, "[1,2]", false},
                        {"\"text\"", "", kUnexpectedExceptionText, "\"text\"", false}}) {
    // A .bad file from an earlier case would otherwise be taken for one made by this case.
    fs::remove(data.file.string() + ".bad");
    spit(data.file, c.file);
    EXPECT_EQ(getPreference("k"), c.get) << c.file;
    EXPECT_EQ(run("setPreferences", R"({"key":"k","value":"v"})"), c.setAnswer) << c.file;
    EXPECT_EQ(slurp(data.file), c.after) << c.file;
    // A damaged file is replaced, but never lost.
    EXPECT_EQ(fs::exists(data.file.string() + ".bad"), c.keptAsBad) << c.file;
    if (c.keptAsBad) {
      EXPECT_EQ(slurp(data.file.string() + ".bad"), c.file);
    }
  }
}

TEST(Preferences, ParametersThatNameNoKeyAreRefusedAndStoreNothing) {
  FreshData data;
  spit(data.file, R"({"k":"v"})");
  // An empty key is refused like a missing one, whether or not a value comes with it.
  for (const char* params : {"not json", "", "[1,2]", "{}", R"({"key":"","value":"x"})", R"({"value":"x"})"}) {
    EXPECT_EQ(run("setPreferences", params), kUnexpectedExceptionText) << params;
    EXPECT_EQ(slurp(data.file), R"({"k":"v"})") << params;
  }
}

TEST(Preferences, AWriteThatFailsIsNotAnsweredAsDone) {
  FreshData data;
  ASSERT_TRUE(setPreference("k", "v"));
  // A folder in the file's place cannot be replaced by the new file.
  fs::remove(data.file);
  // A file cannot be renamed over a folder, and sub keeps the folder from being empty, so a plain
  // remove would not clear the way either.
  fs::create_directories(data.file / "sub");
  EXPECT_FALSE(setPreference("k", "w"));
  EXPECT_EQ(run("setPreferences", R"({"key":"k","value":"w"})"), kUnexpectedExceptionText);
}

TEST(Preferences, ConcurrentWritersKeepEveryKey) {
  FreshData data;
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([t] {
      // All 40 keys, k0_0 to k3_9, go into one file. Two writers starting from the same old
      // content would each store it with only their own key added, and the later one would drop
      // the other's.
      for (int i = 0; i < 10; ++i) setPreference("k" + std::to_string(t) + "_" + std::to_string(i), "x");
    });
  }
  for (auto& w : writers) w.join();
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 10; ++i) EXPECT_EQ(getPreference("k" + std::to_string(t) + "_" + std::to_string(i)), "x");
}
