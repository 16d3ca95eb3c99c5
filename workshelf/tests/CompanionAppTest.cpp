#include "workshelf/works/companion/CompanionApp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include <nlohmann/json.hpp>

#include "TempDir.h"
#include "platform/process/ProcessLauncher.h"
#include "testbed/recorder/StandInFifo.h"
#include "workshelf/commands/Exports.h"

using namespace orvane::workshelf;
namespace fs = std::filesystem;

namespace {

// The answer is copied before freeReturnValue releases it. A null answer becomes "<null>", because
// building a std::string from a null pointer is undefined.
std::string run(const char* name, const std::string& params) {
  char* text = execute(name, params.c_str());
  std::string answer = text ? text : "<null>";
  freeReturnValue(text);
  return answer;
}

// The stand-ins of this build: tests run from build/<preset>/tests.
fs::path standIn(const char* name) {
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "testbed" / name;
}

class CompanionApp : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("HOME", root.str().c_str(), 1);
    setenv("XDG_DATA_HOME", root.str("data").c_str(), 1);
  }
  // The registry key is one flat JSON name containing backslashes, not nested objects. A second
  // call replaces the installed path.
  void install(const std::string& path) {
    spit(root.path() / "data" / "Orvane" / "registry.json",
         nlohmann::json{{"HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\Planora Editor", {{"InstallAppPath", path}}}}.dump());
  }
  TempDir root;
};

}  // namespace

TEST_F(CompanionApp, LaunchPassesThePrinterNameAsOneArgument) {
  platform::process::RecordingLauncher fake;
  // Declared after fake, so it is destroyed first and fake outlives the scope that refers to it.
  platform::process::ScopedLauncher scoped(fake);
  EXPECT_EQ(run("launchApplication", R"({"appId":"Kwix_Studio","printerName":"P"})"), "NotFound");
  EXPECT_EQ(run("checkExistKwix", "{}"), "notExistApp");
  install("/opt/planora/PlanoraEditor.exe");
  EXPECT_EQ(run("checkExistKwix", ""), "existApp");
  // The id is matched by exact case: although the program is now installed, this is an Error, and
  // nothing reaches the launcher.
  EXPECT_EQ(run("launchApplication", R"({"appId":"kwix_studio","printerName":"P"})"), "Error");
  EXPECT_TRUE(fake.requests.empty());

  // Quotes, blanks, a trailing backslash and shell characters must all arrive unchanged in one
  // element, with no quoting added.
  for (const std::string printer : {"P", "Office \"A3\" \\\\srv\\q\\", "a; rm -rf x"}) {
    fake.requests.clear();
    const std::string params = nlohmann::json{{"appId", "Kwix_Studio"}, {"printerName", printer}}.dump();
    EXPECT_EQ(run("launchApplication", params), "Success");
    ASSERT_EQ(fake.requests.size(), 1u);
    EXPECT_EQ(fake.requests[0].program, "/opt/planora/PlanoraEditor.exe");
    EXPECT_EQ(fake.requests[0].args, (std::vector<std::string>{"/opt/planora/PlanoraEditor.exe", "/A", "/M", "POSTER",
                                                               "/D", printer, "/F", "POVE", "/N", "1"}));
    EXPECT_EQ(fake.requests[0].showState, platform::process::kShowNormal);
  }
  // A start that fails is no success.
  fake.fail = true;
  EXPECT_EQ(run("launchApplication", R"({"appId":"Kwix_Studio","printerName":"P"})"), "Error");
}

TEST_F(CompanionApp, AValueLongerThan259CharactersCountsAsNotInstalled) {
  // The slash counts too: 1 + 258 = 259 characters pass, 1 + 259 = 260 do not. No file exists at
  // either path, so the answer rests on the registry value alone.
  install("/" + std::string(258, 'p'));
  EXPECT_EQ(checkExistKwix(), "existApp");
  install("/" + std::string(259, 'p'));
  EXPECT_EQ(checkExistKwix(), "notExistApp");
}

TEST_F(CompanionApp, TheStandInIsStartedAndSeenRunningByItsExactName) {
  const fs::path lower = root.path() / "planoraeditor.exe";
  fs::copy_file(standIn("PlanoraEditor.exe"), lower);
  const fs::path record = root.path() / "record.jsonl";
  StandInFifo recorded(root.path() / "recorded.fifo");
  StandInFifo hold(root.path() / "hold.fifo");
  ASSERT_TRUE(recorded.ok() && hold.ok());
  // Set before the launch, since a child gets its environment when it starts.
  setenv("ORVANE_STANDIN_RECORD", record.c_str(), 1);
  setenv("ORVANE_STANDIN_SIGNAL", recorded.path().c_str(), 1);
  setenv("ORVANE_STANDIN_HOLD", hold.path().c_str(), 1);
  install(lower.string());
  ASSERT_EQ(launchApplication("Kwix_Studio", "Lower"), "Success");
  // Without this wait, the "0" below could merely mean that the process had not started yet.
  ASSERT_TRUE(recorded.awaitLines(1));
  EXPECT_EQ(run("checkProcessingPrint", ""), "0") << "other case is another program";

  install(fs::absolute(standIn("PlanoraEditor.exe")).string());
  ASSERT_EQ(launchApplication("Kwix_Studio", "Photo \"Pro\""), "Success");
  ASSERT_TRUE(recorded.awaitLines(1));
  EXPECT_EQ(run("checkProcessingPrint", ""), "1");
  hold.close();
  unsetenv("ORVANE_STANDIN_HOLD");
  unsetenv("ORVANE_STANDIN_SIGNAL");
  unsetenv("ORVANE_STANDIN_RECORD");
  std::vector<nlohmann::json> lines;
  std::istringstream in(slurp(record));
  for (std::string l; std::getline(in, l);) lines.push_back(nlohmann::json::parse(l));
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& l : lines) EXPECT_EQ(l["args"].size(), 10u);
  // The order of the two records is not relied on; element 5 is the printer name, after the
  // program, /A, /M, POSTER and /D.
  const auto& second = lines[0]["args"][5] == "Lower" ? lines[1] : lines[0];
  EXPECT_EQ(second["args"][5], "Photo \"Pro\"");

  install((root.path() / "missing.exe").string());
  EXPECT_EQ(launchApplication("Kwix_Studio", "P"), "Error");
}
