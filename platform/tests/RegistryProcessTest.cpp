#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/settings/LayerSettings.h"
#include "platform/process/ProcessLauncher.h"
#include "platform/process/ProcessList.h"
#include "platform/registry/Registry.h"
#include "testbed/recorder/StandInFifo.h"

namespace fs = std::filesystem;
using platform::registry::Root;

namespace {

// A temporary folder that lasts as long as the object. The process id and a counter make the name
// unique within and between running processes, and clearing it first removes what an earlier
// process with the same id may have left.
struct Scratch {
  Scratch() {
    path = fs::temp_directory_path() / ("pl-rp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Scratch() { fs::remove_all(path); }
  void write(const fs::path& rel, const std::string& text) const {
    fs::create_directories((path / rel).parent_path());
    // The stream is a temporary, so the file is flushed and closed by the end of this statement
    // and the next one can read it.
    std::ofstream(path / rel, std::ios::binary) << text;
  }
  static inline int counter = 0;
  fs::path path;
};

// A file that cannot be opened reads as an empty string.
std::string readAll(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stand-ins of this build: tests run from build/<preset>/tests.
fs::path standIn(const char* name) {
  // Goes up from the running executable, first to its tests folder and then to the preset's
  // folder, so the result does not depend on the current directory.
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "testbed" / name;
}

}  // namespace

TEST(Registry, KeysAndValueNamesIgnoreCase) {
  const std::string reg = R"({"HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\Planora Editor": {"InstallAppPath": "/opt/p.exe", "Count": 3},
                             "HKEY_CURRENT_USER\\Software\\X": {"v": "cu"}})";
  struct Case { Root root; const char* key; const char* value; std::optional<std::string> answer; };
  // The root is part of the match, so the same path under the other root finds nothing. A parent
  // of a stored key is not a key itself, and Count is a number, so a string read gives no value.
  for (const Case& c : {Case{Root::LocalMachine, "SOFTWARE\\Orvane\\Planora Editor", "InstallAppPath", "/opt/p.exe"},
                        {Root::LocalMachine, "software\\orvane\\planora editor", "installapppath", "/opt/p.exe"},
                        {Root::CurrentUser, "SOFTWARE\\Orvane\\Planora Editor", "InstallAppPath", std::nullopt},
                        {Root::LocalMachine, "SOFTWARE\\Orvane", "InstallAppPath", std::nullopt},
                        {Root::LocalMachine, "SOFTWARE\\Orvane\\Planora Editor", "Count", std::nullopt},
                        {Root::CurrentUser, "Software\\X", "v", "cu"}})
    EXPECT_EQ(platform::registry::readStringFrom(reg, c.root, c.key, c.value), c.answer) << c.key << " " << c.value;
  // Text that is not JSON counts as having no value and does not throw.
  EXPECT_EQ(platform::registry::readStringFrom("not json", Root::CurrentUser, "Software\\X", "v"), std::nullopt);
}

TEST(Registry, TheFileComesFromTheLayerSettings) {
  Scratch s;
  setenv("HOME", s.path.c_str(), 1);
  setenv("XDG_DATA_HOME", (s.path / "data").c_str(), 1);
  const fs::path orvane = s.path / "data" / "Orvane";
  EXPECT_EQ(platform::registry::registryFile(), (orvane / "registry.json").string());
  // The file does not exist yet, which reads as an absent value.
  EXPECT_EQ(platform::registry::readString(Root::CurrentUser, "Software\\X", "v"), std::nullopt);
  s.write("data/Orvane/registry.json", R"({"HKEY_CURRENT_USER\\Software\\X": {"v": "default file"}})");
  EXPECT_EQ(platform::registry::readString(Root::CurrentUser, "Software\\X", "v"), "default file");
  // From here platform.json names another file, which wins although the default one is still
  // there. Each lookup must see files written since the one before, so keeping the path or the
  // contents between calls would break this test.
  s.write("data/Orvane/platform.json", nlohmann::json{{"registryFile", (s.path / "other.json").string()}}.dump());
  s.write("other.json", R"({"HKEY_CURRENT_USER\\Software\\X": {"v": "named file"}})");
  EXPECT_EQ(platform::registry::readString(Root::CurrentUser, "Software\\X", "v"), "named file");
  EXPECT_EQ(platform::settings::layerSettingText("missing"), std::nullopt);
}

TEST(ProcessList, NamesComeFromTheExecutableThenTheCommandLineThenComm) {
  Scratch s;
  fs::create_directories(s.path / "12");
  // The link's target need not exist: the name is taken from the link text, as its last path
  // component.
  fs::create_symlink("/opt/app/PlanoraEditor.exe", s.path / "12" / "exe");
  // The length of 36 keeps the NUL bytes that end each argument; without it the string would stop
  // after the program's path.
  s.write("7/cmdline", std::string("/usr/bin/LongProgramName.exe\0--flag\0", 36));
  // Linux cuts comm to 15 characters, so this name has lost its .exe. That is why the command line
  // is asked before comm.
  s.write("7/comm", "LongProgramName\n");
  s.write("30/comm", "kworker\n");
  s.write("self/comm", "not a pid\n");
  s.write("40/other", "");  // ended while being read
  const auto list = platform::process::snapshotOf(s.path.string());
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 3u);
  // The order is by number: 7 comes before 12 and 30, where sorting the folder names as text would
  // put it last.
  EXPECT_EQ((*list)[0].pid, 7);
  EXPECT_EQ((*list)[0].exeName, "LongProgramName.exe");
  EXPECT_EQ((*list)[1].exeName, "PlanoraEditor.exe");
  EXPECT_EQ((*list)[2].exeName, "kworker");
  // A folder that cannot be read gives no list at all, which callers can tell apart from an empty
  // one.
  EXPECT_FALSE(platform::process::snapshotOf((s.path / "none").string()).has_value());
  const auto real = platform::process::snapshot();
  ASSERT_TRUE(real.has_value());
  bool self = false;
  // Depends on the test executable being called platform_tests; renaming that target means
  // changing this line.
  for (const auto& p : *real) self = self || (p.pid == ::getpid() && p.exeName == "platform_tests");
  EXPECT_TRUE(self);
}

