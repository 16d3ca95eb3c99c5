/*
 * Drives the SDK through its controller, from a photo on disk to a print image, its preview and
 * its final BMP, and tests the sizing and thumbnail code of PrintImage directly. Most tests start
 * an SDK on a temporary folder, wait for its first clean-up, send JSON requests and then compare
 * answers, decoded pixels or the files in the work folders. The controller is one object for the
 * whole process, so an SDK has to be terminated before the next one starts. Correction settings
 * stay with a print image id, which is why a test can change them step by step and look at a
 * preview after each change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <nlohmann/json.hpp>

#include "ImagingFixtures.h"
#include "SdkTestSupport.h"
#include "platform/crypto/Base64.h"
#include "printkit/base/ApplicationContext.h"
#include "printkit/images/OutputFile.h"
#include "printkit/images/PrintImage.h"
#include "printkit/sdk/KrelController.h"
#include "testbed/pictures/RedEyePortrait.h"

namespace fx = imagingfixtures;
using namespace orvane::sdk::rendering;
using images::PrintImage;
using Json = nlohmann::json;

namespace {

// A single instance serves every test, so whatever one test leaves started is still there for the
// next.
KrelController& controller() { return KrelController::getInstance(); }

// An SDK started on a fresh base folder whose first clean-up has ended.
struct Sdk {
  // Must stay declared before base: members are initialised in the order of their declaration, and
  // base is built from this path.
  sdktest::TempDir dir;
  std::string base = dir / "sdk";
  // The extra text is pasted in before the closing brace, so it has to begin with a comma and hold
  // complete JSON members, as in ,"createImage":{...}.
  explicit Sdk(const std::string& extra = "") {
    // Ends an SDK that an earlier test may have left running before this one starts on its own
    // folder.
    controller().TermSDK();
    EXPECT_TRUE(controller().InitSdk(R"({"basePath":")" + base + R"(","imagepress":{"cancelRenderingFilePath":"/cancel.flag"})" + extra + "}"));
    // Requests such as CreateImage answer 2001 until the first clean-up is over, so without this
    // wait the tests would race against it.
    CApplicationContext::getInstance().waitIdle();
  }
  // The body runs before the members are destroyed, so the SDK has stopped by the time its folder
  // goes.
  ~Sdk() { controller().TermSDK(); }
  // The file name holds only the size: a second photo of the same size in one test overwrites the
  // first, whatever its pattern.
  std::string photo(uint32_t width, uint32_t height, fx::Pattern pattern = {}) {
    const std::string path = dir / ("photo" + std::to_string(width) + "x" + std::to_string(height) + ".jpg");
    fx::writeFile(path, fx::jpeg(width, height, {}, pattern ? pattern : fx::gradientOf(width, height)));
    return path;
  }
  Json create(const std::string& photo, int shortSize, const Json& extra = Json::object()) {
    Json request = {{"url", photo}, {"shortSize", shortSize}};
    // Members of extra win over the two defaults when they share a key.
    request.update(extra);
    return Json::parse(controller().CreateImage(request.dump()));
  }
  // The files of the two work folders.
  std::vector<std::string> workFiles() const {
    std::vector<std::string> names;
    for (const char* folder : {"/image", "/svgs"}) {
      std::error_code ec;
      // With an error code the iterator of a missing folder is simply the end, so a folder that
      // does not exist counts as empty instead of throwing.
      for (const auto& e : sdktest::fs::directory_iterator(base + folder, ec))
        names.push_back(std::string(folder) + "/" + e.path().filename().string());
    }
    return names;
  }
};

// The pixels of a data URL's JPEG.
std::vector<uint8_t> pixelsOf(const std::string& url, uint32_t& width, uint32_t& height) {
  const std::string prefix = "data:image/jpeg;base64,";
  EXPECT_EQ(url.rfind(prefix, 0), 0u);
  // A payload that does not decode gives an empty vector and leaves width and height alone, so
  // callers start them at 0 and check the result.
  const auto bytes = platform::crypto::base64Decode(url.substr(prefix.size()));
  if (!bytes) return {};
  return fx::decodeJpeg(std::string(bytes->begin(), bytes->end()), width, height);
}

// The setters all take this body. The id goes through the JSON writer, so it is escaped where
// needed.
std::string idRequest(const std::string& id, int type, int data) {
  return Json{{"print-image-id", id}, {"processType", type}, {"data", data}}.dump();
}

std::vector<uint8_t> preview(const std::string& id, uint32_t& width, uint32_t& height) {
  const Json answer = Json::parse(controller().ImageProcessingExecNormal(Json{{"print-image-id", id}}.dump()));
  EXPECT_EQ(answer["result"], "true") << answer;
  return pixelsOf(answer.value("path", ""), width, height);
}

// How far the pixels are from grey, at most.
int colourfulness(const std::vector<uint8_t>& p) {
  // Takes the widest gap between two channels of any pixel: grey gives 0, and {100, 60, 180} gives
  // 120. One coloured pixel is enough to raise it, so a low result speaks for the whole picture.
  int most = 0;
  for (size_t i = 0; i + 2 < p.size(); i += 3)
    most = std::max({most, std::abs(p[i] - p[i + 1]), std::abs(p[i + 1] - p[i + 2]), std::abs(p[i] - p[i + 2])});
  return most;
}

// The mean step between neighbours along rows: small for a soft picture.
double roughness(const std::vector<uint8_t>& p, uint32_t width) {
  double sum = 0;
  size_t n = 0;
  // Compares each byte with the same channel of the pixel to its left. The first pixel of a row is
  // skipped, since its predecessor in memory is the end of the row above. The picture must be at
  // least two pixels wide, or there is nothing to divide by.
  for (size_t i = 3; i < p.size(); ++i)
    if ((i / 3) % width != 0) sum += std::abs(p[i] - p[i - 3]), ++n;
  return sum / n;
}

// The profile that counts as Adobe RGB, used as the base that the cases below alter. The version
// bytes spell "0230". A braced list of pairs that each start with a text becomes a JSON object
// here, while the lists of numbers stay arrays.
const Json kAdobeExif = {
    {"image",
     {{"WhitePoint", {0.313, 0.329}},
      {"PrimaryChromaticities", {0.64, 0.33, 0.21, 0.71, 0.15, 0.06}},
      {"YCbCrCoefficients", {0.299, 0.587, 0.114}}}},
    {"exif", {{"ExifVersion", {{"data", {48, 50, 51, 48}}}}, {"Gamma", 2.2}, {"ColorSpace", 65535}}}};

}  // namespace

// Limit "1" means no limit. "0" brings 4000 x 3000 down to 3265 x 2449, just under 8000000 pixels,
// at the same proportions. Text after a leading number is ignored, but a limit that is too small,
// negative, not a number or too large for its type is refused. The largest side applies to the
// result and not to the photo: 65501 fails unscaled, while 100000 passes once it has shrunk to
// 2828.
TEST(ImageCreation, PrintSizeAndPreviewSize) {
  struct Case {
    uint32_t width, height;
    const char* limit;
    int32_t code;
    uint32_t outWidth, outHeight;
  } cases[] = {
      {4000, 3000, "0", 0, 3265, 2449},
      {4000, 3000, "1", 0, 4000, 3000},
      {4000, 3000, "20000000", 0, 4000, 3000},
      {4000, 3000, "  12000000 pixels", 0, 4000, 3000},
      {4000, 3000, "500", 2002, 0, 0},
      {4000, 3000, "-5", 2002, 0, 0},      // no size has a negative count of pixels
      {4000, 3000, "abc", 2002, 0, 0},
      {4000, 3000, "99999999999999999999", 2002, 0, 0},
      {65500, 65500, "1", 0, 65500, 65500},  // more pixels than 32 bits count
      {65501, 40, "1", 2002, 0, 0},
      {100000, 100000, "8000000", 0, 2828, 2828},
      {31, 4000, "1", 2002, 0, 0},
  };
  for (const Case& c : cases) {
    // Sizes are compared only for accepted cases, so the zeros in the refused rows are mere
    // placeholders.
    uint32_t w = 0, h = 0;
    EXPECT_EQ(PrintImage::PrintSize(c.width, c.height, c.limit, w, h), c.code) << c.width << " " << c.limit;
    if (c.code == 0) {
      EXPECT_EQ(w, c.outWidth) << c.width << " " << c.limit;
      EXPECT_EQ(h, c.outHeight) << c.width << " " << c.limit;
    }
  }
  // The preview is never enlarged: a short size of 3000 leaves 2449 as it is, and 0 means full
  // size. Otherwise the other side follows in proportion, 3265 * 400 / 2449 = 533.
  struct PreviewCase {
    uint32_t width, height;
    int32_t shortSize;
    uint32_t outWidth, outHeight;
  } previews[] = {
      {3265, 2449, 400, 533, 400}, {2449, 3265, 400, 400, 533}, {3265, 2449, 0, 3265, 2449},
      {3265, 2449, 3000, 3265, 2449}, {500, 500, 100, 100, 100},
  };
  for (const PreviewCase& c : previews) {
    uint32_t w = 0, h = 0;
    PrintImage::PreviewSize(c.width, c.height, c.shortSize, w, h);
    EXPECT_EQ(w, c.outWidth);
    EXPECT_EQ(h, c.outHeight);
  }
}

TEST(ImageCreation, APhotoBecomesAPrintImageWithItsPreview) {
  Sdk sdk;
  const Json answer = sdk.create(sdk.photo(4000, 3000), 400);
  ASSERT_TRUE(answer.contains("id")) << answer;
  const std::string id = answer["id"];
  EXPECT_EQ(id.size(), 36u);
  // The answer gives the size of the print image and not of the preview, although the picture it
  // carries is the small one.
  EXPECT_EQ(answer["width"], 3265);
  EXPECT_EQ(answer["height"], 2449);
  uint32_t w = 0, h = 0;
  EXPECT_FALSE(pixelsOf(answer["imageData"], w, h).empty());
  EXPECT_EQ(w, 533u);
  EXPECT_EQ(h, 400u);
  // The raw file holds pixels only, three bytes each with no header or padding, so its size
  // follows exactly from the two sides.
  EXPECT_EQ(sdktest::fs::file_size(sdk.base + "/image/" + id + "_orig.tmp"), 3265u * 2449 * 3);
  EXPECT_TRUE(sdktest::exists(sdk.base + "/svgs/" + id + ".jpg"));
  // The correction layer previews it at the same size.
  EXPECT_FALSE(preview(id, w, h).empty());
  EXPECT_EQ(w, 533u);
  EXPECT_EQ(h, 400u);
}

TEST(ImageCreation, RequestsItRefuses) {
  Sdk sdk;
  const std::string photo = sdk.photo(64, 48);
  const std::string argumentError = R"({"code":2002,"message":"Argument error","result":"false"})";
  const std::string openError = R"({"code":2011,"message":"Open file error","result":"false"})";
  // A photo cut short in its data, and one cut inside its header.
  const std::string whole = sdktest::readFile(sdk.photo(64, 200));
  const std::string cut = sdk.dir / "cut.jpg", cutHeader = sdk.dir / "cut-header.jpg";
  sdktest::writeFile(cut, whole.substr(0, whole.size() / 2));
  sdktest::writeFile(cutHeader, whole.substr(0, 40));
  // The rows with a handwritten body paste the path into JSON as it stands, which works only while
  // the path has no character that needs escaping.
  struct Case {
    std::string request, answer;
  } cases[] = {
      {R"({"shortSize":10})", argumentError},
      {Json{{"url", photo}}.dump(), argumentError},
      {Json{{"url", photo}, {"shortSize", -1}}.dump(), argumentError},
      {Json{{"url", photo}, {"shortSize", 10}, {"imageSizeUpperLimit", -100}}.dump(), argumentError},
      {Json{{"url", photo}, {"shortSize", 10}, {"imageSizeUpperLimit", "x"}}.dump(), argumentError},
      {Json{{"url", photo}, {"shortSize", 10}, {"imageSizeUpperLimit", 100}}.dump(), argumentError},
      // Not whole numbers: neither 1.5 nor 1e300 is the 1 of "no limit" or a limit.
      {R"({"url":")" + photo + R"(","shortSize":10,"imageSizeUpperLimit":1.5})", argumentError},
      {R"({"url":")" + photo + R"(","shortSize":10,"imageSizeUpperLimit":1e300})", argumentError},
      {Json{{"url", sdk.dir / "missing.jpg"}, {"shortSize", 10}}.dump(), openError},
      {Json{{"url", cut}, {"shortSize", 10}}.dump(), openError},
      {Json{{"url", cutHeader}, {"shortSize", 10}}.dump(), openError},
      {"not json", argumentError},
  };
  for (const Case& c : cases) EXPECT_EQ(controller().CreateImage(c.request), c.answer) << c.request;
  // Holds for the whole table: even the photos that fail part of the way through decoding leave
  // nothing in the work folders.
  EXPECT_TRUE(sdk.workFiles().empty());
}

TEST(ImageCreation, PngIsCopiedAsIs) {
  Sdk sdk;
  // The second dot and the capital extension are deliberate: only the last part decides the kind,
  // and the copies below end in ".png".
  const std::string path = sdk.dir / "a.b.PNG";
  fx::writeFile(path, fx::png(300, 200));
  const Json answer = sdk.create(path, 100);
  ASSERT_TRUE(answer.contains("id")) << answer;
  const std::string id = answer["id"];
  EXPECT_EQ(id.rfind("asis_", 0), 0u);
  // Unlike for a JPEG, the size reported here is the scaled one: 300 x 200 with a short side of
  // 100 gives 150 x 100.
  EXPECT_EQ(answer["width"], 150);
  EXPECT_EQ(answer["height"], 100);
  EXPECT_TRUE(sdktest::exists(sdk.base + "/image/" + id + ".png"));
  EXPECT_TRUE(sdktest::exists(sdk.base + "/svgs/" + id + ".png"));
  // No data set is made for it.
  EXPECT_EQ(controller().ImageProcessingExecNormal(Json{{"print-image-id", id}}.dump()),
            R"({"code":2012,"message":"Memory error","result":"false"})");
}

TEST(ImageCreation, AdobeRgbPhotosAreConverted) {
  // The test itself, over EXIF forms.
  struct Case {
    // Edits a copy of the Adobe profile, one departure per row. The version bytes "0220" are
    // refused and "0299" accepted, and so is a list far longer than the four bytes refused, even
    // though it begins like the accepted "0230".
    std::function<void(Json&)> change;
    bool adobe;
  } cases[] = {
      {[](Json&) {}, true},
      {[](Json& e) { e["exif"]["ColorSpace"] = 1; }, false},
      {[](Json& e) { e["exif"]["ExifVersion"]["data"] = {48, 50, 50, 48}; }, false},
      {[](Json& e) { e["exif"]["ExifVersion"]["data"] = {48, 50, 57, 57}; }, true},
      {[](Json& e) { e["exif"]["ExifVersion"]["data"] = Json::array({48, 50, 51, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48}); }, false},
      {[](Json& e) { e["exif"]["Gamma"] = 2.4; }, false},
      {[](Json& e) { e["image"]["WhitePoint"] = {0.3127, 0.329}; }, false},
      {[](Json& e) { e["image"].erase("YCbCrCoefficients"); }, false},
      {[](Json& e) { e.erase("exif"); }, false},
      {[](Json& e) { e = Json::array(); }, false},
  };
  for (const Case& c : cases) {
    Json exif = kAdobeExif;
    c.change(exif);
    // Saved for the failure message, because the call below can change the EXIF data it is given.
    const Json before = exif;
    EXPECT_EQ(PrintImage::isExifAdobeRGB(&exif), c.adobe) << before;
    if (c.adobe) {
      // A match also rewrites ColorSpace from 65535 to 1, the EXIF value for sRGB, so that the
      // tags agree with the pixels after the conversion.
      EXPECT_EQ(exif["exif"]["ColorSpace"], 1);
    }
  }

  // Pure green stays pure green; a mid green is moved by the conversion.
  Sdk sdk;
  // The pure green lies on the edge of the range and may not drift. The mid green has room to
  // move, so it can show that a conversion took place at all.
  for (const fx::Rgb colour : {fx::Rgb{0, 255, 0}, fx::Rgb{60, 140, 60}}) {
    const std::string photo = sdk.dir / ("green" + std::to_string(colour[1]) + ".jpg");
    fx::writeFile(photo, fx::jpeg(64, 64, {}, fx::flat(colour)));
    std::vector<std::vector<uint8_t>> raws;
    // Each colour is created twice from the same file, first with the Adobe tags and then without
    // any, so raws[0] is the converted picture and raws[1] the plain one to compare with.
    for (const Json& exif : {kAdobeExif, Json::object()}) {
      const Json answer = sdk.create(photo, 0, {{"exifData", exif}});
      ASSERT_TRUE(answer.contains("id")) << answer;
      const std::string raw = sdktest::readFile(sdk.base + "/image/" + answer["id"].get<std::string>() + "_orig.tmp");
      raws.emplace_back(raw.begin(), raw.end());
    }
    const std::vector<uint8_t>& converted = raws[0];
    ASSERT_EQ(converted.size(), 64u * 64 * 3);
    // The pixel in row 32, column 32, byte offset (32 * 64 + 32) * 3 = 6240. The limits of 3 below
    // leave room for JPEG loss.
    const uint8_t* p = &converted[(32 * 64 + 32) * 3];
    if (colour[1] == 255) {
      EXPECT_LE(p[0], 3);
      EXPECT_GE(p[1], 252);
      EXPECT_LE(p[2], 3);
    } else {
      EXPECT_NE(converted, raws[1]);
      EXPECT_LT(p[0], raws[1][(32 * 64 + 32) * 3]);  // a wider gamut's green is greener in sRGB
    }
  }
}

TEST(ImageCreation, ArtFiltersAndToningShowInThePreview) {
  Sdk sdk;
  // The stripes are two pixels wide and the preview halves the picture, so each stripe ends up
  // about one pixel wide, which gives roughness a high starting value. The sums stay within a
  // byte: red reaches 239 at most, green 199, and blue falls no lower than 74.
  const Json created = sdk.create(sdk.photo(320, 240, [](uint32_t x, uint32_t y) {
                                    // Stripes under a colour gradient: something to soften.
                                    const uint8_t stripe = ((x / 2) % 2) ? 60 : 0;
                                    return fx::Rgb{uint8_t(100 + stripe + x / 4), uint8_t(60 + y / 3 + stripe),
                                                   uint8_t(180 - x / 3)};
                                  }),
                                  120);
  ASSERT_TRUE(created.contains("id")) << created;
  const std::string id = created["id"];
  uint32_t w = 0, h = 0;
  const std::vector<uint8_t> plain = preview(id, w, h);
  ASSERT_EQ(w, 160u);
  ASSERT_EQ(h, 120u);
  const int plainColour = colourfulness(plain);
  const double plainRough = roughness(plain, w);
  // Guards the checks that follow: if the plain preview had little colour, "colour is back" could
  // not be told from the limit of 8 for monochrome.
  ASSERT_GT(plainColour, 60);

  // The steps build on one another on the same print image. "Back" and "forward" undo and redo the
  // mono filter set before them, and soft focus is requested while mono is still on, so the order
  // may not change.
  struct Step {
    const char* what;
    std::string (KrelController::*request)(std::string);
    int type, data;
    std::function<void(const std::vector<uint8_t>&)> check;
  } steps[] = {
      {"mono", &KrelController::setArtFilterParam, 1001, 3,
       [&](const std::vector<uint8_t>& p) { EXPECT_LE(colourfulness(p), 8); }},
      {"back from mono", &KrelController::setArtFilterParam, 1003, 3,
       [&](const std::vector<uint8_t>& p) { EXPECT_GT(colourfulness(p), plainColour - 10); }},
      {"forward to mono", &KrelController::setArtFilterParam, 1004, 3,
       [&](const std::vector<uint8_t>& p) { EXPECT_LE(colourfulness(p), 8); }},
      {"soft focus", &KrelController::setArtFilterParam, 1001, 10,
       [&](const std::vector<uint8_t>& p) {
         // Colour must have returned, which shows that soft focus replaced the mono filter and was
         // not laid over it.
         EXPECT_GT(colourfulness(p), 30);
         EXPECT_LT(roughness(p, w), plainRough * 0.8);
       }},
      {"filter off", &KrelController::setArtFilterParam, 1001, 0,
       [&](const std::vector<uint8_t>& p) { EXPECT_NEAR(roughness(p, w), plainRough, plainRough * 0.1); }},
      {"sepia", &KrelController::setSepiaTransParam, 1001, 0,
       [&](const std::vector<uint8_t>& p) {
         // Every pixel warm: red over green over blue.
         size_t warm = 0;
         // The allowance of 2 absorbs rounding and JPEG loss between channels that are nearly
         // equal.
         for (size_t i = 0; i + 2 < p.size(); i += 3) warm += p[i] + 2 >= p[i + 1] && p[i + 1] + 2 >= p[i + 2];
         EXPECT_GT(warm, p.size() / 3 * 95 / 100);
         // A grey picture would pass the test for warmth, since its channels are equal; this check
         // rules it out.
         EXPECT_GT(colourfulness(p), 10);
       }},
      {"sepia back", &KrelController::setSepiaTransParam, 1003, 0,
       [&](const std::vector<uint8_t>& p) { EXPECT_GT(colourfulness(p), plainColour - 10); }},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ((controller().*s.request)(idRequest(id, s.type, s.data)), R"({"ret":"OK"})");
    // Each check gets a newly made preview, so it sees the request just sent. The lambdas refer to
    // w, which this call fills in again.
    s.check(preview(id, w, h));
  }
}

TEST(ImageCreation, RedEyeRemovalDarkensThePupilsAndLeavesTheBall) {
  Sdk sdk;
  testbed::pictures::Portrait portrait = testbed::pictures::RedEyePortrait();
  // Photo and preview are both 320 x 240, so coordinates of the portrait can be used on the
  // preview without scaling.
  const Json created = sdk.create(sdk.photo(320, 240, [&](uint32_t x, uint32_t y) {
                                    const uint8_t* p = portrait.At(int(x), int(y));
                                    return fx::Rgb{p[0], p[1], p[2]};
                                  }),
                                  240);
  ASSERT_TRUE(created.contains("id")) << created;
  const std::string id = created["id"];
  uint32_t w = 0, h = 0;
  const std::vector<uint8_t> plain = preview(id, w, h);
  ASSERT_EQ(w, 320u);
  EXPECT_EQ(controller().setAutoRedeyeRemovalParam(idRequest(id, 1001, 2)), R"({"ret":"OK"})");
  const std::vector<uint8_t> mended = preview(id, w, h);
  ASSERT_EQ(mended.size(), plain.size());
  // Beside the glint, in each pupil: the red goes; the ball keeps its colour.
  const auto at = [&](const std::vector<uint8_t>& p, int x, int y) { return &p[(size_t(y) * w + x) * 3]; };
  const int eyeY = testbed::pictures::EyeY(portrait) + 1;
  for (int eyeX : {testbed::pictures::LeftEyeX(portrait) + 1, testbed::pictures::RightEyeX(portrait) + 1}) {
    const uint8_t *before = at(plain, eyeX, eyeY), *after = at(mended, eyeX, eyeY);
    // The plain preview must show a strong red excess first, otherwise the halving below would
    // prove little. With an excess of 120, the mended pixel has to come in under 60.
    EXPECT_GT(before[0] - before[1], 100) << eyeX;
    EXPECT_LT(after[0] - after[1], (before[0] - before[1]) / 2) << eyeX;
    EXPECT_LT(after[0], before[0]) << eyeX;
  }
  // The ball is red-eye removal's counterexample: a spot outside the eyes that must come through
  // within 2 steps per channel.
  const uint8_t *ballBefore = at(plain, 285, 199), *ballAfter = at(mended, 285, 199);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(ballAfter[c], ballBefore[c], 2) << c;
  // The getter answers with this error even though a removal has been set and run.
  EXPECT_EQ(controller().getAutoRedeyeRemovalParam(Json{{"print-image-id", id}}.dump()),
            R"({"code":2003,"message":"Getting values error","result":"false"})");
}

TEST(ImageCreation, TheFinalRunWritesTheFullSizePrintImage) {
  Sdk sdk;
  const Json created = sdk.create(sdk.photo(400, 300), 100);
  const std::string id = created["id"];
  EXPECT_EQ(controller().setArtFilterParam(idRequest(id, 1001, 3)), R"({"ret":"OK"})");
  const std::string flag = sdk.base + "/cancel.flag";
  // An empty file is enough: its presence cancels the run, not its content.
  sdktest::writeFile(flag, "");
  EXPECT_EQ(controller().ImageProcessingExecFinal(id),
            R"({"code":1008,"message":"Rendering cancelled.","result":"false"})");
  EXPECT_FALSE(sdktest::exists(sdk.base + "/image/" + id + ".bmp"));
  // The flag is not cleared by the cancelled run, so it has to go before the next try. That try
  // then succeeds, which shows that a cancelled run does no lasting harm to the data set.
  sdktest::fs::remove(flag);
  EXPECT_EQ(controller().ImageProcessingExecFinal(id), R"({"ret":"OK"})");
  const std::string bmp = sdktest::readFile(sdk.base + "/image/" + id + ".bmp");
  // A row is 400 * 3 = 1200 bytes, already a multiple of four, so there is no padding: 54 + 360000
  // bytes.
  ASSERT_EQ(bmp.size(), 54u + 1200 * 300);
  // Stored row 150, column 200: 54 + 180000 + 600 = byte 180654.
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bmp.data()) + 54 + 150 * 1200 + 200 * 3;
  EXPECT_NEAR(p[0], p[1], 3);  // filter 3 is monochrome
  EXPECT_NEAR(p[1], p[2], 3);
  // The data set survives its final run: the preview loads it again.
  uint32_t w = 0, h = 0;
  EXPECT_FALSE(preview(id, w, h).empty());
}

// Every start waits for its own clean-up: a second start in the same process
// is not ready on the strength of the first.
TEST(ImageCreation, NotReadyWhileTheFirstCleanUpOfEachStartRuns) {
  // A bare folder instead of the Sdk fixture, whose constructor would wait for the very clean-up
  // that has to be caught running.
  sdktest::TempDir dir;
  controller().TermSDK();
  for (int start = 1; start <= 2; ++start) {
    {
      // The first clean-up waits for the layout lock, so it cannot end early.
      std::unique_lock layouts(KrelController::svgMutex);
      ASSERT_TRUE(controller().InitSdk(R"({"basePath":")" + dir.path() + R"(/sdk"})"));
      const std::string notReady = R"({"code":2001,"message":"Init error","result":"false"})";
      const std::string request = idRequest("x", 1001, 0);
      EXPECT_EQ(controller().CreateImage(R"({"url":"x.jpg","shortSize":10})"), notReady) << "start " << start;
      EXPECT_EQ(controller().setArtFilterParam(request), notReady);
      EXPECT_EQ(controller().ImageProcessingExecNormal(R"({"print-image-id":"x"})"), notReady);
      EXPECT_EQ(controller().ImageProcessingExecFinal("x"), notReady);
      EXPECT_EQ(controller().getArtFilterParam(request), notReady);
      // Sepia does not wait: it reaches its operation, which knows no "x".
      EXPECT_EQ(controller().setSepiaTransParam(request),
                R"({"code":2002,"message":"Argument error","result":"false"})");
    }
    CApplicationContext::getInstance().waitIdle();
    // "x.jpg" does not exist, so the open error means that the request got past the readiness
    // check.
    EXPECT_EQ(controller().CreateImage(R"({"url":"x.jpg","shortSize":10})"),
              R"({"code":2011,"message":"Open file error","result":"false"})");
    controller().TermSDK();
    // Sepia skips the wait for the clean-up but not the check for a started SDK, so after TermSDK
    // it answers 2001 as well.
    EXPECT_EQ(controller().setSepiaTransParam(idRequest("x", 1001, 0)),
              R"({"code":2001,"message":"Init error","result":"false"})");
  }
}

TEST(ImageCreation, AfterTheCleanUpAnOldIdAnswersItsFailure) {
  Sdk sdk;
  const std::string id = sdk.create(sdk.photo(64, 48), 0)["id"];
  uint32_t w = 0, h = 0;
  // Shows that the id works before the clean-up, so the failures below come from the clean-up.
  EXPECT_FALSE(preview(id, w, h).empty());
  EXPECT_EQ(controller().CleanUpGarbage(R"({"cleanUpMode":0})"), R"({"result":"true"})");
  // The answer above only confirms the request; the files and the data set are sure to be gone
  // once the work has finished.
  CApplicationContext::getInstance().waitIdle();
  EXPECT_EQ(controller().ImageProcessingExecNormal(Json{{"print-image-id", id}}.dump()),
            R"({"code":2012,"message":"Memory error","result":"false"})");
  // Preview, final run and setter each have their own code for an id without a data set: 2012,
  // 2021 and 2002.
  EXPECT_EQ(controller().ImageProcessingExecFinal(id), R"({"code":2021,"message":"System error","result":"false"})");
  EXPECT_EQ(controller().setArtFilterParam(idRequest(id, 1001, 3)),
            R"({"code":2002,"message":"Argument error","result":"false"})");
}

TEST(ImageCreation, AFullDiskLeavesNoHalfWrittenFile) {
  const std::string diskFull = R"({"code":2023,"message":"Disk full error","result":"false"})";
  {
    // The configured free-space floor: refused before anything is made.
    Sdk sdk(R"(,"createImage":{"diskFullLimit":18446744073709551615})");
    EXPECT_EQ(controller().CreateImage(Json{{"url", sdk.photo(64, 48)}, {"shortSize", 10}}.dump()), diskFull);
    EXPECT_TRUE(sdk.workFiles().empty());
  }
  Sdk sdk;
  const std::string photo = sdk.photo(400, 300);
  const uint64_t raw = 400 * 300 * 3;
  // The disk fills while the raw print image is written, then while the preview is.
  for (uint64_t space : {uint64_t{1000}, raw + 100}) {
    // The limit lasts as long as this object, so the create call after the loop writes without it.
    images::OutputFile::SpaceLimit limit(space);
    EXPECT_EQ(controller().CreateImage(Json{{"url", photo}, {"shortSize", 100}}.dump()), diskFull) << space;
    EXPECT_TRUE(sdk.workFiles().empty()) << space;
  }
  const std::string id = sdk.create(photo, 100)["id"];
  // Taken before the failing runs, so that the later comparison shows both that they add no file
  // and that they remove none of the image's own.
  const size_t made = sdk.workFiles().size();
  {
    images::OutputFile::SpaceLimit limit(1000);
    EXPECT_EQ(controller().ImageProcessingExecFinal(id), R"({"code":2021,"message":"System error","result":"false"})");
    EXPECT_EQ(controller().ImageProcessingExecNormal(Json{{"print-image-id", id}}.dump()),
              R"({"code":2012,"message":"Memory error","result":"false"})");
  }
  EXPECT_EQ(sdk.workFiles().size(), made);
  EXPECT_FALSE(sdktest::exists(sdk.base + "/image/" + id + ".bmp"));
  // The same id finishes once there is space again: a failed write does not spoil the data set.
  EXPECT_EQ(controller().ImageProcessingExecFinal(id), R"({"ret":"OK"})");
}

TEST(ImageCreation, APreviewOfTheSameSizeIsTheBlendsCopy) {
  sdktest::TempBase dir;
  constexpr uint32_t w = 37;
  // Heights whose last rows fall in strips of several rows and of one row.
  for (const uint32_t h : {29u, 17u}) {
    std::string raw(w * h * 3, '\0');
    // A fixed seed gives the same noise on every run, and the unsigned arithmetic may wrap freely.
    // Noise makes neighbouring pixels differ, so a copy shifted by one pixel would not pass for
    // the right one.
    uint32_t seed = 7;
    for (char& c : raw) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
    sdktest::writeFile(dir / "a.raw", raw);
    // The same size is checked pixel by pixel. The size one column narrower is really scaled, so
    // only its dimensions are compared.
    for (const auto& [ow, oh] : {std::pair{w, h}, std::pair{w - 1, h}}) {
      ASSERT_EQ(PrintImage().CreateThumbnailFileFromRaw(dir / "a.raw", w, h, dir / "a.jpg", ow, oh, 0, 100), 0);
      uint32_t dw = 0, dh = 0;
      const std::vector<uint8_t> got = fx::decodeJpeg(sdktest::readFile(dir / "a.jpg"), dw, dh);
      ASSERT_EQ(dw, ow);
      ASSERT_EQ(dh, oh);
      if (ow != w) continue;
      // The blend pulls the last column and row back by one.
      int worst = 0;
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
          for (uint32_t k = 0; k < 3; ++k) {
            // In column 36 the expected pixel is source column 35, and at height 29 row 28 takes
            // row 27; everywhere else a pixel matches its own place.
            const uint32_t sx = std::min(x, w - 2), sy = std::min(y, h - 2);
            worst = std::max(worst, std::abs(int(got[(y * w + x) * 3 + k]) - int(uint8_t(raw[(sy * w + sx) * 3 + k]))));
          }
      // The tolerance covers the loss of the JPEG round trip.
      EXPECT_LE(worst, 8) << h;
    }
    // One row short is refused, though no output row takes the last source row.
    sdktest::writeFile(dir / "short.raw", raw.substr(0, w * (h - 1) * 3));
    // The file holds 37 * 28 * 3 = 3108 of 3219 bytes at height 29. The length is held against the
    // stated size and not against the rows that are used, and no output file may remain.
    EXPECT_EQ(PrintImage().CreateThumbnailFileFromRaw(dir / "short.raw", w, h, dir / "b.jpg", w, h, 0, 100), 2011);
    EXPECT_FALSE(sdktest::exists(dir / "b.jpg"));
  }
}
