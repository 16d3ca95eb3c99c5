// libprintkit.so loaded, initialised and terminated many times in one process:
// under the sanitizers of the dev build this shows that nothing leaks and that
// no thread outlives termSDK.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>

#include "FakeWin32Wrapper.h"
#include "SdkTestSupport.h"
#include "platform/dynlib/Library.h"

namespace {

// build/<preset>/lib beside build/<preset>/tests, where this program lives.
std::string libraryPath() {
  // When set, the variable names the build folder outright and wins over the program's own
  // location, so the test can also run from a copy elsewhere.
  if (const char* build = std::getenv("ORVANE_BUILD_DIR")) return std::string(build) + "/lib/libprintkit.so";
  std::error_code ec;
  const auto self = sdktest::fs::read_symlink("/proc/self/exe", ec);
  // Two parents up from the program: /x/build/dev/tests/t gives /x/build/dev/lib/libprintkit.so.
  // An unreadable link gives an empty path, which the test turns into a skip.
  return ec ? std::string() : (self.parent_path().parent_path() / "lib/libprintkit.so").string();
}

bool mapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("libprintkit.so") != std::string::npos) return true;
  }
  return false;
}

using TextFn = char* (*)(const char*);
using NoArgFn = char* (*)();

}  // namespace

TEST(LibraryLoad, HundredLoadInitTermCyclesLeaveNothingBehind) {
  const std::string path = libraryPath();
  if (path.empty() || !sdktest::exists(path)) GTEST_SKIP() << path << " not built";
  sdktest::TempDir dir;
  const std::string config = R"({"basePath":")" + dir.path() +
                             R"(/sdk","Version":1,"krelLogger":{"logLevel":1,"logChannels":3}})";
  // Lives outside the loop, so it adds up over the cycles.
  std::atomic<int> destroyed{0};
  for (int i = 0; i < 100; ++i) {
    platform::dynlib::Library lib;
    ASSERT_TRUE(lib.open(path)) << lib.error();
    // Looked up again in each cycle, because addresses from an earlier mapping are dead after
    // close().
    auto initSdk = lib.function<bool (*)(const char*)>("initSdk");
    auto termSDK = lib.function<bool (*)()>("termSDK");
    auto freeReturnValue = lib.function<void (*)(void*)>("freeReturnValue");
    auto getVersion = lib.function<NoArgFn>("getVersion");
    auto getLanguage = lib.function<NoArgFn>("getLanguage");
    auto setLanguage = lib.function<TextFn>("setLanguage");
    auto cleanUpGarbage = lib.function<TextFn>("cleanUpGarbage");
    auto setter = lib.function<void (*)(orvane::sdk::rendering::wrapper::CWin32APIWrapper*)>(
        "win32APIInstanceSetter");
    ASSERT_TRUE(initSdk && termSDK && freeReturnValue && getVersion && getLanguage && setLanguage &&
                cleanUpGarbage && setter);

    // Asked before initSdk on purpose: the answer is an error text, yet still the library's own
    // allocation, to be handed back through freeReturnValue.
    char* before = getVersion();
    EXPECT_STREQ(before, R"({"code":2001,"message":"Init error","result":"false","version":""})");
    freeReturnValue(before);
    // Nothing here deletes the fake. The count after termSDK shows that the library did.
    setter(new sdktest::FakeWin32Wrapper(&destroyed));
    ASSERT_TRUE(initSdk(config.c_str()));
    // The last pair passes null, which must still be answered and must leave zh_TW in force, as
    // getLanguage shows next.
    for (auto [fn, arg] : {std::pair{setLanguage, R"({"lang":"zh_TW"})"},
                           std::pair{cleanUpGarbage, R"({"cleanUpMode":0})"},
                           std::pair{setLanguage, static_cast<const char*>(nullptr)}}) {
      char* answer = fn(arg);
      ASSERT_NE(answer, nullptr);
      freeReturnValue(answer);
    }
    char* lang = getLanguage();
    EXPECT_STREQ(lang, R"({"lang":"zh_TW","result":"true"})");
    freeReturnValue(lang);
    freeReturnValue(nullptr);
    EXPECT_TRUE(termSDK());
    // Exactly one wrapper dies per cycle, and before the library is unmapped: 1 after the first
    // cycle, 100 after the last.
    EXPECT_EQ(destroyed.load(), i + 1);
    lib.close();
    // A library still mapped would hand its old static state to the next cycle, which would then
    // no longer test a fresh load.
    ASSERT_FALSE(mapped()) << "the library stayed loaded after cycle " << i;
  }
  EXPECT_TRUE(sdktest::fs::is_directory(dir / "sdk/log"));
  EXPECT_EQ(sdktest::readFile(dir / "sdk/settings/settings.json"), R"({"lang":"zh_TW","version":1})");
}
