// The analytics log's line, level and size rules, and the settings file's
// private-profile semantics.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <regex>

#include "usagebeacon/base/UsageBeacon.h"
#include "usagebeacon/base/IniFile.h"
#include "usagebeacon/base/Log.h"
#include "usagebeacon/config/ServiceConfig.h"

namespace fs = std::filesystem;
using namespace usagebeacon;

namespace {

// The process id and the test's name keep runs side by side out of each other's files.
struct TempFolder {
  fs::path path = fs::temp_directory_path() / ("beacon-unit-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  TempFolder() { fs::create_directories(path); }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
    // The log's path and level are global to the process. Left alone, they would point the next
    // test at a folder that is gone.
    logstate::reset();
  }
};

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocation hooks (its header is not shipped with every compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                          void (*onFree)(const volatile void*));
// The hooks see each allocation of the process; this flag narrows the measurement to one read.
std::atomic<bool> gWatching{false};
std::atomic<size_t> gLargest{0};
// This runs inside the allocator, so it must not allocate; it touches nothing but atomics.
void onMalloc(const volatile void*, size_t size) {
  if (gWatching.load(std::memory_order_relaxed)) {
    size_t seen = gLargest.load();
    // A failed exchange reloads seen, so the loop ends either when size is stored or when another
    // thread has stored something at least as large.
    while (size > seen && !gLargest.compare_exchange_weak(seen, size)) {
    }
  }
}
// The test looks at the largest single request, not at what stays allocated, so frees do not
// matter.
void onFree(const volatile void*) {}
#endif

// A file that cannot be opened reads as an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

}  // namespace

TEST(AnalyticsLog, LineFormatLevelsAndResultCodes) {
  TempFolder t;
  const fs::path file = t.path / "a.log";
  logstate::setPath(file.string());
  // Until a level is set even an error is dropped, and the file is not created. This holds only
  // from a reset log state, which TempFolder leaves behind for the next test.
  writeLog(kError, "before any level");
  EXPECT_FALSE(fs::exists(file));
  // A higher number means more detail: Info lets errors (1) and infos (3) through and holds back
  // verbose lines.
  GoogleAnalytics::ILogger::setLogLevel(GoogleAnalytics::LogLevel::Info);
  writeLog(kInfo, "dispatching now");
  writeLog(kVerbose, "not written");
  // The code is written in hex without a prefix, 12002 as 2ee2, and the UTF-16 text goes out as
  // UTF-8.
  writeLog(kError, u"failed \u4e2d", 12002);
  // As an int32_t this code is negative, yet it must print as the unsigned 80004005 without a
  // sign.
  writeLog(kError, "E_FAIL", static_cast<int32_t>(0x80004005));
  const std::string text = slurp(file);
  // The pattern has to cover the whole file, so a stray line break or a line without its \r\n
  // fails it.
  EXPECT_TRUE(std::regex_match(text, std::regex("(" + std::string(R"(\[\d\d:\d\d:\d\d\.\d{3}\]\[tid=\d+\][0-4]: [^\r\n]*\r\n)") + ")+")))
      << text;
  EXPECT_NE(text.find("]3: dispatching now\r\n"), std::string::npos);
  EXPECT_NE(text.find("]1: result(2ee2) failed \xe4\xb8\xad\r\n"), std::string::npos);
  EXPECT_NE(text.find("]1: result(80004005) E_FAIL\r\n"), std::string::npos);
  EXPECT_EQ(text.find("not written"), std::string::npos);
  // Comparing all permission bits also fails when group or others hold a single one.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  // A level fixed this way wins over later calls to setLogLevel.
  logstate::fixLevel(kWarn);
  GoogleAnalytics::ILogger::setLogLevel(GoogleAnalytics::LogLevel::Verbose);
  EXPECT_EQ(logstate::level(), kWarn);
}

