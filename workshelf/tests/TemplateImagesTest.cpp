/*
 * Checks how photos and template images are read, checked and answered, with real files in a fresh
 * folder per test. Some tests call the Workshelf functions directly and name the folder to work
 * in; others go through run(), which hands a command name and JSON text to execute and compares
 * the text that comes back. The fixtures make each image in memory, so a result is compared with
 * the very bytes that were wrapped or with a size chosen beforehand. Tests that depend on the
 * monitor settings keep a ScopedDataHome alive during the call.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "TempDir.h"
#include "platform/crypto/Base64.h"
#include "workshelf/commands/Exports.h"
#include "workshelf/tests/fixtures/ImageFixtures.h"
#include "workshelf/works/PathRules.h"
#include "workshelf/works/store/Workshelf.h"

using namespace orvane::workshelf;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The answer is copied before freeReturnValue releases it. A null answer becomes "<null>", so a
// comparison can tell it from an empty one.
std::string run(const char* name, const std::string& params) {
  char* text = execute(name, params.c_str());
  std::string answer = text ? text : "<null>";
  freeReturnValue(text);
  return answer;
}

// Points the layer's settings at a temporary folder for one test.
class ScopedDataHome {
 public:
  // The old value is copied before setenv, which may invalidate the pointer from getenv. had_
  // tells an unset variable from one set to an empty text, so that the destructor can restore
  // either.
  explicit ScopedDataHome(const std::string& dir) {
    const char* old = std::getenv("XDG_DATA_HOME");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
  }
  // The environment is shared by the whole process, so later tests would otherwise look for
  // settings in a folder that is gone. Declared after its TempDir, this object is destroyed first.
  ~ScopedDataHome() {
    if (had_) setenv("XDG_DATA_HOME", old_.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
  }

 private:
  bool had_ = false;
  std::string old_;
};

// rfind from position 0 can match only at the start, which makes it a prefix test. EXPECT does not
// leave the function, hence the second check. Bytes that fail to decode also give "" but report
// nothing here, so a caller must compare the result with something that is not empty.
std::string decodeDataUrl(const std::string& url, const std::string& prefix) {
  EXPECT_EQ(url.rfind(prefix, 0), 0u) << url.substr(0, 40);
  if (url.rfind(prefix, 0) != 0) return "";
  const auto bytes = platform::crypto::base64Decode(url.substr(prefix.size()));
  return bytes ? std::string(bytes->begin(), bytes->end()) : "";
}

}  // namespace

TEST(PathRules, RelativePathsStayBelowTheirFolder) {
  for (const char* good : {"images/a.png", "images\\a.png", "./a.vqk", "a/./b.png"}) {
    EXPECT_TRUE(isSafeRelativePath(good)) << good;
  }
  // Parent steps are refused, not resolved: "a\\..\\b" would end at b inside the folder and still
  // fails. Both slash forms separate parts, and a path that names only the folder itself is no
  // file path.
  for (const char* bad : {"", "/etc/passwd", "\\x", "../a.png", "images/../../a.png", "a\\..\\b", "c:a.png",
                          "C:\\a.png", "a.png:stream", ".", "./"}) {
    EXPECT_FALSE(isSafeRelativePath(bad)) << bad;
  }
}

TEST(TemplateImages, RegistersPhotosUntilOneIsNoImage) {
  TempDir dir;
  const std::string pictures = dir.str("work/pictures");
  fixtures::writeFile(dir.str("a.jpg"), fixtures::makeJpeg(40, 30));
  // This PNG has no extension, so its type can only come from its bytes; the stored copy is then
  // named by the image id alone.
  fixtures::writeFile(dir.str("b"), fixtures::makePng(8, 6));
  fixtures::writeFile(dir.str("text.jpg"), "not an image");

  // One original URI is given for two files: the first photo takes it, and the second falls back
  // to its own source path.
  const json ok = json::parse(
      Workshelf::registImagesInto(pictures, {dir.str("a.jpg"), dir.str("b")}, {"cloud://a"}));
  // ok is const, and indexing a const json array past its end is undefined, so a short answer must
  // end the test here.
  ASSERT_EQ(ok["data"].size(), 2u);
  const json& a = ok["data"][0];
  EXPECT_EQ(a["width"], 40);
  EXPECT_EQ(a["height"], 30);
  EXPECT_EQ(a["properties"]["ORIGINAL_PRINT_IMAGE_WIDTH"], "40");
  EXPECT_EQ(a["originalUri"], "cloud://a");
  EXPECT_EQ(a["originalFileSize"], static_cast<int64_t>(fs::file_size(dir.str("a.jpg"))));
  EXPECT_GT(a["originalTimeStamp"].get<int64_t>(), 0);
  EXPECT_EQ(a["path"], pictures + "/" + a["imageId"].get<std::string>() + ".jpg");
  EXPECT_EQ(fixtures::readFile(a["path"]), fixtures::readFile(dir.str("a.jpg")));
  EXPECT_EQ(ok["data"][1]["originalUri"], dir.str("b"));
  EXPECT_EQ(ok["data"][1]["path"], pictures + "/" + ok["data"][1]["imageId"].get<std::string>());

  // Clearing the folder makes the count below meaningful: a.jpg is stored before text.jpg fails,
  // and that one copy stays, so a failed list is not rolled back.
  fs::remove_all(pictures);
  EXPECT_EQ(Workshelf::registImagesInto(pictures, {dir.str("a.jpg"), dir.str("text.jpg")}, {}),
            R"({ "errorCode" : "10027330", "errorMessage" : "Workshelf regist image get w/h failed." })");
  EXPECT_EQ(std::distance(fs::directory_iterator(pictures), fs::directory_iterator()), 1);
  EXPECT_EQ(Workshelf::registImagesInto(pictures, {}, {}), R"({"data":[]})");
  // An image id that would leave the pictures folder is refused.
  EXPECT_EQ(Workshelf::registImageInto(pictures, "../x", dir.str("a.jpg"), ""), "");
}

TEST(TemplateImages, PreviewsBecomeDataUrls) {
  TempDir dir;
  const std::string png = fixtures::makePng(20, 10);
  const std::string jpeg = fixtures::makeJpeg(4000, 3000);
  fixtures::writeFile(dir.str("templates/images/a.vqk"), fixtures::makeVqk(png, 2));
  fixtures::writeFile(dir.str("templates/images/b.qbjpeg"), fixtures::scramble(jpeg));
  // The same bytes as a.vqk under an upper-case extension; this entry keeps its url, so the
  // extension is matched with its case.
  fixtures::writeFile(dir.str("templates/images/C.VQK"), fixtures::makeVqk(png, 2));
  fixtures::writeFile(dir.str("templates/images/bad.vqk"), "broken");
  // A valid container outside the templates folder: it would decode if it were reached, so an
  // unchanged url shows that the path was refused.
  fixtures::writeFile(dir.str("outside.vqk"), fixtures::makeVqk(png, 2));
  fixtures::writeFile(dir.str("settings/Orvane/platform.json"),
                      R"({"monitors":[{"left":0,"top":0,"right":1920,"bottom":1080},)"
                      R"({"left":1920,"top":0,"right":3200,"bottom":1024}]})");
  ScopedDataHome home(dir.str("settings"));

  std::vector<JsonNode> list;
  for (const char* path : {"images/a.vqk", "images/b.qbjpeg", "images/C.VQK", "images/bad.vqk", "../outside.vqk",
                           "images/plain.png"}) {
    list.emplace_back(json{{"viewImagePath", path}, {"url", "old"}}.dump());
  }
  const json answer = json::parse(Workshelf::templateImagesIn(dir.str("templates"), list));
  ASSERT_EQ(answer.size(), 6u);
  EXPECT_EQ(decodeDataUrl(answer[0]["url"], "data:image/png;base64,"), png);
  const auto decoded = fixtures::readJpeg(decodeDataUrl(answer[1]["url"], "data:image/jpeg;base64,"));
  // Scaling goes in eighths: 2/8 of 3000 would give 750, below the limit of 1080, so 3/8 is the
  // smallest step that still covers the screen.
  EXPECT_EQ(decoded.height, 1125);  // the limit of the larger screen, 1080: 3/8 of 3000
  // An entry that cannot be converted keeps its old url and its place, and does not stop the
  // others.
  for (size_t i = 2; i < 6; ++i) EXPECT_EQ(answer[i]["url"], "old") << i;
  EXPECT_EQ(answer[0]["viewImagePath"], "images/a.vqk");
}

TEST(TemplateImages, ScreenLimitFromTheMonitors) {
  TempDir dir;
  ScopedDataHome home(dir.str());
  struct Row {
    const char* settings;
    int32_t limit;
  };
  // A monitor counts with its shorter edge, and the largest of these is the limit: 1080 and 1024
  // give 1080. An incomplete monitor does not change the result, an empty list leaves the lowest
  // int32_t, and a value that is no list gives 0.
  const Row rows[] = {
      {"{}", 1080},
      {R"({"monitors":[{"left":0,"top":0,"right":1920,"bottom":1080},{"left":0,"top":0,"right":1280,"bottom":1024}]})",
       1080},
      {R"({"monitors":[{"left":0,"top":0,"right":1280,"bottom":1024},{"left":5}]})", 1024},
      {R"({"monitors":[]})", INT32_MIN},
      {R"({"monitors":false})", 0},
  };
  // The file is rewritten for each row, so a limit remembered from an earlier row would fail.
  for (const Row& r : rows) {
    fixtures::writeFile(dir.str("Orvane/platform.json"), r.settings);
    EXPECT_EQ(getLongestShortEdgeLengthInScreens(), r.limit) << r.settings;
  }
}

TEST(TemplateImageCommands, AnswerTheirRealOutcome) {
  TempDir dir;
  const std::string png = fixtures::makePng(12, 9);
  fixtures::writeFile(dir.str("a.vqk"), fixtures::makeVqk(png, 2));
  fixtures::writeFile(dir.str("b.qbjpeg"), fixtures::scramble(fixtures::makeJpeg(64, 48)));
  fixtures::writeFile(dir.str("bad.vqk"), "broken");

  const std::string base64 = run("decodeTemplateImage", json{{"path", dir.str("a.vqk")}}.dump());
  const auto bytes = platform::crypto::base64Decode(base64);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), png);
  // For a single image a broken container answers an empty text, while the list command below
  // answers an error object.
  EXPECT_EQ(run("decodeTemplateImage", json{{"path", dir.str("bad.vqk")}}.dump()), "");

  // The upper-case entry is passed over without an error: the command still answers "{}" and
  // writes no file for it.
  const json good = {{"printImgList",
                      {{{"path", dir.str("a.vqk")}, {"url", dir.str("a.png")}},
                       {{"path", dir.str("b.qbjpeg")}, {"url", dir.str("b.jpg")}},
                       {{"path", dir.str("A.VQK")}, {"url", dir.str("never.png")}}}},
                     {"isPreview", false}};
  EXPECT_EQ(run("decodeTemplateImages", good.dump()), "{}");
  EXPECT_EQ(fixtures::readFile(dir.str("a.png")), png);
  EXPECT_EQ(fixtures::readJpeg(fixtures::readFile(dir.str("b.jpg"))).width, 64);
  EXPECT_FALSE(fs::exists(dir.str("never.png")));

  const json bad = {{"printImgList", {{{"path", dir.str("bad.vqk")}, {"url", dir.str("bad.png")}}}}};
  const std::string answer = run("decodeTemplateImages", bad.dump());
  EXPECT_EQ(json::parse(answer)["errorCode"], "10027340");
  EXPECT_FALSE(fs::exists(dir.str("bad.png")));

  const std::string id = json::parse(run("createImageId", "{}"))["imageId"];
  EXPECT_EQ(id.size(), 36u);
  // A work id that is not a single name names no work.
  EXPECT_EQ(json::parse(run("registImages", json{{"workId", "../x"}, {"selectedImages", {dir.str("a.vqk")}}}.dump()))
                ["errorCode"],
            "10027330");
}

TEST(TemplateImageCommands, CheckSvgAnswersInvalidSvg) {
  TempDir dir;
  fixtures::writeFile(dir.str("ok.svg"), "<svg xmlns='http://www.w3.org/2000/svg'><rect/></svg>");
  fixtures::writeFile(dir.str("bad.svg"), "<svg xmlns='http://www.w3.org/2000/svg'>\n<script/></svg>");
  const std::string invalid = R"({ "errorCode" : "10021402", "errorMessage" : "Invalid SVG." })";
  EXPECT_EQ(run("checkSVG", json{{"svgs", {dir.str("ok.svg")}}}.dump()), "{}");
  // One bad file makes the answer for the whole list invalid, and the answer does not tell which
  // file it was.
  EXPECT_EQ(run("checkSVG", json{{"svgs", {dir.str("ok.svg"), dir.str("bad.svg")}}}.dump()), invalid);
  EXPECT_EQ(run("checkSVG", "{}"), "{}");
  // An entry that is not a text refuses the list whole, not only what follows it.
  EXPECT_EQ(run("checkSVG", json{{"svgs", {dir.str("ok.svg"), 5, dir.str("bad.svg")}}}.dump()), invalid);
  EXPECT_EQ(run("checkSVG", json{{"svgs", {dir.str("ok.svg"), nullptr}}}.dump()), invalid);
}
