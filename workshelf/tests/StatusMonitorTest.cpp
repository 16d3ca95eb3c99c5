#include "workshelf/works/monitor/StatusMonitor.h"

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
using platform::process::kShowHide;
using platform::process::kShowMaximized;

namespace {

std::string run(const std::string& params) {
  char* text = execute("startStatusMonitor", params.c_str());
  // The text is copied before it is released, and a null result is replaced because a std::string
  // cannot be built from a null pointer.
  std::string answer = text ? text : "<null>";
  freeReturnValue(text);
  return answer;
}

std::string monitorOf(const std::string& printer) {
  return run(nlohmann::json{{"printerName", printer}}.dump());
}

// Follows the link to the running test program and goes up two levels, so the program must lie in
// a folder directly below the build folder.
fs::path buildDir() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

// The test bed's spooler fixture as the spooler of a fresh roaming folder.
class StatusMonitor : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without the variable the sources are taken to be one level above the working directory.
    const char* source = std::getenv("ORVANE_SOURCE_DIR");
    spooler = root.path() / "data" / "Orvane" / "spooler";
    fs::create_directories(spooler);
    fs::copy_file(fs::path(source ? source : "..") / "testbed" / "spooler" / "printers.json", spooler / "printers.json");
    setenv("HOME", root.str().c_str(), 1);
    // Set after the printer list is in place, and before a test sends its first request.
    setenv("XDG_DATA_HOME", root.str("data").c_str(), 1);
  }
  std::string in(const std::string& rel) const { return (spooler / rel).string(); }
  TempDir root;
  fs::path spooler;
};

}  // namespace

TEST_F(StatusMonitor, StartsTheMonitorOfTheDriverFamilyWithItsArgument) {
  platform::process::RecordingLauncher fake;
  platform::process::ScopedLauncher scoped(fake);
  struct Case { std::string printer, program, module, argument, folder; int show; };
  // The argument holds port, printer name, data file and show number, joined by semicolons. Names
  // go in unescaped, so the pooled printer brings its own semicolon. The lower-case request finds
  // its printer, and the argument then carries the spooler's spelling. Model XY gets no data file,
  // which leaves three parts. In these rows a .DAT file goes with 0 and a hidden window, a .GPD
  // file with 3 and a maximized one.
  const std::vector<Case> cases = {
      {"Orvane PX-AB", in("drivers/PXAB/QVMSEAB.exe"), in("drivers/PXAB/QVMSMAB.dll"),
       "IP_192.168.0.10;Orvane PX-AB;" + in("drivers/PXAB/PXAB.DAT") + ";0", in("drivers/PXAB"), kShowHide},
      {"Orvane PX-AB (bare USB)", in("drivers/PXAB/QVMSEAB.exe"), in("drivers/PXAB/QVMSMAB.dll"),
       "USB;Orvane PX-AB (bare USB);" + in("drivers/PXAB/PXAB.DAT") + ";0", in("drivers/PXAB"), kShowHide},
      {"Orvane PX-AB; pooled", in("drivers/PXAB/QVMSEAB.exe"), in("drivers/PXAB/QVMSMAB.dll"),
       "P1,;Orvane PX-AB; pooled;" + in("drivers/PXAB/PXAB.DAT") + ";0", in("drivers/PXAB"), kShowHide},
      {"orvane lf-xy", in("drivers/LF XY/QVMXSEXY.exe"), in("drivers/LF XY/QVMXSMXY.dll"),
       "IP_192.168.0.20;Orvane LF-XY;0", in("drivers/LF XY"), kShowHide},
      {"Orvane PX-KA", in("drivers/PXKA/QVMSEKA.exe"), in("drivers/PXKA/QVMSMKA.dll"),
       "\\\\srv;Orvane PX-KA;" + in("drivers/PXKA/PXKA.GPD") + ";3", in("drivers/PXKA"), kShowMaximized},
      {"Orvane Plain", in("drivers/PLAIN/QVMSE.exe"), in("drivers/PLAIN/QVMSM.dll"),
       "LPT1:;Orvane Plain;" + in("drivers/PLAIN/PLAIN.GPD") + ";3", in("drivers/PLAIN"), kShowMaximized},
  };
  for (const Case& c : cases) {
    // The recorder gathers requests across calls, so it is emptied to let the count of one belong
    // to this case.
    fake.requests.clear();
    EXPECT_EQ(monitorOf(c.printer), R"({"result":true})") << c.printer;
    ASSERT_EQ(fake.requests.size(), 1u) << c.printer;
    const auto& r = fake.requests[0];
    EXPECT_EQ(r.program, c.program);
    EXPECT_EQ(r.args, (std::vector<std::string>{c.program, c.module + ",StatusMonitorEntryPoint", c.argument}));
    EXPECT_EQ(r.workingFolder, c.folder);
    EXPECT_EQ(r.showState, c.show);
  }
  fake.requests.clear();
  // The answer is still a success. The bare USB row above does start its monitor, so the two
  // printers must stay distinct cases.
  EXPECT_EQ(monitorOf("Orvane PX-AB (USB)"), R"({"result":true})");
  EXPECT_TRUE(fake.requests.empty()) << "nothing is started for a USB port";
}

