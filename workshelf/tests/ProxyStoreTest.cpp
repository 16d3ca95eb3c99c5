// The stored proxy pair: a save killed at any moment leaves the whole pair of
// one save, a save that cannot be stored says so, and entries stored one by
// one, as earlier versions stored them, are still read.
#include "workshelf/connect/ProxyStore.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "TempDir.h"
#include "platform/crypto/SealedText.h"
#include "workshelf/base/AppFolders.h"
#include "workshelf/base/InitSettings.h"
#include "workshelf/base/Preferences.h"
#include "workshelf/connect/KavoConnect.h"

using namespace orvane::workshelf;
using namespace orvane::workshelf::connect;
namespace fs = std::filesystem;

namespace {

using Pair = std::pair<std::string, std::string>;

struct FreshRoot {
  TempDir dir;
  FreshRoot() {
    setenv("HOME", dir.str().c_str(), 1);
    setenv("XDG_DATA_HOME", dir.str("roaming").c_str(), 1);
    InitSettings::getInstance().load(R"({"applicationName":"App"})");
  }
  ~FreshRoot() { InitSettings::getInstance().load("{}"); }
  fs::path root() const { return getDataRootDirectory(); }
};

int64_t microsecondsOf(const std::function<void()>& work) {
  const auto started = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
}

}  // namespace

// 100 savers killed at a random moment: 16 in the very first save of an
// installation (its key is made then), the others while they replace one
// pair with another.
TEST(ProxyStore, AKilledSaveLeavesOneSavesPairWhole) {
  FreshRoot fresh;
  constexpr int kKills = 100;
  constexpr int kFirstSaves = 16;
  const int64_t firstSpan = 2 * microsecondsOf([] { storeProxyCredentials("u", "p"); }) + 1;
  const int64_t laterSpan = 2 * microsecondsOf([] { storeProxyCredentials("u", "p"); }) + 1;
  std::mt19937 random(7);
  for (int round = 0; round < kKills; ++round) {
    const bool first = round < kFirstSaves;
    if (first) fs::remove_all(fresh.root());
    const std::string tag = std::to_string(round);
    const Pair saves[2] = {{"user-a" + tag, "pass-a" + tag}, {"user-b" + tag + "-longer", "pass-b" + tag + "-longer"}};
    int saved[2];
    ASSERT_EQ(::pipe(saved), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(saved[0]);
      for (int i = 0;; ++i) {
        storeProxyCredentials(saves[i % 2].first, saves[i % 2].second);
        if (::write(saved[1], "s", 1) != 1) ::_exit(1);
      }
    }
    ::close(saved[1]);
    // A later save: one whole save first, then the kill lands in another.
    char byte = 0;
    if (!first) {
      ASSERT_EQ(::read(saved[0], &byte, 1), 1) << "round " << round;
    }
    ::usleep(static_cast<useconds_t>(random() % static_cast<uint64_t>(first ? firstSpan : laterSpan)));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(saved[0]);

    const Pair stored = readProxyCredentials();
    const bool whole = stored == saves[0] || stored == saves[1] || (first && stored == Pair{});
    EXPECT_TRUE(whole) << "round " << round << ": " << stored.first << " with " << stored.second;
  }
}

TEST(ProxyStore, ASaveThatCannotBeStoredIsAnsweredAndChangesNothing) {
  FreshRoot fresh;
  KavoConnect& unit = KavoConnect::getInstance();
  ASSERT_EQ(unit.saveProxyCredentials("first-user", "first-pass"), "{}");
  const fs::path keys = fresh.root() / "keys";
  fs::rename(keys, fresh.root() / "keys.aside");
  spit(keys, "not a folder");
  EXPECT_EQ(unit.saveProxyCredentials("second-user", "second-pass"),
            "{ \"errorCode\" : \"10211100\", \"errorMessage\" : \"Proxy credentials not stored\" }");
  fs::remove(keys);
  fs::rename(fresh.root() / "keys.aside", keys);
  EXPECT_EQ(readProxyCredentials(), Pair("first-user", "first-pass"));
}

TEST(ProxyStore, EntriesStoredOneByOneAreStillRead) {
  FreshRoot fresh;
  const auto key = platform::crypto::installationKey(installationKeyPath());
  ASSERT_TRUE(key);
  ASSERT_TRUE(setPreference("proxyPassword", *platform::crypto::sealText(*key, "older-pass")));
  ASSERT_TRUE(setPreference("proxyUserName", *platform::crypto::sealText(*key, "older-user")));
  EXPECT_EQ(readProxyCredentials(), Pair("older-user", "older-pass"));
  ASSERT_TRUE(storeProxyCredentials("", ""));
  EXPECT_EQ(readProxyCredentials(), Pair());
  EXPECT_EQ(getPreferences({"proxyUserName", "proxyPassword"}), std::vector<std::string>({"", ""}));
}
