// The network clients' log: its bytes, its levels, its one start per process
// and its dumps, also while other threads log and the folder changes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/client/ClientLog.h"

namespace fs = std::filesystem;
using platform::client::ClientLog;

namespace {

// "[YYYY/MM/DD hh:mm:ss.mmm]:TAG:" at the start of `line`, with one of the three tags.
bool hasHeader(const std::string& line) {
  // In this shape a '0' stands for any digit and every other character for itself. It is 26
  // characters long, so with the tag a line has at least 32.
  const std::string shape = "[0000/00/00 00:00:00.000]:";
  if (line.size() < shape.size() + 6) return false;
  for (size_t i = 0; i < shape.size(); ++i)
    if (shape[i] == '0' ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != shape[i]) return false;
  // The tags are all six characters, "INFO :" being padded, so each message starts at the same
  // column.
  const std::string tag = line.substr(shape.size(), 6);
  return tag == "ERROR:" || tag == "INFO :" || tag == "DEBUG:";
}

// The lines of a log file after its mark, each with its CR LF; false when a line breaks the form.
bool splitLines(const std::string& text, std::vector<std::string>& lines) {
  // The mark is the three-byte UTF-8 byte order mark, which is why the first line is looked for
  // from offset 3.
  if (text.rfind("\xEF\xBB\xBF", 0) != 0) return false;
  size_t start = 3;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = text.substr(start, end - start);
    // The search runs from one CR LF to the next, so a bare line feed inside a piece means that a
    // line ended without its CR.
    if (!hasHeader(line) || line.find('\n') != std::string::npos) return false;
    lines.push_back(line);
  }
  // Text left after the last CR LF is an unfinished line and fails the check; a file holding only
  // the mark passes with no lines.
  return start == text.size();
}

class ClientLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep runs and tests that go on side by side out of each
    // other's folders.
    folder = fs::temp_directory_path() / ("client-log-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  std::string dir() const { return folder.string() + "/"; }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path folder;
};

TEST_F(ClientLogTest, WritesTheLineFormWithMarkAndCrLf) {
  // The temporary stream closes at the end of this statement, so the old text is on disk before
  // the log opens the file. The last check below expects it to be gone.
  std::ofstream(folder / "cloudlink.log") << "left over from the last run\n";
  ClientLog log("cloudlink.log");
  log.SetLevel(2);
  log.SetLogPath(dir());
  log.LogError("[%s] Error %d", "cloudlink::X::Y", 7);
  log.LogInfo("[%s] CALL", "cloudlink::X::Z");
  log.LogDebug("100%% done");
  // The log object is still alive here, so each line must have reached the file by the time its
  // call returned.
  const std::string text = read(folder / "cloudlink.log");
  std::vector<std::string> lines;
  ASSERT_TRUE(splitLines(text, lines)) << text;
  EXPECT_EQ(lines.size(), 3u);
  const std::string body = text.substr(3);
  EXPECT_NE(body.find(":ERROR:[cloudlink::X::Y] Error 7\r\n"), std::string::npos);
  EXPECT_NE(body.find(":INFO :[cloudlink::X::Z] CALL\r\n"), std::string::npos);
  EXPECT_NE(body.find(":DEBUG:100% done\r\n"), std::string::npos);
  EXPECT_EQ(body.find("left over"), std::string::npos);
}

TEST_F(ClientLogTest, WritesOnlyTheLinesOfItsLevel) {
  struct Case {
    int level;
    // Level 0 lets errors through, 1 adds infos and 2 adds debug lines. Below 0 nothing is
    // written, and 5 behaves like 2.
    int lines;
  } cases[] = {{-1, 0}, {0, 1}, {1, 2}, {2, 3}, {5, 3}};
  for (const Case& c : cases) {
    const std::string name = "level" + std::to_string(c.level) + ".log";
    ClientLog log(name);
    log.SetLevel(c.level);
    log.SetLogPath(dir());
    log.LogError("e");
    log.LogInfo("i");
    log.LogDebug("d");
    // A dump goes to a file of its own, so it must not raise the line count of the log at any of
    // these levels.
    log.DumpDebugFile("dump.json", "{}");
    // At level -1 the log may never have created its file, which counts as no lines.
    const std::string text = fs::exists(folder / name) ? read(folder / name) : "";
    size_t lines = 0;
    for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    EXPECT_EQ(lines, static_cast<size_t>(c.lines)) << c.level;
  }
}

