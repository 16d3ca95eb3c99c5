/*
 * Tests the splitting of pictures into overlapping crops and the shrinking of photos to a pixel
 * budget, using generated images in temporary folders. The split tests begin with the bare
 * rectangle arithmetic and go on to the BMP parts on disk, whose pixels are compared with the
 * gradient the source picture was drawn from. The shrink tests build a JSON request with
 * shrinkRequest, pass it to ImageManager and check the JSON answer against the files it names. The
 * memory size chooses between two split thresholds, so a ScopedMachineMemory is put in place
 * before the call it is meant to influence.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "ImagingFixtures.h"
#include "SdkTestSupport.h"
#include "platform/crypto/Digest.h"
#include "printkit/base/ApplicationContext.h"
#include "printkit/images/ImageManager.h"
#include "printkit/images/MachineMemory.h"
#include "printkit/images/PrintImage.h"

namespace fx = imagingfixtures;
using namespace orvane::sdk::rendering::images;
using nlohmann::json;

namespace {

using Crop = std::array<float, 4>;

// Keeps the crop rectangle, overlap included, and drops the core size, so that a whole result can
// be compared with a literal table by ==.
std::vector<Crop> crops(const std::vector<PrintImage::SplitRect>& rects) {
  std::vector<Crop> out;
  for (const auto& r : rects) out.push_back({r.x, r.y, r.cropWidth, r.cropHeight});
  return out;
}

// The R, G, B rows of a top-down 24-bit BMP file.
std::vector<uint8_t> bitmapPixels(const std::string& path, uint32_t& w, uint32_t& h) {
  const std::string s = sdktest::readFile(path);
  // 54 bytes are the 14-byte file header and the 40-byte info header. For a shorter file w and h
  // are not written.
  if (s.size() < 54) return {};
  // Each byte goes through uint8_t first, as a plain char may be signed and a byte such as 0xF4
  // would then spread its sign over the higher bits.
  auto le32 = [&](size_t at) { return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 |
                                      uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24; };
  w = le32(18);
  // A top-down bitmap stores its height as a negative number: -300 in the header gives 300 rows.
  h = uint32_t(-int32_t(le32(22)));
  // Rows are padded to a multiple of four bytes: 199 pixels take 597 bytes and occupy 600.
  const size_t line = (w * 3 + 3) / 4 * 4;
  std::vector<uint8_t> rgb;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const char* px = s.data() + 54 + y * line + x * 3;
      // The file holds each pixel as blue, green, red, so the bytes are taken in reverse.
      rgb.insert(rgb.end(), {uint8_t(px[2]), uint8_t(px[1]), uint8_t(px[0])});
    }
  return rgb;
}

// Builds the text of a shrink request. A key in `extra` replaces the default of the same name or
// is added beside the defaults, so a test states only what it changes.
std::string shrinkRequest(const json& images, int64_t paper, const json& extra = json::object()) {
  json target = {{"maxPixelSize", 160000}, {"maxImageNum", 4}, {"shrinkRatio", 90}, {"paperPixelMinSize", 10000}};
  target.update(extra);
  return json{{"targetSize", target}, {"imageList", images}, {"paperPixelSize", paper}}.dump();
}

}  // namespace

TEST(Split, RectanglesOfTheWorkedExamples) {
  struct Case {
    float w, h, maxArea;
    std::vector<Crop> crops;
  };
  // 4000000 pixels give a side of 2000. A crop reaches 4 pixels further right and down where the
  // picture goes on, hence 2004, and stops at the picture's edge, hence 1000. In the first case
  // the strip left at the bottom is 1000 high, so a core of 4000 x 1000 still fits the area and
  // one crop of 4004 x 1000 covers two columns. The second case is the same picture turned on its
  // side, and the third fits whole and needs no overlap.
  const std::vector<Case> cases = {
      {5000, 3000, 4000000,
       {{0, 0, 2004, 2004}, {2000, 0, 2004, 2004}, {4000, 0, 1000, 2004}, {0, 2000, 4004, 1000}, {4000, 2000, 1000, 1000}}},
      {3000, 5000, 4000000,
       {{0, 0, 2004, 2004}, {0, 2000, 2004, 2004}, {0, 4000, 2004, 1000}, {2000, 0, 1000, 4004}, {2000, 4000, 1000, 1000}}},
      {2000, 2000, 4000000, {{0, 0, 2000, 2000}}},
  };
  for (const Case& c : cases) {
    std::vector<PrintImage::SplitRect> rects;
    ASSERT_EQ(PrintImage::CalculateSplitRects(4, true, 0, 0, c.w, c.h, c.maxArea, std::floor(std::sqrt(c.maxArea)), c.w,
                                              c.h, rects),
              0);
    EXPECT_EQ(crops(rects), c.crops) << c.w << "x" << c.h;
    // The cores tile the picture exactly.
    double covered = 0;
    // The crops overlap, so only the core sizes can add up to the picture: 4 + 4 + 2 + 4 + 1
    // million make the 15 million of 5000 x 3000.
    for (const auto& r : rects) covered += double(r.coreWidth) * r.coreHeight;
    EXPECT_EQ(covered, double(c.w) * c.h);
  }
  std::vector<PrintImage::SplitRect> rects;
  // An area of zero is refused with the argument error code, and the output list stays empty.
  EXPECT_EQ(PrintImage::CalculateSplitRects(4, true, 0, 0, 50, 50, 0, 0, 50, 50, rects), 2002);
  EXPECT_TRUE(rects.empty());
}

TEST(Split, PartsAreCropsOfThePictureChosenByMemory) {
  sdktest::TempBase base;
  const std::string photo = base / "photo.png";
  fx::writeFile(photo, fx::png(500, 300));
  // The worked example at a tenth of its sides: 40000 pixels a part.
  const std::vector<Crop> expected = {{0, 0, 204, 204}, {200, 0, 204, 204}, {400, 0, 100, 204},
                                      {0, 200, 404, 100}, {400, 200, 100, 100}};
  struct Case {
    uint64_t memory;
    size_t parts;
  };
  // 8 GiB takes the larger threshold (40000: split), 1 GiB the smaller (20000: split finer).
  for (const Case& c : {Case{8ull << 30, 5}, Case{1ull << 30, 9}}) {
    ScopedMachineMemory machine(c.memory);
    std::vector<PrintImage::SplitPart> parts;
    PrintImage image;
    // The second argument is the path the part names are built on, without an extension. The
    // 2147483648 is the memory size, 2 GiB, that divides the two thresholds after it: 1 GiB falls
    // below it and 8 GiB above. The 4 is the overlap in pixels.
    ASSERT_EQ(image.GetSplitImageList(photo, base / "photo", 2147483648ull, 20000, 40000, 4, parts), 0);
    ASSERT_EQ(parts.size(), c.parts) << c.memory;
    // Only the split into five has worked rectangles to compare with; the finer one is checked by
    // its count alone.
    if (c.parts != 5) continue;
    for (size_t i = 0; i < parts.size(); ++i) {
      const auto& p = parts[i];
      EXPECT_EQ(p.imagePath, base / ("photo_part_" + std::to_string(i) + ".bmp"));
      EXPECT_EQ((Crop{float(p.x), float(p.y), float(p.width), float(p.height)}), expected[i]);
      uint32_t w, h;
      const auto pixels = bitmapPixels(p.imagePath, w, h);
      ASSERT_EQ(w, p.width);
      ASSERT_EQ(h, p.height);
      // Steps of 7 rows and 5 columns take a sample of the pixels, spread over the whole part.
      for (uint32_t y = 0; y < h; y += 7)
        for (uint32_t x = 0; x < w; x += 5) {
          // The gradient is asked for the position in the whole picture, so the first pixel of
          // part 1 has to equal the picture's pixel at 200, 0. A part cut at the wrong offset
          // fails here even if its size is right.
          const auto c = fx::gradient(p.x + x, p.y + y, 500, 300);
          ASSERT_EQ((fx::Rgb{pixels[(y * w + x) * 3], pixels[(y * w + x) * 3 + 1], pixels[(y * w + x) * 3 + 2]}), c);
        }
    }
  }
  // At the threshold a picture is one part; below it, none.
  fx::writeFile(base / "square.png", fx::png(200, 200));
  // 199 x 200 is 39800 pixels, just under the 40000 that 200 x 200 meets exactly.
  fx::writeFile(base / "narrow.png", fx::png(199, 200));
  ScopedMachineMemory machine(8ull << 30);
  for (const auto& [name, count] : {std::pair{"square", 1u}, std::pair{"narrow", 0u}}) {
    std::vector<PrintImage::SplitPart> parts;
    PrintImage image;
    ASSERT_EQ(image.GetSplitImageList(base / (std::string(name) + ".png"), base / name, 2147483648ull, 20000, 40000,
                                      4, parts),
              0);
    // The call returned 0 in both cases, so an empty list means that no split is needed and is not
    // a failure.
    EXPECT_EQ(parts.size(), count) << name;
  }
}

// The photo is decoded once in bands of rows (4 MB here: 932 rows of 1500 pixels): parts
// that cross a band's end keep every row, in order.
TEST(Split, PartsCrossingTheDecodedBandsKeepTheirRows) {
  sdktest::TempBase base;
  const std::string photo = base / "wide.png";
  fx::writeFile(photo, fx::png(1500, 1000));
  ScopedMachineMemory machine(8ull << 30);
  std::vector<PrintImage::SplitPart> parts;
  // Both thresholds are 400000, so the memory size has no influence here. The picture has 1500000
  // pixels, which takes at least four parts of that size.
  ASSERT_EQ(PrintImage().GetSplitImageList(photo, base / "wide", 2147483648ull, 400000, 400000, 4, parts), 0);
  ASSERT_GT(parts.size(), 3u);
  for (const auto& p : parts) {
    uint32_t w, h;
    const auto pixels = bitmapPixels(p.imagePath, w, h);
    ASSERT_EQ(w, p.width);
    ASSERT_EQ(h, p.height);
    // Every row is compared, at its first, middle and last pixel, because an error at the end of a
    // band would show as a lost, repeated or shifted row.
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x : {0u, w / 2, w - 1}) {
        const auto c = fx::gradient(p.x + x, p.y + y, 1500, 1000);
        ASSERT_EQ((fx::Rgb{pixels[(y * w + x) * 3], pixels[(y * w + x) * 3 + 1], pixels[(y * w + x) * 3 + 2]}), c)
            << p.imagePath << " at " << x << "," << y;
      }
  }
}

TEST(Shrink, TheTwoPhotoExampleShrinksTheLargerPhoto) {
  sdktest::TempBase base;
  // The worked example at a tenth of its sides (a hundredth of its areas).
  fx::writeFile(base / "large.jpg", fx::jpeg(400, 300));
  fx::writeFile(base / "small.jpg", fx::jpeg(200, 150));
  const json images = json::array({{{"imageId", "a"}, {"imagePath", base / "large.jpg"}},
                                   {{"imageId", "b"}, {"imagePath", base / "small.jpg"}}});
  ScopedMachineMemory machine(8ull << 30);
  // 400 x 300 at a ratio of 90 percent becomes 360 x 270 in one step. The smaller photo keeps its
  // own path and size.
  const json answer = json::parse(ImageManager().GetShrinkImages(shrinkRequest(images, 200000)));
  ASSERT_EQ(answer["result"], "true") << answer.dump();
  const json& list = answer["imageList"];
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["imageId"], "a");
  EXPECT_EQ(list[0]["useImagePath"], base / "large_shrink1.bmp");
  EXPECT_EQ(list[0]["useImageWidth"], 360);
  EXPECT_EQ(list[0]["useImageHeight"], 270);
  // For a photo that was not split the key is absent rather than an empty list.
  EXPECT_FALSE(list[0].contains("splitImageList"));
  EXPECT_EQ(list[1]["useImagePath"], base / "small.jpg");
  EXPECT_EQ(list[1]["useImageWidth"], 200);
  // The total counts the bytes of the files to be used, so the shrunk bitmap stands in it and the
  // large JPEG does not.
  EXPECT_EQ(answer["totalSize"], sdktest::readFile(base / "large_shrink1.bmp").size() +
                                      sdktest::readFile(base / "small.jpg").size());
  uint32_t w, h;
  EXPECT_EQ(bitmapPixels(base / "large_shrink1.bmp", w, h).size(), 360u * 270 * 3);

  // A photo whose identifier begins with "asis_" is copied as a PNG.
  const json asis = json::array({{{"imageId", "asis_x"}, {"imagePath", base / "large.jpg"}}});
  // The photo's 120000 pixels are over the limit of 80000 set here, so a copy is made.
  const json png = json::parse(ImageManager().GetShrinkImages(shrinkRequest(asis, 200000, {{"maxPixelSize", 80000}})));
  ASSERT_EQ(png["result"], "true") << png.dump();
  EXPECT_EQ(png["imageList"][0]["useImagePath"], base / "large_shrink1.png");
}

TEST(Shrink, PhotosOutsideTheBaseFolderGetTheirCopiesInTheWorkFolder) {
  sdktest::TempBase base;
  sdktest::TempDir photos;
  fx::writeFile(photos / "large.jpg", fx::jpeg(600, 400));
  const json images = json::array({{{"imageId", "a"}, {"imagePath", photos / "large.jpg"}}});
  ScopedMachineMemory machine(8ull << 30);
  // 600 x 400 is 240000 pixels, over the limit of 40000, so a copy is made; the split threshold of
  // 10000 is low enough for that copy to be split as well.
  const json answer = json::parse(ImageManager().GetShrinkImages(
      shrinkRequest(images, 200000, {{"splitImageThresholdPixelsAbove", 10000}, {"maxPixelSize", 40000}})));
  ASSERT_EQ(answer["result"], "true") << answer.dump();
  // The name in the work folder is the digest of the photo's full path, so photos of the same file
  // name from different folders do not collide.
  const std::string name = platform::crypto::md5Hex(photos / "large.jpg");
  const json& photo = answer["imageList"][0];
  EXPECT_EQ(photo["useImagePath"], base / ("image/" + name + "_shrink1.bmp"));
  ASSERT_TRUE(photo.contains("splitImageList"));
  // The parts are cut from the shrunk copy and carry its name, with "_shrink1" ahead of "_part_0".
  EXPECT_EQ(photo["splitImageList"][0]["imagePath"], base / ("image/" + name + "_shrink1_part_0.bmp"));
  // Nothing was written beside the photo.
  EXPECT_EQ(std::distance(sdktest::fs::directory_iterator(photos.path()), sdktest::fs::directory_iterator()), 1);
}

// A copy and its parts land where the given path's folder leads: beside it
// when that folder is in the base folder, else in the work folder. A link
// outside the base folder never has files written beside it.
TEST(Shrink, LinkedPhotosHaveTheirFilesWrittenInsideTheBaseFolder) {
  sdktest::TempBase base;
  sdktest::TempDir outside;
  fx::writeFile(base / "in.jpg", fx::jpeg(600, 400));
  fx::writeFile(outside / "out.jpg", fx::jpeg(600, 400));
  // The target comes first and the link second: link.jpg lies outside and leads in, inlink.jpg
  // lies inside and leads out.
  sdktest::fs::create_symlink(base / "in.jpg", outside / "link.jpg");
  sdktest::fs::create_symlink(outside / "out.jpg", base / "inlink.jpg");
  // Files of the names a copy beside the outside link would take.
  for (const char* name : {"link_shrink1.bmp", "link_shrink1_part_0.bmp", "link_part_0.bmp"})
    sdktest::writeFile(outside / name, "keep");
  // A link is recorded as the word "link" without reading through it, so the map shows only what
  // is in the outside folder itself.
  const auto outsideBefore = [&] {
    std::map<std::string, std::string> files;
    for (const auto& e : sdktest::fs::directory_iterator(outside.path()))
      files[e.path().filename()] = e.is_symlink() ? "link" : sdktest::readFile(e.path());
    return files;
  };
  const auto before = outsideBefore();
  // For the outside link the digest is taken of the resolved path of the photo it leads to, not of
  // the link's path.
  const std::string canonical = sdktest::fs::weakly_canonical(base / "in.jpg").string();
  const std::string work = base / ("image/" + platform::crypto::md5Hex(canonical));
  struct Case {
    const char* label;
    std::string photo;
    std::string written;  // the base of the files made from it
  };
  // A link inside the base folder gives its own name to the files made from it, not the name of
  // its target.
  const Case cases[] = {
      {"the photo in the base folder", base / "in.jpg", base / "in"},
      {"a link outside to a photo inside", outside / "link.jpg", work},
      {"a link inside to a photo outside", base / "inlink.jpg", base / "inlink"},
  };
  ScopedMachineMemory machine(8ull << 30);
  for (const Case& c : cases) {
    const json images = json::array({{{"imageId", "a"}, {"imagePath", c.photo}}});
    // The limit of 40000 is below the photo's 240000 pixels, so this request shrinks and then
    // splits.
    const json shrunk = json::parse(ImageManager().GetShrinkImages(
        shrinkRequest(images, 200000, {{"splitImageThresholdPixelsAbove", 10000}, {"maxPixelSize", 40000}})));
    ASSERT_EQ(shrunk["result"], "true") << c.label << shrunk.dump();
    EXPECT_EQ(shrunk["imageList"][0]["useImagePath"], c.written + "_shrink1.bmp") << c.label;
    EXPECT_EQ(shrunk["imageList"][0]["splitImageList"][0]["imagePath"], c.written + "_shrink1_part_0.bmp") << c.label;
    // Not shrunk, only split: the parts of the photo itself.
    const json split = json::parse(ImageManager().GetShrinkImages(shrinkRequest(
        images, 20000000, {{"splitImageThresholdPixelsAbove", 10000}, {"maxPixelSize", 10000000}})));
    ASSERT_EQ(split["result"], "true") << c.label << split.dump();
    // The photo is used as it is, and the answer repeats the path as it was given, with links
    // unresolved.
    EXPECT_EQ(split["imageList"][0]["useImagePath"], c.photo) << c.label;
    EXPECT_EQ(split["imageList"][0]["splitImageList"][0]["imagePath"], c.written + "_part_0.bmp") << c.label;
    EXPECT_TRUE(sdktest::exists(c.written + "_part_0.bmp")) << c.label;
  }
  // Compared after all cases, bytes included: the "keep" files were not overwritten and nothing
  // was added.
  EXPECT_EQ(outsideBefore(), before);
}

// The work folder's clean-up may run while a copy is written into it (the
// start-up run does, right after the SDK starts): it leaves the copy's
// temporary file alone, whichever writer makes the copy.
TEST(Shrink, ACleanUpWhileACopyIsWrittenLeavesItsTemporary) {
  sdktest::TempBase base;
  sdktest::TempDir photos;
  // 1200 x 900 is 1080000 pixels, over the 800000 of the request below, so a copy has to be
  // written.
  fx::writeFile(photos / "large.jpg", fx::jpeg(1200, 900));
  const std::string image = base / "image";
  sdktest::fs::create_directories(image);
  ScopedMachineMemory machine(8ull << 30);
  // The "asis_" identifier has the copy written as a PNG and the other one as a bitmap, so both
  // writers are covered.
  for (const char* id : {"asis_x", "x"}) {
    const json images = json::array({{{"imageId", id}, {"imagePath", photos / "large.jpg"}}});
    // Tried a few times, as the clean-up has to find the temporary first.
    bool cleanedBeside = false;
    for (int attempt = 0; attempt < 5 && !cleanedBeside; ++attempt) {
      // `done` stops the cleaner when no temporary was seen, and `cleaned` tells whether the
      // clean-up really ran while one existed.
      std::atomic<bool> done{false}, cleaned{false};
      std::thread cleaner([&] {
        while (!done.load()) {
          std::error_code ec;
          for (const auto& e : sdktest::fs::directory_iterator(image, ec)) {
            if (e.path().extension() != ".tmp") continue;
            // Runs on the cleaner's thread while the main thread is still inside GetShrinkImages,
            // and once per attempt at most, as the thread returns afterwards.
            orvane::sdk::rendering::CApplicationContext::getInstance().cleanDirectoriesProc(0);
            cleaned = true;
            return;
          }
        }
      });
      const json answer =
          json::parse(ImageManager().GetShrinkImages(shrinkRequest(images, 20000000, {{"maxPixelSize", 800000}})));
      // Set before the join, as a cleaner that has found nothing loops until it sees this. The
      // join has to come before the two flags leave scope, because the thread holds references to
      // them.
      done = true;
      cleaner.join();
      cleanedBeside = cleaned.load();
      EXPECT_EQ(answer["result"], "true") << id << " attempt " << attempt << ": " << answer.dump();
    }
    // Without this check the test would pass even if the clean-up had never met a temporary.
    EXPECT_TRUE(cleanedBeside) << id;
  }
}

TEST(Shrink, RequestsThatCannotBeServedAnswerTheirFailure) {
  sdktest::TempBase base;
  fx::writeFile(base / "photo.jpg", fx::jpeg(40, 30));
  fx::writeFile(base / "tall.jpg", fx::jpeg(2, 4000));
  const json one = json::array({{{"imageId", "a"}, {"imagePath", base / "photo.jpg"}}});
  const json tall = json::array({{{"imageId", "a"}, {"imagePath", base / "tall.jpg"}}});
  const std::string sizeError = R"({"code":1004,"message":"Unknown error","result":"false"})";
  // With a limit of one pixel, two photos get less than a pixel each.
  const json two = json::array({{{"imageId", "a"}, {"imagePath", base / "photo.jpg"}},
                                {{"imageId", "b"}, {"imagePath", base / "photo.jpg"}}});
  const std::string argumentError = R"({"code":2002,"message":"Argument error","result":"false"})";
  struct Case {
    std::string request;
    std::string answer;
  };
  // Answers are compared as whole texts, which works because the JSON library writes object keys
  // in alphabetical order. A missing key or a value out of range gives 2002, while a well-formed
  // path to a missing file gives 2011. An empty photo list is a success with nothing in it.
  const std::vector<Case> cases = {
      {R"({"imageList":[],"paperPixelSize":1})", argumentError},
      {shrinkRequest(one, 200000, {{"maxPixelSize", 0}}), argumentError},
      {shrinkRequest(one, 200000, {{"maxImageNum", 0}}), argumentError},
      {shrinkRequest(one, 200000, {{"shrinkRatio", 0}}), argumentError},
      {shrinkRequest(one, 200000, {{"shrinkRatio", 100}}), argumentError},  // would never end
      {shrinkRequest(one, 200000, {{"splitImageThresholdPixelsBelow", 0}}), argumentError},
      {shrinkRequest(one, 200000, {{"splitImageThresholdPixelsAbove", 0}}), argumentError},
      {shrinkRequest(one, 200000, {{"splitImageOverlapSize", -1}}), argumentError},
      {shrinkRequest(two, 200000, {{"maxPixelSize", 1}}), argumentError},  // no pixel left for a photo
      {json{{"targetSize", {{"maxPixelSize", 1}, {"maxImageNum", 1}, {"shrinkRatio", 50}}}, {"paperPixelSize", 1}}.dump(),
       argumentError},
      {json{{"targetSize", {{"maxPixelSize", 1}, {"maxImageNum", 1}, {"shrinkRatio", 50}}}, {"imageList", one}}.dump(),
       argumentError},
      {shrinkRequest(json::array({{{"imageId", "a"}}}), 200000), argumentError},
      {shrinkRequest(json::array({{{"imageId", "a"}, {"imagePath", base / "missing.jpg"}}}), 200000),
       R"({"code":2011,"message":"Open file error","result":"false"})"},
      {shrinkRequest(json::array(), 200000), R"({"imageList":[],"result":"true","totalSize":0})"},
      // 2 x 4000 shrinks to 1 x 3600, then to 0 x 1800: a copy no writer can make.
      {shrinkRequest(tall, 200000, {{"maxPixelSize", 1000}}), sizeError},
  };
  for (const Case& c : cases) EXPECT_EQ(ImageManager().GetShrinkImages(c.request), c.answer) << c.request;
}

TEST(Shrink, PageSizesBeyondThirtyTwoBitsAreCountedWhole) {
  sdktest::TempBase base;
  fx::writeFile(base / "a.jpg", fx::jpeg(40, 30));
  fx::writeFile(base / "b.jpg", fx::jpeg(40, 30));
  const std::string a = base / "a.jpg", b = base / "b.jpg";
  const std::string ida = "a", idb = "b";
  // A Photo holds pointers to its identifier and path, so the four strings are named variables
  // that outlive the list.
  std::vector<ImageManager::Photo> photos = {{&ida, &a}, {&idb, &b}};
  std::vector<ImageManager::ShrinkRecord> records;
  // A large-format page of 2^32 + 100 pixels: its low 32 bits (100) would put
  // these two small photos over the page.
  EXPECT_EQ(ImageManager().CalculateShrinkSizes(photos, 4294967295u, 1, 0.9f, (int64_t{1} << 32) + 100, 0, records),
            0);
  ASSERT_EQ(records.size(), 2u);
  // The width is still the original 40. The two photos have 2400 pixels together, far below the
  // page's real size but above the 100 left if its upper bits were dropped.
  EXPECT_EQ(records[0].shrinkImageWidth1, 40u);
}