TEST(AnalyticsLog, FileStartsAgainOncePastTheLimit) {
  TempFolder t;
  const fs::path file = t.path / "b.log";
  // A file left by an earlier run: the first line appends, the second starts afresh.
  std::ofstream(file) << std::string(2000, 'x');
  logstate::setPath(file.string());
  logstate::setLevel(kInfo);
  GoogleAnalytics::ILogger::setLogSize(0);
  // The later call sets the limit that counts, and the 2000 bytes already in the file are past it.
  GoogleAnalytics::ILogger::setLogSize(1000);
  writeLog(kInfo, "first");
  EXPECT_GT(fs::file_size(file), 2000u);
  writeLog(kInfo, "second");
  // Under 100 bytes there is room for the new line only: the old content is dropped, not trimmed.
  EXPECT_LT(fs::file_size(file), 100u);
  EXPECT_NE(slurp(file).find("second"), std::string::npos);
}

TEST(SettingsFile, PrivateProfileSemantics) {
  TempFolder t;
  const std::string file = (t.path / "s.ini").string();
  // The file does not exist yet, so the caller's default comes back.
  EXPECT_EQ(readIniText(file, "DebugMode", "LogLevel", "0"), "0");
  ASSERT_TRUE(writeIniText(file, "DebugMode", "LogLevel", "Warn"));
  ASSERT_TRUE(writeIniText(file, "abc", "ClientId", "1.2"));
  // Section and key names match in any case: this joins the existing [DebugMode], and the next
  // write replaces Warn instead of adding a second key.
  ASSERT_TRUE(writeIniText(file, "debugmode", "DebugView", "1"));
  ASSERT_TRUE(writeIniText(file, "DEBUGMODE", "loglevel", "Info"));
  EXPECT_EQ(readIniText(file, "debugMODE", "LOGLEVEL", "0"), "Info");
  EXPECT_EQ(readIniInt(file, "DebugMode", "DebugView", 0), 1);
  EXPECT_EQ(readIniText(file, "ABC", "clientid", "0"), "1.2");
  // A value holding a line break could start a section of its own, so it is refused.
  EXPECT_FALSE(writeIniText(file, "abc", "ClientId", "1\r\n[x]"));
  std::ofstream(file, std::ios::app) << "[long]\r\nv=" << std::string(600, 'a') << "\r\n";
  // The 600 characters come back cut to 511.
  EXPECT_EQ(readIniText(file, "long", "v", "").size(), 511u);
}

// A file past the bounds of a settings file is never written back cut short.
TEST(SettingsFile, AnOversizedFileIsLeftWhole) {
  TempFolder t;
  struct Case {
    const char* label;
    std::string filler;
  };
  // Both ways of being too large are tried: 10050 line breaks, and one line of 1100000 characters,
  // which is more than a megabyte (1048576). The [tail] section after the filler is what a
  // shortened copy would lose.
  const Case cases[] = {{"many lines", std::string(10050, '\n')}, {"one long line", std::string(1100000, 'x')}};
  for (const auto& c : cases) {
    const std::string file = (t.path / "big.ini").string();
    { std::ofstream(file, std::ios::binary) << "[DebugMode]\r\nLogLevel=Warn\r\n" << c.filler << "\r\n[tail]\r\nkeep=1\r\n"; }
    const std::string before = slurp(file);
    // Reading still works for keys near the start; only writing is refused.
    EXPECT_EQ(readIniText(file, "DebugMode", "LogLevel", "0"), "Warn") << c.label;
    EXPECT_FALSE(writeIniText(file, "DebugMode", "DebugView", "1")) << c.label;
    EXPECT_EQ(slurp(file), before) << c.label;
  }
}

