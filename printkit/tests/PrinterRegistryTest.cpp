// The printer registry files: numbers that are never given twice, records
// that survive a missing or torn file, and writers in other processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <set>

#include <nlohmann/json.hpp>

#include "SdkTestSupport.h"
#include "printkit/base/SdkLogger.h"
#include "printkit/printer/registry/PrinterManager.h"

using namespace orvane::sdk::rendering;
using printer::CPrinterDevice;
using printer::CPrinterManager;
using Json = nlohmann::json;

namespace {

class Registry : public ::testing::Test {
 protected:
  std::string file(const std::string& name) const { return base / ("settings/printer/" + name); }
  Json read(const std::string& name) const { return Json::parse(sdktest::readFile(file(name))); }
  // A registered printer with its record, as AddPrinter leaves it.
  int32_t add(CPrinterManager& m, const std::string& id, const std::string& name = "Orvane PX-101") {
    CPrinterDevice d;
    d.printerId = id;
    d.printerNameOfDriver = d.printerModelName = name;
    d.modelName = name + " Series";
    const int32_t n = m.SetPrinterIdToSettingFile(id);
    EXPECT_TRUE(n > 0 && m.SavePrinterToSettingFile(d, n)) << id;
    return n;
  }
  std::vector<std::string> ids(const search::DeviceList& list) {
    std::vector<std::string> out;
    for (const auto& d : list) out.push_back(d->printerId);
    return out;
  }
  // Every number in the list once, and the next number past them all.
  void expectConsistent(size_t expectedCount) {
    const Json list = read("printer_list.json");
    std::set<int> numbers;
    for (const auto& [id, n] : list.items()) numbers.insert(std::stoi(n.get<std::string>()));
    EXPECT_EQ(numbers.size(), list.size());
    if (expectedCount > 0) {
      EXPECT_EQ(list.size(), expectedCount);
    }
    const int next = std::stoi(read("printer_manager.json")["printer_manager_max_id"].get<std::string>());
    if (!numbers.empty()) {
      EXPECT_GT(next, *numbers.rbegin());
    }
  }

  sdktest::TempBase base;
};

}  // namespace

