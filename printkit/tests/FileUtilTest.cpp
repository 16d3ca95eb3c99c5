/*
 * Runs the SDK's file, path, text, digest and JSON helpers on real files and compares results and
 * file contents exactly. A TempBase provides the base folder against which relative names such as
 * "a" are resolved, so it must exist before such a helper is called. The steps inside a test build
 * on each other: later checks use files and folders that earlier ones created, so their order
 * matters. Much of the checking concerns what a failure leaves behind, such as an old file kept or
 * an output argument untouched.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "SdkTestSupport.h"
#include "printkit/base/FileUtil.h"
#include "printkit/base/JsonObject.h"
#include "printkit/base/KrelException.h"
#include "printkit/base/MessageDigest.h"
#include "printkit/base/PathUtil.h"
#include "printkit/base/StringUtil.h"

using namespace orvane::sdk::rendering::util;
using orvane::sdk::rendering::json::CJsonObject;

TEST(FileUtil, TextFilesAreReadJoinedAndWrittenWhole) {
  sdktest::TempBase base;
  // Both kinds of line break are dropped when reading and nothing takes their place, so the two
  // lines come back as "ab".
  sdktest::writeFile(base / "two.txt", "a\r\nb\n");
  EXPECT_EQ(FileUtil::ReadTextFile(base / "two.txt"), "ab");
  // Reading a file that is not there gives an empty text and creates the file, as the next check
  // shows.
  EXPECT_EQ(FileUtil::ReadTextFile(base / "missing.txt"), "");
  EXPECT_TRUE(sdktest::exists(base / "missing.txt"));

  FileUtil::WriteTextList(base / "list.txt", {"x", "y"});
  EXPECT_EQ(sdktest::readFile(base / "list.txt"), "x,y");
  // An empty list still writes: the earlier "x,y" is replaced by an empty file.
  FileUtil::WriteTextList(base / "list.txt", {});
  EXPECT_EQ(sdktest::readFile(base / "list.txt"), "");

  // A failed write keeps the old file and throws 2011.
  FileUtil::WriteTextFile("old", base / "keep.txt");
  ::chmod(base.path().c_str(), 0500);
  // Mode 0500 forbids new entries in the folder but not writing to the existing keep.txt. That the
  // write fails shows it needs a new file beside the old one, which is why the old text survives.
  // Root ignores these permissions, so the check is skipped for it.
  if (::access((base / "probe").c_str(), F_OK) != 0 && ::geteuid() != 0) {
    try {
      FileUtil::WriteTextFile("new", base / "keep.txt");
      FAIL() << "no exception";
    } catch (const CKrelException& e) {
      EXPECT_EQ(e.getCode(), 2011);
      EXPECT_EQ(e.getMessage(), "WriteTextFile error(Cannot open file. File name is " + (base / "keep.txt") + ")");
    }
    EXPECT_EQ(sdktest::readFile(base / "keep.txt"), "old");
  }
  ::chmod(base.path().c_str(), 0700);
  EXPECT_THROW(FileUtil::WriteTextFile("x", base / "no/such/folder/f.txt"), CKrelException);
  // A missing folder is an error for reading too, unlike a missing file in an existing folder,
  // which reads as empty.
  EXPECT_THROW(FileUtil::ReadTextFile(base / "no/such/folder/f.txt"), CKrelException);
}

TEST(FileUtil, Base64FilesRoundTrip) {
  sdktest::TempBase base;
  FileUtil::WriteBase64File(R"({"k":"v"})", base / "b.dat");
  EXPECT_EQ(sdktest::readFile(base / "b.dat"), "eyJrIjoidiJ9");
  EXPECT_EQ(FileUtil::ReadBase64File(base / "b.dat"), R"({"k":"v"})");
  // A line break after the encoded text does not disturb the decoding.
  sdktest::writeFile(base / "c.dat", "eyJrIjoidiJ9\r\n");
  EXPECT_EQ(FileUtil::ReadBase64File(base / "c.dat"), R"({"k":"v"})");
  sdktest::writeFile(base / "d.dat", "not base64!");
  // Text that cannot be decoded gives an empty result, not an exception.
  EXPECT_EQ(FileUtil::ReadBase64File(base / "d.dat"), "");
}

TEST(FileUtil, FoldersAreListedCreatedAndDeleted) {
  sdktest::TempBase base;
  EXPECT_EQ(FileUtil::CreateDirectory(base / "a/b/c"), 0);
  // The result has three values: 0 for a folder made with its missing parents, 1 for one that was
  // already there and, further down, -1 when a plain file stands in the way.
  EXPECT_EQ(FileUtil::CreateDirectory(base / "a/b/c"), 1);
  sdktest::writeFile(base / "a/.hidden", "x");
  sdktest::writeFile(base / "a/f.txt", "x");
  sdktest::writeFile(base / "a/a.b", "x");
  std::vector<std::string> folders, files, texts;
  EXPECT_TRUE(FileUtil::GetDirectoryList("a", folders));
  // The listing goes one level deep: "c" inside "b" is not reported, and neither are the plain
  // files.
  EXPECT_EQ(folders, std::vector<std::string>{"b"});
  EXPECT_TRUE(FileUtil::GetFileList(base / "a", "", false, files));  // a full path stays
  std::sort(files.begin(), files.end());
  // Hidden files are included and the folder "b" is left out. The list was sorted first because
  // the order of a directory is not fixed.
  EXPECT_EQ(files, (std::vector<std::string>{".hidden", "a.b", "f.txt"}));
  EXPECT_TRUE(FileUtil::GetFileList("a", ".txt", false, texts));
  EXPECT_EQ(texts, std::vector<std::string>{"f.txt"});
  EXPECT_FALSE(FileUtil::GetFileList("missing", "", false, texts));

  EXPECT_TRUE(FileUtil::DeleteFile("a", "a.b", ".txt"));  // a name with an extension keeps it
  // The file went with the call before, and deleting one that does not exist answers false.
  EXPECT_FALSE(FileUtil::DeleteFile("a", "a.b", ""));
  EXPECT_FALSE(FileUtil::DeleteFile("a", "b", ""));  // a folder is no file

  // A link inside the folder is removed, never followed.
  sdktest::writeFile(base / "outside/precious.txt", "keep");
  // Placed below the folder that is deleted, so a recursive delete that followed links would empty
  // "outside" as well.
  sdktest::fs::create_directory_symlink(base / "outside", base / "a/b/link");
  EXPECT_TRUE(FileUtil::DeleteDirectory(base.path(), "a"));
  EXPECT_FALSE(sdktest::exists(base / "a"));
  EXPECT_EQ(sdktest::readFile(base / "outside/precious.txt"), "keep");

  EXPECT_EQ(FileUtil::CreateDirectory(""), 0);
  sdktest::writeFile(base / "plain", "x");
  EXPECT_EQ(FileUtil::CreateDirectory(base / "plain/sub"), -1);
  EXPECT_TRUE(FileUtil::CopyFile(base / "plain", base / "copy"));
  EXPECT_EQ(sdktest::readFile(base / "copy"), "x");
  EXPECT_FALSE(FileUtil::CopyFile(base / "nothing", base / "copy"));
  EXPECT_EQ(FileUtil::GetDateTimeString().size(), 14u);
}

TEST(PathUtil, JoinsToTheBaseFolder) {
  sdktest::TempBase base;
  std::string out;
  ASSERT_TRUE(PathUtil::CombineWithBasePath("settings", out));
  EXPECT_EQ(out, base / "settings");
  ASSERT_TRUE(PathUtil::CombineWithBasePath("", out));
  EXPECT_EQ(out, base.path());
  ASSERT_TRUE(PathUtil::CombineWithBasePath("/etc/x", out));  // the SDK's own full paths stay
  EXPECT_EQ(out, "/etc/x");
  ASSERT_TRUE(PathUtil::CombineWithBasePathAndExtension("log", "KRELSDK", ".log", out));
  EXPECT_EQ(out, base / "log/KRELSDK.log");
  // A name of 300 characters is too long, and the call refuses it instead of cutting it.
  EXPECT_FALSE(PathUtil::CombineWithBasePath(std::string(300, 'n'), out));

  // Names from a caller may not leave the base folder.
  out = "untouched";
  // The names cover a full path, a climb at the start, a climb that first steps down ("a/../../x"
  // ends above the base), the bare parent and a backslash. A refused name must leave the output as
  // it was.
  for (const char* name : {"/etc/passwd", "../x", "a/../../x", "..", "a\\b"}) {
    EXPECT_FALSE(PathUtil::CombineOutsideNameWithBasePath(name, out)) << name;
    EXPECT_EQ(out, "untouched");
  }
  ASSERT_TRUE(PathUtil::CombineOutsideNameWithBasePath("printer/p1.json", out));
  EXPECT_EQ(out, base / "printer/p1.json");

  const std::pair<const char*, const char*> names[] = {
      {"/dir.old/file", "file"}, {"/dir/photo.tar.gz", "photo.tar"}, {"C:\\dir\\a.jpg", "a"}};
  // The last extension alone is removed, a dot in a folder name does not count, and a backslash
  // separates folders as a slash does.
  for (const auto& [path, expected] : names) {
    std::string name;
    PathUtil::GetFileBaseName(path, name);
    EXPECT_EQ(name, expected) << path;
  }
  std::string keep = "keep";
  // A path that ends in a separator has no file name, so the output keeps its earlier value.
  PathUtil::GetFileBaseName("/dir/", keep);
  EXPECT_EQ(keep, "keep");
}

TEST(StringUtil, SplitAndConversions) {
  EXPECT_TRUE(StringUtil::Split("").empty());
  EXPECT_EQ(StringUtil::Split("one"), std::vector<std::string>{"one"});
  // Empty parts are kept, also after the last comma, so "a,,b," gives four parts. An empty text
  // gives none at all rather than one empty part.
  EXPECT_EQ(StringUtil::Split("a,,b,"), (std::vector<std::string>{"a", "", "b", ""}));
  // The two UTF-8 bytes of one accented letter become a single wide character.
  EXPECT_EQ(ToWideString("\xc3\xa9").size(), 1u);
  // The conversion stops at the first null, so "cd" is dropped although the string's length is 5.
  EXPECT_EQ(StringUtil::ToUtf8String(std::u16string(u"ab\0cd", 5)), "ab");
}

TEST(MessageDigest, Md5ThroughTheWrapper) {
  std::string out = "unchanged";
  ASSERT_TRUE(MessageDigest::GetMD5String("", out));
  EXPECT_EQ(out, "d41d8cd98f00b204e9800998ecf8427e");
  ASSERT_TRUE(MessageDigest::GetMD5String("abc", out));
  EXPECT_EQ(out, "900150983cd24fb0d6963f7d28e17f72");
}

TEST(JsonFile, KeysAreReadWrittenAndRemoved) {
  sdktest::TempBase base;
  const std::string file = base / "s.json";
  CJsonObject object;
  // A missing file is reported as unreadable but created empty, and the write below then adds its
  // first key to that empty file.
  EXPECT_FALSE(FileUtil::ReadJsonFile(file, object));
  EXPECT_TRUE(sdktest::exists(file));
  EXPECT_TRUE(FileUtil::WriteKeyValueToJsonFile(file, "lang", "fr_FR"));
  EXPECT_EQ(sdktest::readFile(file), R"({"lang":"fr_FR"})");
  EXPECT_TRUE(FileUtil::WriteKeyValueToJsonFile(file, "b", "1"));
  std::string value;
  EXPECT_TRUE(FileUtil::GetKeyValueFromReadJsonFile(file, "lang", value));
  EXPECT_EQ(value, "fr_FR");
  EXPECT_FALSE(FileUtil::GetKeyValueFromReadJsonFile(file, "none", value));
  // Removing a key that is not there counts as success, as the file already is in the wanted
  // state.
  EXPECT_TRUE(FileUtil::RemoveKey(file, "none"));
  EXPECT_TRUE(FileUtil::RemoveKey(file, "b"));
  EXPECT_EQ(sdktest::readFile(file), R"({"lang":"fr_FR"})");

  sdktest::writeFile(file, "{torn");
  EXPECT_FALSE(FileUtil::ReadJsonFile(file, object));
  EXPECT_FALSE(FileUtil::WriteKeyValueToJsonFile(file, "lang", "x"));
  EXPECT_FALSE(FileUtil::RemoveKey(file, "lang"));
  EXPECT_EQ(sdktest::readFile(file), "{torn");  // a torn file is never replaced by a near-empty one
  sdktest::writeFile(file, "");
  // An empty file is refused here, although WriteKeyValueToJsonFile accepted one above.
  EXPECT_FALSE(FileUtil::RemoveKey(file, "lang"));
  // JSON that is no object has no keys to set: refused, and the file is kept.
  sdktest::writeFile(file, "[]");
  EXPECT_FALSE(FileUtil::WriteKeyValueToJsonFile(file, "lang", "x"));
  EXPECT_EQ(sdktest::readFile(file), "[]");
}
