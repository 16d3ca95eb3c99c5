/*
 * Loads JSON texts into the InitSettings singleton and reads them back through typed lookups,
 * copied members and concurrent readers. The instance is shared by the whole process, so each test
 * starts with a load of its own. The order of loads inside a test matters, because some values are
 * replaced by the next load and others outlive it.
 */
#include "workshelf/base/InitSettings.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using orvane::workshelf::InitSettings;

TEST(InitSettings, TypedLookupsConvertAndNeverAddKeys) {
  InitSettings& s = InitSettings::getInstance();
  s.load(R"({"kavoRetryCount":"5","flag":true,"n":10,"f":2.5,"nul":null,"text":"abc"})");
  EXPECT_EQ(s.getInt("kavoRetryCount"), 5);
  EXPECT_EQ(s.getInt("flag"), 0);
  EXPECT_EQ(s.getInt("absent"), 0);
  EXPECT_EQ(s.getString("n"), "10");
  EXPECT_EQ(s.getString("f"), "2.500000");
  EXPECT_EQ(s.getString("flag"), "");
  EXPECT_EQ(s.getString("text"), "abc");
  EXPECT_TRUE(s.has("text"));
  EXPECT_FALSE(s.has("nul"));
  EXPECT_FALSE(s.has("absent"));
  EXPECT_FALSE(s.has("absent"));  // looking did not add it

  // A top-level array replaces the earlier settings but offers no named ones: "text" is gone, and
  // "0" is not taken as an index to the element 1.
  s.load("[1,2]");
  EXPECT_FALSE(s.has("text"));
  EXPECT_EQ(s.getString("0"), "");
}

TEST(InitSettings, MembersAreCopiedAtLoadAndNativelogSurvivesASecondLoad) {
  InitSettings& s = InitSettings::getInstance();
  s.load(R"({"nativelog":{"level":3}})");
  EXPECT_EQ(s.level, 3);
  EXPECT_EQ(s.channels, 0);
  EXPECT_EQ(s.fileName, "");
  EXPECT_EQ(s.applicationName, "");

  s.load(R"({"docPath":"d","appBasePath":"/opt/app","appVersion":"1.2","applicationName":"App",
             "nativelog":{"level":2,"channels":3,"fileName":"app"}})");
  EXPECT_EQ(s.docPath, "d");
  EXPECT_EQ(s.appBasePath, "/opt/app");
  EXPECT_EQ(s.appVersion, "1.2");
  EXPECT_EQ(s.applicationName, "App");
  EXPECT_EQ(s.channels, 3);

  s.load(R"({"other":1})");
  EXPECT_EQ(s.level, 2);
  EXPECT_EQ(s.channels, 3);
  EXPECT_EQ(s.fileName, "app");
  EXPECT_EQ(s.applicationName, "");
  EXPECT_EQ(s.appBasePath, "");
  EXPECT_EQ(s.getInt("other"), 1);

  s.load("not json");
  EXPECT_FALSE(s.has("other"));
}

TEST(InitSettings, ManyThreadsReadAtOnce) {
  InitSettings& s = InitSettings::getInstance();
  s.load(R"({"kavoServer":"https://example.test"})");
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t) {
    readers.emplace_back([&s, t] {
      for (int i = 0; i < 2000; ++i) {
        EXPECT_EQ(s.getString("kavoServer"), "https://example.test");
        // i stays below 2000, so t * 10000 + i gives each thread its own absent keys. A lookup
        // that inserted them would change the shared settings under the other readers.
        s.getInt(("absent" + std::to_string(t * 10000 + i)).c_str());
      }
    });
  }
  for (auto& r : readers) r.join();
  // Thread 0 asked for this key at i = 1.
  EXPECT_FALSE(s.has("absent1"));
}
