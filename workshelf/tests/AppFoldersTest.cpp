/*
 * Checks where the data manager's folders lie, which are created on request, and that a missing
 * root or an unusable name yields "" instead of a path. A FreshRoots at the head of a test points
 * the home variables into a temporary folder and loads the settings, so the getters build their
 * paths there. Environment and InitSettings belong to the whole process, so the object must be
 * made before the first getter is called, and these tests cannot run side by side in one process.
 */
#include "workshelf/base/AppFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "TempDir.h"
#include "workshelf/base/InitSettings.h"
#include "workshelf/base/NativeLogger.h"
#include "workshelf/commands/PovaDesktop.h"

using namespace orvane::workshelf;
namespace fs = std::filesystem;

namespace {

// HOME and the XDG roots inside a fresh folder.
struct FreshRoots {
  TempDir dir;
  explicit FreshRoots(const std::string& settings = R"({"applicationName":"App"})") {
    setenv("HOME", dir.str().c_str(), 1);
    setenv("XDG_DATA_HOME", dir.str("roaming").c_str(), 1);
    setenv("XDG_CACHE_HOME", dir.str("local").c_str(), 1);
    InitSettings::getInstance().load(settings);
  }
  // Empties the shared settings for the next test; the environment variables keep their values
  // until they are set again.
  ~FreshRoots() { InitSettings::getInstance().load("{}"); }
};

}  // namespace

TEST(AppFolders, FoldersUnderTheirRootsAreCreated) {
  FreshRoots roots;
  const std::string data = roots.dir.str("roaming/Orvane/App");
  const std::string temp = roots.dir.str("local/Temp/pova");
  EXPECT_EQ(getDataRootDirectory(), data);
  // Must come before the loop, whose getters create folders below data.
  EXPECT_FALSE(fs::exists(data));
  struct Case { std::string path; std::string expected; };
  // The list is built in full first, so every getter in it has run before the first check;
  // TemplateData would then exist through theme1 even if its own getter made nothing.
  for (const Case& c : {Case{getPreferencesDirectory(), data + "/Preferences"},
                        {getTemplateDataDirectory(), data + "/TemplateData"},
                        {getTemplateDirectoryPath("theme1"), data + "/TemplateData/theme1"},
                        {getWorkDataDirectory(), data + "/WorkData"},
                        {getWorkPicturesDirectory("w1"), data + "/WorkData/w1/pictures"},
                        {getWorkTemplatesDirectory("w1"), data + "/WorkData/w1/templates"},
                        {getWorkThumbnailsDirectory("w.2"), data + "/WorkData/w.2/thumbnails"},
                        {getTempDirectory(), temp},
                        {getDownloadDirectory(), temp + "/download"},
                        {getCloudIconsDirectory(), temp + "/cloudicons"},
                        {getCloudDataDirectory(), temp + "/CloudData"},
                        {getSplitPngDirectory(), temp + "/decodedImages/splitPNG"}}) {
    EXPECT_EQ(c.path, c.expected);
    EXPECT_TRUE(fs::is_directory(c.expected)) << c.expected;
  }
  // Under local application data, whatever TMPDIR or TEMP name.
  EXPECT_EQ(getTempDirectory().rfind(roots.dir.str("local/Temp/"), 0), 0u);
}

TEST(AppFolders, IdsThatAreNotASingleNameNeverBecomeFolders) {
  FreshRoots roots;
  // Backslash and colon are ordinary characters in a Linux file name but are refused here as well.
  for (const char* id : {"", ".", "..", "../x", "a/b", "a\\b", "c:", "/abs", "..\\..\\x"}) {
    EXPECT_FALSE(isSingleName(id)) << id;
    EXPECT_EQ(getTemplateDirectoryPath(id), "") << id;
    EXPECT_EQ(getWorkDirectoryPath(id), "") << id;
    EXPECT_EQ(getWorkPicturesDirectory(id), "") << id;
    EXPECT_EQ(getWorkTemplatesDirectory(id), "") << id;
    EXPECT_EQ(getWorkThumbnailsDirectory(id), "") << id;
  }
  // The length of 3 keeps the NUL; a plain literal would end at "a", a valid id.
  EXPECT_EQ(getWorkDirectoryPath(std::string("a\0b", 3)), "");
  // Three dots are an ordinary name; just "." and ".." have a meaning to the file system.
  for (const char* id : {"W-1", "...", "a b", "ünï", ".hidden"}) EXPECT_TRUE(isSingleName(id)) << id;
  // The refusal comes before any folder is made, parents included.
  EXPECT_TRUE(fs::is_empty(roots.dir.path()));
}