TEST_F(Registry, NumbersStartAtOneAndAreNeverGivenTwice) {
  CPrinterManager m;
  EXPECT_EQ(m.GetPrinterNumber("b"), -1);
  EXPECT_FALSE(sdktest::exists(base / "settings/printer"));  // reading made nothing
  EXPECT_EQ(m.SetPrinterIdToSettingFile("b"), 1);
  EXPECT_EQ(read("printer_manager.json"),
            Json::parse(R"({"printerId":"","printerModelName":"","printer_manager_max_id":"2","printer_manager_selected_id":""})"));
  EXPECT_EQ(read("printer_list.json"), Json::parse(R"({"b":"1"})"));
  EXPECT_EQ(add(m, "a"), 2);
  EXPECT_EQ(ids(m.GetAllPrinters()), (std::vector<std::string>{"a"}));  // b has no record
  EXPECT_TRUE(m.ClearDataRelativeToRemove("b"));
  EXPECT_EQ(add(m, "b"), 3);
  ASSERT_TRUE(m.LoadAllPrinters());
  EXPECT_EQ(ids(m.printers()), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(m.GetPrinterDeviceFromCommonPrinterFile("x"), "");
  EXPECT_EQ(m.GetPrinterDeviceFromCommonPrinterFile("-2"), "");

  // What only the registry reads comes back with the record, so saving it again keeps it.
  CPrinterDevice d;
  d.printerId = "c";
  d.OSVersion = "W10.0";
  d.pdrID = "pdr";
  ASSERT_TRUE(m.SavePrinterToSettingFile(d, m.SetPrinterIdToSettingFile("c")));
  ASSERT_TRUE(m.LoadAllPrinters());
  EXPECT_EQ(m.printers()[2]->OSVersion, "W10.0");
  EXPECT_EQ(m.printers()[2]->pdrID, "pdr");
}

TEST_F(Registry, AMissingRecordLeavesOnlyItsPrinterOut) {
  sdktest::fs::create_directories(base / "log");
  util::CSdkLogger::getInstance().initialize("Logger", 1, 2, "KRELSDK");
  CPrinterManager m;
  add(m, "a");
  add(m, "b", "Orvane PX-202");
  sdktest::fs::remove(file("common_printer_1.json"));
  ASSERT_TRUE(m.LoadAllPrinters());
  EXPECT_EQ(ids(m.printers()), (std::vector<std::string>{"b"}));
  EXPECT_EQ(m.printers()[0]->printerModelName, "Orvane PX-202");
  EXPECT_EQ(ids(m.GetAllPrinters()), (std::vector<std::string>{"b"}));
  EXPECT_FALSE(sdktest::exists(file("common_printer_1.json")));  // and is not made empty
  util::CSdkLogger::getInstance().shutdown();
  std::string log;
  for (const auto& e : sdktest::fs::directory_iterator(base / "log")) log += sdktest::readFile(e.path());
  EXPECT_NE(log.find("the record of a (1) cannot be read, left out"), std::string::npos) << log;
}

TEST_F(Registry, ATornOrStaleManagerFileIsRepairedFromTheFilesPresent) {
  CPrinterManager m;
  add(m, "a");
  add(m, "b");
  sdktest::writeFile(file("GetCapabilityResponse_5"), "PGEvPg==");  // a cache file of number 5
  const std::pair<const char*, int32_t> manager[] = {
      {R"({"printer_manager_max_id":")", 6},  // torn mid-write
      {R"({"printer_manager_max_id":"1"})", 7},  // older than the files
      {R"({"printer_manager_max_id":"abc","printer_manager_selected_id":"a"})", 8},
  };
  int i = 0;
  for (const auto& [text, expected] : manager) {
    sdktest::writeFile(file("printer_manager.json"), text);
    EXPECT_EQ(m.SetPrinterIdToSettingFile("new" + std::to_string(i++)), expected) << text;
    expectConsistent(0);
  }
  EXPECT_EQ(read("printer_manager.json")["printer_manager_selected_id"], "a");  // a readable file keeps its selection
}

TEST_F(Registry, AListFileThatCannotBeReadIsRebuiltByTheNextRegistration) {
  // Not a JSON object, or torn: the next registration starts a new list
  // instead of failing (and using up a number) until the file is deleted.
  CPrinterManager m;
  add(m, "a");
  int32_t expected = 2;
  for (const char* text : {"7", "[]", R"("x")", R"({"a":)"}) {
    sdktest::writeFile(file("printer_list.json"), text);
    EXPECT_EQ(m.SetPrinterIdToSettingFile("b"), expected) << text;
    EXPECT_EQ(read("printer_list.json"), (Json{{"b", std::to_string(expected)}})) << text;
    ++expected;
  }
  sdktest::writeFile(file("printer_list.json"), "[]");
  CPrinterDevice d;
  d.printerId = "d";
  ASSERT_TRUE(m.UpdateSelectedPrinter(d));
  ASSERT_TRUE(m.LoadAllPrinters());
  EXPECT_EQ(ids(m.printers()), (std::vector<std::string>{"d"}));
  EXPECT_EQ(m.GetPrinterNumber("d"), expected);
}

TEST_F(Registry, AFailedWriteOfTheNextNumberListsNothing) {
  CPrinterManager m;
  add(m, "a");
  // The manager file cannot be replaced: no number is handed out at all.
  sdktest::fs::remove(file("printer_manager.json"));
  sdktest::fs::create_directories(file("printer_manager.json") + "/blocked");
  EXPECT_EQ(m.SetPrinterIdToSettingFile("b"), -1);
  EXPECT_EQ(read("printer_list.json"), Json::parse(R"({"a":"1"})"));
  sdktest::fs::remove_all(file("printer_manager.json"));
  EXPECT_EQ(m.SetPrinterIdToSettingFile("b"), 2);
}

TEST_F(Registry, SelectingAnUnregisteredPrinterRegistersItWithItsRecord) {
  CPrinterDevice d;
  d.printerId = "d";
  d.printerNameOfDriver = d.printerModelName = "Orvane PX-101";
  d.modelName = "Orvane PX-101 Series";
  {
    CPrinterManager m;
    ASSERT_TRUE(m.UpdateSelectedPrinter(d));
    const Json manager = read("printer_manager.json");
    EXPECT_EQ(manager["printer_manager_selected_id"], "d");
    EXPECT_EQ(manager["modelName"], "Orvane PX-101 Series");
    ASSERT_TRUE(m.LoadAllPrinters());
    EXPECT_EQ(ids(m.printers()), (std::vector<std::string>{"d"}));
  }
  // Another manager that has not read the selection yet still clears it.
  CPrinterManager later;
  EXPECT_TRUE(later.ClearDataRelativeToRemove("d"));
  const Json manager = read("printer_manager.json");
  for (const char* key : {"printer_manager_selected_id", "printerId", "printerModelName", "modelName"})
    EXPECT_EQ(manager[key], "") << key;
  EXPECT_EQ(read("printer_list.json"), Json::object());
}

namespace {

// Runs `body` in a child process that ends without unwinding the test's state.
pid_t child(const std::function<void()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    body();
    ::_exit(0);
  }
  return pid;
}

}  // namespace