// Only a missing file is made: whatever stands in the file's place and cannot
// be read as a file is left as it is, and the write says so.
TEST(SettingsFile, WhatCannotBeReadIsNeverWrittenOver) {
  TempFolder t;
  struct Case {
    const char* label;
    bool (*make)(const fs::path&);
    fs::file_type type;
  } cases[] = {
      {"a FIFO", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, fs::file_type::fifo},
      {"a folder", [](const fs::path& p) { return fs::create_directory(p); }, fs::file_type::directory},
  };
  for (const Case& c : cases) {
    const fs::path path = t.path / "taken.ini";
    ASSERT_TRUE(c.make(path)) << c.label;
    // Opening a FIFO to read normally waits for a writer, and none comes here, so a reader that
    // simply opened the path would hang the test.
    EXPECT_EQ(readIniText(path.string(), "DebugMode", "LogLevel", "0"), "0") << c.label;
    EXPECT_FALSE(writeIniText(path.string(), "DebugMode", "LogLevel", "Warn")) << c.label;
    EXPECT_EQ(fs::symlink_status(path).type(), c.type) << c.label;
    // Both cases use the same path, so it has to be free for the next one.
    fs::remove(path);
  }
}

// A settings file is a few lines: reading one costs about its own size,
// whatever the bound on the files read.
TEST(SettingsFile, AReadTakesNoMoreThanTheFileHolds) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the allocation hooks come with the sanitizers";
#else
  TempFolder t;
  const std::string file = (t.path / "small.ini").string();
  ASSERT_TRUE(writeIniText(file, "DebugMode", "LogLevel", "Warn"));
  // Being static, the installation happens once per process even when the test is repeated.
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
  ASSERT_TRUE(installed);
  gLargest = 0;
  gWatching = true;
  const std::string level = readIniText(file, "DebugMode", "LogLevel", "0");
  gWatching = false;
  // The value has to arrive, or a read that gave up early would pass as a cheap one.
  EXPECT_EQ(level, "Warn");
  // 64 KiB is far below the megabyte a settings file may hold, so a buffer sized for the largest
  // file is caught.
  EXPECT_LT(gLargest.load(), 64u * 1024);
#endif
}

// The bound itself: a file of exactly a megabyte is read whole and may be
// written; one byte more and it is read that far and left as it is.
TEST(SettingsFile, AMegabyteIsTheLastWholeFile) {
  TempFolder t;
  const std::string head = "[DebugMode]\r\nLogLevel=Warn\r\n";
  // The sizes are 1048576 and 1048577 bytes. The head takes 28 bytes and the closing line break 2,
  // which leaves 1048546 for the filler in the first case.
  for (const size_t size : {size_t{1} << 20, (size_t{1} << 20) + 1}) {
    const std::string file = (t.path / "edge.ini").string();
    { std::ofstream(file, std::ios::binary) << head << std::string(size - head.size() - 2, 'x') << "\r\n"; }
    ASSERT_EQ(fs::file_size(file), size);
    EXPECT_EQ(readIniText(file, "DebugMode", "LogLevel", "0"), "Warn") << size;
    // Only the first size may be written. That write changes the file, but the next round
    // truncates it and starts again.
    EXPECT_EQ(writeIniText(file, "DebugMode", "DebugView", "1"), size == size_t{1} << 20) << size;
  }
}

TEST(ServiceConfigTest, ClientIdIsKeptPerMeasurementIdUnderItsMd5) {
  TempFolder t;
  ServiceConfig config;
  config.setRootFolder(t.path.string());
  const std::u16string a = config.getClientId(u"G-ONE");
  const std::u16string b = config.getClientId(u"G-TWO");
  EXPECT_EQ(a.size(), 21u);
  EXPECT_NE(a, b);
  EXPECT_EQ(config.getClientId(u"G-ONE"), a);
  const std::string hash = config.getMeasurementIdHash(u"G-ONE");
  EXPECT_TRUE(std::regex_match(hash, std::regex("[0-9a-f]{32}")));
  const std::string ini = (t.path / ServiceConfig::kSettingsFileName).string();
  // The id is replaced in the file behind the config's back; an id remembered in memory would
  // still come back as a.
  writeIniText(ini, hash, "ClientId", "0");
  EXPECT_NE(config.getClientId(u"G-ONE"), a);
  // The folder ends in a slash, so callers append a file name directly. Asking for it also creates
  // it.
  EXPECT_EQ(config.getMeasurementFolder(u"G-ONE"), t.path.string() + "/" + hash + "/");
  EXPECT_TRUE(fs::is_directory(t.path / hash));
}