TEST(AppFolders, StartUpNamesThatAreNotSingleNamesRefuseTheStartUp) {
  const std::string badApplication =
      R"({ "errorCode" : "0001", "errorMessage" : "Init error. Invalid applicationName." })";
  const std::string badLogName =
      R"({ "errorCode" : "0001", "errorMessage" : "Init error. Invalid nativelog fileName." })";
  const auto logNamed = [](const std::string& name) {
    return R"({"applicationName":"App","nativelog":{"level":1,"channels":2,"fileName":)" + name + "}}";
  };
  struct Case { std::string init; std::string answer; };
  const Case cases[] = {
      {R"({"applicationName":"../Escaped"})", badApplication},
      {R"({"applicationName":"a/b"})", badApplication},
      {R"({"applicationName":"a\\b"})", badApplication},
      {R"({"applicationName":".."})", badApplication},
      {R"({"applicationName":"."})", badApplication},
      {R"({"applicationName":"c:"})", badApplication},
      {R"({"applicationName":"a\u0000b"})", badApplication},
      {logNamed(R"("../escaped")"), badLogName},
      {logNamed(R"("sub/app")"), badLogName},
      {logNamed(R"("sub\\app")"), badLogName},
      {logNamed(R"("..")"), badLogName},
      {logNamed(R"("app\u0000x")"), badLogName},
  };
  for (const Case& c : cases) {
    // A new folder for each case, so what one case left could not fail the next.
    FreshRoots roots;
    EXPECT_EQ(PovaDesktop::getInstance().initialize(c.init), c.answer) << c.init;
    // Refused before the logger, the locale or the presets made anything.
    EXPECT_TRUE(fs::is_empty(roots.dir.path())) << c.init;
  }
  // The store keeps what it was given, but no folder is built from it.
  FreshRoots roots(R"({"applicationName":"../Escaped"})");
  // The bad name empties the root, and the folders built on it follow.
  EXPECT_EQ(getDataRootDirectory(), "");
  EXPECT_EQ(getPreferencesDirectory(), "");
  EXPECT_EQ(getWorkDirectoryPath("W1"), "");
  InitSettings::getInstance().load("{}");
  // An absent name is not refused: the root is then the Orvane folder itself, with the slash of
  // the join left at its end.
  EXPECT_EQ(getDataRootDirectory(), roots.dir.str("roaming/Orvane") + "/");
  EXPECT_TRUE(fs::is_empty(roots.dir.path()));
}

TEST(AppFolders, WithoutAHomeNothingIsBuiltUnderTheFileSystemRoot) {
  FreshRoots roots;
  setenv("HOME", "/", 1);
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CACHE_HOME");
  // The password database may still know a home; only when it does not is
  // there no root at all.
  if (getDataRootDirectory().empty()) {
    EXPECT_EQ(getPreferencesDirectory(), "");
    EXPECT_EQ(getWorkPicturesDirectory("w1"), "");
    EXPECT_EQ(getTempDirectory(), "");
    EXPECT_EQ(getSplitPngDirectory(), "");
  } else {
    // rfind from position 0 answers 0 when the text starts with "/Orvane", so this rules out a
    // root directly under "/".
    EXPECT_NE(getDataRootDirectory().rfind("/Orvane", 0), 0u);
  }
}

TEST(AppFolders, InstallationAndResourceFolders) {
  FreshRoots roots(R"({"appBasePath":"/opt/app/"})");
  EXPECT_EQ(getAppBasePath(), "/opt/app/");
  EXPECT_EQ(getResourceDirectory(), "/opt/app/addons/orvane-povadt/res/");
  EXPECT_EQ(getPresetTemplateDirectory(), "/opt/app/addons/orvane-povadt/res/templates_preset/");
  InitSettings::getInstance().load("{}");
  // Without the setting: the folder of the running code's own file.
  EXPECT_FALSE(getAppBasePath().empty());
  EXPECT_EQ(getAppBasePath()[0], '/');
}

TEST(AppFolders, RegistryStringFitsTheBufferOrIsEmpty) {
  FreshRoots roots;
  // 259 characters and the closing NUL fill the 260-byte buffer exactly; TooLong has 260
  // characters and would need 261.
  const std::string longValue(259, 'x');
  spit(roots.dir.path() / "roaming/Orvane/registry.json",
       R"({"HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\Editor": {"InstallPath": "/opt/ed", "Fits": ")" + longValue +
           R"(", "TooLong": ")" + longValue + "y\"}}");
  char out[260];
  // Filled with non-zero bytes, so the comparison below fails unless the call writes a closing
  // NUL.
  std::memset(out, 'z', sizeof out);
  getRegistryString("HKEY_LOCAL_MACHINE", "SOFTWARE\\Orvane\\Editor", "InstallPath", out);
  EXPECT_STREQ(out, "/opt/ed");
  getRegistryString("HKEY_LOCAL_MACHINE", "SOFTWARE\\Orvane\\Editor", "Fits", out);
  EXPECT_EQ(std::string(out), longValue);
  for (const char* name : {"TooLong", "Missing"}) {
    getRegistryString("HKEY_LOCAL_MACHINE", "SOFTWARE\\Orvane\\Editor", name, out);
    // The whole buffer must be zero, though Fits has just filled it: a value that does not fit is
    // dropped, not cut.
    EXPECT_TRUE(std::all_of(out, out + sizeof out, [](char c) { return c == 0; })) << name;
  }
}