TEST_F(ClientLogTest, StartsTheFileOnceAndJoinsTheFolderWithoutASeparator) {
  ClientLog log("cloudlink.log");
  log.SetLogPath(dir());
  log.LogError("first");
  // Setting the same folder again must continue the file; starting it anew would lose "first". No
  // level is set in this test, so it also relies on errors being logged by default.
  log.SetLogPath(dir());
  log.LogError("second");
  const std::string text = read(folder / "cloudlink.log");
  EXPECT_NE(text.find("first"), std::string::npos);
  EXPECT_NE(text.find("second"), std::string::npos);
  // "<folder>" without its "/": the file lands beside it, named after it.
  ClientLog bare("cloudlink.log");
  bare.SetLogPath(folder.string());
  bare.LogError("beside");
  EXPECT_TRUE(fs::exists(folder.string() + "cloudlink.log"));
  // This file lies outside the test's folder, where TearDown would not remove it.
  fs::remove(folder.string() + "cloudlink.log");
}

TEST_F(ClientLogTest, CutsALongMessageAndDumpsTextUnchanged) {
  ClientLog log("cloudlink.log");
  log.SetLevel(2);
  log.SetLogPath(dir());
  log.LogError("%s", std::string(5000, 'x').c_str());
  const std::string text = read(folder / "cloudlink.log");
  EXPECT_NE(text.find(std::string(ClientLog::kMaxMessage, 'x') + " ...\r\n"), std::string::npos);
  // The "%25" would be altered if the text were used as a format string, so finding it unchanged
  // shows that dumps are not formatted.
  log.DumpDebugFile("ContentList.json", "{\"a\":\"50%25 off\"}\n");
  int dumps = 0;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    // A dump's name is 14 digits followed by the 17 characters of "-ContentList.json", 31 in all.
    // The log file in the same folder is passed over by this test.
    if (name.size() != 31 || name.substr(14) != "-ContentList.json" ||
        name.find_first_not_of("0123456789") != 14)
      continue;
    ++dumps;
    // A dump gets the mark but no line header, and its line feed stays without a CR.
    EXPECT_EQ(read(e.path()), "\xEF\xBB\xBF{\"a\":\"50%25 off\"}\n");
  }
  EXPECT_EQ(dumps, 1);
}

TEST_F(ClientLogTest, KeepsLinesWholeWhileTheSettingsChange) {
  ClientLog log("cloudlink.log");
  log.SetLevel(1);
  log.SetLogPath(dir());
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w)
    writers.emplace_back([&, w] {
      for (int i = 0; i < 200; ++i) log.LogInfo("writer %d line %d", w, i);
    });
  for (int i = 0; i < 200; ++i) {
    // The level alternates between 1 and 2, which both let infos through, so no line may be
    // dropped: 4 writers of 200 lines make the 800 expected below.
    log.SetLevel(1 + i % 2);
    log.SetLogPath(dir());
  }
  for (auto& t : writers) t.join();
  std::vector<std::string> lines;
  ASSERT_TRUE(splitLines(read(folder / "cloudlink.log"), lines));
  EXPECT_EQ(lines.size(), 800u);
  // Offset 26 is just past the time stamp, and the 13 characters are the tag and the start of the
  // message. Lines mixed by two threads would fail here or in splitLines.
  for (const std::string& line : lines) EXPECT_EQ(line.substr(26, 13), "INFO :writer ") << line;
}

}  // namespace