TEST_F(Registry, TwoProcessesRegisteringAtOnceInterleaveNothing) {
  sdktest::fs::create_directories(base / "settings/printer");
  constexpr int kEach = 25;
  const pid_t a = child([] {
    CPrinterManager m;
    for (int i = 0; i < kEach; ++i) m.SetPrinterIdToSettingFile("a" + std::to_string(i));
  });
  const pid_t b = child([] {
    CPrinterManager m;
    for (int i = 0; i < kEach; ++i) m.SetPrinterIdToSettingFile("b" + std::to_string(i));
  });
  int status = 0;
  ASSERT_EQ(::waitpid(a, &status, 0), a);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(::waitpid(b, &status, 0), b);
  EXPECT_EQ(status, 0);
  expectConsistent(2 * kEach);
  EXPECT_EQ(read("printer_manager.json")["printer_manager_max_id"], std::to_string(2 * kEach + 1));
}

TEST_F(Registry, AWriterKilledMidWayLeavesWholeFiles) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t writer = child([&] {
    ::close(ready[0]);
    CPrinterManager m;
    for (int i = 0;; ++i) {
      add(m, "p" + std::to_string(i));
      const char one = 1;
      if (::write(ready[1], &one, 1) != 1) return;
    }
  });
  ::close(ready[1]);
  char got;
  for (int i = 0; i < 20; ++i) ASSERT_EQ(::read(ready[0], &got, 1), 1);
  ::kill(writer, SIGKILL);
  ::waitpid(writer, nullptr, 0);
  ::close(ready[0]);

  expectConsistent(0);
  CPrinterManager m;
  ASSERT_TRUE(m.LoadAllPrinters());
  EXPECT_GE(m.printers().size(), 20u);
  const size_t before = read("printer_list.json").size();
  add(m, "after");
  expectConsistent(before + 1);
}

