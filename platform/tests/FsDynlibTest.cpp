#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/dynlib/Library.h"
#include "platform/fs/AtomicFile.h"

namespace fs = std::filesystem;

namespace {
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

TEST(AtomicFile, ReplacesWholeFileAndLeavesNoTemporary) {
  const fs::path dir = fs::temp_directory_path() / ("atomic-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path f = dir / "a.json";
  ASSERT_TRUE(platform::fs::writeFileAtomic(f, "old"));
  ASSERT_TRUE(platform::fs::writeFileAtomic(f, "new contents"));
  EXPECT_EQ(slurp(f), "new contents");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  std::string err;
  EXPECT_FALSE(platform::fs::writeFileAtomic(dir / "missing" / "x", "y", &err));
  EXPECT_FALSE(err.empty());
  fs::remove_all(dir);
}

TEST(Library, RefusesRelativePathsAndReportsMissingFiles) {
  platform::dynlib::Library lib;
  EXPECT_FALSE(lib.open("libc.so.6"));
  EXPECT_FALSE(lib.open("/nonexistent/libnothing.so"));
  EXPECT_FALSE(lib.error().empty());
  EXPECT_EQ(lib.symbol("malloc"), nullptr);
}