TEST_F(StatusMonitor, FailuresAnswerTheirStepsText) {
  platform::process::RecordingLauncher fake;
  platform::process::ScopedLauncher scoped(fake);
  struct Case { std::string printer, message; };
  for (const Case& c : {Case{"Nobody", "OpenPrinter Error"}, {"", "OpenPrinter Error"},
                        {"No Driver", "GetPrinterDriver Error3"}, {"No Port", "ServerName pPortName Error"}})
    EXPECT_EQ(monitorOf(c.printer), R"({"errorMessage":")" + c.message + R"(","result":false})") << c.printer;
  fake.fail = true;
  EXPECT_EQ(monitorOf("Orvane PX-AB"), R"({"errorMessage":"CreateProcess Error","result":false})");
  // Unreadable parameters end like an unknown printer. The launcher is still set to fail here, so
  // this text also shows that the request stops before a start is tried.
  EXPECT_EQ(run("not json"), R"({"errorMessage":"OpenPrinter Error","result":false})");
}

TEST_F(StatusMonitor, TheStandInMonitorsOfBothFamiliesAreStarted) {
  for (auto [from, to] : {std::pair{"QVMSE.exe", "drivers/PXAB/QVMSEAB.exe"}, {"QVMXSE.exe", "drivers/LF XY/QVMXSEXY.exe"}}) {
    fs::create_directories((spooler / to).parent_path());
    fs::copy_file(buildDir() / "testbed" / from, spooler / to);
  }
  const fs::path record = root.path() / "monitors.jsonl";
  StandInFifo recorded(root.path() / "recorded.fifo");
  ASSERT_TRUE(recorded.ok());
  // Both variables must be set before the first start, because a child process gets its
  // environment when it is created.
  setenv("ORVANE_STANDIN_RECORD", record.c_str(), 1);
  setenv("ORVANE_STANDIN_SIGNAL", recorded.path().c_str(), 1);
  EXPECT_EQ(monitorOf("Orvane PX-AB"), R"({"result":true})");
  EXPECT_EQ(monitorOf("Orvane LF-XY"), R"({"result":true})");
  EXPECT_EQ(monitorOf("Orvane PX-KA"), R"({"errorMessage":"CreateProcess Error","result":false})")
      << "its monitor is not installed";
  unsetenv("ORVANE_STANDIN_SIGNAL");
  unsetenv("ORVANE_STANDIN_RECORD");
  // The monitors run on their own after the answer, so the record is read only once two lines have
  // been signalled.
  ASSERT_TRUE(recorded.awaitLines(2));
  std::vector<nlohmann::json> lines;
  std::istringstream text(slurp(record));
  for (std::string l; std::getline(text, l);) lines.push_back(nlohmann::json::parse(l));
  ASSERT_EQ(lines.size(), 2u);
  // Either monitor may write first. Sorting by folder puts "LF XY" before "PXAB" whatever the
  // order was.
  std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a["cwd"] < b["cwd"]; });
  EXPECT_EQ(lines[0]["cwd"], in("drivers/LF XY"));
  EXPECT_EQ(lines[0]["args"], nlohmann::json({in("drivers/LF XY/QVMXSEXY.exe"),
                                              in("drivers/LF XY/QVMXSMXY.dll") + ",StatusMonitorEntryPoint",
                                              "IP_192.168.0.20;Orvane LF-XY;0"}));
  EXPECT_EQ(lines[1]["args"][2], "IP_192.168.0.10;Orvane PX-AB;" + in("drivers/PXAB/PXAB.DAT") + ";0");
}

TEST(StatusMonitorModels, ValuesAndTheDataFileRule) {
  struct Case { std::u16string id; int value; bool dataFile; };
  // An id is read as two base-36 digits: AB is 10 * 36 + 11 = 371 and XY is 33 * 36 + 34 = 1222.
  // Small letters do not count as digits, so ab gives 0, like the empty id. The data file rule is
  // no single threshold: 539 passes the file, 550 does not, 730 and 911 do, and 1222 does not.
  for (const Case& c : {Case{u"A0", 360, true}, {u"AB", 371, true}, {u"", 0, true}, {u"EZ", 539, true},
                        {u"FA", 550, false}, {u"KA", 730, true}, {u"PB", 911, true}, {u"XY", 1222, false},
                        {u"ab", 0, true}})
    EXPECT_EQ(std::pair(modelIdValue(c.id), passesDataFile(c.id)), std::pair(c.value, c.dataFile));
}