namespace {

const std::string kNames[] = {"Orvane PX-202", "Orvane PX-303", "Orvane LFP-9000"};

std::string printerArgument(int i) { return Json{{"printerId", "id-" + std::to_string(i)}}.dump(); }

// Finds the three printers of kNames, as the spooler's search would.
class ThreePrinters : public search::ISearchPrinter {
 public:
  int32_t startSearch(int32_t, search::DeviceList& devices) override {
    for (int i = 0; i < 3 && devices.size() < 3; ++i) {
      auto d = std::make_unique<CPrinterDevice>();
      d->printerId = "id-" + std::to_string(i);
      d->printerNameOfDriver = d->printerModelName = kNames[i];
      d->modelName = kNames[i] + " Series";
      devices.push_back(std::move(d));
    }
    return 0;
  }
  int32_t startSearchVirtualPrinter(int32_t, search::DeviceList&) override { return 0; }
  bool stopSearch() override { return true; }
};

// A manager as a new process has it: it knows only the files and what its
// search found.
std::unique_ptr<CPrinterManager> freshManager() {
  auto m = std::make_unique<CPrinterManager>();
  m->setSearcher(std::make_unique<ThreePrinters>());
  std::vector<std::string> out;
  m->StartDiscovery(0, out);
  return m;
}

}  // namespace

// A kill at any moment of adding, removing and selecting printers leaves
// each printer registered whole (listed, with its record) or not at all, and
// never an unlisted printer selected; what the killed writers left goes with
// the next registration.
TEST_F(Registry, KilledRegistrationsLeaveEachPrinterWholeOrUnregistered) {
  const auto expectWhole = [this](const std::string& label) {
    const Json list = read("printer_list.json");
    std::set<std::string> numbers;
    for (const auto& [id, n] : list.items()) {
      ASSERT_TRUE(n.is_string()) << label;
      EXPECT_TRUE(numbers.insert(n.get<std::string>()).second) << label;
      const std::string record = sdktest::readFile(file("common_printer_" + n.get<std::string>() + ".json"));
      ASSERT_TRUE(Json::accept(record)) << label << ": " << id << " is listed without its record";
      EXPECT_TRUE(Json::parse(record).contains("docSetting")) << label << ": " << record;
    }
    const std::string selected = read("printer_manager.json")["printer_manager_selected_id"];
    EXPECT_TRUE(selected.empty() || list.contains(selected)) << label << ": " << selected << " is selected, not listed";
    CPrinterManager loaded;
    ASSERT_TRUE(loaded.LoadAllPrinters());
    EXPECT_EQ(loaded.printers().size(), list.size()) << label;
  };
  // Step 3i adds printer i, step 3i + 1 removes the one before it (the
  // selected one), step 3i + 2 selects printer i.
  constexpr int kSteps = 9;
  const auto step = [](CPrinterManager& m, int s) {
    const int i = s % kSteps / 3;
    if (s % 3 == 0) m.AddPrinter(printerArgument(i));
    if (s % 3 == 1) m.RemovePrinter(printerArgument((i + 2) % 3));
    if (s % 3 == 2) m.SetDefaultPrinter(printerArgument(i));
  };
  const auto started = std::chrono::steady_clock::now();
  {
    auto m = freshManager();
    for (int s = 0; s < kSteps; ++s) step(*m, s);
  }
  // The kills are spread over two steps.
  const auto span =
      2 * std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count() /
          kSteps + 1;

  std::mt19937 random(5);
  for (int kill = 0; kill < 100; ++kill) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t writer = child([&] {
      ::close(ready[0]);
      auto m = freshManager();
      if (::write(ready[1], "r", 1) != 1) return;
      // Each writer starts one step further, so every step is killed in.
      for (int s = kill;; ++s) step(*m, s);
    });
    ASSERT_GE(writer, 0);
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "kill " << kill;
    ::usleep(static_cast<useconds_t>(random() % static_cast<uint64_t>(span)));
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    ::close(ready[0]);
    expectWhole("kill " + std::to_string(kill));
  }

  ASSERT_EQ(freshManager()->AddPrinter(printerArgument(0)), R"({"result":"true"})");
  expectWhole("after the kills");
  std::set<std::string> kept = {"printer_list.json", "printer_manager.json"};
  const Json list = read("printer_list.json");
  for (const auto& [id, n] : list.items())
    kept.insert("common_printer_" + n.get<std::string>() + ".json");
  for (const auto& e : sdktest::fs::directory_iterator(base / "settings/printer")) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(kept.count(name) != 0 || name[0] == '.') << name << " is left behind";
  }
}
