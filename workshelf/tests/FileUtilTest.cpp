/*
 * Pins the behaviour of the file helpers on real files in temporary folders: path pieces,
 * whole-file reads and writes, listing, copying and deleting trees, and image sizes read from
 * headers. Much of it concerns what must not happen, such as following a link out of a tree,
 * blocking on a FIFO or leaving a partial result. Failures are reported by value, as an empty
 * string, false or a size of 0 x 0. Tests that need a link target outside the tree use a second
 * temporary folder for it.
 */
#include "workshelf/base/FileUtil.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "TempDir.h"

using namespace orvane::workshelf;
namespace fs = std::filesystem;

TEST(FileUtil, JoinPathPutsOneSeparatorBetweenParts) {
  struct Case { const char* a; const char* b; const char* joined; };
  // Backslashes come out as slashes, and an empty first part still gives a leading slash, so "x"
  // becomes "/x". Longer runs are shortened but not fully collapsed: "a///" and "b" give "a//b".
  for (const Case& c : {Case{"/data", "logs", "/data/logs"}, {"/data/", "/logs", "/data/logs"},
                        {"/data", "", "/data/"}, {"a/b\\", "\\c", "a/b/c"}, {"a", "b/c", "a/b/c"},
                        {"a", "b\\c", "a/b/c"}, {"a///", "b", "a//b"}, {"", "x", "/x"}}) {
    EXPECT_EQ(FileUtil::joinPath(c.a, c.b), c.joined) << c.a << " + " << c.b;
  }
}

TEST(FileUtil, PiecesOfAPath) {
  struct Case { const char* path; const char* ext; const char* base; const char* baseNoExt; const char* parent; };
  // The extension starts at the last dot and includes it, so report.tar.gz yields ".gz". A dot in
  // a folder name does not count, and neither does one followed by text with a blank, as in "my
  // file.a b". The root is its own base name and parent, while a bare name has an empty parent.
  for (const Case& c : {Case{"/p/photo.JPG", ".JPG", "photo.JPG", "photo", "/p"},
                        {"/p/report.tar.gz", ".gz", "report.tar.gz", "report.tar", "/p"},
                        {"/p/README", "", "README", "README", "/p"},
                        {"/p.d/name", "", "name", "name", "/p.d"},
                        {"/p/my file.a b", "", "my file.a b", "my file.a b", "/p"},
                        {"/x", "", "x", "x", "/"},
                        {"name.txt", ".txt", "name.txt", "name", ""},
                        {"/", "", "/", "/", "/"}}) {
    EXPECT_EQ(FileUtil::getExtension(c.path), c.ext) << c.path;
    EXPECT_EQ(FileUtil::getBaseName(c.path, true), c.base) << c.path;
    EXPECT_EQ(FileUtil::getBaseName(c.path, false), c.baseNoExt) << c.path;
    EXPECT_EQ(FileUtil::getParentDirectory(c.path), c.parent) << c.path;
  }
  EXPECT_EQ(FileUtil::getFileNameFromUrl("https://h/a/b.zip"), "b.zip");
  EXPECT_EQ(FileUtil::getFileNameFromUrl("plain"), "plain");
  // Each backslash is doubled: the three in the input become six.
  EXPECT_EQ(FileUtil::escapeBackslashes("a\\b\\\\"), "a\\\\b\\\\\\\\");
  EXPECT_EQ(FileUtil::toBackslashes("a/b/c"), "a\\b\\c");
}

TEST(FileUtil, FoldersAreCreatedWithTheirParents) {
  TempDir t;
  const std::string deep = t.str("a/b/c");
  // Success returns the path and failure an empty string.
  EXPECT_EQ(FileUtil::createDirectory(deep), deep);
  EXPECT_TRUE(fs::is_directory(deep));
  spit(t.path() / "file", "x");
  // A name already taken by a file also returns the path, so a non-empty answer does not prove
  // that a folder is there.
  EXPECT_EQ(FileUtil::createDirectory(t.str("file")), t.str("file"));
  EXPECT_EQ(FileUtil::createDirectory(t.str("file/under")), "");
  EXPECT_EQ(FileUtil::createDirectory(""), "");
  EXPECT_TRUE(FileUtil::exists(deep));
  EXPECT_FALSE(FileUtil::exists(t.str("nope")));
}

