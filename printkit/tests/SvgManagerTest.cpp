/*
 * Tests the store of saved SVG layouts, in which each layout is a folder below svgs, named after
 * it, with its content, metadata, image list and an optional thumbnail. Most tests drive
 * SvgManager through a Store, which gives each one a fresh base folder, and compare snapshots of
 * the folder tree to show that a refused request or a read writes nothing. The later tests kill a
 * forked process in the middle of saving, run the image clean-up beside a save, and call the same
 * operations through KrelController before and after InitSdk. The controller and the application
 * context are shared by the whole process, so the tests that start the SDK also terminate it.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>
#include <vector>

#include "SdkTestSupport.h"
#include "printkit/base/ApplicationContext.h"
#include "printkit/sdk/KrelController.h"
#include "printkit/layouts/Svg.h"
#include "printkit/layouts/SvgManager.h"

using orvane::sdk::rendering::CApplicationContext;
using orvane::sdk::rendering::KrelController;
using orvane::sdk::rendering::svg::CSvg;
using orvane::sdk::rendering::svg::SvgManager;
using nlohmann::json;

namespace {

// FF D8 FF is how a JPEG file begins. The rest is no image data, so the tests depend on the
// opening bytes alone.
const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "JFIF thumbnail";

// The text of a save request. `thumbnail` is the path of the source file to copy, or empty for
// none.
std::string layout(const std::string& name, const std::string& content, const json& meta,
                   const std::vector<std::string>& ids, const std::string& thumbnail) {
  return json{{"name", name}, {"content", content}, {"metaData", meta}, {"imageIdList", ids},
              {"thumbnailPath", thumbnail}}
      .dump();
}

// The request that LoadSvg and DeleteSavedSvg take.
std::string named(const std::string& name) { return json{{"name", name}}.dump(); }

// Every path below `root` with the bytes of each file ("/" for a folder).
std::map<std::string, std::string> snapshot(const std::string& root) {
  // A sorted map, so two snapshots are equal whenever the trees are, whatever order the folders
  // list their entries in. A leftover temporary folder would show as an extra key.
  std::map<std::string, std::string> tree;
  for (const auto& entry : sdktest::fs::recursive_directory_iterator(root)) {
    const std::string path = entry.path().string();
    tree[path] = entry.is_directory() ? "/" : sdktest::readFile(path);
  }
  return tree;
}

// The names of the folders of `folder`, in the order the folder lists them.
std::vector<std::string> folderOrder(const std::string& folder) {
  std::vector<std::string> names;
  // The iterator promises no particular order, so tests take the order from here instead of
  // assuming one. Folders of any name are included, so a save that leaves a working folder behind
  // is noticed too.
  for (const auto& entry : sdktest::fs::directory_iterator(folder))
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  return names;
}

// Members are built in the order they are declared: `svgs` needs `base`, and `manager` has to come
// after both. `outside` is a separate folder for files that must not be touched or taken over by
// the store.
struct Store {
  sdktest::TempBase base;
  sdktest::TempDir outside;
  std::string svgs = base / "svgs";
  SvgManager manager;  // made after the base folder is set

  // Writes a source thumbnail outside the base folder and returns its path, ready to go into a
  // save request.
  std::string thumbnail(const std::string& name, const std::string& bytes) {
    sdktest::writeFile(outside / name, bytes);
    return outside / name;
  }
  std::string file(const std::string& layoutName, const std::string& fileName) const {
    return sdktest::readFile(svgs + "/" + layoutName + "/" + fileName);
  }
};

}  // namespace

TEST(SvgManager, SavesLoadsReplacesAndDeletesALayoutWhole) {
  Store s;
  // Line ends inside path data and text are part of the drawing.
  const std::string content = "<svg>\n<path d=\"M 0 0\n10 10\"/>\r\n<text>a\nb</text>\n</svg>\n";
  ASSERT_TRUE(s.manager.SaveSvg(layout("a", content, {{"k", 1}}, {"x", "y"}, s.thumbnail("t.jpg", kJpeg))));
  EXPECT_EQ(s.file("a", "content.svg"), content);
  EXPECT_EQ(s.file("a", "metadata.json"), R"({"k":1})");
  // Identifiers are joined by a bare comma, with no space and no line end.
  EXPECT_EQ(s.file("a", "image_id_list.txt"), "x,y");
  EXPECT_EQ(s.file("a", "thumbnail.jpg"), kJpeg);
  EXPECT_EQ(folderOrder(s.svgs), std::vector<std::string>{"a"});
  const std::string thumbnailPath = s.svgs + "/a/thumbnail.jpg";
  // The loaded path is that of the store's own copy, not of the file the request named.
  EXPECT_EQ(s.manager.LoadSvg(named("a")), json({{"content", content},
                                                 {"imageIdList", {"x", "y"}},
                                                 {"metaData", {{"k", 1}}},
                                                 {"name", "a"},
                                                 {"thumbnailPath", thumbnailPath}})
                                               .dump());

  // A second save replaces the whole layout: no thumbnail of the first stays.
  ASSERT_TRUE(s.manager.SaveSvg(layout("a", "<svg/>", json::object(), {}, "")));
  // An empty list is stored as an empty file, and it loads as [] and not as a list holding one
  // empty identifier.
  EXPECT_EQ(s.file("a", "image_id_list.txt"), "");
  EXPECT_FALSE(sdktest::exists(thumbnailPath));
  EXPECT_EQ(s.manager.LoadSvg(named("a")),
            R"({"content":"<svg/>","imageIdList":[],"metaData":{},"name":"a","thumbnailPath":""})");
  EXPECT_EQ(folderOrder(s.svgs), std::vector<std::string>{"a"});

  EXPECT_EQ(s.manager.DeleteSavedSvg(named("a")), "1");
  // Load and delete report a missing layout as this plain text, not as JSON. A request without a
  // name gets the same answer.
  EXPECT_EQ(s.manager.DeleteSavedSvg(named("a")), "svg doesn't exist");
  EXPECT_EQ(s.manager.LoadSvg(named("a")), "svg doesn't exist");
  EXPECT_EQ(s.manager.LoadSvg("{}"), "svg doesn't exist");
  EXPECT_TRUE(folderOrder(s.svgs).empty());
}

TEST(SvgManager, RefusesLayoutsItCannotStoreAndWritesNothing) {
  Store s;
  // The refused saves below use the name of this layout, so a store that removed the old version
  // before checking the new one would be caught.
  ASSERT_TRUE(s.manager.SaveSvg(layout("a", "old", {{"n", 0}}, {"x"}, "")));
  const auto before = snapshot(s.base.path());
  // A complete replacement for "a". Each case then spoils one thing in a copy of it, so a refusal
  // can be put down to that one thing.
  json good = json::parse(layout("a", "new", {{"n", 1}}, {"y"}, ""));
  const auto without = [&](const char* key) {
    json j = good;
    j.erase(key);
    return j.dump();
  };
  const auto with = [&](const char* key, const json& value) {
    json j = good;
    j[key] = value;
    return j.dump();
  };
  const std::string cases[] = {
      "not json",
      "[]",
      without("name"),
      without("content"),
      without("metaData"),
      without("imageIdList"),
      without("thumbnailPath"),
      with("metaData", "{\"n\":1}"),  // an object given as a text
      with("content", 5),
      with("imageIdList", "y"),
      with("imageIdList", json::array({"y", 1})),
      // The list file could not give these ids back.
      with("imageIdList", json::array({"y,z"})),
      with("imageIdList", json::array({"y\nz"})),
  };
  for (const std::string& c : cases) {
    EXPECT_FALSE(s.manager.SaveSvg(c)) << c;
    // Compared after each case, so the message names the request that wrote something.
    EXPECT_EQ(snapshot(s.base.path()), before) << c;
  }
}

TEST(SvgManager, RefusedNamesCreateReadAndDeleteNothing) {
  Store s;
  // Whole layouts where each name would lead if it were joined as it is.
  const auto plant = [](const std::string& folder) {
    sdktest::writeFile(folder + "/content.svg", "<svg>planted</svg>");
    sdktest::writeFile(folder + "/metadata.json", "{}");
    sdktest::writeFile(folder + "/image_id_list.txt", "p");
  };
  const std::string absolute = s.outside / "abs";
  // One byte over the limit, which counts bytes and not letters. The folder planted under this
  // name needs a file system that accepts it.
  const std::string longName(CSvg::kMaxNameBytes + 1, 'n');
  struct Case {
    std::string name;
    std::string plantedAt;  // "" when nothing is planted for it
  };
  // Each second value is where plain joining would lead: ".." from svgs to the base folder, "." to
  // svgs itself, an absolute path to itself. The name with a zero byte is built with an explicit
  // length, as the literal would otherwise end at the zero; cut there it would be "a", so that is
  // where its layout is planted.
  const Case cases[] = {
      {"../x", s.base / "x"},
      {"a/b", s.svgs + "/a/b"},
      {absolute, absolute},
      {"..", s.base.path()},
      {".", s.svgs},
      {"", ""},
      {std::string("a\0b", 3), s.svgs + "/a"},
      {"a\\b", s.svgs + "/a\\b"},
      {"a:b", s.svgs + "/a:b"},
      {longName, s.svgs + "/" + longName},
      // Names that would show as something else in every list they are shown in.
      {"a\nb", s.svgs + "/a\nb"},
      {"tab\there", s.svgs + "/tab\there"},
      {"del\x7f", s.svgs + "/del\x7f"},
      {"next\xC2\x85line", s.svgs + "/next\xC2\x85line"},       // U+0085, a C1 control
      {"\xE2\x80\xAEgpj.svg", s.svgs + "/\xE2\x80\xAEgpj.svg"},  // U+202E, right-to-left override
      {"\xE2\x81\xA7isolated", s.svgs + "/\xE2\x81\xA7isolated"},  // U+2067, right-to-left isolate
  };
  for (const Case& c : cases)
    if (!c.plantedAt.empty()) plant(c.plantedAt);
  // Taken after all the planting, so any later difference comes from the manager's calls.
  const auto before = snapshot(s.base.path());
  const auto outsideBefore = snapshot(s.outside.path());
  // Each name is tried for saving, loading and deleting: a save must not replace the planted
  // layout, a load must not reveal it, and a delete must not remove it.
  for (const Case& c : cases) {
    EXPECT_FALSE(s.manager.SaveSvg(layout(c.name, "<svg>new</svg>", json::object(), {"q"}, ""))) << c.name;
    EXPECT_EQ(s.manager.LoadSvg(named(c.name)), "svg doesn't exist") << c.name;
    EXPECT_EQ(s.manager.DeleteSavedSvg(named(c.name)), "svg doesn't exist") << c.name;
  }
  EXPECT_EQ(snapshot(s.base.path()), before);
  EXPECT_EQ(snapshot(s.outside.path()), outsideBefore);
  // The longest name that is allowed is a layout like any other.
  const std::string longest(longName.size() - 1, 'n');
  ASSERT_TRUE(s.manager.SaveSvg(layout(longest, "<svg/>", json::object(), {}, "")));
  EXPECT_EQ(json::parse(s.manager.LoadSvg(named(longest)))["name"], longest);
  // Letters of any script are names, right-to-left ones too.
  for (const std::string name : {"Ünï 写真", "\xD8\xB5\xD9\x88\xD8\xB1 2"}) {
    ASSERT_TRUE(s.manager.SaveSvg(layout(name, "<svg/>", json::object(), {}, ""))) << name;
    EXPECT_EQ(json::parse(s.manager.LoadSvg(named(name)))["name"], name);
  }
}

TEST(SvgManager, ListsPagesInFolderOrderSkippingWhatIsNoLayout) {
  Store s;
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(s.manager.SaveSvg(layout("L" + std::to_string(i), "<svg/>", {{"i", i}}, {}, "")));
  // Neither is a layout: one lacks its metadata, one holds metadata that is not JSON.
  sdktest::writeFile(s.svgs + "/no-metadata/content.svg", "<svg/>");
  sdktest::writeFile(s.svgs + "/bad-metadata/metadata.json", "{");
  sdktest::writeFile(s.svgs + "/loose.txt", "x");
  std::vector<std::string> order;
  // The planted folders start with other letters, so the first letter picks out the five real
  // layouts. Their order is taken from the folder, as the list is expected to follow it unsorted.
  for (const std::string& name : folderOrder(s.svgs))
    if (name[0] == 'L') order.push_back(name);
  ASSERT_EQ(order.size(), 5u);

  struct Case {
    std::string request;
    int offset, count;               // as the answer echoes them
    std::vector<size_t> expected;  // positions in `order`
  };
  // Offsets count layouts, so the two damaged folders and the loose file take up no position.
  // Numbers given as text are accepted, a count running past the end gives what is left, and an
  // offset past the end gives an empty page that is still a success.
  const Case cases[] = {
      {R"({"offset":2,"count":2})", 2, 2, {2, 3}},
      {R"({"offset":0,"count":9})", 0, 9, {0, 1, 2, 3, 4}},
      {R"({"offset":4,"count":3})", 4, 3, {4}},
      {R"({"offset":"1","count":"2"})", 1, 2, {1, 2}},
      {R"({"offset":0,"count":0})", 0, 0, {}},
      {R"({"offset":7,"count":2})", 7, 2, {}},
  };
  for (const Case& c : cases) {
    const json answer = json::parse(s.manager.GetSavedSVGList(c.request));
    EXPECT_EQ(answer["result"], "true") << c.request;
    EXPECT_EQ(answer["offset"], c.offset) << c.request;
    EXPECT_EQ(answer["count"], c.count) << c.request;
    // totalCount is the number of items in this answer, not of all layouts: offset 2 with count 2
    // gives 2, although five are stored.
    EXPECT_EQ(answer["totalCount"], c.expected.size()) << c.request;
    ASSERT_EQ(answer["items"].size(), c.expected.size()) << c.request;
    for (size_t k = 0; k < c.expected.size(); ++k) {
      const std::string name = order[c.expected[k]];
      // The number in the name is the one stored in the metadata, so "L3" has to come with
      // {"i":3}. This ties each item's metadata to its own folder.
      EXPECT_EQ(answer["items"][k], json({{"metaData", {{"i", std::stoi(name.substr(1))}}},
                                          {"name", name},
                                          {"thumbnailPath", ""}}))
          << c.request;
    }
  }
  EXPECT_EQ(s.manager.GetSavedSVGList(R"({"count":2})"),
            R"({"code":2002,"count":0,"items":[],"message":"Argument error","offset":0,"result":"false","totalCount":0})");
  // The offset could be read, so the failure echoes it as 3, while `true` is not taken as a number
  // and the count stays 0.
  EXPECT_EQ(s.manager.GetSavedSVGList(R"({"offset":3,"count":true})"),
            R"({"code":2002,"count":0,"items":[],"message":"Argument error","offset":3,"result":"false","totalCount":0})");
}

TEST(SvgManager, DamagedLayoutFoldersAreReadWithoutWritingAnything) {
  Store s;
  sdktest::writeFile(s.svgs + "/no-content/metadata.json", R"({"m":2})");
  sdktest::writeFile(s.svgs + "/no-metadata/content.svg", "<svg/>");
  sdktest::writeFile(s.svgs + "/no-metadata/image_id_list.txt", "x");
  // A folder stands where the content file should be.
  sdktest::fs::create_directories(s.svgs + "/content-is-a-folder/content.svg");
  sdktest::writeFile(s.svgs + "/content-is-a-folder/metadata.json", "{}");
  sdktest::writeFile(s.outside / "secret.svg", "secret");
  sdktest::writeFile(s.svgs + "/linked/metadata.json", "{}");
  sdktest::fs::create_symlink(s.outside / "secret.svg", s.svgs + "/linked/content.svg");
  sdktest::fs::create_directory_symlink(s.svgs + "/no-content", s.svgs + "/link-to-layout");
  const auto before = snapshot(s.base.path());

  // Metadata alone makes a folder a layout; the content, list and thumbnail it lacks are answered
  // as empty.
  EXPECT_EQ(s.manager.LoadSvg(named("no-content")),
            R"({"content":"","imageIdList":[],"metaData":{"m":2},"name":"no-content","thumbnailPath":""})");
  // The reverse case: content and a list without metadata are no layout.
  EXPECT_EQ(s.manager.LoadSvg(named("no-metadata")), "svg doesn't exist");
  EXPECT_EQ(json::parse(s.manager.LoadSvg(named("content-is-a-folder")))["content"], "");
  // The link is not followed, so the content is empty and not the text of the file outside.
  EXPECT_EQ(json::parse(s.manager.LoadSvg(named("linked")))["content"], "");
  EXPECT_EQ(s.manager.LoadSvg(named("link-to-layout")), "svg doesn't exist");
  // The three are no-content, content-is-a-folder and linked. The folder without metadata and the
  // link to a layout folder are left out.
  EXPECT_EQ(json::parse(s.manager.GetSavedSVGList(R"({"offset":0,"count":9})"))["totalCount"], 3);
  EXPECT_EQ(snapshot(s.base.path()), before);
}

TEST(SvgManager, OnlyAJpegFileBecomesTheThumbnail) {
  Store s;
  // Nothing writes to this FIFO, so an ordinary blocking open for reading would wait for ever and
  // hang the test.
  ASSERT_EQ(::mkfifo((s.outside / "fifo").c_str(), 0600), 0);
  sdktest::fs::create_directories(s.outside / "folder");
  struct Case {
    std::string label;
    std::string path;
    bool copied;
  };
  // The file's first bytes decide and its name does not: a JPEG called t.bin is copied, while a
  // PNG called p.jpg is not. The two bytes FF D8 on their own are too few.
  const Case cases[] = {
      {"a JPEG file", s.thumbnail("t.jpg", kJpeg), true},
      {"a JPEG under another name", s.thumbnail("t.bin", kJpeg), true},
      {"no path", "", false},
      {"a missing file", s.outside / "missing.jpg", false},
      {"a PNG file", s.thumbnail("p.jpg", "\x89PNG\r\n\x1a\n"), false},
      {"a text", s.thumbnail("notes.jpg", "not an image"), false},
      {"a marker alone", s.thumbnail("short.jpg", "\xFF\xD8"), false},
      {"an empty file", s.thumbnail("empty.jpg", ""), false},
      {"a folder", s.outside / "folder", false},
      {"a FIFO", s.outside / "fifo", false},
  };
  for (const Case& c : cases) {
    // The save succeeds whether or not the thumbnail can be used. All cases save under the same
    // name, so the copy made by the first two must also disappear when the next save brings none.
    ASSERT_TRUE(s.manager.SaveSvg(layout("t", "<svg/>", json::object(), {}, c.path))) << c.label;
    const json loaded = json::parse(s.manager.LoadSvg(named("t")));
    if (c.copied) {
      EXPECT_EQ(loaded["thumbnailPath"], s.svgs + "/t/thumbnail.jpg") << c.label;
      EXPECT_EQ(s.file("t", "thumbnail.jpg"), kJpeg) << c.label;
    } else {
      EXPECT_EQ(loaded["thumbnailPath"], "") << c.label;
      EXPECT_FALSE(sdktest::exists(s.svgs + "/t/thumbnail.jpg")) << c.label;
    }
  }
}

// A save killed at any moment leaves the old layout or the new one, never a
// mix of their files and never a layout of its own.
TEST(SvgManager, KilledSaveLeavesTheOldLayoutOrTheNew) {
  Store s;
  // fork() copies only the calling thread, so a lock held by another thread at that moment would
  // stay locked in the child for ever.
  CApplicationContext::getInstance().stop();  // no thread of ours runs beside fork()
  // The large content makes each save longer, which gives the kill more chance to land inside one.
  const std::string pad(200000, 'p');
  const auto version = [&](int n) {
    const std::string tag = std::to_string(n);
    return layout("k", "<svg n=\"" + tag + "\">" + pad + "</svg>", {{"n", n}}, {"img" + tag},
                  s.thumbnail("t" + tag + ".jpg", kJpeg + tag));
  };
  // The content, image list and metadata all carry the number n, so a mix of two versions equals
  // neither expected text.
  const auto expected = [&](int n) {
    const std::string tag = std::to_string(n);
    return json{{"content", "<svg n=\"" + tag + "\">" + pad + "</svg>"},
                {"imageIdList", {"img" + tag}},
                {"metaData", {{"n", n}}},
                {"name", "k"},
                {"thumbnailPath", s.svgs + "/k/thumbnail.jpg"}}
        .dump();
  };
  // Each round's saver alternates between two versions, so that every save
  // it is killed in replaces one layout with another.
  constexpr int kRounds = 25;
  std::vector<std::string> saves;
  // Versions 0 to 51 for 25 rounds: the last round uses 50 and 51. They and their thumbnails are
  // made before any fork, so the child does nothing but save.
  for (int n = 0; n < 2 * kRounds + 2; ++n) saves.push_back(version(n));
  ASSERT_TRUE(s.manager.SaveSvg(saves[0]));
  // How long one save takes here: the kills are spread over two of them.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(s.manager.SaveSvg(saves[1]));
  // The span is in microseconds, and the added 1 keeps the remainder below from dividing by zero
  // on a very fast machine.
  const auto span = 2 * std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count() + 1;

  // A fixed seed gives the same series of numbers in each run, though the delays also depend on
  // the measured span.
  std::mt19937 random(11);
  for (int round = 1; round <= kRounds; ++round) {
    const int first = 2 * round, second = 2 * round + 1;
    int saved[2];
    ASSERT_EQ(::pipe(saved), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(saved[0]);
      // The child never returns into the test framework: it saves until it is killed, or leaves
      // through _exit if the pipe fails.
      for (int i = 0;; ++i) {
        SvgManager().SaveSvg(saves[static_cast<size_t>(i % 2 == 0 ? first : second)]);
        // One byte for each finished save; the parent waits for the first of them.
        if (::write(saved[1], "s", 1) != 1) ::_exit(1);
      }
    }
    ::close(saved[1]);
    // One whole save first, then the kill lands somewhere in a later one.
    char byte = 0;
    // The parent has closed its own writing end, so a child that dies early makes read return 0
    // instead of blocking. After this byte the layout is of this round, which is why only `first`
    // and `second` are allowed below.
    ASSERT_EQ(::read(saved[0], &byte, 1), 1) << "round " << round;
    ::usleep(static_cast<useconds_t>(random() % static_cast<uint64_t>(span)));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(saved[0]);

    const std::string loaded = s.manager.LoadSvg(named("k"));
    EXPECT_TRUE(loaded == expected(first) || loaded == expected(second)) << "round " << round;
    const json list = json::parse(s.manager.GetSavedSVGList(R"({"offset":0,"count":9})"));
    // Exactly one item, so a half-written folder beside the layout is never listed.
    ASSERT_EQ(list["items"].size(), 1u) << "round " << round;
    EXPECT_EQ(list["items"][0]["name"], "k");
  }
  // What the killed savers left beside the layout goes with the next save.
  ASSERT_TRUE(s.manager.SaveSvg(saves[0]));
  EXPECT_EQ(folderOrder(s.svgs), std::vector<std::string>{"k"});
}

// A clean-up that starts while a layout is being saved keeps what the new
// layout lists, as it keeps what every saved layout lists.
TEST(SvgManager, CleanUpBesideASaveKeepsEveryListedImage) {
  sdktest::TempDir dir;
  KrelController& controller = KrelController::getInstance();
  ASSERT_TRUE(controller.InitSdk(R"({"basePath":")" + dir.path() + R"(/sdk"})"));
  CApplicationContext& context = CApplicationContext::getInstance();
  // Stopping the context ends the clean-up that InitSdk began, so it cannot delete the files
  // written next.
  context.stop();  // the run of InitSdk is over
  const std::string image = dir / "sdk/image/";
  for (const char* name : {"img-1.jpg", "img-2_orig.tmp", "img-new.jpg", "stray.jpg"})
    sdktest::writeFile(image + name, "x");
  ASSERT_EQ(controller.SaveSVG(layout("one", "<svg/>", json::object(), {"img-1"}, "")), "1");
  // "img-9" has no file, and the file kept for "img-2" is called img-2_orig.tmp, so an identifier
  // protects more than a plain .jpg of its name.
  ASSERT_EQ(controller.SaveSVG(layout("two", "<svg/>", json::object(), {"img-2", "img-9"}, "")), "1");

  {
    // Held as a save holds it; the run waits to read the lists until the save is in place.
    std::unique_lock save(KrelController::svgMutex);
    std::thread run([&] { context.cleanDirectoriesProc(CApplicationContext::CLEANUP_FULL); });
    // Saves through SvgManager directly, as this thread already holds the mutex that goes with a
    // save.
    const bool saved = SvgManager().SaveSvg(layout("new", "<svg/>", json::object(), {"img-new"}, ""));
    // Unlocked before the join, or the clean-up would wait for the mutex while this thread waited
    // for the clean-up.
    save.unlock();
    run.join();
    // Checked only after the join: a failed ASSERT returns at once, and destroying a thread that
    // is still joinable ends the whole program.
    ASSERT_TRUE(saved);
  }
  for (const char* kept : {"img-1.jpg", "img-2_orig.tmp", "img-new.jpg"})
    EXPECT_TRUE(sdktest::exists(image + kept)) << kept;
  // No layout lists this file, so its removal shows that the clean-up did run and did not simply
  // keep everything.
  EXPECT_FALSE(sdktest::exists(image + "stray.jpg"));
  EXPECT_EQ(json::parse(controller.GetSavedSVGList(R"({"offset":0,"count":9})"))["totalCount"], 3);
  controller.TermSDK();
}

TEST(SvgManager, RequestsAnswerTheirOwnFailures) {
  KrelController& controller = KrelController::getInstance();
  // Another test may have left the shared controller started, so it is terminated first to make
  // the calls before InitSdk meaningful.
  controller.TermSDK();
  const std::string listFailure =
      R"({"code":2001,"count":0,"items":[],"message":"Init error","offset":0,"result":"false","totalCount":0})";
  const std::string argumentFailure =
      R"({"code":2002,"count":0,"items":[],"message":"Argument error","offset":0,"result":"false","totalCount":0})";
  // Pairs a controller method with its answer before InitSdk and its answer to broken JSON
  // afterwards.
  struct Case {
    std::string (KrelController::*request)(std::string);
    std::string beforeInit;
    std::string notJson;
  };
  const Case cases[] = {
      {&KrelController::SaveSVG, "0", "0"},
      {&KrelController::GetSavedSVGList, listFailure, argumentFailure},
      {&KrelController::LoadSVG, "svg doesn't exist", "svg doesn't exist"},
      {&KrelController::DeleteSavedSVG, "svg doesn't exist", "svg doesn't exist"},
  };
  sdktest::TempDir dir;
  // The request itself is well formed, so the answers here come from the SDK not being started.
  for (const Case& c : cases) EXPECT_EQ((controller.*c.request)(named("a")), c.beforeInit);
  ASSERT_TRUE(controller.InitSdk(R"({"basePath":")" + dir.path() + R"(/sdk"})"));
  // Only the list tells the two failures apart, by code 2001 or 2002; the other three give the
  // same answer in both situations.
  for (const Case& c : cases) EXPECT_EQ((controller.*c.request)("{"), c.notJson);
  controller.TermSDK();
}
