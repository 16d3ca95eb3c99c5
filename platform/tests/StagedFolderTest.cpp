/*
 * Checks that a folder is replaced as a whole: files are written to a staging path, and a commit
 * puts that folder in the target's place, while leaving the scope without a commit changes
 * nothing. A small fixture gives each test an empty parent folder, and the helpers fill folders
 * and read them back for comparison. The second test plants leftovers beside a target and checks
 * which of them disappear when a new staging folder is opened there.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/fs/StagedFolder.h"

namespace fs = std::filesystem;

namespace {

// Named by process id, so test processes running side by side stay apart. What an earlier process
// with the same id left behind is cleared first. Tests in one process share the path, so only one
// Dir may exist at a time.
struct Dir {
  fs::path path = fs::temp_directory_path() / ("staged-" + std::to_string(::getpid()));
  Dir() {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Dir() { fs::remove_all(path); }
};

void put(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  // The temporary stream closes at the end of the statement, so the text is in the file on return.
  std::ofstream(file) << text;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A set, because directory iteration has no fixed order.
std::set<std::string> names(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

}  // namespace

TEST(StagedFolder, ReplacesAFolderWholeOrLeavesItAsItWas) {
  Dir dir;
  const fs::path target = dir.path / "layout";
  put(target / "old-only.txt", "old");
  put(target / "both.txt", "old");
  {
    platform::fs::StagedFolder staged(target);
    ASSERT_TRUE(staged.isOpen()) << staged.error();
    put(staged.path() / "both.txt", "new");
    ASSERT_TRUE(staged.commit()) << staged.error();
  }
  // The staging folder does not start as a copy: old-only.txt was never written to it and is
  // therefore gone.
  EXPECT_EQ(names(target), std::set<std::string>{"both.txt"});
  EXPECT_EQ(slurp(target / "both.txt"), "new");

  {
    platform::fs::StagedFolder abandoned(target);
    put(abandoned.path() / "both.txt", "never");
  }
  EXPECT_EQ(slurp(target / "both.txt"), "new");

  // This target does not exist yet, so the commit has nothing to replace.
  const fs::path fresh = dir.path / "fresh";
  {
    platform::fs::StagedFolder staged(fresh);
    put(staged.path() / "a.txt", "a");
    ASSERT_TRUE(staged.commit()) << staged.error();
  }
  EXPECT_EQ(slurp(fresh / "a.txt"), "a");
  // After two commits and one abandoned attempt no staging folder may remain beside the targets;
  // the listing would show hidden names too.
  EXPECT_EQ(names(dir.path), (std::set<std::string>{"fresh", "layout"}));

  // A link in the target's place is replaced itself; what it points at stays.
  const fs::path linked = dir.path / "linked";
  fs::create_directory_symlink(fresh, linked);
  {
    platform::fs::StagedFolder staged(linked);
    put(staged.path() / "b.txt", "b");
    ASSERT_TRUE(staged.commit()) << staged.error();
  }
  EXPECT_FALSE(fs::is_symlink(linked));
  // Had the commit followed the link, b.txt would have landed here.
  EXPECT_EQ(names(fresh), std::set<std::string>{"a.txt"});

  // "linked" is a real folder by now, so a second link is needed. Removal refuses a link but takes
  // a real folder.
  fs::create_directory_symlink(fresh, linked.string() + "2");
  EXPECT_FALSE(platform::fs::removeFolderWhole(linked.string() + "2"));
  EXPECT_TRUE(platform::fs::removeFolderWhole(target));
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(names(fresh), std::set<std::string>{"a.txt"});
}

TEST(StagedFolder, RemovesTheStagingFoldersOfWritersThatAreGone) {
  Dir dir;
  // Yields the id of a process that has ended. The wait below matters: until it is reaped, a
  // finished child still holds its id. The child leaves through _exit so that it runs none of the
  // test program's exit handlers.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  // The parent process serves as a live writer other than this one.
  const std::string dead = std::to_string(gone), live = std::to_string(::getppid());
  struct Row {
    std::string name;
    bool folder, kept;
  };
  // Only the first row may go: it is a folder, its name fits the pattern to the end, and its
  // process is gone. Each other row breaks one of these conditions.
  const Row rows[] = {
      {":staged." + dead + "-0123456789ab.tmp", true, false},
      {":staged." + live + "-0123456789ab.tmp", true, true},  // a writer that still runs
      {":staged." + dead + "-0123456789ab.tmp.x", true, true},
      {"layout." + dead + "-0123456789ab.tmp", true, true},  // not a staging name
      {":staged." + dead + "-ba9876543210.tmp", false, true},  // a file: not ours to sweep
  };
  for (const Row& r : rows) {
    if (r.folder) put(dir.path / r.name / "content.svg", "x");
    else put(dir.path / r.name, "x");
  }
  // Opening is enough to sweep the parent folder; no commit is needed.
  platform::fs::StagedFolder staged(dir.path / "layout");
  ASSERT_TRUE(staged.isOpen());
  for (const Row& r : rows) EXPECT_EQ(fs::exists(dir.path / r.name), r.kept) << r.name;
}