TEST(FileUtil, FilesAreReadWholeAndReplacedWhole) {
  TempDir t;
  const std::string f = t.str("f.json");
  // A missing file reads as empty text, so the result alone cannot tell it from an empty file.
  EXPECT_EQ(FileUtil::readTextFile(f), "");
  EXPECT_EQ(FileUtil::readTextFile(t.str("")), "");  // a folder reads as nothing
  // The length is given because the text holds a zero byte, where a plain literal would end.
  // Reading must return all 4 bytes.
  const std::string bytes("a\0b\xff", 4);
  ASSERT_TRUE(FileUtil::writeTextFile(f, bytes));
  EXPECT_EQ(FileUtil::readTextFile(f), bytes);
  ASSERT_TRUE(FileUtil::writeTextFile(f, "short"));
  EXPECT_EQ(FileUtil::readTextFile(f), "short");
  // Only f.json may be in the folder: a write leaves no temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(t.path()), fs::directory_iterator()), 1);
  // Writing does not create missing parent folders.
  EXPECT_FALSE(FileUtil::writeTextFile(t.str("missing/f"), "x"));

  // A file that is a link elsewhere is replaced by a file; the link's target keeps its bytes.
  spit(t.path() / "target", "outside");
  fs::create_symlink(t.path() / "target", t.path() / "link");
  ASSERT_TRUE(FileUtil::writeTextFile(t.str("link"), "inside"));
  EXPECT_EQ(slurp(t.path() / "target"), "outside");

  ASSERT_TRUE(FileUtil::copyTo(f, t.str("copy")));
  // The second copy goes onto an existing file and must replace its content.
  ASSERT_TRUE(FileUtil::copyTo(t.str("target"), t.str("copy")));
  EXPECT_EQ(slurp(t.path() / "copy"), "outside");
  EXPECT_FALSE(FileUtil::copyTo(t.str("none"), t.str("copy2")));

  // The value -1 is a marker: after the failed calls below it must still be there, so failure
  // leaves the output untouched.
  int64_t when = -1;
  EXPECT_TRUE(FileUtil::getFileTime(f, when));
  // The time is in seconds since the epoch, as std::time gives it on this platform; 300 seconds of
  // difference are allowed.
  EXPECT_LE(std::abs(when - static_cast<int64_t>(std::time(nullptr))), 5 * 60);
  when = -1;
  EXPECT_FALSE(FileUtil::getFileTime(t.str("none"), when));
  EXPECT_FALSE(FileUtil::getFileTime(t.str(), when));
  EXPECT_EQ(when, -1);
}