TEST(ProcessLauncher, StartsByPathWithEachArgumentWhole) {
  Scratch s;
  const fs::path record = s.path / "record.jsonl";
  StandInFifo recorded(s.path / "recorded.fifo");
  ASSERT_TRUE(recorded.ok());
  // Set before the start so that the child process inherits both paths.
  setenv("ORVANE_STANDIN_RECORD", record.c_str(), 1);
  setenv("ORVANE_STANDIN_SIGNAL", recorded.path().c_str(), 1);
  platform::process::StartRequest request;
  request.program = standIn("PlanoraEditor.exe").string();
  // The first argument is the program itself. The others would be split, changed or run if a shell
  // came between, and the empty one would be lost.
  request.args = {request.program, "two words", "quote\"in", "semi;colon", "$(touch x)", ""};
  request.workingFolder = s.path.string();
  std::string error;
  ASSERT_TRUE(platform::process::launcher().start(request, error)) << error;
  // A successful start does not mean the child has written its record yet, so the test waits for
  // its signal before reading the file.
  ASSERT_TRUE(recorded.awaitLines(1));
  const auto line = nlohmann::json::parse(readAll(record));
  EXPECT_EQ(line["args"], nlohmann::json(request.args));
  EXPECT_EQ(line["cwd"], s.path.string());
  // A shell would have run the touch in the working folder and left a file named x there.
  EXPECT_FALSE(fs::exists(s.path / "x"));

  request.program = (s.path / "missing.exe").string();
  EXPECT_FALSE(platform::process::launcher().start(request, error));
  request.program = "PlanoraEditor.exe";  // never searched for
  EXPECT_FALSE(platform::process::launcher().start(request, error));
  unsetenv("ORVANE_STANDIN_SIGNAL");
  unsetenv("ORVANE_STANDIN_RECORD");

  platform::process::RecordingLauncher fake;
  {
    platform::process::ScopedLauncher scoped(fake);
    // The request still has the bare name that the real launcher has just refused, so success here
    // shows that the call went to the fake.
    EXPECT_TRUE(platform::process::launcher().start(request, error));
  }
  EXPECT_EQ(fake.requests.size(), 1u);
  // Leaving the block ended the replacement. The fake is declared outside it so that it outlives
  // the scope and its recorded requests can still be read.
  EXPECT_NE(&platform::process::launcher(), &fake);
}
