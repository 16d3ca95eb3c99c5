/*
 * Checks atomic file replacement, reading limited to regular files, and the loading of shared
 * libraries. The file tests build real directories with stale temporaries, pipes, links and sparse
 * files, because the rules depend on what the file system reports. Temporary names carry the
 * writer's process id, which decides whether a leftover may be removed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/dynlib/Library.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/RegularFile.h"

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
  // Counts the directory's entries: after two writes only a.json may be left.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  std::string err;
  // The parent folder is missing and is not created, so the write fails and fills the error text.
  EXPECT_FALSE(platform::fs::writeFileAtomic(dir / "missing" / "x", "y", &err));
  EXPECT_FALSE(err.empty());
  fs::remove_all(dir);
}

TEST(AtomicFile, RemovesTheTemporariesOfWritersThatAreGone) {
  const fs::path dir = fs::temp_directory_path() / ("atomic-stale-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // A child that ends at once yields a process id that was valid but no longer runs. It leaves by
  // _exit so that it does not run the test program's exit handlers, and waitpid reaps it, since
  // until then its id would still be taken.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  const std::string own = std::to_string(::getpid()), dead = std::to_string(gone);
  // The parent process is still running, so its id stands for another live writer.
  const std::string live = std::to_string(::getppid());
  struct Row { std::string name; bool kept; };
  // A name is the writer's only with a target name, a process id without leading zeros and above
  // 0, a hyphen, exactly twelve lower-case hex digits and ".tmp". Near misses have to stay, as
  // they may be a user's own files.
  const Row rows[] = {
      {"work.json." + dead + "-0123456789ab.tmp", false},
      {"photo.jpg." + own + "-0123456789ab.tmp", false},  // an earlier process that had our pid
      {"work.json." + live + "-0123456789ab.tmp", true},  // a writer that still runs
      // Not the writer's names.
      {"work.json.0123456789ab.tmp", true},
      {"work.json." + dead + "-0123456789AB.tmp", true},
      {"work.json." + dead + "-0123456789a.tmp", true},
      {"work.json.0" + dead + "-0123456789ab.tmp", true},
      {"work.json.0-0123456789ab.tmp", true},
      {"." + dead + "-0123456789ab.tmp", true},
      {"notes.tmp", true},
      {"work.json", true},
  };
  for (const Row& r : rows) std::ofstream(dir / r.name) << "x";
  // A folder may carry a matching name, but only files are cleaned up.
  fs::create_directory(dir / ("folder." + dead + "-0123456789ab.tmp"));

  // Writing an unrelated file triggers the cleanup of the whole folder, so the rows need no write
  // to their own targets.
  ASSERT_TRUE(platform::fs::writeFileAtomic(dir / "other.json", "new"));
  for (const Row& r : rows) EXPECT_EQ(fs::exists(dir / r.name), r.kept) << r.name;
  EXPECT_TRUE(fs::is_directory(dir / ("folder." + dead + "-0123456789ab.tmp")));
  EXPECT_EQ(slurp(dir / "other.json"), "new");
  fs::remove_all(dir);
}

// All threads share one process id, so the id alone cannot tell a stale temporary from one in use.
// A cleanup that went by it would delete another thread's file and make that write fail.
TEST(AtomicFile, WritersInOneFolderLeaveEachOthersTemporariesAlone) {
  const fs::path dir = fs::temp_directory_path() / ("atomic-many-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  constexpr int kThreads = 8, kWrites = 40;
  // Each thread touches only its own element, so the counters need no lock. They are read after
  // the joins.
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      const std::string body(64 * 1024, char('a' + t));
      for (int i = 0; i < kWrites; ++i)
        if (!platform::fs::writeFileAtomic(dir / ("f" + std::to_string(t)), body)) ++failures[size_t(t)];
    });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(failures[size_t(t)], 0) << t;
    EXPECT_EQ(slurp(dir / ("f" + std::to_string(t))), std::string(64 * 1024, char('a' + t)));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), kThreads);
  fs::remove_all(dir);
}

TEST(RegularFile, ReadsOnlyRegularFilesAndSizesFromTheFile) {
  const fs::path dir = fs::temp_directory_path() / ("regular-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "folder");
  std::ofstream(dir / "plain") << "plain bytes";
  std::ofstream(dir / "empty");
  // Opening a pipe for reading normally blocks until a writer comes, so a reader that does not
  // guard against it would hang this test.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::ofstream(dir / "sparse");
  fs::resize_file(dir / "sparse", platform::fs::kWholeFileLimit + 1);  // holes only
  fs::create_symlink(dir / "plain", dir / "link");
  fs::create_symlink(dir / "fifo", dir / "link-to-fifo");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  struct Row { fs::path path; bool regular; const char* bytes; };
  const Row rows[] = {
      {dir / "plain", true, "plain bytes"},  {dir / "empty", true, ""},
      {dir / "link", true, "plain bytes"},   {dir / "folder", false, ""},
      {dir / "fifo", false, ""},             {dir / "link-to-fifo", false, ""},
      {dir / "dangling", false, ""},         {dir / "missing", false, ""},
      {"/dev/null", false, ""},
  };
  for (const Row& r : rows) {
    // The old content shows that a refused read also clears the output and does not leave earlier
    // bytes to be taken for the file's.
    std::string out = "old", error;
    EXPECT_EQ(platform::fs::readRegularFile(r.path, out, platform::fs::kWholeFileLimit, &error), r.regular) << r.path;
    EXPECT_EQ(out, r.bytes) << r.path;
    EXPECT_EQ(error.empty(), r.regular) << r.path << ": " << error;
    EXPECT_EQ(static_cast<bool>(platform::fs::RegularFileStream(r.path)), r.regular) << r.path;
  }
  // A file larger than the reader's bound is refused whole, without a buffer
  // of its size; a stream still reads it piece by piece.
  std::string out;
  EXPECT_FALSE(platform::fs::readRegularFile(dir / "sparse", out));
  // The file has 11 bytes and the limit is 5, so it is refused whole instead of being cut to its
  // first five.
  EXPECT_FALSE(platform::fs::readRegularFile(dir / "plain", out, 5));
  platform::fs::RegularFileStream sparse(dir / "sparse");
  sparse.seekg(0, std::ios::end);
  EXPECT_EQ(static_cast<uint64_t>(sparse.tellg()), platform::fs::kWholeFileLimit + 1);

  // The stream seeks over the file's real size and within what it holds.
  platform::fs::RegularFileStream in(dir / "plain");
  // "plain bytes" is 11 bytes long and its second word starts at offset 6.
  in.seekg(0, std::ios::end);
  EXPECT_EQ(in.tellg(), 11);
  in.seekg(6);
  std::string word;
  in >> word;
  EXPECT_EQ(word, "bytes");
  // Reading the last word ran into the end of the file and set the stream's flags. The position is
  // then 11, so going back by 11 lands on the first byte.
  in.clear();
  in.seekg(-11, std::ios::cur);
  in >> word;
  EXPECT_EQ(word, "plain");
  fs::remove_all(dir);
}

TEST(Library, RefusesRelativePathsAndReportsMissingFiles) {
  platform::dynlib::Library lib;
  // The loader could find this library by its bare name, so the false comes from the rule that a
  // path must be absolute.
  EXPECT_FALSE(lib.open("libc.so.6"));
  EXPECT_FALSE(lib.open("/nonexistent/libnothing.so"));
  EXPECT_FALSE(lib.error().empty());
  // Nothing is open, so the lookup gives null even though the process itself has a malloc.
  EXPECT_EQ(lib.symbol("malloc"), nullptr);
}