TEST(FileUtil, ListingSkipsHiddenEntriesAndMatchesPatternsWithoutCase) {
  TempDir t;
  for (const char* f : {"a.json", "B.JSON", "c.txt", ".hidden.json"}) spit(t.path() / f, "x");
  fs::create_directories(t.path() / "sub.json");
  fs::create_directories(t.path() / ".git");
  auto list = [&](const char* pattern) {
    std::vector<std::string> out;
    FileUtil::listFiles(out, t.str(), pattern);
    // Directory order is unspecified, so the names are sorted. Byte order puts "B.JSON" before
    // "a.json".
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(list("*"), (std::vector<std::string>{"B.JSON", "a.json", "c.txt", "sub.json"}));
  EXPECT_EQ(list("*.*"), list("*"));
  // Folders are listed like files, which is why sub.json appears.
  EXPECT_EQ(list("*.json"), (std::vector<std::string>{"B.JSON", "a.json", "sub.json"}));
  EXPECT_EQ(list("?.txt"), (std::vector<std::string>{"c.txt"}));
  std::vector<std::string> none;
  FileUtil::listFiles(none, t.str("missing"), "*");
  EXPECT_TRUE(none.empty());
}

TEST(FileUtil, CopyDirectoryLeavesOutHiddenEntriesAndLinks) {
  TempDir t, outside;
  spit(outside.path() / "secret", "s");
  spit(t.path() / "src/a.txt", "a");
  spit(t.path() / "src/sub/b.txt", "b");
  spit(t.path() / "src/.hidden", "h");
  spit(t.path() / "src/.git/config", "g");
  fs::create_directory_symlink(outside.path(), t.path() / "src/out");
  fs::create_symlink(outside.path() / "secret", t.path() / "src/secret-link");

  ASSERT_TRUE(FileUtil::copyDirectory(t.str("src"), t.str("dst")));
  EXPECT_EQ(slurp(t.path() / "dst/a.txt"), "a");
  EXPECT_EQ(slurp(t.path() / "dst/sub/b.txt"), "b");
  // symlink_status looks at the link itself; a plain exists would follow it and miss a copied link
  // whose target is gone.
  for (const char* absent : {"dst/.hidden", "dst/.git", "dst/out", "dst/secret-link"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(t.path() / absent))) << absent;

  // A missing source is no failure: the destination is still created, empty.
  EXPECT_TRUE(FileUtil::copyDirectory(t.str("missing"), t.str("made")));
  EXPECT_TRUE(fs::is_directory(t.path() / "made"));
}

TEST(FileUtil, DeleteDirectoryKeepsDotFoldersAndNeverFollowsLinks) {
  TempDir t, outside;
  spit(outside.path() / "keep.txt", "k");
  spit(t.path() / "work/a.txt", "a");
  spit(t.path() / "work/.hiddenfile", "h");
  spit(t.path() / "work/sub/b.txt", "b");
  spit(t.path() / "work/keep/.cache/c", "c");
  fs::create_directory_symlink(outside.path(), t.path() / "work/sub/escape");
  fs::create_symlink(outside.path() / "keep.txt", t.path() / "work/file-link");

  FileUtil::deleteDirectory(t.str("work"));
  EXPECT_TRUE(fs::exists(outside.path() / "keep.txt"));
  // A dot folder survives with its content, and so do the folders above it. A hidden plain file
  // gets no such protection, as .hiddenfile shows below.
  EXPECT_TRUE(fs::exists(t.path() / "work/keep/.cache/c"));
  EXPECT_FALSE(fs::exists(t.path() / "work/a.txt"));
  EXPECT_FALSE(fs::exists(t.path() / "work/.hiddenfile"));
  // The folder goes together with the link inside it, while the file behind that link was checked
  // above to be still there.
  EXPECT_FALSE(fs::exists(t.path() / "work/sub"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(t.path() / "work/file-link")));

  // A work folder that is itself a link loses the link only.
  fs::create_directory_symlink(outside.path(), t.path() / "linked-work");
  FileUtil::deleteDirectory(t.str("linked-work"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(t.path() / "linked-work")));
  EXPECT_TRUE(fs::exists(outside.path() / "keep.txt"));

  FileUtil::deleteFile(outside.str());  // a folder is no file
  EXPECT_TRUE(fs::exists(outside.path()));
  FileUtil::deleteFile(outside.str("keep.txt"));
  EXPECT_FALSE(fs::exists(outside.path() / "keep.txt"));
}

TEST(FileUtil, ImageSizeComesFromTheHeader) {
  TempDir t;
  // Builds the text from numbers, so zero bytes and values above 0x7F can be written without a
  // literal ending early.
  auto bytes = [](std::initializer_list<int> v) { return std::string(v.begin(), v.end()); };
  // PNG stores width and then height, high byte first: 0x012C is 300 and 0x00C8 is 200.
  const std::string png = bytes({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                 0, 0, 1, 0x2C, 0, 0, 0, 0xC8, 8, 2, 0, 0, 0});
  // SOI, an APP0 segment, then a baseline frame header of 640 x 480.
  const std::string jpeg = bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 'J', 'F', 0xFF, 0xC0, 0, 17, 8, 0x01, 0xE0,
                                  0x02, 0x80, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1, 0xFF, 0xD9});
  // GIF stores its sizes low byte first, so 0x20, 0 is 32 and 0x10, 0 is 16.
  const std::string gif = "GIF89a" + bytes({0x20, 0, 0x10, 0}) + std::string(20, '\0');
  // The BMP height is negative, 0xFFFFFFF6 or -10, which marks rows stored from the top down. The
  // reported height must be its absolute value, 10.
  std::string bmp = "BM" + std::string(12, '\0') + bytes({40, 0, 0, 0, 10, 0, 0, 0, 0xF6, 0xFF, 0xFF, 0xFF});
  bmp += std::string(20, '\0');
  struct Case { const char* name; std::string data; int w, h; };
  for (const Case& c : {Case{"a.png", png, 300, 200}, {"a.jpg", jpeg, 640, 480}, {"a.gif", gif, 32, 16},
                        {"a.bmp", bmp, 10, 10}, {"a.txt", std::string("hello"), 0, 0}}) {
    spit(t.path() / c.name, c.data);
    // Starting at -1 shows that both sizes are really written, also when the file is no image and
    // they become 0.
    int w = -1, h = -1;
    getImageSize(t.str(c.name), w, h);
    EXPECT_EQ(w, c.w) << c.name;
    EXPECT_EQ(h, c.h) << c.name;
  }
  int w = -1, h = -1;
  getImageSize(t.str("missing.png"), w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}

