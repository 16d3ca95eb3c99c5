// Runs the built launcher with the stand-in opener, which records what it was
// asked to open. The launcher does not wait for the opener; the run below reads
// the output pipe that both share until it closes, which happens only when the
// opener has ended too, so the record is complete without any waiting.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace fs = std::filesystem;

namespace {

fs::path buildDir() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }
const fs::path kLauncher = buildDir() / "bin" / "tourlaunch";
const fs::path kOpener = buildDir() / "testbed" / "xdg-open";

struct Outcome {
  int exitCode = -1;
  std::string output;  // standard output and error
};

Outcome runLauncher(const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(kLauncher.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int fds[2];
  if (::pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, kLauncher.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  Outcome run;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;)
    if (n > 0) run.output.append(buffer, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  if (rc == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

class TourLaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("tourlaunch-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "data" / "Orvane");
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("ORVANE_STANDIN_RECORD", record().c_str(), 1);
    unsetenv("ORVANE_STANDIN_HOLD");
    savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    savedFolder = fs::current_path();
  }
  void TearDown() override {
    fs::current_path(savedFolder);
    setenv("PATH", savedPath.c_str(), 1);
    unsetenv("ORVANE_STANDIN_RECORD");
    fs::remove_all(root);
  }
  fs::path record() const { return root / "opened.jsonl"; }
  void writeSettings(const nlohmann::json& settings) const {
    std::ofstream(root / "data" / "Orvane" / "platform.json") << settings.dump();
  }
  // What the stand-in was asked to open, one entry per start, each its argv.
  std::vector<nlohmann::json> opened() const {
    std::vector<nlohmann::json> starts;
    std::ifstream in(record());
    for (std::string line; std::getline(in, line);) starts.push_back(nlohmann::json::parse(line));
    return starts;
  }

  // Runs the launcher, which must end with 0 and say nothing; answers the one
  // start of the opener that it caused, if any.
  std::optional<nlohmann::json> launchSilently(const std::vector<std::string>& args, const std::string& shown) const {
    fs::remove(record());
    const Outcome run = runLauncher(args);
    EXPECT_EQ(run.exitCode, 0) << shown;
    EXPECT_EQ(run.output, "") << shown;
    auto starts = opened();
    EXPECT_LE(starts.size(), 1u) << shown;
    if (starts.empty()) return std::nullopt;
    return nlohmann::json{{"program", starts[0]["program"]}, {"args", starts[0]["args"]}};
  }
  static nlohmann::json startOf(const std::string& program, const std::vector<std::string>& args) {
    return {{"program", program}, {"args", args}};
  }

  fs::path root;
  std::string savedPath;
  fs::path savedFolder;
};

}  // namespace

TEST_F(TourLaunch, OpensTheOneTargetTheCommandLineNamesAndAlwaysEndsWithZero) {
  ASSERT_TRUE(fs::exists(kOpener)) << kOpener;
  writeSettings({{"opener", kOpener.string()}});
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> opens;
  };
  const Case cases[] = {
      {{"guide.pdf"}, "guide.pdf"},
      {{}, std::nullopt},
      {{"guide.pdf", "/q"}, std::nullopt},
      {{"guide.pdf", "/Q"}, "guide.pdf"},
      {{"guide.pdf", "/q "}, "guide.pdf"},
      {{"guide.pdf", "other"}, "guide.pdf"},
      {{"guide.pdf", "extra", "more"}, std::nullopt},
      {{"guide.pdf", "/q", "more"}, std::nullopt},
      {{"https://example.test/guide?a=1&b=2"}, "https://example.test/guide?a=1&b=2"},
      // Handed on as one argument: nothing here is read by a shell.
      {{"my guide; touch pwned $(id) `id` 'x' \"y\" *"}, "my guide; touch pwned $(id) `id` 'x' \"y\" *"},
      // The opener would take these for its own options.
      {{"-"}, std::nullopt},
      {{"--manual"}, std::nullopt},
      {{"-guide.pdf", "other"}, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string shown = nlohmann::json(c.args).dump();
    const auto start = launchSilently(c.args, shown);
    EXPECT_EQ(start, c.opens ? std::optional(startOf(kOpener.string(), {kOpener.string(), *c.opens})) : std::nullopt)
        << shown;
  }
  EXPECT_FALSE(fs::exists(root / "pwned"));
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(TourLaunch, HelpPrintsTheUsageAndOpensNothing) {
  writeSettings({{"opener", kOpener.string()}});
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"guide.pdf", "--help"}}) {
    const Outcome run = runLauncher(args);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output.rfind("usage: tourlaunch", 0), 0u) << run.output;
    EXPECT_TRUE(opened().empty());
  }
}

TEST_F(TourLaunch, TheOpenerIsXdgOpenOnTheSearchPathUnlessTheSettingsNameAnother) {
  const std::string emptyFolder = (root / "empty").string();
  fs::create_directories(emptyFolder);
  struct Case {
    std::optional<std::string> opener;  // the settings' "opener"; nullopt: no settings file
    std::string searchPath;
    std::optional<std::string> started;  // the program that was started, if any
  };
  const std::string standInFolder = kOpener.parent_path().string();
  // From the build folder, "testbed" and "testbed/xdg-open" do reach the stand-in:
  // taken relatively, they would make the opener depend on the working folder.
  fs::current_path(buildDir());
  const Case cases[] = {
      {std::nullopt, emptyFolder + ":" + standInFolder, kOpener.string()},
      {"xdg-open", standInFolder, kOpener.string()},
      {std::nullopt, emptyFolder, std::nullopt},
      {"", emptyFolder, std::nullopt},
      {"/no/such/opener", standInFolder, std::nullopt},
      {std::nullopt, "testbed:" + emptyFolder, std::nullopt},
      {"testbed/xdg-open", standInFolder, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string shown = c.opener.value_or("<none>") + " on " + c.searchPath;
    fs::remove(root / "data" / "Orvane" / "platform.json");
    if (c.opener) writeSettings({{"opener", *c.opener}});
    setenv("PATH", c.searchPath.c_str(), 1);
    const auto start = launchSilently({"guide.pdf"}, shown);
    EXPECT_EQ(start, c.started ? std::optional(startOf(*c.started, {"xdg-open", "guide.pdf"})) : std::nullopt)
        << shown;
  }
}
