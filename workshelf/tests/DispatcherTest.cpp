/*
 * Checks how a command name leads to an answer: the lookup by exact name, the command table with
 * its locks, and the guard that turns exceptions into a fixed error text. Some tests go through
 * the exported execute, which returns text that the caller must release, and others read
 * PovaDesktop's table or call its guard directly. The logger and the locale variables are
 * process-wide state, so the tests that use them set what they need themselves.
 */
#include "workshelf/commands/PovaDesktop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <stdexcept>

#include "TempDir.h"
#include "workshelf/base/ErrorText.h"
#include "workshelf/base/LoggerHelper.h"
#include "workshelf/base/NativeLogger.h"
#include "workshelf/commands/Exports.h"

using namespace orvane::workshelf;

namespace {
// Takes raw pointers so that a test can hand null straight to execute for the name or the
// parameters.
std::string run(const char* name, const char* params = "{}") {
  char* text = execute(name, params);
  std::string answer = text ? text : "<null>";
  freeReturnValue(text);
  return answer;
}
}  // namespace

TEST(Dispatcher, OnlyTheExactNameRunsACommand) {
  struct Case { const char* name; const char* answer; };
  for (const Case& c : {Case{"startApplication", "{}"}, {"terminateApplication", "{}"},
                        {"StartApplication", kNoSuchMethodText}, {"startapplication", kNoSuchMethodText},
                        {"startApplication ", kNoSuchMethodText}, {" startApplication", kNoSuchMethodText},
                        {"", kNoSuchMethodText}, {"creatework", kNoSuchMethodText},
                        {"networkinitialize", kNoSuchMethodText}}) {
    EXPECT_EQ(run(c.name), c.answer) << "'" << c.name << "'";
  }
  // The parameters of this command are not rejected when they are no JSON.
  EXPECT_EQ(run("startApplication", "not json"), "{}");
  // Pins the literal text, since the other checks compare with the constant and would follow any
  // change to it.
  EXPECT_EQ(std::string(kNoSuchMethodText),
            R"({ "result" : "false", "code" : "10019001", "message" : "no such method" })");
}

TEST(Dispatcher, TheTableHoldsEachNameOnceWithItsLock) {
  std::set<std::string> names;
  for (const auto& c : PovaDesktop::commandTable()) {
    // insert reports false in second when the name is already in the set, which exposes a
    // duplicate.
    EXPECT_TRUE(names.insert(c.name).second) << c.name;
    EXPECT_NE(c.handler, nullptr) << c.name;
  }
  EXPECT_EQ(PovaDesktop::commandTable().front().name, std::string("startApplication"));
}

TEST(Dispatcher, NetworkCommandsRunUnderTheirLocks) {
  using Lock = PovaDesktop::Lock;
  const std::pair<const char*, Lock> expected[] = {
      {"networkInitialize", Lock::None},       {"getKavoTemplateList", Lock::Works},
      {"getAllTypeContentDownload", Lock::None}, {"downloadTemplateThumbnails", Lock::Works},
      {"getNoticeFeed", Lock::Works},          {"getKavoPickupContents", Lock::Works},
      {"downloadTemplate", Lock::Works},       {"cancelDownloadTemplate", Lock::Works},
      {"getHttpContent", Lock::Works},         {"saveProxyPassword", Lock::None},
      {"getProxyPassword", Lock::None},        {"getCloudServiceList", Lock::None},
      {"authorizeCloudService", Lock::None},   {"getCloudDataList", Lock::Works},
      {"getCloudContent", Lock::Works},        {"logoutCloudService", Lock::None},
      {"getUserId", Lock::None},               {"cancelGetCloudContent", Lock::None},
      {"getFilePickerUrl", Lock::None},        {"sendGA", Lock::None},
      {"removeCollectedGAData", Lock::None},
  };
  for (const auto& [name, lock] : expected) {
    // Stays false both when the name is missing from the table and when its lock differs, so a
    // failure here can mean either.
    bool found = false;
    for (const auto& c : PovaDesktop::commandTable())
      if (c.name == std::string(name)) found = (c.lock == lock);
    EXPECT_TRUE(found) << name;
  }
}