TEST(FileUtil, OnlyRegularFilesAreReadCopiedOrMeasured) {
  TempDir t;
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\0\x08\x08\x06\0\0\0", 29);
  spit(t.path() / "photo.png", png);
  fs::create_directories(t.path() / "folder.png");
  // Opening a FIFO for reading normally blocks until a writer comes, so a helper that did so here
  // would hang the test.
  makeFifo(t.path() / "fifo.png");
  makeHugeSparseFile(t.path() / "sparse.png");
  fs::create_symlink(t.path() / "photo.png", t.path() / "link.png");
  fs::create_symlink(t.path() / "fifo.png", t.path() / "link-to-fifo.png");
  struct Row { const char* name; bool regular; };
  // Links are judged by their target: the one to the photo works like the photo, the one to the
  // FIFO is refused.
  for (const Row& r : {Row{"photo.png", true}, {"link.png", true}, {"folder.png", false}, {"fifo.png", false},
                       {"link-to-fifo.png", false}}) {
    EXPECT_EQ(FileUtil::readTextFile(t.str(r.name)), r.regular ? png : "") << r.name;
    EXPECT_EQ(FileUtil::copyTo(t.str(r.name), t.str("copy.png")), r.regular) << r.name;
    int w = -1, h = -1;
    getImageSize(t.str(r.name), w, h);
    EXPECT_EQ(w, r.regular ? 16 : 0) << r.name;
    EXPECT_EQ(h, r.regular ? 8 : 0) << r.name;
  }
  // Too large to be taken whole, but its (empty) header is read as usual.
  EXPECT_EQ(FileUtil::readTextFile(t.str("sparse.png")), "");
  EXPECT_FALSE(FileUtil::copyTo(t.str("sparse.png"), t.str("copy.png")));
  // The refused copies all aimed at this file too, and it still holds the photo: a failed copy
  // leaves its destination as it was.
  EXPECT_EQ(slurp(t.path() / "copy.png"), png);
}

TEST(FileUtil, ImageSizeSkipsFillBytesUpToTheHeaderBound) {
  TempDir t;
  // SOI, fill bytes, then a frame header of 640 x 480.
  const std::string frame("\xFF\xC0\0\x11\x08\x01\xE0\x02\x80\x03", 10);
  const std::string soi("\xFF\xD8", 2);
  struct Row { uint64_t fill; int w, h; };
  // The start marker takes 2 bytes and the frame 10, so a fill of the bound less 12 makes the file
  // exactly as long as the bound, and the size is still found. With a fill of the whole bound the
  // frame begins past it, and the result is 0 x 0.
  for (const Row& r : {Row{1, 640, 480}, {1u << 20, 640, 480}, {kImageHeaderBound - 12, 640, 480},
                       {kImageHeaderBound, 0, 0}}) {
    spit(t.path() / "filled.jpg", soi + std::string(r.fill, '\xFF') + frame);
    int w = -1, h = -1;
    getImageSize(t.str("filled.jpg"), w, h);
    EXPECT_EQ(w, r.w) << r.fill;
    EXPECT_EQ(h, r.h) << r.fill;
  }
}