TEST(Dispatcher, EscapedExceptionsBecomeTheUnexpectedExceptionText) {
  TempDir root;
  NativeLogger& logger = NativeLogger::getInstance();
  logger.setLogFolder(root.str(), &util::LoggerHelper::getInstance());
  ASSERT_TRUE(logger.setup("Workshelf", 1, NativeLogger::kDailyFile, "t"));
  EXPECT_EQ(PovaDesktop::runGuarded([]() -> std::string { throw std::runtime_error("boom"); }),
            kUnexpectedExceptionText);
  // An int is not a std::exception, so the guard needs a catch for everything else as well.
  EXPECT_EQ(PovaDesktop::runGuarded([]() -> std::string { throw 42; }), kUnexpectedExceptionText);
  EXPECT_EQ(PovaDesktop::runGuarded([] { return std::string("fine"); }), "fine");
  std::string log;
  // The name of the daily file is not assumed; every file in the folder is read.
  for (const auto& e : std::filesystem::directory_iterator(root.path() / "logs")) log += slurp(e.path());
  // Two exceptions were thrown but one line is expected: the one carrying "boom". Neither the
  // thrown int nor the normal return adds a line.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find(",E,PovaDesktop.cpp,"), std::string::npos) << log;
  EXPECT_NE(log.find("\"PovaDesktop::exec failed. boom\""), std::string::npos) << log;
  // The logger is a singleton that outlives this test, so its settings are replaced before the
  // temporary folder goes out of scope.
  logger.setup("Workshelf", 0, 0, nullptr);
}

TEST(Dispatcher, PaperSizeFollowsTheUserLocale) {
  // The build compiles the locales named here, each with only its paper size.
  setenv("LOCPATH", (std::string(std::getenv("ORVANE_BUILD_DIR")) + "/share/locales").c_str(), 1);
  struct Case { const char* all; const char* paper; const char* lang; const char* answer; };
  // LC_ALL wins over LC_PAPER, which wins over LANG: en_CA as paper beats de_DE and gives true,
  // while ja_JP in LC_ALL beats en_US in both others and gives false. With none set the answer is
  // false.
  for (const Case& c : {Case{nullptr, nullptr, "en_US.UTF-8", "true"}, {nullptr, nullptr, "de_DE.UTF-8", "false"},
                        {nullptr, "en_CA.UTF-8", "de_DE.UTF-8", "true"}, {"ja_JP.UTF-8", "en_US", "en_US", "false"},
                        {nullptr, nullptr, "C.UTF-8", "false"}, {nullptr, nullptr, nullptr, "false"},
                        // not compiled: the country of the name decides
                        {nullptr, nullptr, "es_CO.UTF-8", "true"}, {nullptr, nullptr, "fr_FR.UTF-8", "false"}}) {
    // All three variables are set or removed for each case, so nothing from the host or the
    // previous case shows through.
    for (auto [var, value] : {std::pair{"LC_ALL", c.all}, {"LC_PAPER", c.paper}, {"LANG", c.lang}}) {
      if (value) setenv(var, value, 1);
      else unsetenv(var);
    }
    EXPECT_EQ(run("isLocalePaperLetter", ""), c.answer) << (c.lang ? c.lang : "-");
  }
  unsetenv("LOCPATH");
}

TEST(Exports, AnswersAreMallocTextsAndTermAnswersEmptyObject) {
  char* t = term("anything");
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t, "{}");
  freeReturnValue(t);
  freeReturnValue(nullptr);
  // A null name is answered like an unknown one, not with a crash or a null text.
  EXPECT_EQ(run(nullptr, nullptr), kNoSuchMethodText);
}

TEST(ErrorText, MessagesAreWrittenAsJsonStringContent) {
  // The quote and the backslash are each escaped, so C:\a becomes C:\\a and the whole text stays
  // valid JSON.
  EXPECT_EQ(makeErrorText("10020001", "cannot read C:\\a \"b\""),
            R"({ "errorCode" : "10020001", "errorMessage" : "cannot read C:\\a \"b\"" })");
}
